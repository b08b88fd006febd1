#pragma once
// The computer's network interfaces as the LAN-address lookup needs them,
// behind a replaceable function so tests can describe any machine.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>

struct LocalInterface {
    bool up = false;
    bool running = false;
    bool canBroadcast = false;
    bool canMulticast = false;
    bool loopback = false;
    QString hardwareAddress;
    QList<QHostAddress> addresses;
};

namespace ProjectSeams {

// Lists the interfaces in the order the system gives them.
extern std::function<QList<LocalInterface>()> networkInterfaces;
// Puts the production lookup back.
void resetNetworkInterfaces();

} // namespace ProjectSeams
