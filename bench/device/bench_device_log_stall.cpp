// 100,000 log lines from the phone stand-in reach the GUI thread in batches;
// the longest time the GUI thread spends on one batch (appending it to the
// output pane and repainting; its own processor time) against the 16 ms of
// one frame, and the share of the lines that reached the pane.
//   bench device_log_stall: <ratio>x vs 16 ms frame budget, <p>% of the lines shown (target <= 0.5)
// It holds only when every line arrives or the pane says how many were left
// out.

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <memory>
#include <Qsci/qsciscintilla.h>
#include <cstdio>
#include <ctime>

#include "device/managedebuginfo.h"
#include "device/managesocket.h"
#include "shell/seams.h"
#include "tools/phonestandin/standinhost.h"

static qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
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

    // The program's output pane over its editor widget; the pane owns it.
    auto* editor = new QsciScintilla;
    ManageDebugInfo pane(editor, nullptr);
    editor->resize(900, 300);
    editor->show();

    QThread linkThread;
    ManageSocket* link = nullptr;
    linkThread.start();
    QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    QObject anchor;
    anchor.moveToThread(&linkThread);
    QMetaObject::invokeMethod(&anchor, [&] {
        link = new ManageSocket(nullptr);
        link->connectHost("127.0.0.1", host.tcpPort(), false);
    }, Qt::BlockingQueuedConnection);

    qint64 worstNs = 0;
    int batches = 0;
    int lines = 0;
    qint64 noted = 0;
    const QRegularExpression note(QStringLiteral("\\] (\\d+) log lines left out"));
    QElapsedTimer idle;
    idle.start();
    QObject::connect(link, &ManageSocket::logMessages, &pane, [&](QStringList batch) {
        // The GUI thread's own time on the batch: what other processes of a
        // busy machine take meanwhile is not the batch's cost.
        const qint64 start = threadCpuNs();
        pane.inputStrings(batch);
        editor->repaint();
        const qint64 spent = threadCpuNs() - start;
        worstNs = std::max(worstNs, spent);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::fprintf(stderr, "%d:%.1f ", batches, spent / 1e6);
        ++batches;
        for (const QString& line : batch) {
            const QRegularExpressionMatch m = note.match(line);
            if (m.hasMatch())
                noted += m.captured(1).toLongLong();
            else
                ++lines;
        }
        idle.restart();
    }, Qt::QueuedConnection);

    while (host.count(19) < 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A script that prints fast: 1000 lines every 20 ms, 100,000 in all.
    host.call([](PhoneStandIn* s) {
        auto* pace = new QTimer(s);
        auto sent = std::make_shared<int>(0);
        QObject::connect(pace, &QTimer::timeout, s, [s, pace, sent] {
            QStringList l;
            for (int i = 0; i < 1000; ++i)
                l << QStringLiteral("log line %1 of a script that prints fast").arg((*sent)++);
            s->sendLogs(l);
            if (*sent >= 100000)
                pace->stop();
        });
        pace->start(20);
    });
    // Until no batch has come for a while.
    idle.restart();
    while (idle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QMetaObject::invokeMethod(&anchor, [&] { delete link; }, Qt::BlockingQueuedConnection);
    linkThread.quit();
    linkThread.wait();
    const double worstMs = worstNs / 1e6;
    const int sent = 100000;
    const double shown = 100.0 * lines / sent;
    std::fprintf(stderr, "device_log_stall: %d batches, %d of %d lines, %lld noted as left out, worst batch %.2f ms\n",
                 batches, lines, sent, static_cast<long long>(noted), worstMs);
    std::printf("bench device_log_stall: %.2fx vs 16 ms frame budget, %.1f%% of the lines shown (target <= 0.5)\n",
                worstMs / 16.0, shown);
    // Lines may be left out only where the pane says so.
    if (lines + noted != sent) {
        std::fprintf(stderr, "bench device_log_stall: %d lines neither shown nor noted as left out\n",
                     int(sent - lines - noted));
        return 1;
    }
    return 0;
}
