// Feeds the texts an operator types and a settings store hands back to every tool's
// number, port and address readers: the serial port and line texts (Sarvik's option
// pages), Vanmir's ports and addresses, Gristel's size, point and interval fields,
// and the shared hex, binary and field helpers. Each reading is checked against the
// range it promises; a text that is taken is read the same when written back.
#include "common/core/ipv4_text.h"
#include "common/core/port_text.h"
#include "common/core/xstrings.h"
#include "ethernet/core/ethernet_settings.h"
#include "ethernetip/core/settings.h"
#include "serial/core/port_texts.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;

namespace {

// Splits the input at NUL bytes into up to five texts.
struct Texts {
    std::string t[5];
};
Texts split(const std::uint8_t* data, std::size_t size)
{
    Texts out;
    int k = 0;
    for (std::size_t i = 0; i < size && k < 5; ++i) {
        if (data[i] == 0)
            ++k;
        else
            out.t[k] += static_cast<char>(data[i]);
    }
    return out;
}

void checkCorrected(const std::optional<std::string>& corrected, int low, int high, int mask = -1)
{
    if (!corrected)
        return;
    const auto v = gristel::FieldValue(*corrected);
    check(v && (*v & mask) >= low && (*v & mask) <= high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Texts in = split(data, size);
    const std::string& text = in.t[0];

    // Shared readers.
    if (const auto n = bb::ParseDecimal(text))
        check(*n >= -1000000009L && *n <= 1000000009L);
    const bb::PortChoice port = bb::ParsePortText(text);
    if (port.kind == bb::PortChoice::ComNumber)
        check(port.number >= 1 && port.number <= 99);
    if (const auto ip = bb::ParseIpv4(text))
        check(bb::ParseIpv4(bb::LongToIp(*ip)) == ip);
    const std::uint32_t lenient = bb::IpToLong(text);
    check(bb::IpToLong(bb::LongToIp(lenient)) == lenient);
    (void)bb::HexToInt(text);
    (void)bb::BinToInt(text);
    const int fields = bb::CountChar(text, ';') + 1;
    for (int f = 0; f <= fields + 1; ++f)
        check(bb::ExtractField(text, ';', f).size() <= text.size());

    // Sarvik's two option pages.
    const sarvik::PortTexts pages{in.t[0], in.t[1], in.t[2], in.t[3], in.t[4]};
    if (const auto line = sarvik::ParseLineParameters(pages)) {
        check(line->baudRate > 0);
        check(line->dataBits >= 5 && line->dataBits <= 8);
        check(line->stopBits == 1 || line->stopBits == 2);
    }

    // Vanmir's port texts.
    if (const auto p = vanmir::ParsePort(text))
        check(vanmir::ParsePort(std::to_string(*p)) == p);
    else
        check(!vanmir::PortError(text).empty());

    // Gristel's fields and their range corrections.
    if (const auto v = gristel::FieldValue(text)) {
        const auto rpi = gristel::RpiIndexOf(*v);
        if (rpi)
            check(gristel::RpiFromIndex(*rpi) == *v);
    }
    checkCorrected(gristel::CorrectOtLen(text), 1, 505);
    checkCorrected(gristel::CorrectToLen(text), 1, 509);
    checkCorrected(gristel::CorrectPoint(text), 100, 150, 0xFF);  // a point is the text's low byte
    checkCorrected(gristel::CorrectConfigPoint(text), 0, 255);
    gristel::GristelSettings s;
    s.otLen = in.t[0];
    s.toLen = in.t[1];
    s.otPoint = in.t[2];
    s.toPoint = in.t[3];
    s.configPoint = in.t[4];
    if (gristel::CorrectSettings(s)) {
        const auto shape = gristel::ShapeFromSettings(s);
        check(shape.has_value());
        check(shape->otSize >= 1 && shape->otSize <= 505 && shape->ttSize >= 1 && shape->ttSize <= 509);
    }
    return 0;
}
