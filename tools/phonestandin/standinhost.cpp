#include "tools/phonestandin/standinhost.h"

#include "base/threadcall.h"

StandInHost::StandInHost(const PhoneStandIn::Options& options)
    : m_address(options.address.toString())
{
    m_standIn = new PhoneStandIn(options);
    m_standIn->moveToThread(&m_thread);
    // Recorded in the stand-in's thread, as things happen.
    QObject::connect(m_standIn, &PhoneStandIn::requestReceived, m_standIn, [this](int subcmd, QByteArray frame) {
        std::lock_guard<std::mutex> l(m_lock);
        m_requests.append({subcmd, frame});
    });
    QObject::connect(m_standIn, &PhoneStandIn::packageReceived, m_standIn, [this](QString name, qint64 size, QString error) {
        std::lock_guard<std::mutex> l(m_lock);
        m_packages.append({name, size, error});
    });
    QObject::connect(m_standIn, &PhoneStandIn::scriptFinished, m_standIn, [this](int code) {
        std::lock_guard<std::mutex> l(m_lock);
        m_exits.append(code);
    });
    QObject::connect(m_standIn, &PhoneStandIn::clientConnected, m_standIn, [this] {
        std::lock_guard<std::mutex> l(m_lock);
        ++m_connections;
    });
    QObject::connect(m_standIn, &PhoneStandIn::clientDisconnected, m_standIn, [this] {
        std::lock_guard<std::mutex> l(m_lock);
        ++m_disconnections;
    });
    QObject::connect(m_standIn, &PhoneStandIn::probeReceived, m_standIn, [this] {
        std::lock_guard<std::mutex> l(m_lock);
        ++m_probes;
    });
    // Started only after every recorder is connected, so no early signal goes unrecorded.
    m_thread.start();
}

StandInHost::~StandInHost()
{
    // The thread ends its own event loop: a quit from here would wake it
    // once more as it ends.
    call([](PhoneStandIn* s) {
        // Deleted in its own thread, where its sockets and child objects live.
        delete s;
        QThread::currentThread()->quit();
    });
    m_standIn = nullptr;
    // Once joined, no recorder can run again.
    m_thread.wait();
    // Its last records are seen from here on, as the members go.
    std::lock_guard<std::mutex> l(m_lock);
}

bool StandInHost::start(QString* error)
{
    bool ok = false;
    QString why;
    call([&](PhoneStandIn* s) {
        ok = s->start(&why);
        m_tcpPort = s->tcpPort();
        m_udpPort = s->udpPort();
    });
    if (error)
        *error = why;
    return ok;
}

void StandInHost::call(const std::function<void(PhoneStandIn*)>& fn)
{
    PhoneStandIn* s = m_standIn;
    // fn is captured by reference, which holds only because run waits for it to finish.
    ThreadCall::run(s, [s, &fn] { fn(s); });
}

void StandInHost::post(std::function<void(PhoneStandIn*)> fn)
{
    PhoneStandIn* s = m_standIn;
    // fn is moved into the queued work because post returns before it runs.
    ThreadCall::post(s, [s, fn = std::move(fn)] { fn(s); });
}

QList<StandInHost::Request> StandInHost::requests() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_requests;
}

QList<StandInHost::Request> StandInHost::requests(int subcmd) const
{
    std::lock_guard<std::mutex> l(m_lock);
    QList<Request> found;
    for (const Request& r : m_requests) {
        if (r.subcmd == subcmd)
            found << r;
    }
    return found;
}

QList<int> StandInHost::subcmds() const
{
    std::lock_guard<std::mutex> l(m_lock);
    QList<int> list;
    for (const Request& r : m_requests)
        list << r.subcmd;
    return list;
}

int StandInHost::count(int subcmd) const
{
    std::lock_guard<std::mutex> l(m_lock);
    int n = 0;
    // Adds 1 for each match, since the comparison converts to 0 or 1.
    for (const Request& r : m_requests)
        n += r.subcmd == subcmd;
    return n;
}

QList<StandInHost::Package> StandInHost::packages() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_packages;
}

QList<int> StandInHost::scriptExits() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_exits;
}

int StandInHost::connections() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_connections;
}

int StandInHost::disconnections() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_disconnections;
}

int StandInHost::probes() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_probes;
}

void StandInHost::clearRecords()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_requests.clear();
    m_packages.clear();
    m_exits.clear();
    // Ports and the address are not records and stay as they are.
    m_connections = m_disconnections = m_probes = 0;
}
