#include "common/io/multicast.h"

#include <QAbstractSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace bb {

bool JoinMulticastGroup(QAbstractSocket& socket, std::uint32_t group, std::uint32_t interfaceAddress)
{
    // QUdpSocket::joinMulticastGroup picks the interface by name; the tools name it
    // by its address, as the operator chose it.
    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = htonl(group);
    mreq.imr_interface.s_addr = htonl(interfaceAddress);
    return ::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                        reinterpret_cast<const char*>(&mreq), sizeof mreq) == 0;
}

}  // namespace bb
