// 100,000 log lines from the phone stand-in reach the output pane in batches;
// the longest time the GUI thread spends on one event meanwhile (appending
// to the pane, repainting it, anything else; its own processor time) against
// the 16 ms of one frame, and the share of the lines that reached the pane.
//   bench device_log_stall: <ratio>x vs 16 ms frame budget, <p>% of the lines shown (target <= 0.5)
// The pane's editor is set up as the main window sets it up (word wrap on),
// and it holds 60,000 lines before the stream starts, so the stream passes
// the trim at 100,000 lines once.
// A busy machine (here a virtual one) stretches single events at random, by
// up to twenty times, in every run.  So the stream runs nine times, each
// event is placed by the pane's line count when it began (in steps of 100
// lines, one slice of the pane), and for each place the median over the runs
// of the worst event at it or beside it is taken; the worst of these is
// reported.  What the pane costs at a place recurs in every run, a stretch
// of the machine does not.  The plain worst events are printed too, and
// each run's 99th percentile, which shows a cost that comes at no fixed
// place (a repaint).
// It holds only when every line arrives or the pane says how many were left
// out.

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "base/threadcall.h"
#include "device/managedebuginfo.h"
#include "device/managesocket.h"
#include "editor/textdocument.h"
#include "shell/mymainwindow.h"
#include "common/seams.h"
#include "tools/phonestandin/standinhost.h"

namespace {

constexpr int kLines = 100000;
constexpr int kPrefill = 60000;
constexpr int kRuns = 9;

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Measures the GUI thread's own time on every event it handles (the
// outermost delivery; events sent from inside one count with it).
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool measuring = false;
    const QsciScintilla* editor = nullptr;  // the pane's editor in this run
    qint64 worstNs = 0;
    QString worstWhat;
    std::vector<qint64> costs;  // events of more than 0.1 ms
    std::map<int, qint64> worstAt;  // the worst event at each place

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!measuring || m_depth > 0 || QThread::currentThread() != thread())
            return deliver(receiver, event);
        const int place = editor ? editor->lines() / 100 : 0;
        const qint64 start = threadCpuNs();
        const bool handled = deliver(receiver, event);
        const qint64 spent = threadCpuNs() - start;
        qint64& atPlace = worstAt[place];
        atPlace = std::max(atPlace, spent);
        if (spent > worstNs) {
            worstNs = spent;
            worstWhat = QStringLiteral("event %1 to %2 at %3 lines")
                            .arg(int(event->type()))
                            .arg(QLatin1String(receiver->metaObject()->className()))
                            .arg(place * 100);
        }
        if (spent > 100000)
            costs.push_back(spent);
        return handled;
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        const bool gui = QThread::currentThread() == thread();
        if (gui)
            ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        if (gui)
            --m_depth;
        return handled;
    }
    int m_depth = 0;
};

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct RunResult
{
    double worstMs = 0;
    QString worstWhat;
    std::map<int, qint64> worstAt;
    int shown = 0;
    qint64 noted = 0;
    bool complete = false;
};

