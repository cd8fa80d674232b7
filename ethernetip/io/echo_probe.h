// One ICMP echo to the device before the TCP connect, waited for on the event loop.
// Opens an ICMP datagram ("ping") socket, which unprivileged users may use when
// net.ipv4.ping_group_range admits their group, and falls back to a raw ICMP socket
// (CAP_NET_RAW). Written here because the suite's shared pinger was not available
// when Gristel needed it; it has the same shape, so it can be swapped for it.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace gristel {

struct EchoResult {
    bool answered = false;
    bool socketFailed = false;  // no ICMP socket could be opened ("Invalid Handle")
    QString error;
};

// Sends 32 data bytes to a dotted IPv4 address and waits up to timeoutMs for the
// matching echo reply, processing events meanwhile.
EchoResult EchoWait(const QString& address, int timeoutMs);

}  // namespace gristel
