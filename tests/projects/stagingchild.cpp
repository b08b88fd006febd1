// A write stopped after it replaced a file, as the staging test runs it:
//   stagingchild <folder>
// replaces the file named by 79 Chinese characters in folder with "new"
// through a staged write, prints "INSTALLED" and kills itself with SIGKILL
// before the write is done (no destructor, no clean-up of any kind runs).

#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "base/descriptor.h"
#include "projects/filetransaction.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostery"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    if (argc != 2) {
        std::fputs("usage: stagingchild <folder>\n", stderr);
        return 2;
    }
    const QString dest = QFile::decodeName(argv[1]) + QLatin1Char('/') + QString(79, QChar(0x4E2D));
    FileTransaction writes;
    Descriptor staged(writes.stageFile(dest));
    if (!staged.isOpen() || !writeAll(staged.get(), "new", 3) || !staged.close()) {
        std::fputs("stagingchild: cannot stage\n", stderr);
        return 2;
    }
    if (!writes.install(dest)) {
        std::fputs("stagingchild: cannot install\n", stderr);
        return 2;
    }
    std::puts("INSTALLED");
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    return 3;
}
