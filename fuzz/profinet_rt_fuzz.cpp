// Holvast's cyclic side under hostile frames and time: the input is a script of
// steps played against a controller whose application relation is set up first
// (Connect, PrmEnd and ApplicationReady answered as a device answers them), or,
// when bit 0 of the first byte says so, left waiting for its Connect answer, which
// the script's datagrams then give (bit 1: the diagnostic lines on). The steps: frames from the device or another
// station on the input CR's FrameID, the alarm FrameID, DCP or any FrameID, tagged
// or not; alarm notifications of the device with the sequence numbers the script
// chooses; runs of 60 ms steps of time (output frames, the watchdog, AlarmAck
// repetitions); jumps to the next deadline (receive attempts, the restart);
// datagrams; Send, Stop and Start.
//
// Checked on every step: a frame sent is 60 bytes or more and fits the buffer; RT
// output and alarm frames go to the AR's device; a running relation never counts
// more output cycles without input than the watchdog allows; a frame of another
// station leaves the input image as it was.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "fuzz_script.h"
#include "profinet/core/controller_engine.h"

namespace {

using namespace holvast;
using bb::Millis;

const Mac kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kDevice{0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};
const Mac kStranger{0x02, 0x00, 0x00, 0x09, 0x09, 0x09};
constexpr std::uint32_t kDeviceIp = 0xAC1030E9;  // 172.16.48.233

struct Port : ControllerPort {
    const ControllerEngine* engine = nullptr;
    bb::Bytes lastDatagram;
    bool sendFrame(bb::ByteSpan f) override
    {
        fuzz::check(f.size() >= kMinFrameSize && f.size() <= FrameBuffer::kCapacity);
        const std::uint16_t frameId = std::uint16_t(f[14] << 8 | f[15]);
        const bool rt = (frameId >= kFrameIdRtFirst && frameId <= kFrameIdRtLast) || frameId == kFrameIdAlarmLow;
        if (rt && engine)
            fuzz::check(std::equal(engine->rtDeviceMac().begin(), engine->rtDeviceMac().end(), f.begin()));
        return true;
    }
    std::optional<std::string> openRpcSockets() override { return std::nullopt; }
    bool bindClientSocket() override { return true; }
    bool sendDatagram(RpcSocket, bb::ByteSpan d, std::uint32_t, std::uint16_t) override
    {
        lastDatagram.assign(d.begin(), d.end());
        return true;
    }
    void closeRpcSockets() override {}
};

bb::Bytes Frame(const Mac& src, std::uint16_t frameId, bb::ByteSpan payload, bool tagged)
{
    bb::Bytes f(kOwn.begin(), kOwn.end());
    f.insert(f.end(), src.begin(), src.end());
    if (tagged)
        f.insert(f.end(), {0x81, 0x00, 0xC0, 0x00});
    f.insert(f.end(), {0x88, 0x92, std::uint8_t(frameId >> 8), std::uint8_t(frameId)});
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// A datagram of the device: the header of our last request with the packet type
// changed, an NDR header and the blocks.
bb::Bytes FromDevice(const bb::Bytes& request, std::uint8_t type, const bb::Bytes& blocks)
{
    auto h = ReadRpcHeader(request);
    if (!h)
        return {};
    h->packetType = type;
    h->flags1 = type == kRpcResponse ? 0x0A : 0x20;
    h->fragmentLength = std::uint16_t(kNdrHeaderSize + blocks.size());
    bb::Bytes out(kRpcHeaderSize + kNdrHeaderSize + blocks.size());
    bb::ByteWriter w(out);
    WriteRpcHeader(w, *h);
    for (const std::uint32_t v : {0u, std::uint32_t(blocks.size()), 4096u, 0u, std::uint32_t(blocks.size())})
        w.u32be(v);
    w.bytes(blocks);
    return out;
}

bb::Bytes ConnectBlocks()
{
    bb::Bytes b = {0x81, 0x01, 0x00, 0x1E, 0x01, 0x00, 0x00, 0x01};
    b.resize(b.size() + 16 + 2, 0);  // ARUUID, SessionKey
    b.insert(b.end(), kDevice.begin(), kDevice.end());
    const bb::Bytes iocrs = {0x88, 0x92, 0x81, 0x02, 0x00, 0x08, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0xC0, 0x80,
                             0x81, 0x02, 0x00, 0x08, 0x01, 0x00, 0x00, 0x02, 0x00, 0x02, 0xC0, 0x01};
    b.insert(b.end(), iocrs.begin(), iocrs.end());
    return b;
}

bb::Bytes AppReadyBlock()
{
    bb::Bytes b = {0x01, 0x12, 0x00, 0x1C, 0x01, 0x00, 0x00, 0x00};
    b.resize(b.size() + 16 + 2, 0);
    b.insert(b.end(), {0x00, 0x00, 0x00, 0x02, 0x00, 0x00});
    return b;
}

// A DATA-RTA-PDU with an AlarmNotification block.
bb::Bytes Alarm(std::uint16_t sendSeq, std::uint16_t ackSeq, std::uint8_t pduType)
{
    bb::Bytes p = {0x00, 0x02, 0x00, 0x01, pduType, 0x01, std::uint8_t(sendSeq >> 8), std::uint8_t(sendSeq),
                   std::uint8_t(ackSeq >> 8), std::uint8_t(ackSeq), 0x00, 0x1A};
    const bb::Bytes block = {0x00, 0x02, 0x00, 0x16, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x01,
                             0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    p.insert(p.end(), block.begin(), block.end());
    return p;
}

class Player {
public:
    Player() : m_engine(m_port) { m_port.engine = &m_engine; }

    void diagnostic(bool on) { m_engine.setDiagnosticMode(on); }

    // Start, the name found, the Connect request sent.
    void connecting()
    {
        m_engine.setOwnMac(kOwn);
        m_engine.startConnection(m_now);
        jump();
        jump();
        // NameOfStation "nexilus-pn", IP parameter 172.16.48.233/24.
        static const std::uint8_t kName[] = {0x05, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x22, 0x02, 0x02,
                                             0x00, 0x0C, 0x00, 0x00, 'n',  'e',  'x',  'i',  'l',  'u',  's',  '-',
                                             'p',  'n',  0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xAC, 0x10, 0x30, 0xE9,
                                             0xFF, 0xFF, 0xFF, 0x00, 0xAC, 0x10, 0x30, 0xE9};
        frame(kDevice, kFrameIdDcpIdentifyRes, {kName, sizeof kName}, false);
    }
    // Connect, PrmEnd and ApplicationReady answered, the first input frame in.
    void running()
    {
        connecting();
        datagram(RpcSocket::Server, FromDevice(m_port.lastDatagram, kRpcResponse, ConnectBlocks()), kRpcDevicePort);
        datagram(RpcSocket::Server, FromDevice(m_port.lastDatagram, kRpcResponse, {}), kRpcDevicePort);
        datagram(RpcSocket::Client, FromDevice(m_port.lastDatagram, kRpcRequest, AppReadyBlock()), 0xC001);
        const bb::Bytes input(40, 0x80);
        frame(kDevice, kFrameIdInput, input, false);
    }

    void play(fuzz::Script& s)
    {
        for (int step = 0; step < 4000 && !s.empty(); ++step) {
            const std::uint8_t op = s.byte();
            switch (op % 8) {
            case 0: {
                const std::uint8_t flags = s.byte();
                const bb::ByteSpan payload = s.bytes(s.byte());
                std::uint16_t frameId = m_engine.inputFrameId();
                switch (flags & 3) {
                case 1: frameId = kFrameIdAlarmLow; break;
                case 2: frameId = (flags & 4) ? kFrameIdDcpIdentifyRes : kFrameIdDcpGetSet; break;
                case 3: frameId = s.u16(); break;
                default: break;
                }
                frame((flags & 0x10) ? kStranger : kDevice, frameId, payload, (flags & 0x20) != 0);
                break;
            }
            case 1:
                for (int n = s.byte() % 64 + 1; n > 0; --n)
                    pass();
                break;
            case 2: jump(); break;
            case 3: {
                const std::uint8_t flags = s.byte();
                const bb::ByteSpan d = s.bytes(s.u16() % 1024);
                datagram((flags & 1) ? RpcSocket::Client : RpcSocket::Server, bb::Bytes(d.begin(), d.end()),
                         (flags & 2) ? std::uint16_t(0xC001) : kRpcDevicePort, (flags & 4) ? 0x0A000001 : kDeviceIp);
                break;
            }
            case 4: m_engine.sendOutput(s.bytes(s.byte() % 16)); break;
            case 5: m_engine.stopConnection(m_now); break;
            case 6: m_engine.startConnection(m_now); break;
            case 7: {
                const std::uint8_t flags = s.byte();
                const std::uint16_t sendSeq = s.u16();
                const std::uint16_t ackSeq = s.u16();
                const std::uint8_t type = (flags & 1) ? (0x10 | kRtaAck) : (0x10 | kRtaData);
                frame((flags & 0x10) ? kStranger : kDevice, kFrameIdAlarmLow, Alarm(sendSeq, ackSeq, type), false);
                break;
            }
            }
            check();
        }
    }

private:
    void frame(const Mac& src, std::uint16_t frameId, bb::ByteSpan payload, bool tagged)
    {
        const std::array<std::uint8_t, kMaxDataLength> before = image();
        m_engine.onFrame(Frame(src, frameId, payload, tagged), m_now);
        if (src != m_engine.rtDeviceMac())
            fuzz::check(image() == before);
        drain();
    }
    void datagram(RpcSocket socket, const bb::Bytes& d, std::uint16_t port, std::uint32_t ip = kDeviceIp)
    {
        m_engine.onDatagram(socket, d, ip, port, m_now);
        drain();
    }
    // 60 ms of time; whatever fell due in it (the output frame every 120 ms among
    // them) runs late, at its end.
    void pass()
    {
        m_now += Millis(60);
        if (const auto d = m_engine.nextDeadline(); d && *d <= m_now)
            m_engine.onTime(m_now);
        check();
        drain();
    }
    void jump()
    {
        if (const auto d = m_engine.nextDeadline()) {
            m_now = std::max(m_now, *d);
            m_engine.onTime(m_now);
        }
        drain();
    }
    void check() const
    {
        if (m_engine.connectionState() == 3)
            fuzz::check(m_engine.watchdogCount() <= ControllerTiming{}.watchdogCycles);
    }
    std::array<std::uint8_t, kMaxDataLength> image() const
    {
        std::array<std::uint8_t, kMaxDataLength> a{};
        const bb::ByteSpan in = m_engine.inputImage();
        std::copy(in.begin(), in.end(), a.begin());
        return a;
    }
    void drain()
    {
        while (m_engine.takeEvent()) {
        }
    }

    Port m_port;
    ControllerEngine m_engine;
    Millis m_now{0};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole input as one received frame, through the frame readers alone.
    const bb::ByteSpan whole(data, size);
    if (const auto pn = ReadPnFrame(whole)) {
        ReadInputData(pn->payload, 8);
        ReadInputData(pn->payload, 512);
        if (const auto rta = ReadRtaHeader(pn->payload))
            ReadAlarmNotification(rta->varPart);
    }

    fuzz::Script script{{data, size}};
    Player player;
    const std::uint8_t mode = script.byte();
    player.diagnostic((mode & 2) != 0);
    if (mode & 1)
        player.connecting();  // the script's datagrams answer the Connect
    else
        player.running();
    player.play(script);
    return 0;
}
