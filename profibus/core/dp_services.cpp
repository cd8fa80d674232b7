/*
 * Packs and unpacks the DP service data units and builds the SAP telegrams a master sends for each
 * service. PrmData and Diagnosis are fixed-size copies of a DU, filled by ReadPrm and
 * ReadDiagnosis, and WritePrm supplies the DU that SetPrmRequest sends. FrameCount produces the
 * function codes that callers pass to the builders. CalculateConfig turns a Chk_Cfg configuration
 * into input and output byte counts.
 */
#include "profibus/core/dp_services.h"

#include <algorithm>

#include "common/core/byte_io.h"

namespace tolvik::dp {

namespace {
// The function code every DP request starts from, before the frame count bits are added.
constexpr std::uint8_t kSrd = fdl::fc::kRequest | fdl::fc::kSrdHigh;
}

std::optional<int> PrmData::watchdogMs() const
{
    if (!(stationStatus & prm::kWdOn))
        return std::nullopt;
    // WD_Fact1 of 10 and WD_Fact2 of 20 give 10 × 10 × 20 = 2000 ms; the default factors of 1 give
    // 10 ms.
    return 10 * int(wdFact1) * int(wdFact2);
}

std::optional<PrmData> ReadPrm(bb::ByteSpan du)
{
    bb::ByteReader r(du);
    PrmData p;
    p.stationStatus = r.u8();
    p.wdFact1 = r.u8();
    p.wdFact2 = r.u8();
    p.minTsdr = r.u8();
    p.identNumber = r.u16be();
    p.groupIdent = r.u8();
    const bb::ByteSpan user = r.rest();
    // Fails when the reader reports a failure, or when the rest exceeds the 237-byte userPrm
    // array.
    if (!r.ok() || user.size() > kMaxUserPrmLength)
        return std::nullopt;
    std::copy(user.begin(), user.end(), p.userPrm.begin());
    p.userPrmLength = std::uint8_t(user.size());
    return p;
}

std::size_t WritePrm(const PrmData& p, std::span<std::uint8_t> out)
{
    bb::ByteWriter w(out);
    w.u8(p.stationStatus);
    w.u8(p.wdFact1);
    w.u8(p.wdFact2);
    w.u8(p.minTsdr);
    w.u16be(p.identNumber);
    w.u8(p.groupIdent);
    w.bytes(p.userPrmBytes());
    // Returns zero, not a partial length, when the writer reports a failure.
    return w.ok() ? w.size() : 0;
}

std::optional<Diagnosis> ReadDiagnosis(bb::ByteSpan du)
{
    // The DU is copied into fixed arrays, so its length is checked first; the extension part is
    // then at most 238 bytes.
    if (du.size() < kStdDiagSize || du.size() > kMaxDiagLength)
        return std::nullopt;
    Diagnosis d;
    std::copy_n(du.begin(), kStdDiagSize, d.octets.begin());
    const bb::ByteSpan ext = du.subspan(kStdDiagSize);
    std::copy(ext.begin(), ext.end(), d.ext.begin());
    d.extLength = std::uint8_t(ext.size());
    return d;
}

fdl::Telegram SlaveDiagRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc)
{
    return fdl::MakeSapTelegram(sl, ms, fc, kSapSlaveDiag, kSapMasterDefault);
}

fdl::Telegram SetPrmRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, const PrmData& p)
{
    std::array<std::uint8_t, kPrmHeaderSize + kMaxUserPrmLength> du{};
    const std::size_t n = WritePrm(p, du);
    return fdl::MakeSapTelegram(sl, ms, fc, kSapSetPrm, kSapMasterDefault, bb::ByteSpan(du.data(), n));
}

fdl::Telegram ChkCfgRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, bb::ByteSpan cfg)
{
    return fdl::MakeSapTelegram(sl, ms, fc, kSapChkCfg, kSapMasterDefault, cfg);
}

fdl::Telegram GetCfgRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc)
{
    return fdl::MakeSapTelegram(sl, ms, fc, kSapGetCfg, kSapMasterDefault);
}

fdl::Telegram DataExchangeRequest(std::uint8_t sl, std::uint8_t ms, std::uint8_t fc, bb::ByteSpan outputs)
{
    return fdl::MakeTelegram(sl, ms, fc, outputs);
}

std::uint8_t FrameCount::next()
{
    // Successive calls give FCB=1 with FCV=0, then FCV=1 with FCB 0, 1, 0 and so on; restart()
    // goes back to the first form.
    if (!m_started) {
        m_started = true;
        m_fcb = true;
        m_last = kSrd | fdl::fc::kFcb;
        return m_last;
    }
    m_fcb = !m_fcb;
    m_last = std::uint8_t(kSrd | fdl::fc::kFcv | (m_fcb ? fdl::fc::kFcb : 0));
    return m_last;
}

IoLengths CalculateConfig(bb::ByteSpan cfg)
{
    IoLengths l;
    // Length byte of the special format: bits 5..0 hold length - 1 and bit 6 means words, so 0x43
    // gives (3 + 1) × 2 = 8 bytes.
    const auto length = [](std::uint8_t b) { return ((b & 0x3F) + 1) * ((b & 0x40) ? 2 : 1); };
    std::size_t i = 0;
    while (i < cfg.size()) {
        const std::uint8_t id = cfg[i++];
        // Any input or output bit selects the general format. For example, 0x23 is 4 output bytes
        // and 0x51 is 2 input words, which is 4 bytes.
        if (id & 0x30) {
            // General format: bits 3..0 length - 1, bit 6 words, bit 4 input, bit 5 output.
            const int n = ((id & 0x0F) + 1) * ((id & 0x40) ? 2 : 1);
            if (id & 0x10)
                l.inputs += n;
            if (id & 0x20)
                l.outputs += n;
            continue;
        }
        // Special format: bits 7..6 say which length bytes follow (output before
        // input), bits 3..0 how many manufacturer bytes follow them.
        const bool out = (id & 0x80) != 0;
        const bool in = (id & 0x40) != 0;
        // A length byte missing at the end of the data is skipped, not counted.
        if (out && i < cfg.size())
            l.outputs += length(cfg[i++]);
        if (in && i < cfg.size())
            l.inputs += length(cfg[i++]);
        // Skipping past the end only ends the loop, because i is not used to read again once it
        // reaches cfg.size().
        i += id & 0x0F;
    }
    return l;
}

}  // namespace tolvik::dp
