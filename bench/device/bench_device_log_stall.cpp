// 100,000 log lines from the phone stand-in reach the GUI thread in batches;
// the longest time the GUI thread spends on one batch (appending it to the
// output pane and repainting) against the 16 ms of one frame.
//   bench device_log_stall: <ratio>x vs 16 ms frame budget (target <= 1)

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <memory>
#include <Qsci/qsciscintilla.h>
#include <cstdio>

#include "device/managedebuginfo.h"
#include "device/managesocket.h"
#include "shell/seams.h"
#include "tools/phonestandin/standinhost.h"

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
    QElapsedTimer idle;
    idle.start();
    QObject::connect(link, &ManageSocket::logMessages, &pane, [&](QStringList batch) {
        QElapsedTimer t;
        t.start();
        pane.inputStrings(batch);
        editor->repaint();
        worstNs = std::max(worstNs, t.nsecsElapsed());
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::fprintf(stderr, "%d:%.1f ", batches, t.nsecsElapsed() / 1e6);
        ++batches;
        lines += batch.size();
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
    std::fprintf(stderr, "device_log_stall: %d batches, %d lines, worst batch %.2f ms\n", batches, lines, worstMs);
    std::printf("bench device_log_stall: %.2fx vs 16 ms frame budget (target <= 1)\n", worstMs / 16.0);
    return 0;
}
