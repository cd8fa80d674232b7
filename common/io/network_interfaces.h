// The PC's own network interfaces and addresses, as the tools offer them to the
// operator: Gristel's own-address list (real interfaces first, loopback last),
// Vanmir's own address (the first IPv4 address of the host name), and the adapter
// list with each adapter's IPv4 addresses for a tool that must pick the adapter
// facing the gateway.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace bb {

struct NetworkAdapter {
    QString name;         // the system's name ("eth0")
    QString description;  // the readable name
    QString hardwareAddress;
    QStringList ipv4;     // dotted addresses
    bool up = false;
    bool loopback = false;
};

class NetworkInterfaces {
public:
    static QList<NetworkAdapter> adapters();
    // The IPv4 addresses of all interfaces as dotted text, those of real interfaces
    // first and loopback addresses last, so that a preselected first entry is one a
    // device on the network can share a /24 network with.
    static QStringList ownIpv4Addresses();
    static QStringList ownIpv4AddressesInOrder(const QList<QHostAddress>& addresses);
    // The first IPv4 address the host's own name resolves to; empty when none.
    static QString hostIpv4Address();
};

}  // namespace bb
