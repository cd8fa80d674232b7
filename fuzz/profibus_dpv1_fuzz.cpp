// Feeds arbitrary bytes to everything that reads a DPV1 answer: the PDU reader, the
// driver taking them as a slave's answer to a class 2 Read, the TDPEResult it
// produces and the tool's lines for it; and the same bytes as a TDPEResult record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "profibus/core/dp_driver.h"
#include "profibus/core/dpv1_pdu.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/fdl_telegram.h"

using namespace tolvik;

namespace {

class Link : public FdlBackend {
public:
    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan) override { return true; }
};

void answer(DpDriver& driver, std::uint8_t ssap, bb::ByteSpan payload)
{
    const fdl::Telegram t = fdl::MakeSapTelegram(0, 1, fdl::fc::kDataLow, dp::kSapMsac2Master, ssap, payload);
    driver.onReceive(fdl::Encode(t).span(), Millis(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bb::ByteSpan input(data, size);
    for (bool isAnswer : {true, false}) {
        const dpv1::Message m = dpv1::ParseMessage(input, isAnswer);
        if (m.dataLength > dpv1::kMaxData || m.dataLength > size)
            std::abort();
    }

    // The driver with an established connection, then the input as the Read answer.
    Link link;
    DpDriver driver(link);
    driver.DPInit("fdlrs", "COM1,SA1");
    driver.DPEnableCommThread(1);
    std::uint32_t ref = 0;
    driver.DPECreateConnection(ref);
    driver.DPESendRequest(MakeInitiateRequest(ref, 1));
    driver.onTime(Millis(0));
    dpv1::InitiateFields f;
    answer(driver, dp::kSapMsac2Highest, dpv1::InitiateAnswer(f).span());
    TDPERequest read;
    MakeReadRequest(ref, 0, 0, 240, read);
    driver.DPESendRequest(read);
    driver.onTime(Millis(0));
    answer(driver, dp::kSapMsac2Highest, input.first(std::min(size, fdl::kMaxDataUnit - 2)));
    TDPEResult r;
    while (driver.DPEReadResult(r) == DP_NO_ERROR) {
        if (r.lengthData().size() > TDPEResult::kDataField)
            std::abort();
        (void)DpeResultLines(r);
    }

    // The bytes as a result record, as the tool reads one.
    TDPEResultBytes record{};
    std::copy_n(input.begin(), std::min(size, record.size()), record.begin());
    if (const auto rec = DecodeTDPEResult(record))
        (void)DpeResultLines(*rec);
    return 0;
}
