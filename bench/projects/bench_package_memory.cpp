// Peak memory of a package build with 300 MB of pictures in res against the
// same project with 30 MB: a streaming build needs the same either way.
// Each build runs in a child process of its own so the peaks are apart.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/projects/benchtree.h"
#include "resources/resources.h"

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Peak resident set of this process in kB.
static long peakKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    initTavrinResources();
    const QStringList args = app.arguments();

    if (args.size() == 3 && args.at(1) == "--build") {
        ManageProject project;
        project.openMyProject(args.at(2));
        const QString error = project.zipProject(QString(), false);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "package build failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("%ld\n", peakKb());
        return 0;
    }

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    auto peakOf = [&](int resMegabytes) {
        const QString name = QString("Res%1").arg(resMegabytes);
        const QString projectFile = BenchTree::makeProject(work.path(), name, resMegabytes);
        QProcess child;
        child.start(app.applicationFilePath(), {"--build", projectFile});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "child build failed: %s\n", child.readAllStandardError().constData());
            std::exit(1);
        }
        QDir(work.path() + "/" + name).removeRecursively();
        return child.readAllStandardOutput().trimmed().toLong();
    };
    const long small = peakOf(30);
    const long large = peakOf(300);
    if (small <= 0 || large <= 0)
        return 1;
    std::fprintf(stderr, "peak memory %ld kB with 300 MB of res, %ld kB with 30 MB\n", large, small);
    std::printf("bench package_memory: %.2fx vs peak memory with 30 MB of res (target <= 1.10)\n",
                double(large) / double(small));
    return 0;
}
