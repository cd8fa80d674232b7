#include "serial/core/port_texts.h"

namespace sarvik {

namespace {
std::optional<long> numberOrDefault(const std::string& text, long def)
{
    if (text.empty())
        return def;
    return ParseDecimal(text);
}
}  // namespace

std::optional<LineParameters> ParseLineParameters(const PortTexts& t)
{
    LineParameters p;
    if (t.baudrate == "Baudrate")
        return p;  // the page was never filled in: 9600 8N1
    const auto baud = numberOrDefault(t.baudrate, 9600);
    const auto stop = numberOrDefault(t.stopBits, 1);
    const auto data = numberOrDefault(t.dataBits, 8);
    if (!baud || !stop || !data)
        return std::nullopt;
    if (*baud <= 0 || (*stop != 1 && *stop != 2) || *data < 5 || *data > 8)
        return std::nullopt;
    p.baudRate = static_cast<int>(*baud);
    p.stopBits = static_cast<int>(*stop);
    p.dataBits = static_cast<int>(*data);
    p.parity = ParseParity(t.parity);
    return p;
}

}  // namespace sarvik
