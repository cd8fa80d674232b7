#include "serial/core/port_texts.h"

#include <cctype>

namespace sarvik {

std::optional<long> ParseDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        if (value > 100000000)
            return std::nullopt;  // no port parameter comes near this
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

PortChoice ParsePortText(std::string_view text)
{
    PortChoice c;
    if (text == "offline") {
        c.kind = PortChoice::Offline;
        return c;
    }
    if (!text.empty() && text.front() == '/') {
        c.kind = PortChoice::DevicePath;
        c.path = std::string(text);
        return c;
    }
    if (text.size() <= 3)
        return c;  // "COM" alone: no port stored
    const auto digits = text.substr(3, 2);
    const auto n = ParseDecimal(digits);
    if (!n || *n < 1)
        return c;
    c.kind = PortChoice::ComNumber;
    c.number = static_cast<int>(*n);
    return c;
}

Parity ParseParity(std::string_view text)
{
    std::string up;
    for (char ch : text)
        up += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (up == "EVEN")
        return Parity::Even;
    if (up == "ODD")
        return Parity::Odd;
    if (up == "MARK")
        return Parity::Mark;
    if (up == "SPACE")
        return Parity::Space;
    return Parity::None;
}

std::string ParityText(Parity p)
{
    switch (p) {
    case Parity::Even: return "even";
    case Parity::Odd: return "odd";
    case Parity::Mark: return "mark";
    case Parity::Space: return "space";
    case Parity::None: break;
    }
    return "none";
}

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
