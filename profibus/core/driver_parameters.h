// The parameter text DPInit takes: "<port>,SA<n>,<hex>,<hex>,...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik {

struct DriverParameters {
    std::string port;
    int sa = 0;                               // kept as given; its meaning is the back-end's
    std::vector<std::uint8_t> busParameters;  // the hex fields, passed to the back-end
};

std::optional<DriverParameters> ParseDriverParameters(std::string_view text);

}  // namespace tolvik
