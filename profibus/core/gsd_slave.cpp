#include "profibus/core/gsd_slave.h"

#include "profibus/core/gsd_station.h"

namespace tolvik {

std::optional<SlaveSettings> SlaveFromGsd(const GsdDevice& device, std::vector<std::string> plugged,
                                          std::uint8_t address, std::string* error)
{
    if (plugged.empty() && !device.modules.empty())
        plugged.push_back(device.modules.front().name);
    const GsdStation station = ComposeStation(device, plugged);
    if (!station.ok()) {
        *error = station.error;
        return std::nullopt;
    }
    SlaveSettings s;
    s.address = address;
    if (device.ident)
        s.identNumber = *device.ident;
    s.configurations = {station.cfg};
    s.userPrmLength = std::uint8_t(station.userPrm.size());
    return s;
}

}  // namespace tolvik
