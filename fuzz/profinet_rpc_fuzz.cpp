// RPC datagrams as Holvast reads them: both headers in either byte order, the
// Connect response blocks and module difference, control blocks, and the
// ApplicationReady response built over a received request.
#include <array>
#include <cstddef>
#include <cstdint>

#include "profinet/core/pnio_status.h"
#include "profinet/core/rpc_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bb::ByteSpan d(data, size);
    holvast::EvaluateConnectResponse(d);
    holvast::DescribeModuleDiff(d);
    holvast::ReadControlBlock(d);
    if (const auto p = holvast::ReadRpcPacket(d)) {
        if (p->blocks.data() + p->blocks.size() > data + size)
            __builtin_trap();
        holvast::EvaluateConnectResponse(p->blocks);
        holvast::DescribePnioStatus(p->pnioStatus);
        std::array<std::uint8_t, holvast::kRpcBufferSize> out{};
        if (holvast::BuildApplicationReadyResponse(out, *p) > out.size())
            __builtin_trap();
    }
    return 0;
}
