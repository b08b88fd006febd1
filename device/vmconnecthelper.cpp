#include "device/vmconnecthelper.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtDebug>

#include "base/childprocess.h"
#include "base/regularfile.h"
#include "common/logfile.h"
#include "common/seams.h"

// Shared by all helpers and set from other threads; read between steps and every 50 ms inside an
// adb wait.
std::atomic<bool> VMConnectHelper::sStopConnect{false};

// Always false, so a stale server that StartAdbServer detects always counts as a failed start in
// ConnectVM.
bool ProcessHacker::KillProcessByPort(int)
{
    return false;
}

// Returns the keys and values of group vmConfig; on any read failure the list is empty, and
// *problem gets the error unless the file is simply absent.
QList<QPair<QString, QString>> VMConnectHelper::readEmulatorList(QString* problem)
{
    QList<QPair<QString, QString>> list;
    const QString path = Seams::programDir() + QStringLiteral("/config.ini");
    QByteArray bytes;
    bool missing = false;
    // Read only as a regular file, opened without waiting: a pipe in its
    // place would hold the link thread, and every later connect with it.
    const QString error = readRegularFile(path, kMaxConfigBytes, bytes, &missing);
    if (!error.isEmpty()) {
        if (!missing) {
            qCritical().noquote() << error;
            if (problem)
                *problem = error;
        }
        return list;
    }
    // The settings reader takes only a path: it reads a private copy of
    // the bytes read above, never the file itself again.
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("config.ini"));
    QFile out(copy);
    // A failed copy returns the empty list without setting *problem.
    if (!copyFolder.isValid() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        qCritical() << "config.ini: no private copy could be made";
        return list;
    }
    out.close();
    QSettings config(copy, QSettings::IniFormat);
    config.beginGroup(QStringLiteral("vmConfig"));
    for (const QString& key : config.childKeys())
        list.append({key, config.value(key).toString()});
    config.endGroup();
    return list;
}

VMConnectHelper::VMConnectHelper(QString ip)
    : m_ip(std::move(ip))
{
}

QString VMConnectHelper::adbProgram()
{
    return Seams::programDir() + QStringLiteral("/adb/adb");
}

// True once adb has started, even when it was then killed for the time bound or a stop; false when
// the program is absent, not executable or does not start within kCommandMs, which also sets
// m_adbFailed for the helper's life.
bool VMConnectHelper::ExecuteAdbCmd(const QStringList& args, QString& output, QString& error)
{
    output.clear();
    error.clear();
    const QString program = adbProgram();
    const QFileInfo info(program);
    bool ran = false;
    if (info.exists() && info.isExecutable()) {
        // Ends with the program however it ends (the server it may start
        // is adb's own, kept for later clients).
        ChildProcess adb;
        adb.start(program, args, QIODevice::ReadWrite);
        if (adb.waitForStarted(kCommandMs)) {
            ran = true;
            // Waited for in short slices, so that a stop request (the dialog
            // closed, the program ends) does not wait for adb's own end.
            QElapsedTimer clock;
            clock.start();
            while (!adb.waitForFinished(50)) {
                if (sStopConnect || clock.elapsed() >= kCommandMs || adb.state() == QProcess::NotRunning) {
                    adb.kill();
                    // A bounded wait after the kill, so the output read below is what adb wrote
                    // before it ended.
                    adb.waitForFinished(1000);
                    break;
                }
            }
            QTextCodec* codec = QTextCodec::codecForLocale();
            error = codec->toUnicode(adb.readAllStandardError());
            output = codec->toUnicode(adb.readAllStandardOutput());
        }
    }
    if (!ran) {
        m_adbFailed = true;
        qCritical().noquote() << "cannot run" << program;
    }
    qInfo().noquote() << "cmd:" + args.join(QLatin1Char(' '));
    qInfo().noquote() << "cmd err:" + error;
    qInfo().noquote() << "cmd output:" + output;
    return ran;
}

// False only when adb reports an out-of-date server on stdout and a failed daemon start on stderr
// and the kill by port fails; an adb that could not run still returns true, left to m_adbFailed.
bool VMConnectHelper::StartAdbServer()
{
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("start-server")}, output, error);
    static const QRegularExpression outOfDate(QStringLiteral("adb\\s+server\\s+is\\s+out\\s+of\\s+date.\\s+killing.."));
    static const QRegularExpression noAck(
        QStringLiteral("(adb|ADB)\\s+server\\s+didn't\\s+(ack|ACK)\\s+\\*\\s+failed\\s+to\\s+start\\s+daemon\\s+\\*"));
    if (outOfDate.match(output).hasMatch() && noAck.match(error).hasMatch()) {
        qInfo("now try to kill the adb process");
        if (!ProcessHacker::KillProcessByPort(kAdbServerPort)) {
            qInfo("kill the adb process fail");
            return false;
        }
    }
    return true;
}

bool VMConnectHelper::KillAdbServer()
{
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("kill-server")}, output, error);
    return true;
}

