// The scan's echo check on top of bb::IcmpPinger.
#include "ethernetip/io/echo_probe.h"

#include <QEventLoop>

#include "common/io/icmp_pinger.h"

namespace gristel {

EchoResult EchoWait(const QString& address, int timeoutMs)
{
    bb::IcmpPinger pinger;
    EchoResult result;
    QEventLoop loop;
    QObject::connect(&pinger, &bb::IcmpPinger::finished, &loop, [&](const bb::PingResult& r) {
        result.answered = r.ok;
        result.socketFailed = !r.ok && !r.error.isEmpty();
        result.error = r.error;
        loop.quit();
    });
    pinger.ping(address, bb::IcmpPinger::standardPayload(), timeoutMs);
    loop.exec();
    return result;
}

}  // namespace gristel
