// DCP responses as Holvast reads them: the header, the block walk, both parses, the
// store and the Set result, then the whole frame through a scanning controller.
#include <cstddef>
#include <cstdint>

#include "profinet/core/controller_engine.h"

namespace {
struct NullPort : holvast::ControllerPort {
    bool sendFrame(bb::ByteSpan) override { return true; }
    std::optional<std::string> openRpcSockets() override { return std::nullopt; }
    bool bindClientSocket() override { return true; }
    bool sendDatagram(holvast::RpcSocket, bb::ByteSpan, std::uint32_t, std::uint16_t) override { return true; }
    void closeRpcSockets() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bb::ByteSpan dcp(data, size);
    holvast::IdentifyRecord rec;
    holvast::DeviceRow row;
    holvast::ParseIdentify(dcp, rec);
    holvast::ParseIdentifyIntoTable(dcp, row);
    holvast::StoredResponse store;
    holvast::StoreIdentifyResponse(dcp, store);
    if (store.size > store.bytes.size())
        __builtin_trap();
    holvast::DcpSetResult(dcp);

    NullPort port;
    holvast::ControllerEngine engine(port);
    engine.scan(bb::Millis(0));
    bb::Bytes frame = {0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x88, 0x92, 0xFE, 0xFF};
    frame.insert(frame.end(), data, data + size);
    engine.onFrame(frame, bb::Millis(1));
    frame[15] = 0xFD;
    engine.onFrame(frame, bb::Millis(2));
    while (engine.takeEvent()) {
    }
    return 0;
}