RunResult runOnce(TimedApp& app, StandInHost& host, ManageSocket* link)
{
    // The pane as the main window has it, already holding lines.
    auto* editor = new TextDocument(nullptr, nullptr);
    MyMainWindow::setUpPane(editor);
    ManageDebugInfo pane(editor, nullptr);
    editor->resize(900, 300);
    editor->show();
    QStringList prefill;
    for (int i = 0; i < kPrefill; ++i)
        prefill << QStringLiteral("[12:00:00] an earlier line %1\n").arg(i);
    pane.inputStrings(prefill);
    waitUntil([&] { return !pane.hasWaitingText(); }, 120000);

    // Lines are counted on the link's thread: the counting is no GUI work.
    std::atomic<int> shown{0};
    std::atomic<qint64> noted{0};
    QObject counter;
    const QMetaObject::Connection counting = QObject::connect(
        link, &ManageSocket::logMessages, &counter,
        [&](const QStringList& batch) {
            static const QRegularExpression note(QStringLiteral("\\] (\\d+) log lines left out"));
            for (const QString& line : batch) {
                const QRegularExpressionMatch m = note.match(line);
                if (m.hasMatch())
                    noted += m.captured(1).toLongLong();
                else if (line.contains(QLatin1String("] log line ")))
                    ++shown;
            }
        },
        Qt::DirectConnection);
    const QMetaObject::Connection showing = QObject::connect(
        link, &ManageSocket::logMessages, &pane, [&](QStringList batch) { pane.inputStrings(batch); },
        Qt::QueuedConnection);

    app.worstNs = 0;
    app.worstAt.clear();
    app.editor = editor;
    app.measuring = true;
    // A script that prints fast: 1000 lines every 20 ms.
    host.call([](PhoneStandIn* s) {
        auto* pace = new QTimer(s);
        auto sent = std::make_shared<int>(0);
        QObject::connect(pace, &QTimer::timeout, s, [s, pace, sent] {
            QStringList l;
            for (int i = 0; i < 1000; ++i)
                l << QStringLiteral("log line %1 of a script that prints fast").arg((*sent)++);
            s->sendLogs(l);
            if (*sent >= kLines) {
                pace->stop();
                pace->deleteLater();
            }
        });
        pace->start(20);
    });
    const QString last = QStringLiteral("log line %1 of a script").arg(kLines - 1);
    RunResult result;
    result.complete = waitUntil(
        [&] {
            return shown + noted >= kLines && !pane.hasWaitingText()
                && editor->text(editor->lines() - 2).contains(last);
        },
        120000);
    app.measuring = false;
    app.editor = nullptr;
    std::sort(app.costs.begin(), app.costs.end());
    const size_t n = app.costs.size();
    if (n > 0) {
        std::fprintf(stderr, "device_log_stall: run: %zu events over 0.1 ms: median %.2f ms, 99th percentile %.2f ms\n",
                     n, app.costs[n / 2] / 1e6, app.costs[n * 99 / 100] / 1e6);
    }
    app.costs.clear();
    QObject::disconnect(counting);
    QObject::disconnect(showing);
    result.worstMs = app.worstNs / 1e6;
    result.worstWhat = app.worstWhat;
    result.worstAt = app.worstAt;
    result.shown = shown;
    result.noted = noted;
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TimedApp app(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    // Ticks closer together than the program's 600 ms: more batches, the
    // same cap of 1000 lines each.
    Seams::setInterval("ManageSocket.logBatch", 20);
    Seams::setInterval("ManageSocket.heartbeat", 600000);

    PhoneStandIn::Options o;
    o.address = QHostAddress("127.0.0.1");
    o.tcpPort = 0;
    o.udp = false;
    o.runScripts = false;
    StandInHost host(o);
    host.start();

    QThread linkThread;
    ManageSocket* link = nullptr;
    linkThread.start();
    QObject anchor;
    anchor.moveToThread(&linkThread);
    ThreadCall::run(&anchor, [&] {
        link = new ManageSocket(nullptr);
        link->connectHost("127.0.0.1", host.tcpPort(), false);
    });
    waitUntil([&] { return host.count(19) >= 1; }, 10000);

    std::vector<RunResult> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(runOnce(app, host, link));

    ThreadCall::run(&anchor, [&] { delete link; });
    linkThread.quit();
    linkThread.wait();

    bool whole = true;
    int shown = kLines;
    qint64 noted = 0;
    std::map<int, std::vector<qint64>> places;
    for (const RunResult& r : runs) {
        std::fprintf(stderr, "device_log_stall: run: worst event %.2f ms (%s), %d of %d lines shown, %lld noted as left out%s\n",
                     r.worstMs, qPrintable(r.worstWhat), r.shown, kLines, static_cast<long long>(r.noted),
                     r.complete ? "" : ", the stream did not arrive whole");
        shown = std::min(shown, r.shown);
        noted = std::max(noted, r.noted);
        // Lines may be left out only where the pane says so.
        whole = whole && r.complete && r.shown + r.noted == kLines;
        // The slices of one run fall a little otherwise than those of
        // another (the batches the link hands over differ), so an event
        // counts for its own place and the two beside it: what the pane
        // costs at a place is found in every run, not in some runs only.
        std::map<int, qint64> around;
        for (const auto& at : r.worstAt) {
            for (int p = at.first - 1; p <= at.first + 1; ++p)
                around[p] = std::max(around[p], at.second);
        }
        for (const auto& at : around)
            places[at.first].push_back(at.second);
    }
    // A place a run did not come near counts as nothing in that run.
    qint64 worst = 0;
    int worstPlace = 0;
    for (auto& at : places) {
        std::vector<qint64>& costs = at.second;
        costs.resize(runs.size(), 0);
        std::sort(costs.begin(), costs.end());
        const qint64 median = costs[costs.size() / 2];
        if (median > worst) {
            worst = median;
            worstPlace = at.first;
        }
    }
    std::fprintf(stderr, "device_log_stall: worst place: %.2f ms (median of the runs) with %d to %d lines in the pane\n",
                 worst / 1e6, worstPlace * 100, worstPlace * 100 + 99);
    std::printf("bench device_log_stall: %.2fx vs 16 ms frame budget, %.1f%% of the lines shown (target <= 0.5)\n",
                worst / 1e6 / 16.0, 100.0 * shown / kLines);
    if (!whole) {
        std::fprintf(stderr, "bench device_log_stall: lines neither shown nor noted as left out\n");
        return 1;
    }
    return 0;
}
