// Ctrl+S on a 50 MB Lua document in an editor tab, until the file is on
// disk (written, synced and in place), against a bare write of the same
// bytes plus fsync into a new file beside it, in the same run: the medians
// of five rounds of each, side by side.  Target: at most twice the bare
// write.  BENCH_VERBOSE also prints each round's CPU time of both sides
// (every thread) and the pages each touched first.
// Also the longest the window's thread was kept from its events during the
// program's saves (its own time, per turn of its event loop), which the
// save must not hold for more than a few milliseconds.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "base/descriptor.h"
#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"

namespace {

// The bare side: the bytes written and synced into a new file.
bool bareWrite(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes.constData(), size_t(bytes.size())) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

// The process's CPU time (every thread, user and system) and the pages it
// touched for the first time, for BENCH_VERBOSE: on a loaded machine the
// wall time says little of where the time goes.
struct Usage {
    double cpu = 0;
    long faults = 0;
    static Usage now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_minflt};
    }
    Usage operator-(const Usage& other) const { return {cpu - other.cpu, faults - other.faults}; }
};

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray home = BenchWindow::makeHome();
    int status = 0;
    {
        QApplication app(argc, argv);
        initTavrinResources();
        BenchWindow::setUpApplication();
        // The backup tick copies unsaved text on the window's thread: no
        // part of a save, kept out of the run.
        Seams::setInterval(QStringLiteral("backup"), 3600 * 1000);
        MyTotalWindow* window = BenchWindow::makeWindow();
        MyMainWindow* main = window->mainWindow();
        window->show();

        const QString folder = main->workPath() + QStringLiteral("/big/qmr/src");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/big.lua");
        const QString bare = folder + QStringLiteral("/bare.lua");
        {
            // BENCH_SAVE_MB: another size, to look at the save under a profiler.
            const qint64 megabytes = std::getenv("BENCH_SAVE_MB") ? std::atoll(std::getenv("BENCH_SAVE_MB")) : 50;
            const QByteArray bytes = BenchUtil::luaScript(0, megabytes * 1024 * 1024);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        if (!main->addFileWidget(path, true))
            return 1;
        ManageDocument* doc = main->GetDocFromTabIndex(main->codeWidget()->currentIndex());
        TextDocument* editor = doc->getScintilla();
        // What the opening left to do is no saving.
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }

        if (std::getenv("BENCH_VERBOSE")) {
            // The window's own turns with no save, for comparison.
            double idle = 0;
            for (int i = 0; i < 100; ++i) {
                const double turn = BenchWindow::threadSeconds();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                idle = std::max(idle, BenchWindow::threadSeconds() - turn);
                QThread::msleep(5);
            }
            std::fprintf(stderr, "  longest turn with no save: %.1f ms\n", idle * 1000);
        }
        std::vector<double> ours;
        std::vector<double> reference;
        double longest = 0;
        const int rounds = std::getenv("BENCH_SAVE_ROUNDS") ? std::atoi(std::getenv("BENCH_SAVE_ROUNDS")) : 5;
        for (int round = 0; round < rounds; ++round) {
            editor->insertAt(QStringLiteral("-- round %1\n").arg(round), 0, 0);
            const QByteArray expected = editor->text().toUtf8();
            // The edit's painting is no part of the save.
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(5);
            }

            // A new file each round: the old one's blocks are freed before
            // the clock starts, which only makes the bare side cheaper.
            QFile::remove(bare);
            ::sync();
            Usage used = Usage::now();
            double start = BenchUtil::now();
            if (!bareWrite(bare, expected))
                return 1;
            reference.push_back(BenchUtil::now() - start);
            const Usage bareUsage = Usage::now() - used;

            used = Usage::now();
            start = BenchUtil::now();
            double turn = BenchWindow::threadSeconds();
            main->saveFile();
            const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
            const auto took = [&](const char* what) {
                const double spent = BenchWindow::threadSeconds() - turn;
                longest = std::max(longest, spent);
                if (verbose && spent > 0.005)
                    std::fprintf(stderr, "  %s: %.1f ms of the window's thread\n", what, spent * 1000);
            };
            took("Ctrl+S");
            // The window's loop as the program runs it: asleep until an
            // event comes (a piece's turn, the write's end).
            while (doc->saving()) {
                turn = BenchWindow::threadSeconds();
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                took(doc->saving() ? "a turn while saving" : "the save's end");
            }
            ours.push_back(BenchUtil::now() - start);
            const Usage ourUsage = Usage::now() - used;
            // Both sides wrote the same bytes, and the tab counts as saved.
            if (doc->isSave() || readBytes(path) != expected || readBytes(bare) != expected) {
                std::fprintf(stderr, "bench save_50mb: the save did not write the document's text\n");
                return 1;
            }
            if (std::getenv("BENCH_VERBOSE"))
                std::fprintf(stderr,
                             "  round %d: %.1f ms against %.1f ms; CPU %.1f ms against %.1f ms; "
                             "pages first touched %ld against %ld\n",
                             round, ours.back() * 1000, reference.back() * 1000, ourUsage.cpu * 1000,
                             bareUsage.cpu * 1000, ourUsage.faults, bareUsage.faults);
        }
        const double ratio = BenchUtil::median(ours) / BenchUtil::median(reference);
        std::printf("bench save_50mb: %.2fx vs a bare write plus fsync of the same bytes (target <= 2; "
                    "the window's longest stall %.1f ms)\n",
                    ratio, longest * 1000);
        std::fflush(stdout);
        status = ratio <= 2 ? 0 : 1;
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return status;
}
