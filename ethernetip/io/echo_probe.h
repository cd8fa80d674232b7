// One ICMP echo to the device before the TCP connect, waited for on the event loop
// (the suite's shared pinger does the socket work).
#pragma once

#include <QString>

namespace gristel {

struct EchoResult {
    bool answered = false;
    bool socketFailed = false;  // no ICMP socket could be opened ("Invalid Handle")
    QString error;
};

// Sends 32 data bytes to a dotted IPv4 address and waits up to timeoutMs for the
// echo reply, processing events meanwhile.
EchoResult EchoWait(const QString& address, int timeoutMs);

}  // namespace gristel
