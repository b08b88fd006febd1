#pragma once
// Steps of the program's start that main() runs and tests call alone.

#include <QString>

// Sets the application style sheet from `resource` (its UTF-8 text up to the
// first NUL byte).  When it cannot be opened a notice says so and the
// default look stays; returns whether the sheet was applied.
bool applyApplicationStyle(const QString& resource = QStringLiteral(":/style.qss"));

// The project named on the command line: the arguments after the program
// name, each in the local 8-bit encoding, joined with one blank.
QString commandLineProject(int argc, char** argv);
