// Brisel's handling of received frames, for frames of any identifier and length: the
// input is a run of frames, each written as identifier (two bytes, high first), a
// length byte (its low four bits, so lengths above 8 come too) and the data bytes that
// follow. Each frame is routed, decoded as an SDO answer, its abort described and its
// Network page line made, and the results are checked against each other:
// - the route follows the identifier ranges (input list below 500, SDO answers 581..5FF);
// - an answer shows at most 4 bytes and never more than the frame has, as pairs "XX ";
// - an abort's "Info" lines name its code; a non-abort carries no code;
// - a Network line is one printable line: the identifier, the length, the data in hex;
// - a value shown in "Data" after an answer writes back unchanged with "Write".
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "canopen/core/network_lines.h"
#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_abort_codes.h"
#include "canopen/core/sdo_requests.h"
#include "fuzz_check.h"

namespace {

using fuzz::check;

bool printableLine(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool hexPairs(const std::string& s)
{
    if (s.size() % 3 != 0)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i % 3 == 2 ? c != ' ' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

void checkRoute(const canlink::TCANMessage& m)
{
    const brisel::FrameRoute want = m.ID < 0x500                    ? brisel::FrameRoute::InputList
                                    : m.ID >= 0x581 && m.ID <= 0x5FF ? brisel::FrameRoute::SdoResponse
                                                                     : brisel::FrameRoute::ImageOnly;
    check(brisel::routeFrame(m) == want);
}

void checkAnswer(const canlink::TCANMessage& m)
{
    const auto data = m.bytes();
    const brisel::SdoResult r = brisel::decodeSdoResponse(m);
    check(r.count <= 4 && r.count + std::size_t(4) <= std::max<std::size_t>(data.size(), 4));
    check(r.dataText.size() == 3u * r.count && hexPairs(r.dataText));
    check(r.abort == (!data.empty() && data[0] == 0x80));
    if (data.size() >= 4)
        check(r.index == (data[1] | (data[2] << 8)) && r.subIndex == data[3]);

    if (r.abort) {
        const auto info = brisel::sdoAbortInfo(r);
        check(info.size() == 2 && info[0] == brisel::kSdoErrorText);
        const std::string code = brisel::sdoAbortCodeText(r.abortCode);
        check(code.size() == 9 && info[1].rfind("Abort code " + code + " at ", 0) == 0);
        check(!brisel::sdoAbortText(r.abortCode).empty() && printableLine(info[1]));
    } else {
        check(r.abortCode == 0);
    }

    // Written back with "Write": the request carries the object and the bytes shown.
    if (r.abort || brisel::routeFrame(m) != brisel::FrameRoute::SdoResponse || data.size() < 4 ||
        (r.count != 1 && r.count != 2 && r.count != 4))
        return;
    const auto node = static_cast<std::uint8_t>(m.ID - brisel::kSdoResponseBase);
    const std::string request = brisel::buildSdoWriteRequest(r.index, r.subIndex, r.dataText);
    const auto write = brisel::SdoWrite(node, r.index, request, r.subIndex);
    check(write.value.has_value());
    const canlink::TCANMessage& w = *write.value;
    const std::uint8_t command = r.count == 1 ? 0x2F : r.count == 2 ? 0x2B : 0x23;
    check(w.ID == brisel::kSdoRequestBase + node && w.Len == 8 && w.Data[0] == command);
    for (std::size_t i = 1; i < 4 + std::size_t(r.count); ++i)
        check(w.Data[i] == data[i]);
    for (std::size_t i = 4 + r.count; i < 8; ++i)
        check(w.Data[i] == 0);
}

void checkNetworkLine(const canlink::TCANMessage& m)
{
    const auto data = m.bytes();
    const std::string line = brisel::monitorLine(m);
    char head[48];
    std::snprintf(head, sizeof head, " %3.3x         %zu         ", unsigned(m.ID), data.size());
    check(line.rfind(head, 0) == 0);
    std::string hex;
    char pair[3];
    for (std::uint8_t b : data) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
    }
    check(line.size() == std::string(head).size() + hex.size() && line.compare(line.size() - hex.size(), hex.size(), hex) == 0);
    const std::string described = brisel::describedMonitorLine(m);
    check(described.rfind(line, 0) == 0 && printableLine(described));
    const std::string what = brisel::describeFrame(m);
    check(what.empty() ? described == line : described == line + "  " + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::span<const std::uint8_t> in(bytes, size);
    while (in.size() >= 3) {
        canlink::TCANMessage m;
        m.ID = static_cast<std::uint16_t>((in[0] << 8) | in[1]);
        m.Len = in[2] & 0x0F;
        in = in.subspan(3);
        const std::size_t n = std::min<std::size_t>({m.Len, canlink::kMaxCanData, in.size()});
        for (std::size_t i = 0; i < n; ++i)
            m.Data[i] = in[i];
        in = in.subspan(n);
        checkRoute(m);
        checkAnswer(m);
        checkNetworkLine(m);
    }
    return 0;
}
