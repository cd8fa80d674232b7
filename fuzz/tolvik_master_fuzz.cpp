// Drives the DP master driver (DP-V0 and its DPV1 class 2 side) with a slave that
// answers anything: the input is a script of answers to the request on the link
// (a short acknowledgement, SD1 or SD2 with any function code, SAPs and data, from
// the station asked), raw line bytes, time steps and the tool's calls (open with any
// configuration, read, write, close, a DPV1 connection and its requests, a lost
// link, exit and a new start). After each step the records the tool reads must
// stay within their fields, every job result must carry a known type and code, and
// no deadline may lie in the past.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_check.h"
#include "fuzz_script.h"
#include "profibus/core/dp_driver.h"
#include "profibus/core/dpv1_services.h"
#include "profibus/core/fdl_telegram.h"

using namespace tolvik;
using fuzz::check;

namespace {

constexpr const char* kParameters = "COM1,SA1,01,00,60,09,C0,12,33,00,7D,7E,01,FA,00,04,0A,0E,0F,6A,18,B1,28,15,34,10,1D,E8,02";

// The link: remembers the last request so an answer can come from the station asked.
class Link : public FdlBackend {
public:
    bool openBackend(const DriverParameters&) override { return true; }
    void closeBackend() override {}
    bool sendFrame(bb::ByteSpan frame) override
    {
        const fdl::ParseResult p = fdl::Parse(frame);
        check(p.status == fdl::ParseStatus::Ok && p.size == frame.size());  // the driver sends only whole telegrams
        last = p.telegram;
        return true;
    }
    std::optional<fdl::Telegram> last;
};

fdl::Telegram answerTo(const fdl::Telegram& request, fuzz::Script& s)
{
    const std::uint8_t kind = s.byte();
    if (kind % 4 == 0)
        return fdl::MakeShortAck();
    const std::uint8_t fc = s.byte() & 0x7F & ~fdl::fc::kRequest;
    if (kind % 4 == 1)
        return fdl::MakeTelegram(request.sa, request.da, fc);
    const auto payload = s.bytes(std::min<std::size_t>(s.byte(), fdl::kMaxDataUnit - 2));
    if (kind % 4 == 2 || !request.hasDsap)
        return fdl::MakeTelegram(request.sa, request.da, fc, bb::ByteSpan(payload.data(), payload.size()));
    // A SAP answer: the request's SAPs the other way round, or one of the script's.
    const std::uint8_t ssap = s.byte() & 1 ? request.dsap : s.byte() & 0x3F;
    return fdl::MakeSapTelegram(request.sa, request.da, fc, request.ssap, ssap,
                                bb::ByteSpan(payload.data(), payload.size()));
}

void checkRecords(DpDriver& driver)
{
    for (std::uint8_t address : {1, 2}) {
        TDPSlave rec;
        if (driver.DPReadSlaveData(address, rec, address == 1) != DP_NO_ERROR)
            continue;
        check(rec.inputLength <= dp::kMaxIoLength && rec.outputLength <= dp::kMaxIoLength);
        check(rec.cfgCount <= dp::kMaxCfgLength);
        check(rec.extDiagBytes().size() == rec.extDiagCount);
    }
    TDPAsyncResult r;
    while (driver.DPGetAsyncResult(r) == DP_NO_ERROR)
        check((r.jobType == TDPAsyncResult::kJobOpen || r.jobType == TDPAsyncResult::kJobClose) &&
              r.result <= DP_NORESULT && r.jobId != 0);
    TDPEResult e;
    while (driver.DPEReadResult(e) == DP_NO_ERROR) {
        check(e.lengthData().size() <= TDPEResult::kDataField);
        (void)DpeResultLines(e);
    }
    while (driver.takeNotice()) {
    }
}

void start(DpDriver& driver)
{
    driver.DPInit("fdlrs", kParameters);
    driver.DPSetUserMsg(1, 1, 0xABCD, 5);
    driver.DPEnableCommThread(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Script s{{data, size}};
    Link link;
    DriverTiming timing;
    timing.gapUpdateMs = 30;  // the GAP update's answers are read as well
    timing.highestStationAddress = 4;
    DpDriver driver(link, timing);
    start(driver);
    Millis now{0};
    std::uint32_t reference = 0;

    for (int step = 0; step < 2048 && !s.empty(); ++step) {
        switch (s.byte() % 12) {
        case 0:
        case 1:
        case 2:  // the station asked answers
            if (link.last && driver.awaitingAnswer()) {
                const fdl::Frame f = fdl::Encode(answerTo(*link.last, s));
                driver.onReceive(f.span(), now);
            }
            break;
        case 3: {  // raw bytes on the line
            const auto raw = s.bytes(s.byte() % 64);
            driver.onReceive(bb::ByteSpan(raw.data(), raw.size()), now);
            break;
        }
        case 4:  // time passes
            now += Millis(s.byte() % 40);
            driver.onTime(now);
            break;
        case 5: {  // open slave 1 or 2 with the script's configuration
            TDPSlave rec;
            rec.stationStatus = 0x88;
            rec.wdFact1 = rec.wdFact2 = 16;
            const auto cfg = s.bytes(s.byte() % 8);
            rec.setConfiguration(bb::ByteSpan(cfg.data(), cfg.size()));
            driver.DPOpenSlave(1 + s.byte() % 2, rec, 0);
            break;
        }
        case 6: {  // write outputs of the length the driver gave
            const std::uint8_t address = 1 + s.byte() % 2;
            TDPSlave rec;
            if (driver.DPReadSlaveData(address, rec, 0) == DP_NO_ERROR) {
                std::fill_n(rec.outputs.begin(), rec.outputLength, s.byte());
                check(driver.DPWriteSlaveData(address, rec) == DP_NO_ERROR);
            }
            break;
        }
        case 7:
            driver.DPCloseSlave(1 + s.byte() % 2);
            break;
        case 8: {  // DPV1 requests on one connection
            const std::uint8_t what = s.byte() % 4;
            if (what == 0) {
                driver.DPECreateConnection(reference);
                driver.DPESendRequest(MakeInitiateRequest(reference, 1));
            } else if (what == 1) {
                TDPERequest read;
                if (MakeReadRequest(reference, s.byte(), s.byte(), s.byte() % 241, read) == DpeCheck::Ok)
                    driver.DPESendRequest(read);
            } else if (what == 2) {
                const auto out = s.bytes(s.byte() % 32);
                TDPERequest transport;
                if (MakeTransportRequest(reference, 0, s.byte(), bb::ByteSpan(out.data(), out.size()), transport) ==
                    DpeCheck::Ok)
                    driver.DPESendRequest(transport);
            } else {
                driver.DPESendRequest(MakeAbortRequest(reference));
                if (s.byte() & 1)
                    driver.DPEDestroyConnection(reference);
            }
            break;
        }
        case 9:
            driver.onLinkLost();
            break;
        case 10:
            driver.DPExit();
            start(driver);
            break;
        default:
            checkRecords(driver);
            break;
        }
        if (const std::optional<Millis> next = driver.nextDeadline())
            check(*next >= now || !driver.running());
        checkRecords(driver);
    }
    return 0;
}
