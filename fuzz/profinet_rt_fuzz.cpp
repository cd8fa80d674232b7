// Received Ethernet frames as Holvast's dispatch reads them: tagged or not, RT input
// data, RTA alarm headers and notifications, then the whole frame through a running
// controller (input frame, alarm frame with both acknowledgements, network passes).
#include <cstddef>
#include <cstdint>

#include "profinet/core/controller_engine.h"

namespace {
struct NullPort : holvast::ControllerPort {
    bool sendFrame(bb::ByteSpan f) override
    {
        if (f.size() < 60 || f.size() > holvast::FrameBuffer::kCapacity)
            __builtin_trap();
        return true;
    }
    std::optional<std::string> openRpcSockets() override { return std::nullopt; }
    bool bindClientSocket() override { return true; }
    bool sendDatagram(holvast::RpcSocket, bb::ByteSpan, std::uint32_t, std::uint16_t) override { return true; }
    void closeRpcSockets() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bb::ByteSpan frame(data, size);
    if (const auto pn = holvast::ReadPnFrame(frame)) {
        holvast::ReadInputData(pn->payload, 8);
        holvast::ReadInputData(pn->payload, 512);
        if (const auto rta = holvast::ReadRtaHeader(pn->payload))
            holvast::ReadAlarmNotification(rta->varPart);
    }
    NullPort port;
    holvast::ControllerEngine engine(port);
    holvast::ControllerSettings s;
    s.inputLength = size > 0 ? std::uint16_t(data[0] * 2 + 1) : 8;
    engine.setSettings(s);
    if (size >= 12)
        engine.selectDevice({data[6], data[7], data[8], data[9], data[10], data[11]});
    engine.startConnection(bb::Millis(0));
    for (int i = 0; i < 3; ++i) {
        engine.onFrame(frame, bb::Millis(i));
        engine.networkPass(bb::Millis(60 * i));
    }
    while (engine.takeEvent()) {
    }
    return 0;
}