QString VMConnectHelper::ExcAdbDevicesCmd()
{
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("devices")}, output, error);
    output.remove(QLatin1Char('\r'));
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    // The first line is adb's heading; an empty line ends the list.
    for (int i = 1; i < lines.size(); ++i) {
        const QString serial = lines.at(i).split(QLatin1Char('\t'), Qt::KeepEmptyParts).first();
        if (serial.startsWith(QLatin1String("127.0.0.1")))
            continue;
        if (!isSafeArgument(serial)) {
            // An empty line ends the list; anything adb could take for an
            // option is no device.
            if (!serial.isEmpty())
                qCritical().noquote() << "adb listed a device adb cannot be given:" << serial;
            return QString();
        }
        return serial;
    }
    return QString();
}

// Refuses empty text, a leading '-' that adb would read as an option, and control characters,
// since each value goes to adb as one argument.
bool VMConnectHelper::isSafeArgument(const QString& value)
{
    if (value.isEmpty() || value.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

int VMConnectHelper::ExcAdbForward(const QString& serial, quint16 localPort, quint16 remotePort)
{
    if (!isSafeArgument(serial))
        return ForwardError;
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("-s"), serial, QStringLiteral("forward"),
                   QStringLiteral("tcp:%1").arg(localPort), QStringLiteral("tcp:%1").arg(remotePort)},
                  output, error);
    // An empty stderr counts as success, which is also what an adb that never ran leaves;
    // ConnectVM checks m_adbFailed after the forward for that reason.
    if (error.isEmpty())
        return Forwarded;
    return error.contains(QLatin1String("offline")) ? DeviceOffline : ForwardError;
}

bool VMConnectHelper::ExcAdbConnect(const QString& address)
{
    if (!isSafeArgument(address))
        return false;
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("connect"), address}, output, error);
    // Only the text "unable to connect to" on stdout counts as failure.
    return !output.contains(QLatin1String("unable to connect to"));
}

bool VMConnectHelper::ExcAdbTcpipCmd(const QString& serial)
{
    if (!isSafeArgument(serial))
        return false;
    QString output, error;
    ExecuteAdbCmd({QStringLiteral("-s"), serial, QStringLiteral("tcpip"), QString::number(kTcpipPort)}, output, error);
    return error.isEmpty();
}

// The loop's top returns true at the start of the pass after one that set result, and false on a
// stop, on an adb that cannot run or after kMaxPasses counted passes.
bool VMConnectHelper::ConnectVM()
{
    const QList<QPair<QString, QString>> emulators = readEmulatorList(&m_configProblem);
    bool result = false;
    for (;;) {
        if (m_ip != QLatin1String("127.0.0.1"))
            return result;
        if (result)
            return true;
        if (sStopConnect || m_adbFailed)
            return false;
        if (m_passes == kMaxPasses)
            return false;
        // Stale starts are not counted as passes; kMaxStaleStarts bounds them instead.
        if (!StartAdbServer()) {
            // Repeating the start cannot help while the stale server stays.
            if (++m_staleStarts >= kMaxStaleStarts)
                return false;
            continue;
        }
        if (m_adbFailed)
            return false;

        const QString serial = ExcAdbDevicesCmd();
        if (!serial.isEmpty() && ExcAdbForward(serial, kForwardPort, kForwardPort) == Forwarded && !m_adbFailed) {
            result = true;
            continue;
        }

        if (!sStopConnect) {
            // Starts as Forwarded so the offline branch runs only after a forward to a configured
            // address reported an offline device.
            int lastForward = Forwarded;
            for (const auto& emulator : emulators) {
                const QString& key = emulator.first;
                const QString& address = emulator.second;
                qInfo().noquote() << "try to connect vm " + key;
                if (!address.isEmpty() && !isSafeArgument(address)) {
                    qCritical().noquote() << "config.ini: the emulator address of" << key << "is refused:"
                                          << address;
                    continue;
                }
                if (address.isEmpty() || sStopConnect || !ExcAdbConnect(address))
                    continue;
                if (!sStopConnect) {
                    lastForward = ExcAdbForward(address, kForwardPort, kForwardPort);
                    if (lastForward == Forwarded)
                        result = true;
                }
                // An offline emulator: with no other device listed, result is set and the caller's
                // retry decides; otherwise that device is switched to TCP on kTcpipPort, the
                // address reconnected and forwarded again.
                if (!result && lastForward == DeviceOffline) {
                    const QString usable = ExcAdbDevicesCmd();
                    if (!sStopConnect) {
                        if (usable.isEmpty())
                            result = true;  // the caller's own retry decides
                        else if (ExcAdbTcpipCmd(usable) && ExcAdbConnect(address)
                                 && ExcAdbForward(address, kForwardPort, kForwardPort) == Forwarded)
                            result = true;
                    }
                }
                // An adb that could not run makes any earlier success in this pass void.
                if (m_adbFailed)
                    result = false;
                if (result || sStopConnect || m_adbFailed)
                    break;
            }
        }
        ++m_passes;
        // A failed pass kills the server so the next pass starts a fresh one.
        if (!result && !sStopConnect && !m_adbFailed)
            KillAdbServer();
    }
}
