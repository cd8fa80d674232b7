#include "profibus/core/driver_parameters.h"

#include <algorithm>
#include <cctype>

namespace tolvik {

namespace {

bool isHex(std::string_view s)
{
    return !s.empty() && s.size() <= 2 &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<DriverParameters> ParseDriverParameters(std::string_view text)
{
    DriverParameters p;
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (fields.size() < 2 || fields[0].empty())
        return std::nullopt;
    p.port = std::string(fields[0]);
    const std::string_view sa = fields[1];
    if (sa.size() < 3 || sa.size() > 5 || sa.substr(0, 2) != "SA" ||
        !std::all_of(sa.begin() + 2, sa.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    p.sa = std::stoi(std::string(sa.substr(2)));
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (!isHex(fields[i]))
            return std::nullopt;
        p.busParameters.push_back(std::uint8_t(std::stoi(std::string(fields[i]), nullptr, 16)));
    }
    return p;
}

}  // namespace tolvik
