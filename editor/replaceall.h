#pragma once
// Replace all in one pass: every match of the document as it stands is found
// first (the widget-free find, with the editor's answers for case and whole
// words), then replaced, last to first, as one undo step.  Text inserted by
// a replacement is never searched again, so a replacement holding the
// searched text is no trap.  Markers stay on their lines.

#include <QString>

class QsciScintilla;

// Replaces every match of text by replacement; answers how many were
// replaced.  The caret stays before the same text it stood before.  A
// read-only editor or an empty text replaces nothing.
int replaceAllInEditor(QsciScintilla* editor, const QString& text, const QString& replacement, bool caseSensitive,
                       bool wholeWord);
