/*
 * Starts the Qt application and returns runProgram's result, given the project from the command
 * line, as the exit code.
 */
#include <QApplication>

#include "shell/startup.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return runProgram(app, commandLineProject(argc, argv));
}
