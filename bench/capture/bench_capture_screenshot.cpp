// The screenshot road for a 6 MB PNG: from the capture window's request to
// the picture in its new tab (request to the phone stand-in, the picture in
// chunks over the phone link, written to the screenshots folder, opened),
// against the same bytes over a plain loopback TCP connection decoded with
// QImageReader, in the same run.
//   bench capture_screenshot: <ratio>x vs plain loopback TCP + QImageReader (target <= 2)
// ratio = median road time / median plain time, over rounds that alternate
// the two after one warm-up round of each.  The road opens the picture as
// the program does, format list from the configuration script included.
// While it waits for the tab, the window's thread sleeps in its event loop
// (as the plain side sleeps in its socket wait): a waiting side that spun
// would take a core from the link and the phone it waits for.

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "base/threadcall.h"
#include "bench/capture/screens.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "resources/resources.h"
#include "common/seams.h"
#include "tools/phonestandin/standinhost.h"

namespace {

bool waitUntil(const std::function<bool()>& done, int ms)
{
    const double end = BenchScreens::now() + ms / 1000.0;
    while (!done()) {
        if (BenchScreens::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Runs the event loop, sleeping between events, until the tab widget has
// one tab more than before; false after ms.
bool waitForTab(QTabWidget* tabs, int count, int ms)
{
    if (tabs->count() >= count)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The tab is added inside the window's slot; the loop ends once that
    // slot has returned.
    QObject::connect(tabs, &QTabWidget::currentChanged, &loop, [&] {
        if (tabs->count() >= count)
            loop.quit();
    });
    timeout.start(ms);
    loop.exec();
    return tabs->count() >= count;
}

// Sends the bytes to whoever connects, on a thread of its own.
class Sender : public QObject
{
public:
    QByteArray bytes;
    QTcpServer* server = nullptr;
    quint16 port = 0;

    void listen()
    {
        server = new QTcpServer(this);
        server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        port = server->serverPort();
        connect(server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server->nextPendingConnection();
            s->write(bytes);
            connect(s, &QTcpSocket::bytesWritten, s, [s] {
                if (s->bytesToWrite() == 0)
                    s->disconnectFromHost();
            });
        });
    }
};

double plainRound(quint16 port, qint64 size, QSize* decoded)
{
    const double t = BenchScreens::now();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    socket.waitForConnected(5000);
    QByteArray received;
    received.reserve(int(size));
    while (received.size() < size && socket.waitForReadyRead(5000))
        received += socket.readAll();
    QBuffer buffer(&received);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    const QImage image = reader.read();
    const double elapsed = BenchScreens::now() - t;
    *decoded = image.size();
    return elapsed;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initTavrinResources();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
    registerActionType();
    QTemporaryDir dir;

    // About 6 MB: a phone screen of noise compresses poorly.
    const QImage screen = BenchScreens::noise(QSize(1080, 1920), 5).convertToFormat(QImage::Format_RGB888);
    const QString pngPath = dir.filePath(QStringLiteral("screen.png"));
    screen.save(pngPath, "PNG", 0);
    QFile png(pngPath);
    png.open(QIODevice::ReadOnly);
    const QByteArray bytes = png.readAll();

    PhoneStandIn::Options options;
    options.address = QHostAddress(QStringLiteral("127.0.0.71"));
    options.tcpPort = 0;
    options.udp = false;
    options.runScripts = false;
    options.screenshotFile = pngPath;
    options.screenshotChunk = 65536;
    StandInHost host(options);
    QString error;
    if (!host.start(&error)) {
        std::printf("bench capture_screenshot: FAILED (stand-in: %s)\n", qPrintable(error));
        return 1;
    }

    ManageSocket::setScreenshotPath(dir.filePath(QStringLiteral("shots")));
    RunScriptAction action;
    MenuActionThread thread;
    QObject::connect(&thread, &QThread::started, &action, &RunScriptAction::DoAction);
    QObject::connect(&thread, &QThread::finished, &action, &RunScriptAction::OnFinish);
    bool named = false;
    QObject::connect(&action, &RunScriptAction::changeDeviceName, &app, [&named] { named = true; });
    ActionThread::start(&thread, &action);
    waitUntil([&] {
        bool made = false;
        ThreadCall::run(&action, [&] { made = action.link() != nullptr; });
        return made;
    }, 5000);
    ThreadCall::post(&action, [&] { action.OnConnectSocket(QStringLiteral("127.0.0.71"), host.tcpPort(), false); });
    if (!waitUntil([&] { return named; }, 10000)) {
        std::printf("bench capture_screenshot: FAILED (no link to the stand-in)\n");
        return 1;
    }

    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    PictureEdit window(&action, nullptr);
    window.SetIsConnected(true);

    QThread senderThread;
    Sender sender;
    sender.bytes = bytes;
    sender.moveToThread(&senderThread);
    senderThread.start();
    ThreadCall::run(&sender, [&] { sender.listen(); });

    std::vector<double> road, plain;
    const int warmUp = 1;
    for (int round = 0; round < warmUp + 11; ++round) {
        const int tabs = window.form()._tab_widget_pictures->count();
        const double t = BenchScreens::now();
        window.catchScreen();
        if (!waitForTab(window.form()._tab_widget_pictures, tabs + 1, 30000)) {
            std::printf("bench capture_screenshot: FAILED (no tab)\n");
            return 1;
        }
        const double roadTime = BenchScreens::now() - t;
        if (window.currentImage() != screen.convertToFormat(window.currentImage().format())) {
            std::printf("bench capture_screenshot: FAILED (the tab does not show the phone's picture)\n");
            return 1;
        }
        QSize decoded;
        const double plainTime = plainRound(sender.port, bytes.size(), &decoded);
        if (round >= warmUp) {
            road.push_back(roadTime);
            plain.push_back(plainTime);
        }
        if (decoded != screen.size()) {
            std::printf("bench capture_screenshot: FAILED (the plain transfer decoded %dx%d)\n", decoded.width(),
                        decoded.height());
            return 1;
        }
    }
    senderThread.quit();
    senderThread.wait();
    ActionThread::stop(&thread, &action, 10000);
    const double ratio = BenchScreens::median(road) / BenchScreens::median(plain);
    std::fprintf(stderr, "  %.1f MB: road %.1f ms, plain %.1f ms\n", bytes.size() / 1e6, BenchScreens::median(road) * 1e3,
                 BenchScreens::median(plain) * 1e3);
    std::printf("bench capture_screenshot: %.2fx vs plain loopback TCP + QImageReader (target <= 2)\n", ratio);
    return 0;
}
