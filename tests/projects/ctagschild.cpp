// A program that rebuilds one tag file and nothing else, for the test that
// kills it in the middle of the rebuild.
//
//   ctagschild <ctags program> <tag file> <source folder>
//       prints "REBUILDING", runs the rebuild in its main thread and prints
//       "REBUILT" or "FAILED" when it ends.  With CTAGSCHILD_WAIT set it
//       first prints "READY" and waits for a line on its standard input, so
//       that a test can put something where its first rebuild will write.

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
    if (qEnvironmentVariableIsSet("CTAGSCHILD_WAIT")) {
        std::puts("READY");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
    }
    std::puts("REBUILDING");
    std::fflush(stdout);
    const bool replaced = rebuildTagFile(job);
    std::puts(replaced ? "REBUILT" : "FAILED");
    return 0;
}
