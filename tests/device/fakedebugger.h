#pragma once
// The phone's debugger client played by the test: a connection to the debug
// script's port from the phone's address that greets, stops and answers as
// the test says, also with what no debugger would send.  Messages are in the
// debugger's wire format (lualibs/vorndebug/wire.lua): the length in
// decimal, a line feed, then the value.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>
#include <sys/socket.h>

namespace FakeDebugger {

// The debugger's values as the wire writes them.
inline QByteArray hello()
{
    return "t0:1;s1:cs5:hello";
}
// A stop at a line, with an empty stack.
inline QByteArray pausedWithoutStack()
{
    return "t0:2;s1:cs6:pauseds5:stackt0:0;";
}
// The script's end, said as its Lua state closes.
inline QByteArray ended()
{
    return "t0:1;s1:cs5:ended";
}
// Bytes that are no value at all.
inline QByteArray garbage()
{
    return "zz\x01zz";
}

// A connection to the debug script's port 8173 at listen, from the given
// address.
inline bool connectFrom(QTcpSocket& socket, const QString& from, const QString& listen)
{
    if (!socket.bind(QHostAddress(from)))
        return false;
    socket.connectToHost(listen, 8173);
    return socket.waitForConnected(3000) && socket.state() == QAbstractSocket::ConnectedState;
}

inline void send(QTcpSocket& socket, const QByteArray& body)
{
    socket.write(QByteArray::number(body.size()) + "\n" + body);
    socket.flush();
}

// The client: what the debug script sent it is gathered in received.
class Client
{
public:
    QTcpSocket socket;
    QByteArray received;

    bool connect(const QString& from, const QString& listen) { return connectFrom(socket, from, listen); }
    void send(const QByteArray& body) { FakeDebugger::send(socket, body); }
    // The connection goes with a reset, as a phone's network may end it.
    void reset()
    {
        const linger now{1, 0};
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket.abort();
    }
    // Waits until the debug script has sent a command holding text (the
    // command's name as the wire writes it, "s4:over"), bounded.
    bool waitFor(const QByteArray& text, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.contains(text);
            },
            ms);
    }
};

} // namespace FakeDebugger
