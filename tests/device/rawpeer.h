#pragma once
// The phone's end of a TCP connection on plain sockets, for the tests of how
// the program ends its connections: a peer whose receive buffer is small
// (what the program writes backs up in the program's socket), that sends
// bytes the program has not read, and that reads everything to the end and
// tells an orderly end (the program closed its side after what it wrote)
// from a reset (what it wrote last may have been thrown away).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/common/waitscale.h"

namespace RawPeer {

// How a connection's reading ended.
enum class End { Orderly, Reset, StillOpen };

inline const char* endName(End end)
{
    switch (end) {
    case End::Orderly:
        return "orderly";
    case End::Reset:
        return "reset";
    default:
        return "still open";
    }
}

inline sockaddr_in addressOf(const QString& address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(QHostAddress(address).toIPv4Address());
    return a;
}

// A small receive buffer, set before the connection is made (it sizes the
// window the peer offers).
inline void shrinkReceiveBuffer(int fd)
{
    const int bytes = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

class Connection
{
public:
    Connection() = default;
    explicit Connection(int fd)
        : m_fd(fd)
    {
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Connects from address `from` to address:port (blocking, loopback).
    bool connect(const QString& from, const QString& address, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        shrinkReceiveBuffer(m_fd);
        const sockaddr_in local = addressOf(from, 0);
        const sockaddr_in remote = addressOf(address, port);
        return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0
               && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    }

    // Ends the connection with a reset (no orderly end).
    void reset()
    {
        const linger hard{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(m_fd);
        m_fd = -1;
    }

    bool send(const QByteArray& bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // What has arrived within ms (at least one byte waited for).
    QByteArray readSome(int ms)
    {
        QByteArray got;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms * TestEnv::kWaitScale) <= 0)
            return got;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0)
                return got;
            got.append(buffer, int(n));
        }
    }

    // Reads everything until the program's side ends the connection, or ms
    // pass; into received.
    End readToTheEnd(QByteArray& received, int ms = 10000)
    {
        const QDeadlineTimer deadline(qint64(ms) * TestEnv::kWaitScale);
        char buffer[65536];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return End::StillOpen;
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, int(n));
            else if (n == 0)
                return End::Orderly;
            else if (errno != EINTR && errno != EAGAIN)
                return End::Reset;
        }
    }

private:
    int m_fd = -1;
};

// A listener on address whose connections get a small receive buffer.
class Listener
{
public:
    explicit Listener(const QString& address = QStringLiteral("127.0.0.1"))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        shrinkReceiveBuffer(m_fd);
        sockaddr_in a = addressOf(address, 0);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t length = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    quint16 port() const { return m_port; }

    // The next connection, within ms; -1 when none came.
    int accept(int ms = 5000)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms * TestEnv::kWaitScale) <= 0)
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace RawPeer
