// Time of a package build against a shell pipeline doing the same work:
// syntax check of every Lua file, copy of the tree, two zip runs, SHA-1.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/projects/benchtree.h"
#include "resources/resources.h"

// Discards every Qt message, so the build's logging does not mix with the results.
static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    initTavrinResources();

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // Asking for 300 MB of res gives 150 pictures of 2 MB each.
    const QString projectFile = BenchTree::makeProject(work.path(), "Bench", 300);
    ManageProject project;
    project.openMyProject(projectFile);
    const QString qmr = project.getProjectPath() + "/qmr";

    // The arguments are $0 "bench", $1 the qmr folder and $2 a scratch folder inside the work
    // directory. Because of set -e, any failing step ends bash with a nonzero code, which the
    // pipeline lambda treats as fatal.
    const QString script = QStringLiteral(
        "set -e\n"
        "find \"$1/src\" -name '*.lua' -print0 | xargs -0 luac5.3 -p\n"
        "rm -rf \"$2\" && mkdir -p \"$2\"\n"
        "cp -r \"$1\" \"$2/copy\"\n"
        "(cd \"$2/copy/src\" && zip -qr ../bin.qmc .)\n"
        "sha1sum \"$2/copy/bin.qmc\" >/dev/null\n"
        "rm -rf \"$2/copy/src\"\n"
        "(cd \"$2/copy\" && zip -qr ../package.zip .)\n"
        "rm -rf \"$2\"\n");
    auto pipeline = [&]() {
        QElapsedTimer timer;
        timer.start();
        QProcess shell;
        shell.start("bash", {"-c", script, "bench", qmr, work.path() + "/reference"});
        if (!shell.waitForFinished(600000) || shell.exitCode() != 0) {
            std::fprintf(stderr, "reference pipeline failed: %s\n", shell.readAllStandardError().constData());
            std::exit(1);
        }
        // nsecsElapsed returns nanoseconds, so dividing by 1e9 gives seconds.
        return timer.nsecsElapsed() / 1e9;
    };
    auto build = [&]() {
        QElapsedTimer timer;
        timer.start();
        const QString error = project.zipProject(work.path() + "/Bench.qmr", false);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "package build failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The package is removed after its timing so that every build starts without an earlier
        // output file.
        QFile::remove(work.path() + "/Bench.qmr");
        return seconds;
    };

    // One warm-up each so both sides read the tree from the page cache, then
    // the best of two alternating runs.
    pipeline();
    build();
    // Starting at 1e9 makes the first std::min take the first measured run.
    double reference = 1e9, ours = 1e9;
    for (int round = 0; round < 2; ++round) {
        reference = std::min(reference, pipeline());
        ours = std::min(ours, build());
    }
    std::fprintf(stderr, "package build %.2f s, shell pipeline %.2f s\n", ours, reference);
    // A ratio below 1 means the package build beat the shell pipeline.
    std::printf("bench package_build: %.2fx vs shell pipeline of luac5.3 -p, cp -r, zip -r twice and sha1sum "
                "(target <= 1.0)\n",
                ours / reference);
    return 0;
}
