// Dotted IPv4 text conversions.
#include "common/core/ipv4_text.h"

namespace bb {
namespace {

std::string_view trimmed(std::string_view t)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blank(t.back()))
        t.remove_suffix(1);
    return t;
}

// One to three digits, 0..255.
std::optional<std::uint32_t> octet(std::string_view t)
{
    if (t.empty() || t.size() > 3)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + std::uint32_t(c - '0');
    }
    if (v > 255)
        return std::nullopt;
    return v;
}

}  // namespace

std::uint32_t IpToLong(std::string_view text)
{
    std::uint32_t groups[4] = {0, 0, 0, 0};
    int g = 0;
    for (char c : text) {
        if (c == '.') {
            if (++g >= 4)
                break;
        } else if (c >= '0' && c <= '9') {
            groups[g] = groups[g] * 10 + std::uint32_t(c - '0');
        }
    }
    return ((groups[0] & 0xFF) << 24) | ((groups[1] & 0xFF) << 16) | ((groups[2] & 0xFF) << 8) | (groups[3] & 0xFF);
}

std::string LongToIp(std::uint32_t a)
{
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' + std::to_string((a >> 8) & 0xFF) +
           '.' + std::to_string(a & 0xFF);
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text)
{
    text = trimmed(text);
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const auto v = octet(text.substr(0, dot));
        if (!v)
            return std::nullopt;
        address = (address << 8) | *v;
        text = last ? std::string_view{} : text.substr(dot + 1);
    }
    return address;
}

bool SameNetwork24(std::uint32_t a, std::uint32_t b)
{
    return (a & 0xFFFFFF00u) == (b & 0xFFFFFF00u);
}

}  // namespace bb
