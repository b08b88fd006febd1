// The screenshot road for a 6 MB PNG: from the capture window's request to
// the picture in its new tab (request to the phone stand-in, the picture in
// chunks over the phone link, written to the screenshots folder, opened),
// against the same bytes over a plain loopback TCP connection decoded with
// QImageReader, in the same run.
//   bench capture_screenshot: <ratio>x vs plain loopback TCP + QImageReader (target <= 2)
// ratio = median road time / median plain time.

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

#include "bench/capture/screens.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "device/managesocket.h"
#include "device/runscriptaction.h"
#include "resources/resources.h"
#include "shell/seams.h"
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
        QMetaObject::invokeMethod(&action, [&] { made = action.link() != nullptr; }, Qt::BlockingQueuedConnection);
        return made;
    }, 5000);
    QMetaObject::invokeMethod(&action, [&] { action.OnConnectSocket(QStringLiteral("127.0.0.71"), host.tcpPort(), false); },
                              Qt::QueuedConnection);
    if (!waitUntil([&] { return named; }, 10000)) {
        std::printf("bench capture_screenshot: FAILED (no link to the stand-in)\n");
        return 1;
    }

    PictureEdit window(&action, nullptr);
    window.SetIsConnected(true);

    QThread senderThread;
    Sender sender;
    sender.bytes = bytes;
    sender.moveToThread(&senderThread);
    senderThread.start();
    QMetaObject::invokeMethod(&sender, [&] { sender.listen(); }, Qt::BlockingQueuedConnection);

    std::vector<double> road, plain;
    for (int round = 0; round < 7; ++round) {
        const int tabs = window.form()._tab_widget_pictures->count();
        const double t = BenchScreens::now();
        window.catchScreen();
        if (!waitUntil([&] { return window.form()._tab_widget_pictures->count() == tabs + 1; }, 30000)) {
            std::printf("bench capture_screenshot: FAILED (no tab)\n");
            return 1;
        }
        road.push_back(BenchScreens::now() - t);
        if (window.currentImage() != screen.convertToFormat(window.currentImage().format())) {
            std::printf("bench capture_screenshot: FAILED (the tab does not show the phone's picture)\n");
            return 1;
        }
        QSize decoded;
        plain.push_back(plainRound(sender.port, bytes.size(), &decoded));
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
