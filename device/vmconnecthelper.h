#pragma once
// Makes the script app of an Android emulator reachable at 127.0.0.1: adb
// forwards the computer's TCP port 12121 to port 12121 of the first device it
// lists, or of an emulator address from "config.ini" beside the program
// (group "vmConfig").  At most two passes; a stop request from the GUI thread
// ends the sequence at its next step.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>

class ProcessHacker
{
public:
    // Ends no process here; always false.
    static bool KillProcessByPort(int port);
};

class VMConnectHelper
{
public:
    static std::atomic<bool> sStopConnect;

    static constexpr quint16 kForwardPort = 12121;
    static constexpr int kTcpipPort = 5555;
    static constexpr int kAdbServerPort = 5037;
    static constexpr int kCommandMs = 30000;
    static constexpr int kMaxPasses = 2;
    // A server that stays out of date cannot be ended here; after this many
    // failed starts the sequence gives up instead of repeating forever.
    static constexpr int kMaxStaleStarts = 2;
    // A list of emulator addresses is a few lines; a larger file is refused.
    static constexpr qint64 kMaxConfigBytes = 1024 * 1024;

    enum ForwardResult { Forwarded = 0, ForwardError = 1, DeviceOffline = 2 };

    explicit VMConnectHelper(QString ip);

    bool ConnectVM();

    // Runs adb with the arguments (each one argument, never split or
    // interpreted); false when adb cannot be run.
    bool ExecuteAdbCmd(const QStringList& args, QString& output, QString& error);
    bool StartAdbServer();
    bool KillAdbServer();
    QString ExcAdbDevicesCmd();
    int ExcAdbForward(const QString& serial, quint16 localPort, quint16 remotePort);
    bool ExcAdbConnect(const QString& address);
    bool ExcAdbTcpipCmd(const QString& serial);

    // Whether a device serial or an emulator address may be handed to adb:
    // not empty, no leading '-' (adb would read an option), no control
    // characters.
    static bool isSafeArgument(const QString& value);

    // The keys and addresses of the group "vmConfig" of "config.ini" beside
    // the program, in the order the settings reader lists them.  A missing
    // file gives none; a file that cannot be read as a regular file gives
    // none and, in problem, why (naming it).
    static QList<QPair<QString, QString>> readEmulatorList(QString* problem = nullptr);
    // Why "config.ini" was not read by the last ConnectVM(), naming it;
    // empty when it was read or is not there.
    QString configProblem() const { return m_configProblem; }

    // "adb/adb" in the program folder.
    static QString adbProgram();
    // Whether adb could not be run at some step of this helper.
    bool adbFailed() const { return m_adbFailed; }

private:
    int m_passes = 0;
    QString m_ip;
    bool m_adbFailed = false;
    int m_staleStarts = 0;
    QString m_configProblem;
};
