#include "common/io/network_interfaces.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace bb {

QList<NetworkAdapter> NetworkInterfaces::adapters()
{
    QList<NetworkAdapter> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        NetworkAdapter a;
        a.name = i.name();
        a.description = i.humanReadableName();
        a.hardwareAddress = i.hardwareAddress();
        a.up = i.flags().testFlag(QNetworkInterface::IsUp);
        a.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                a.ipv4 << e.ip().toString();
        out << a;
    }
    return out;
}

QStringList NetworkInterfaces::ownIpv4AddressesInOrder(const QList<QHostAddress>& addresses)
{
    QStringList out, loopback;
    for (const QHostAddress& a : addresses) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        (a.isLoopback() ? loopback : out) << a.toString();
    }
    return out + loopback;
}

QStringList NetworkInterfaces::ownIpv4Addresses()
{
    return ownIpv4AddressesInOrder(QNetworkInterface::allAddresses());
}

QString NetworkInterfaces::hostIpv4Address()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return {};
}

}  // namespace bb
