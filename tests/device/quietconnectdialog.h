#pragma once
// The connect dialog for tests that only look at the window: its device
// searches go to a closed port on the loopback address and read the
// neighbour table at `neighbours` (an empty file), never the network.  It
// opens on `lastAddress`, as on the address of the last connection.

#include <QHostAddress>
#include <QTcpServer>

#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/searchdevicesaction.h"

inline ConnectDevice* quietConnectDialog(const QString& neighbours,
                                         const QString& lastAddress = QStringLiteral("0.0.0.0"))
{
    auto* dialog = new ConnectDevice(nullptr, nullptr, nullptr, lastAddress, 12121);
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    dialog->searchAction()->setSearcherSetup([port, neighbours](DevicesSearcher* s) {
        s->setMulticastGroup(QHostAddress());
        s->setNeighbourTable(neighbours);
        s->setProbePort(port);
    });
    return dialog;
}
