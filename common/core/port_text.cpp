#include "common/core/port_text.h"

namespace bb {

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
    // An absolute path, or one from the working folder ("./ttyV0", "../ttyV0").
    if (text.starts_with('/') || text.starts_with("./") || text.starts_with("../")) {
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

}  // namespace bb
