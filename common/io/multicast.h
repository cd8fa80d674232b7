// Joining an IPv4 multicast group on the interface that holds a given own address
// (the IP-level add-membership option), for sockets opened through Qt.
#pragma once

#include <cstdint>

class QAbstractSocket;

namespace bb {

// Group and interface address in host byte order; false when the system refuses.
bool JoinMulticastGroup(QAbstractSocket& socket, std::uint32_t group, std::uint32_t interfaceAddress);

}  // namespace bb
