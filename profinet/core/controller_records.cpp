// Records read in the running relation: I&M0 of the access point.
#include "profinet/core/controller_engine.h"
#include "profinet/core/pnio_status.h"

namespace holvast {

bool ControllerEngine::readIm0(Millis now)
{
    if (m_connectionState != 3 || m_start != StartStep::None || m_recordRead.armed())
        return false;
    WriteParams p;
    p.object = DeviceObjectUuid(m_target.deviceId, m_target.vendorId);
    p.ownMac = m_ownMac;
    p.serverBootTime = m_serverBootTime;
    p.sequence = m_rpcSequence;
    p.slot = 0;
    p.subslot = 1;
    p.index = kIndexIm0;
    m_peerIp = m_target.ip;
    m_peerPort = kRpcDevicePort;
    if (!sendRpc(RpcSocket::Server, BuildReadRequest(m_rpc, p, 4096))) {
        recordReadEnded(false, "the I&M0 read could not be sent");
        return true;
    }
    m_recordRead.arm(now + Millis(m_timing.rpcAttempts * m_timing.rpcAttemptMs));
    return true;
}

void ControllerEngine::onRecordAnswer(bb::ByteSpan datagram)
{
    const auto p = ReadRpcPacket(datagram);
    if (!p || p->header.packetType != kRpcResponse)
        return recordReadEnded(false, "the answer to the I&M0 read is no response");
    if (p->pnioStatus != 0)
        return recordReadEnded(false, "I&M0 read refused: " + DescribePnioStatus(p->pnioStatus));
    const auto im = ReadIm0Response(p->blocks);
    if (!im)
        return recordReadEnded(false, "the answer to the I&M0 read carries no I&M0 record");
    recordReadEnded(true, Im0Line(*im));
}

void ControllerEngine::recordReadEnded(bool ok, std::string text)
{
    m_recordRead.clear();
    HolvastEvent e{HolvastEvent::Kind::Im0};
    e.ok = ok;
    e.text = std::move(text);
    m_events.push(std::move(e));
}

}  // namespace holvast
