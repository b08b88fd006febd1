#pragma once
// Fits a UI-control snippet (a JSON object of a layout file) to the place of
// the caret before it is inserted: a line of its own, commas between sibling
// objects, a width inside a linear layout, the next free control id and the
// caret line's indentation.  The caller applies, in this order,
// AppendComma, HandleInLinearLayout, ModifyControlId and AlignCommand, each on
// the result of the one before, then inserts the result at the caret.
//
// Snippet markers: "%s" where the caret line's indentation belongs, "%d"
// where the control's id number belongs.  The editor's fold structure (the
// document's lexer) tells where the enclosing block starts and ends.

#include <QString>

class QsciScintilla;

class uiCommandParser
{
public:
    uiCommandParser();
    ~uiCommandParser();

    // Gives the snippet a line of its own (breaking the caret line before and
    // after the caret where text stands), puts a missing comma after the
    // previous sibling object of the enclosing block and answers the snippet
    // with a comma appended when another value follows in that block.  Edits
    // the document and moves the caret.
    QString AppendComma(QsciScintilla* editor, QString snippet);
    // Inside a block whose container declares "type" : "LinearLayout", adds a
    // "width" : 100 property as the snippet's last top-level property.
    QString HandleInLinearLayout(QsciScintilla* editor, QString snippet);
    // Replaces every "%d" by the next free id number of the control kind
    // that the snippet's display name gives.
    QString ModifyControlId(QsciScintilla* editor, QString snippet, QString name);
    // Replaces every "%s" by as many blanks as the caret line's indentation.
    QString AlignCommand(QsciScintilla* editor, QString snippet);

    // The largest number N of the ids "<kind>N" in text, plus one; 1 when
    // there is none.  With an empty kind every id made of digits counts.
    // Numbers from the largest int on are left out (no int follows them).
    int FindValidId(QString text, QString kind);
};
