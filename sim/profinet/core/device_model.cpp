// The simulated PROFINET IO device: DCP, PNIO-CM and the cyclic and alarm frames.
#include "sim/profinet/core/device_model.h"

#include <algorithm>

#include "profinet/core/dcp_frames.h"
#include "profinet/core/rt_frames.h"

namespace pnsim {

using namespace holvast;

namespace {

const Uuid kPnioControllerInterface{0xDEA00002, 0x6C97, 0x11D1, {0x82, 0x71, 0x00, 0xA0, 0x24, 0x42, 0xDF, 0x7D}};
constexpr std::uint32_t kBootTime = 5;
constexpr std::uint16_t kDeviceAlarmRef = 3;

// Ethernet header with an optional 802.1Q tag (priority 6), EtherType and FrameID.
bb::ByteWriter Start(FrameBuffer& f, const Mac& dst, const Mac& src, std::uint16_t frameId, bool tagged)
{
    bb::ByteWriter w(f.room());
    w.bytes(dst);
    w.bytes(src);
    if (tagged) {
        w.u16be(kEtherTypeVlan);
        w.u16be(0xC000);
    }
    w.u16be(kEtherTypeProfinet);
    w.u16be(frameId);
    return w;
}

void Block(bb::ByteWriter& w, std::uint16_t type, std::uint16_t length)
{
    w.u16be(type);
    w.u16be(length);
    w.u8(1);
    w.u8(0);
}

void Name(bb::ByteWriter& w, const std::string& s)
{
    for (char c : s)
        w.u8(std::uint8_t(c));
}

}  // namespace

DeviceModel::DeviceModel(bb::FrameSink& ethernet, DatagramSink& udp, DeviceConfig config)
    : m_eth(ethernet), m_udp(udp), m_config(std::move(config))
{
}

std::optional<Millis> DeviceModel::nextDeadline() const
{
    return bb::Earliest({m_nextInput.at(), m_appReadyAt.at(), m_watchdog.at()});
}

void DeviceModel::onFrame(bb::ByteSpan frame, Millis now)
{
    if (m_silent)
        return;
    const auto pn = ReadPnFrame(frame);
    if (!pn || (pn->destination != m_config.mac && pn->destination != kDcpMulticast))
        return;
    if (pn->frameId == kFrameIdDcpIdentifyReq || pn->frameId == kFrameIdDcpGetSet) {
        onDcp(pn->frameId, pn->source, pn->payload);
    } else if (pn->frameId == m_config.outputFrameId && m_ar.state != ArState::None) {
        if (m_ar.layout) {
            // Each output submodule's data where the output CR placed it.
            const bb::Bytes out = OutputsOf(*m_ar.layout, pn->payload);
            std::copy_n(out.begin(), std::min<std::size_t>(out.size(), m_ar.outputs.size()), m_ar.outputs.begin());
        } else {
            // C_SDU: IOCS of slots 0 and 1, the output data at 2, its IOPS after it.
            bb::ByteReader r(pn->payload, 2);
            const bb::ByteSpan data = r.take(m_ar.outputLength);
            if (r.ok())
                std::copy(data.begin(), data.end(), m_ar.outputs.begin());
        }
        ++m_outputFrames;
        m_lastOutput = now;
        m_watchdog.arm(now + Millis(m_config.watchdogMs));
    } else if (pn->frameId == kFrameIdAlarmLow && m_ar.state != ArState::None) {
        onAlarmFrame(pn->payload);
    }
}

void DeviceModel::onDcp(std::uint16_t frameId, const Mac& from, bb::ByteSpan dcp)
{
    const auto h = ReadDcpHeader(dcp);
    if (!h || h->serviceType != kDcpTypeRequest)
        return;
    if (frameId == kFrameIdDcpIdentifyReq && h->serviceId == kDcpServiceIdentify) {
        bool all = false, named = false;
        WalkDcpBlocks(dcp, [&](const DcpBlock& b) {
            if (b.option == 0xFF && b.suboption == 0xFF)
                all = true;
            if (b.option == 2 && b.suboption == 2)
                named = std::string(b.data.begin(), b.data.end()) == m_config.name;
        });
        if (all || named)
            identifyResponse(from, h->xid);
        return;
    }
    if (frameId != kFrameIdDcpGetSet || h->serviceId != kDcpServiceSet)
        return;
    // One Response block per request block, each with its error (0: taken).
    bb::ByteWriter w = Start(m_frame, from, m_config.mac, kFrameIdDcpGetSet, false);
    w.u8(kDcpServiceSet);
    w.u8(kDcpTypeSuccess);
    w.u32be(h->xid);
    w.u16be(0);
    const std::size_t lengthAt = w.size();
    w.u16be(0);
    WalkDcpBlocks(dcp, [&](const DcpBlock& b) {
        std::uint8_t error = 0;
        if (b.option == 2 && b.suboption == 2 && b.data.size() >= 2) {
            m_config.name.assign(b.data.begin() + 2, b.data.end());
        } else if (b.option == 1 && b.suboption == 2 && m_ipRefusal != 0) {
            error = m_ipRefusal;
        } else if (b.option == 1 && b.suboption == 2) {
            bb::ByteReader r(b.data, 2);
            const std::uint32_t ip = r.u32be(), mask = r.u32be(), gw = r.u32be();
            if (r.ok()) {
                m_config.ip = ip;
                m_config.mask = mask;
                m_config.gateway = gw;
            }
        } else if (b.option == 5 && b.suboption == 3) {
            ++m_signals;
        } else if (b.option == 5 && b.suboption == 5) {
            ++m_factoryResets;
            m_config.name.clear();
            m_config.ip = m_config.mask = m_config.gateway = 0;
        }
        w.u8(5);
        w.u8(4);
        w.u16be(3);
        w.u8(b.option);
        w.u8(b.suboption);
        w.u8(error);
        w.u8(0);  // pad
    });
    w.patchU16be(lengthAt, std::uint16_t(w.size() - lengthAt - 2));
    FinishFrame(m_frame, w);
    m_eth.sendFrame(m_frame.span());
}

void DeviceModel::identifyResponse(const Mac& to, std::uint32_t xid)
{
    bb::ByteWriter w = Start(m_frame, to, m_config.mac, kFrameIdDcpIdentifyRes, false);
    w.u8(kDcpServiceIdentify);
    w.u8(kDcpTypeSuccess);
    w.u32be(xid);
    w.u16be(0);
    const std::size_t lengthAt = w.size();
    w.u16be(0);
    const auto text = [&](std::uint8_t sub, const std::string& s) {
        w.u8(2);
        w.u8(sub);
        w.u16be(std::uint16_t(s.size() + 2));
        w.u16be(0);
        Name(w, s);
        if (s.size() & 1)
            w.u8(0);
    };
    text(1, m_config.typeOfStation);
    text(2, m_config.name);
    if (m_config.deviceIdBlock)
        w.u8(2), w.u8(3), w.u16be(6), w.u16be(0), w.u16be(m_config.vendorId), w.u16be(m_config.deviceId);
    w.u8(2), w.u8(4), w.u16be(4), w.u16be(0), w.u8(0x01), w.u8(0);  // device role: IO device
    w.u8(1), w.u8(2), w.u16be(14), w.u16be(m_config.ip ? 1 : 0);
    w.u32be(m_config.ip), w.u32be(m_config.mask), w.u32be(m_config.gateway);
    w.patchU16be(lengthAt, std::uint16_t(w.size() - lengthAt - 2));
    FinishFrame(m_frame, w);
    m_eth.sendFrame(m_frame.span());
}

void DeviceModel::onDatagram(bb::ByteSpan datagram, std::uint32_t srcIp, std::uint16_t srcPort, std::uint16_t dstPort,
                             Millis now)
{
    if (m_silent)
        return;
    const auto p = ReadRpcPacket(datagram);
    if (!p)
        return;
    if (dstPort == kRpcDevicePort && p->header.packetType == kRpcRequest) {
        if (p->header.opnum == kOpConnect)
            onConnect(*p, srcIp, srcPort);
        else if (p->header.opnum == kOpControl)
            onControl(*p, srcIp, srcPort, now);
        else if (p->header.opnum == kOpRead || p->header.opnum == kOpReadImplicit || p->header.opnum == kOpWrite)
            onRecord(*p, srcIp, srcPort);
    } else if (dstPort == m_config.controlPort && p->header.packetType == kRpcResponse) {
        onAppReadyResponse(*p);
    }
}

void DeviceModel::onConnect(const RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort)
{
    Ar ar;
    for (const PnioBlock& b : SplitBlocks(p.blocks)) {
        bb::ByteReader r(b.body, 2);
        if (b.type == kBlockArReq) {
            r.skip(2);
            ar.arUuid = ReadUuid(r);
            ar.sessionKey = r.u16be();
            const bb::ByteSpan mac = r.take(6);
            if (mac.size() == 6)
                std::copy(mac.begin(), mac.end(), ar.controllerMac.begin());
            ar.initiatorObject = ReadUuid(r);
        } else if (b.type == kBlockIocrReq) {
            const std::uint16_t type = r.u16be();
            r.skip(2 + 2 + 4);
            const std::uint16_t dataLength = r.u16be();
            const std::uint16_t frameId = r.u16be();
            (void)dataLength;
            if (type == 1)
                ar.inputFrameId = frameId;
        } else if (b.type == kBlockExpectedSubmoduleReq) {
            r.skip(2 + 4);
            const std::uint16_t slot = r.u16be();
            const std::uint32_t module = r.u32be();
            r.skip(2 + 2 + 2);
            const std::uint32_t submodule = r.u32be();
            r.skip(2 + 2);
            const std::uint16_t length = std::min<std::uint16_t>(r.u16be(), 512);
            if (slot == 1)
                ar.inputModule = module, ar.inputSubmodule = submodule, ar.inputLength = length;
            if (slot == 2)
                ar.outputModule = module, ar.outputSubmodule = submodule, ar.outputLength = length;
        } else if (b.type == kBlockAlarmCrReq) {
            r.skip(2 + 2 + 4 + 2 + 2);
            ar.controllerAlarmRef = r.u16be();
        }
    }
    ar.controllerIp = srcIp;
    bb::Bytes moduleDiff;
    if (m_config.gsdml) {
        auto layout = std::make_shared<ArLayout>(LayoutOfConnect(p.blocks));
        // A request may ask for more than the images hold: the echo stops there.
        ar.inputLength = std::min<std::uint16_t>(layout->inputLength, std::uint16_t(ar.outputs.size()));
        ar.outputLength = std::min<std::uint16_t>(layout->outputLength, std::uint16_t(ar.outputs.size()));
        moduleDiff = ModuleDiffBlock(*m_config.gsdml, m_config.plugged, *layout);
        ar.layout = std::move(layout);
    }

    RpcHeader h = p.header;
    h.packetType = kRpcResponse;
    h.flags1 = 0x0A;
    h.serverBootTime = kBootTime;
    bb::ByteWriter w(m_rpc);
    WriteRpcHeader(w, h);
    const std::size_t ndrAt = w.size();
    w.zeros(kNdrHeaderSize);
    const std::size_t blocksAt = w.size();
    if (m_connectStatus == 0) {
        Block(w, kBlockArRes, 30);
        w.u16be(1);
        WriteUuid(w, ar.arUuid);
        w.u16be(ar.sessionKey);
        w.bytes(m_config.mac);
        w.u16be(kEtherTypeProfinet);
        Block(w, kBlockIocrRes, 8);
        w.u16be(1), w.u16be(1), w.u16be(ar.inputFrameId);
        Block(w, kBlockIocrRes, 8);
        w.u16be(2), w.u16be(2), w.u16be(m_config.outputFrameId);
        Block(w, kBlockAlarmCrRes, 8);
        w.u16be(1), w.u16be(kDeviceAlarmRef), w.u16be(200);
        w.bytes(moduleDiff);
        if (m_moduleDiff && !m_config.gsdml) {
            // Slot 1: the module the controller expects is missing; slot 2: the
            // module is right, its submodule is not.
            Block(w, kBlockModuleDiff, 2 + 2 + 4 + 2 + (2 + 4 + 2 + 2) + (2 + 4 + 2 + 2 + 2 + 4 + 2));
            w.u16be(1);  // APIs
            w.u32be(0);
            w.u16be(2);  // modules
            w.u16be(1), w.u32be(ar.inputModule), w.u16be(0), w.u16be(0);
            w.u16be(2), w.u32be(ar.outputModule), w.u16be(2), w.u16be(1);
            w.u16be(1), w.u32be(0x00000099), w.u16be(0x8000 | (2 << 11));
        }
    }
    const std::uint32_t blocks = std::uint32_t(w.size() - blocksAt);
    {
        bb::ByteWriter ndr(std::span<std::uint8_t>(m_rpc.data() + ndrAt, kNdrHeaderSize));
        ndr.u32be(m_connectStatus);
        ndr.u32be(blocks);
        ndr.u32be(p.ndr.maximumCount);
        ndr.u32be(0);
        ndr.u32be(blocks);
    }
    w.patchU16be(74, std::uint16_t(kNdrHeaderSize + blocks));
    if (!w.ok())
        return;
    if (m_connectStatus == 0) {
        m_ar = ar;
        m_ar.state = ArState::Connected;
        m_rtaSendSeq = 0xFFFF;
        m_rtaSendSeqAcked = 0xFFFE;
        m_rtaControllerSeq = 0xFFFE;
        m_alarmOpen = false;
    }
    m_udp.sendDatagram(w.written(), srcIp, srcPort, kRpcDevicePort);
}

void DeviceModel::onControl(const RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort, Millis now)
{
    const auto c = ReadControlBlock(p.blocks);
    if (!c || c->type != kBlockPrmEndReq)
        return;
    const bool known = m_ar.state == ArState::Connected && c->arUuid == m_ar.arUuid && c->sessionKey == m_ar.sessionKey;
    const std::uint32_t blocks = known ? std::uint32_t(kControlBlockSize) : 0;
    RpcHeader h = p.header;
    h.packetType = kRpcResponse;
    h.flags1 = 0x0A;
    h.serverBootTime = kBootTime;
    h.fragmentLength = std::uint16_t(kNdrHeaderSize + blocks);
    bb::ByteWriter w(m_rpc);
    WriteRpcHeader(w, h);
    w.u32be(known ? 0 : 0xDD814005u);  // control: CMRPC, AR UUID unknown
    w.u32be(blocks);
    w.u32be(p.ndr.maximumCount);
    w.u32be(0);
    w.u32be(blocks);
    if (known) {
        Block(w, kBlockPrmEndRes, 28);
        w.u16be(0);
        WriteUuid(w, c->arUuid);
        w.u16be(c->sessionKey);
        w.u16be(0);
        w.u16be(kControlDone);
        w.u16be(0);
        m_ar.state = ArState::AwaitAppReadyResponse;
        m_appReadyAt.arm(now + Millis(m_config.appReadyDelayMs));
    }
    m_udp.sendDatagram(w.written(), srcIp, srcPort, kRpcDevicePort);
}

// IOXControlReq ApplicationReady to the controller's 34964, from our own port.
void DeviceModel::sendAppReady()
{
    RpcHeader h;
    h.object = m_ar.initiatorObject;
    h.interface = kPnioControllerInterface;
    h.activity = ActivityUuid(m_config.mac);
    h.activity.data1 = 0x00000004;
    h.sequence = m_appReadySequence++;
    h.opnum = kOpControl;
    h.fragmentLength = kNdrHeaderSize + kControlBlockSize;
    bb::ByteWriter w(m_rpc);
    WriteRpcHeader(w, h);
    w.u32be(4096);
    w.u32be(kControlBlockSize);
    w.u32be(4096);
    w.u32be(0);
    w.u32be(kControlBlockSize);
    Block(w, kBlockAppReadyReq, 28);
    w.u16be(0);
    WriteUuid(w, m_ar.arUuid);
    w.u16be(m_ar.sessionKey);
    w.u16be(0);
    w.u16be(kControlApplicationReady);
    w.u16be(0);
    m_udp.sendDatagram(w.written(), m_ar.controllerIp, kRpcDevicePort, m_config.controlPort);
}

// Read and Write of a record: I&M0 (0xAFF0) is read from any subslot of slot 0;
// with a GSDML, the file's parameter records of the AR's submodules are written.
void DeviceModel::onRecord(const RpcPacket& p, std::uint32_t srcIp, std::uint16_t srcPort)
{
    bb::ByteReader r(p.blocks);
    const std::uint16_t type = r.u16be();
    r.skip(2 + 2);  // length, version
    const std::uint16_t seq = r.u16be();
    const Uuid arUuid = ReadUuid(r);
    r.skip(4);  // API
    const std::uint16_t slot = r.u16be();
    const std::uint16_t subslot = r.u16be();
    r.skip(2);
    const std::uint16_t index = r.u16be();
    const std::uint32_t length = r.u32be();
    r.skip(24);
    if (!r.ok())
        return;
    const bool write = p.header.opnum == kOpWrite;
    if (type != (write ? kBlockWriteReqHeader : kBlockReadReqHeader))
        return;
    bb::Bytes data;
    std::uint32_t status = 0;
    if (write) {
        const bb::ByteSpan bytes = r.take(length);
        const ArSubmodule* target = nullptr;
        if (m_ar.layout && arUuid == m_ar.arUuid)
            for (const ArSubmodule& s : m_ar.layout->submodules)
                if (s.slot == slot && s.subslot == subslot)
                    target = &s;
        if (!r.ok() || !target || !RecordKnown(*m_config.gsdml, target->moduleIdent, subslot, index, length))
            status = 0xDF80B000;  // Write: access, invalid index
        else
            m_written.push_back({slot, subslot, index, bb::Bytes(bytes.begin(), bytes.end())});
    } else if (index == kIndexIm0 && slot == 0) {
        ++m_im0Reads;
        data = Im0Record(m_config.im0);
        data.resize(std::min<std::size_t>(data.size(), length));
    } else {
        status = 0xDE80B000;  // Read: access, invalid index
    }
    RpcHeader h = p.header;
    h.packetType = kRpcResponse;
    h.flags1 = 0x0A;
    h.serverBootTime = kBootTime;
    bb::ByteWriter w(m_rpc);
    WriteRpcHeader(w, h);
    const std::uint32_t blocks = status ? 0 : std::uint32_t(64 + data.size());
    w.u32be(status);
    w.u32be(blocks);
    w.u32be(p.ndr.maximumCount);
    w.u32be(0);
    w.u32be(blocks);
    if (!status) {
        Block(w, write ? kBlockWriteResHeader : kBlockReadResHeader, 60);
        w.u16be(seq);
        WriteUuid(w, arUuid);
        w.u32be(0);
        w.u16be(slot), w.u16be(subslot), w.u16be(0), w.u16be(index);
        w.u32be(write ? length : std::uint32_t(data.size()));
        w.u16be(0), w.u16be(0);  // additional values
        w.zeros(20);
        w.bytes(data);
    }
    w.patchU16be(74, std::uint16_t(w.size() - kRpcHeaderSize));
    if (w.ok())
        m_udp.sendDatagram(w.written(), srcIp, srcPort, kRpcDevicePort);
}

void DeviceModel::onAppReadyResponse(const RpcPacket& p)
{
    const auto c = ReadControlBlock(p.blocks);
    if (m_ar.state != ArState::AwaitAppReadyResponse || p.pnioStatus != 0 || !c || c->type != kBlockAppReadyRes ||
        c->arUuid != m_ar.arUuid || c->sessionKey != m_ar.sessionKey || c->command != kControlDone)
        return;
    m_ar.state = ArState::Running;
}

void DeviceModel::onTime(Millis now)
{
    if (m_watchdog.due(now)) {
        // The controller's outputs stopped: the AR ends.
        m_watchdog.clear();
        m_nextInput.clear();
        m_appReadyAt.clear();
        m_ar = Ar{};
    }
    if (m_appReadyAt.due(now)) {
        m_appReadyAt.clear();
        if (!m_silent)
            sendAppReady();
    }
    if (m_ar.state != ArState::None && (!m_nextInput.armed() || m_nextInput.due(now))) {
        if (!m_silent)
            sendInput();
        m_nextInput.arm(now + Millis(m_config.cycleMs));
    }
}

// Input C_SDU: IOPS of slot 0, the input data (our outputs echoed), IOPS of slot
// 1, IOCS of slot 2, padding to 40 bytes; cycle counter, DataStatus, TransferStatus.
void DeviceModel::sendInput()
{
    const std::size_t n = m_ar.inputLength;
    bb::ByteWriter w = Start(m_frame, m_ar.controllerMac, m_config.mac, m_ar.inputFrameId, m_config.tagged);
    if (m_ar.layout) {
        w.bytes(InputDataPart(*m_ar.layout, {m_ar.outputs.data(), m_ar.outputLength}));
        m_ar.cycleCounter = std::uint16_t(m_ar.cycleCounter + 4096);
        w.u16be(m_ar.cycleCounter);
        w.u8(kDataStatusRun);
        w.u8(0);
        FinishFrame(m_frame, w);
        m_eth.sendFrame(m_frame.span());
        return;
    }
    w.u8(kIoxsGood);
    for (std::size_t i = 0; i < n; ++i)
        w.u8(i < m_ar.outputLength ? m_ar.outputs[i] : 0);
    w.u8(kIoxsGood);
    w.u8(kIoxsGood);
    if (n + 3 < 40)
        w.zeros(40 - (n + 3));
    m_ar.cycleCounter = std::uint16_t(m_ar.cycleCounter + 4096);
    w.u16be(m_ar.cycleCounter);
    w.u8(kDataStatusRun);
    w.u8(0);
    FinishFrame(m_frame, w);
    m_eth.sendFrame(m_frame.span());
}

bool DeviceModel::raiseAlarm(Millis)
{
    if (m_ar.state != ArState::Running || m_alarmOpen || m_silent)
        return false;
    bb::ByteWriter w = Start(m_frame, m_ar.controllerMac, m_config.mac, kFrameIdAlarmLow, m_config.tagged);
    w.u16be(m_ar.controllerAlarmRef);
    w.u16be(kDeviceAlarmRef);
    w.u8(0x10 | kRtaData);
    w.u8(0x11);
    w.u16be(m_rtaSendSeq);
    w.u16be(m_rtaControllerSeq);
    w.u16be(30);
    // AlarmNotification-Low: a process alarm of the input submodule with two bytes
    // of manufacturer data.
    Block(w, 0x0002, 26);
    w.u16be(0x0002);
    w.u32be(0);
    w.u16be(1);
    w.u16be(1);
    w.u32be(m_ar.inputModule);
    w.u32be(m_ar.inputSubmodule);
    w.u16be(0x0001);  // AlarmSpecifier: sequence number 1
    w.u16be(0x0001);  // UserStructureIdentifier
    w.u8(0xAB);
    w.u8(0xCD);
    FinishFrame(m_frame, w);
    m_eth.sendFrame(m_frame.span());
    m_alarmOpen = true;
    m_alarmTransportAcked = false;
    return true;
}

void DeviceModel::onAlarmFrame(bb::ByteSpan payload)
{
    const auto rta = ReadRtaHeader(payload);
    if (!rta)
        return;
    if ((rta->type() == kRtaAck || rta->type() == kRtaData) && m_alarmOpen && !m_alarmTransportAcked &&
        rta->ackSeq == m_rtaSendSeq) {
        m_alarmTransportAcked = true;
        m_rtaSendSeqAcked = m_rtaSendSeq;
        m_rtaSendSeq = NextRtaSeq(m_rtaSendSeq);
    }
    if (rta->type() != kRtaData)
        return;
    // The controller's AlarmAck: acknowledge it, and the alarm is closed.
    bb::ByteReader r(rta->varPart);
    const std::uint16_t block = r.u16be();
    if (!r.ok() || block != 0x8002)
        return;
    if (rta->sendSeq != NextRtaSeq(m_rtaControllerSeq) && !(m_rtaControllerSeq == 0xFFFE && rta->sendSeq == 0xFFFF))
        return;
    m_rtaControllerSeq = rta->sendSeq;
    m_alarmOpen = false;
    bb::ByteWriter w = Start(m_frame, m_ar.controllerMac, m_config.mac, kFrameIdAlarmLow, m_config.tagged);
    w.u16be(rta->srcEndpoint);
    w.u16be(rta->dstEndpoint);
    w.u8(0x10 | kRtaAck);
    w.u8(0x01);
    w.u16be(m_rtaSendSeqAcked);
    w.u16be(rta->sendSeq);
    w.u16be(0);
    FinishFrame(m_frame, w);
    m_eth.sendFrame(m_frame.span());
}

}  // namespace pnsim
