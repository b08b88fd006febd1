/*
 * Fills the replaceable interface lookup from what QNetworkInterface reports: for each interface
 * its flags, hardware address and IP addresses, in the system's order. A test may assign its own
 * function to networkInterfaces, and resetNetworkInterfaces puts this lookup back.
 */
#include "projects/localinterfaces.h"

#include <QNetworkInterface>

namespace ProjectSeams {

namespace {

// Of each address entry only the IP is kept; its netmask and broadcast address are dropped.
QList<LocalInterface> systemInterfaces()
{
    QList<LocalInterface> result;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        LocalInterface info;
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.canBroadcast = flags.testFlag(QNetworkInterface::CanBroadcast);
        info.canMulticast = flags.testFlag(QNetworkInterface::CanMulticast);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        info.hardwareAddress = iface.hardwareAddress();
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries)
            info.addresses.append(entry.ip());
        result.append(info);
    }
    return result;
}

} // namespace

std::function<QList<LocalInterface>()> networkInterfaces = systemInterfaces;

void resetNetworkInterfaces()
{
    networkInterfaces = systemInterfaces;
}

} // namespace ProjectSeams
