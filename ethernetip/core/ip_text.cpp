// Dotted IPv4 text conversions.
#include "ethernetip/core/ip_text.h"

namespace gristel {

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

bool SameNetwork24(std::uint32_t a, std::uint32_t b)
{
    return (a & 0xFFFFFF00u) == (b & 0xFFFFFF00u);
}

}  // namespace gristel
