// The kernel's count of datagrams a socket had to drop for want of room in its
// receive buffer, read at any moment (the counter SO_RXQ_OVFL hands out with each
// datagram queued; asking directly also counts drops after the last datagram).
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace bb {

// Since the socket was opened; a 32-bit counter that wraps. Nothing where the
// system does not tell it.
std::optional<std::uint32_t> SocketDropCount(qintptr fd);

}  // namespace bb
