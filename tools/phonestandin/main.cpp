// phone-standin: a stand-in for the phone's script app on a loopback address.
//   phone-standin --name "My phone" --port 12121
// Then connect the program to 127.0.0.1 (or the chosen 127.0.0.x) and port.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "tools/phonestandin/phonestandin.h"

namespace {

// Read and write ends of a self-pipe, -1 until endOnSignals creates it; the signal handler writes
// to index 1 and the notifier in the event loop reads index 0.
int g_endPipe[2] = {-1, -1};

// Runs inside a signal handler, so it only writes one byte to the pipe and saves and restores
// errno so the interrupted code sees its own value. The pipe is non-blocking, so when it is full
// the byte is dropped instead of blocking the handler, and the bytes already waiting still wake
// the loop.
void askToEnd(int)
{
    const char byte = 1;
    const int saved = errno;
    (void)::write(g_endPipe[1], &byte, 1);
    errno = saved;
}

// SIGTERM, SIGINT and SIGHUP end the event loop instead of the process, so
// that the stand-in ends as after its normal end: the script it runs is
// stopped and its folder of received packages removed.
bool endOnSignals(QCoreApplication& app)
{
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, &app);
    // Drains every waiting byte, so several signals in a row end in one quit. app.exec then
    // returns and main's locals are destroyed normally.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        while (::read(g_endPipe[0], &byte, 1) > 0) {
        }
        app.quit();
    });
    // The handlers are installed only after the notifier exists, so a signal that comes now
    // already has a reader. SA_RESTART resumes system calls the signal interrupts instead of
    // letting them fail with EINTR.
    struct sigaction action = {};
    action.sa_handler = askToEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application must exist before endOnSignals, because the notifier is its child.
    QCoreApplication app(argc, argv);
    if (!endOnSignals(app))
        std::fprintf(stderr, "phone-standin: a signal will end it without removing its folder\n");
    QCoreApplication::setApplicationName(QStringLiteral("phone-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stands in for the script app on a phone: answers device information and heartbeats,\n"
        "receives script packages and runs their entry script with lua5.3, sends the printed\n"
        "lines as log lines, answers stop and screen-capture requests, and answers the\n"
        "discovery probe.  Binds only to loopback addresses (127.0.0.x)."));
    parser.addHelpOption();
    QCommandLineOption name({"n", "name"}, "Device name.", "name", "Stand-in phone");
    QCommandLineOption version("app-version", "App version reported to the computer.", "version", "2.1.0");
    QCommandLineOption address({"a", "address"}, "Loopback address to bind (127.0.0.x).", "address", "127.0.0.1");
    QCommandLineOption port({"p", "port"}, "TCP port of the phone link.", "port", "12121");
    QCommandLineOption udpPort("udp-port", "UDP port of the discovery answer (0: none).", "port", "45757");
    QCommandLineOption screenshot("screenshot", "Picture file sent as the screenshot.", "file");
    QCommandLineOption chunk("chunk", "Bytes per screenshot chunk.", "bytes", "65536");
    QCommandLineOption workDir("workdir", "Folder for received packages (default: temporary).", "folder");
    QCommandLineOption lua("lua", "Lua interpreter.", "program", "lua5.3");
    QCommandLineOption misbehave("misbehave",
        "Misbehave on purpose: " + PhoneStandIn::misbehaviourNames().join(", ") + ".", "mode", "none");
    QCommandLineOption silentAfter("silent-after",
        "Answer as usual for this many seconds, then answer nothing while still taking\n"
        "connections, as a phone whose script app was stopped (not closed).", "seconds");
    QCommandLineOption quiet({"q", "quiet"}, "Print nothing but errors.");
    parser.addOptions({name, version, address, port, udpPort, screenshot, chunk, workDir, lua, misbehave, silentAfter,
                       quiet});
    parser.process(app);

    PhoneStandIn::Options o;
    o.name = parser.value(name);
    o.appVersion = parser.value(version);
    // The address is not checked here: start() refuses anything but an IPv4 loopback address,
    // including the null address that unparsable text gives.
    o.address = QHostAddress(parser.value(address));
    bool ok = false;
    const uint tcp = parser.value(port).toUInt(&ok);
    // 0 is refused, so the link never ends up on a port the system picks.
    if (!ok || tcp < 1 || tcp > 65535) {
        std::fprintf(stderr, "phone-standin: --port must be 1 to 65535\n");
        return 2;
    }
    o.tcpPort = quint16(tcp);
    const uint udp = parser.value(udpPort).toUInt(&ok);
    if (!ok || udp > 65535) {
        std::fprintf(stderr, "phone-standin: --udp-port must be 0 to 65535\n");
        return 2;
    }
    // A UDP port of 0 turns the discovery socket off altogether.
    o.udp = udp != 0;
    o.udpPort = quint16(udp);
    o.screenshotFile = parser.value(screenshot);
    // toInt gives 0 for non-numeric text, so qMax makes "abc" or "0" a chunk of 1 byte.
    o.screenshotChunk = qMax(1, parser.value(chunk).toInt());
    o.workDir = parser.value(workDir);
    o.luaProgram = parser.value(lua);
    o.verbose = !parser.isSet(quiet);
    if (!PhoneStandIn::misbehaviourFromName(parser.value(misbehave), &o.misbehaviour)) {
        std::fprintf(stderr, "phone-standin: unknown --misbehave mode\n");
        return 2;
    }

    int silentAfterMs = -1;
    if (parser.isSet(silentAfter)) {
        const double seconds = parser.value(silentAfter).toDouble(&ok);
        if (!ok || seconds < 0 || seconds > 86400) {
            std::fprintf(stderr, "phone-standin: --silent-after must be 0 to 86400 seconds\n");
            return 2;
        }
        // Example: "2.5" gives 2500 ms; the largest value, 86400 seconds, gives 86,400,000 ms,
        // which fits in an int.
        silentAfterMs = int(seconds * 1000);
    }

    // Lives on main's stack until exec returns, so an end by signal still runs its destructor and
    // kills the running script.
    PhoneStandIn standIn(o);
    QString error;
    if (!standIn.start(&error)) {
        std::fprintf(stderr, "phone-standin: %s\n", qPrintable(error));
        return 1;
    }
    if (silentAfterMs >= 0) {
        // Captures o by reference, which is valid because o and standIn both live until main
        // returns; standIn as the context object drops the timer if standIn goes first.
        QTimer::singleShot(silentAfterMs, &standIn, [&standIn, &o] {
            if (o.verbose)
                qInfo("stand-in: silent from now on (connections are still taken)");
            // Silence withholds answers while onNewConnection keeps accepting connections.
            standIn.setMisbehaviour(PhoneStandIn::Misbehaviour::Silence);
        });
    }
    return app.exec();
}
