#pragma once
// Steps of the program's start that main() runs and tests call alone.

#include <QString>

class QApplication;

// Sets the application style sheet from `resource` (its UTF-8 text up to the
// first NUL byte).  When it cannot be opened a notice says so and the
// default look stays; returns whether the sheet was applied.
bool applyApplicationStyle(const QString& resource = QStringLiteral(":/style.qss"));

// The project named on the command line: the arguments after the program
// name, each in the local 8-bit encoding, joined with one blank.
QString commandLineProject(int argc, char** argv);

// Names, in the window's output pane (once it shows) and the log, every copy
// that a save stopped while it wrote into a file itself left with that
// file's old content (SaveFile::keptCopies), once; a copy such a save was
// stopped while making goes (its file is as it was).  Where the file may
// hold part of each text, the old content is offered back, once per file
// (the oldest copy: a later stopped save kept only what the first left);
// Yes keeps what the file holds as a copy of its own, No leaves both and
// asks no more.  A file gone, or changed since, is not asked about.
void reportKeptCopies();

// The program's run, as main() runs it once the application object is made:
// the settings folder claimed for this copy (shell/singlecopy.h; a copy
// already running there is brought to the front and this one ends with 0,
// having touched no store), the stores checked and put right, the log, the
// style, the translation, the window (with project opened when it names
// one) and the event loop, then the end: the window and its workers gone,
// the restart's new copy started.  Returns the loop's result.
int runProgram(QApplication& app, const QString& project);
