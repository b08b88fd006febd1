// A package build killed in the middle, as the package test runs it:
//   packagechild <project file> <package path>
// builds the package again and again while a watcher thread looks into the
// project folder; as soon as a build's working copy holds the copied
// scripts, the process kills itself with SIGKILL (no destructor, no clean-up
// of any kind runs).  Exit code 3: no build was caught within a minute.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "projects/manageproject.h"
#include "base/regularfile.h"

namespace {

// Whether some working copy in the folder already holds a "src" folder.  The
// folder stays open for the watcher's whole life and is read again from its
// start each time: a descriptor opened and closed on every look would take
// the numbers the build's own files just gave back, which the thread
// sanitizer, seeing no order between the threads, reports as a race.
bool copyInProgress(DIR* dir, const QByteArray& folder)
{
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith("studio_temp_directory") || name.endsWith(".lock"))
            continue;
        struct stat info;
        if (::stat((folder + '/' + name + "/src").constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: packagechild <project file> <package path>\n", stderr);
        return 2;
    }
    ManageProject project;
    const QString error = project.openMyProject(QString::fromLocal8Bit(argv[1]));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "packagechild: %s\n", qPrintable(error));
        return 2;
    }
    const QByteArray folder = QFile::encodeName(project.getProjectPath());
    DIR* watched = openFolderListing(folder.constData());
    if (!watched) {
        std::perror("packagechild: the project folder");
        return 2;
    }
    std::thread([watched, folder] {
        for (;;) {
            if (copyInProgress(watched, folder))
                ::kill(::getpid(), SIGKILL);
            ::usleep(100);
        }
    }).detach();

    const QString package = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QString result = project.zipProject(package, false);
        if (!result.isEmpty()) {
            std::fprintf(stderr, "packagechild: %s\n", qPrintable(result));
            return 2;
        }
    }
    return 3;
}
