// A program that rebuilds one tag file and nothing else, for the test that
// kills it in the middle of the rebuild.
//
//   ctagschild <ctags program> <tag file> <source folder>
//       prints "REBUILDING", runs the rebuild in its main thread and prints
//       "REBUILT" or "FAILED" when it ends.

#include <QCoreApplication>
#include <cstdio>

#include "projects/refreshctags.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    CtagsJob job;
    job.program = args.at(1);
    job.tagPath = args.at(2);
    job.sourcePath = args.at(3);
    std::puts("REBUILDING");
    std::fflush(stdout);
    const bool replaced = rebuildTagFile(job);
    std::puts(replaced ? "REBUILT" : "FAILED");
    return 0;
}
