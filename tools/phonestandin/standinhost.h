#pragma once
// Runs a PhoneStandIn on a thread of its own, so that the code under test can
// block in its socket waits while the stand-in keeps answering, and records
// what the stand-in saw.  Every method may be called from the test's thread.
//
// Work and records cross between the threads only under standard locks, which
// the thread sanitizer sees: work goes through ThreadCall, and the stand-in
// ends inside a last call before its thread does.

#include <QThread>
#include <functional>
#include <mutex>

#include "tools/phonestandin/phonestandin.h"

class StandInHost
{
public:
    struct Request
    {
        int subcmd;
        QByteArray frame;  // as received, with its 4-byte length head
    };
    struct Package
    {
        QString scriptName;
        qint64 size;
        QString error;
    };

    explicit StandInHost(const PhoneStandIn::Options& options);
    ~StandInHost();

    bool start(QString* error = nullptr);
    quint16 tcpPort() const { return m_tcpPort; }
    quint16 udpPort() const { return m_udpPort; }
    QString address() const { return m_address; }

    // Runs fn with the stand-in in its own thread and waits for it.
    void call(const std::function<void(PhoneStandIn*)>& fn);
    // The same without waiting: fn runs there later, in the order posted.
    void post(std::function<void(PhoneStandIn*)> fn);

    QList<Request> requests() const;
    // The requests of one kind, in order: the heartbeat may come between
    // any two, so "the last request" is the last of its kind.
    QList<Request> requests(int subcmd) const;
    QList<int> subcmds() const;
    int count(int subcmd) const;
    QList<Package> packages() const;
    QList<int> scriptExits() const;
    int connections() const;
    int disconnections() const;
    int probes() const;
    void clearRecords();

private:
    // A standard mutex: the thread sanitizer sees it (Qt's own is futex-based
    // inside a library it cannot see into).
    mutable std::mutex m_lock;
    QThread m_thread;
    PhoneStandIn* m_standIn = nullptr;
    QString m_address;
    quint16 m_tcpPort = 0;
    quint16 m_udpPort = 0;
    QList<Request> m_requests;
    QList<Package> m_packages;
    QList<int> m_exits;
    int m_connections = 0;
    int m_disconnections = 0;
    int m_probes = 0;
};
