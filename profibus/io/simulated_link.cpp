#include "profibus/io/simulated_link.h"

#include "profibus/core/gsd_reader.h"
#include "profibus/io/sample_gsd.h"

namespace tolvik {

SlaveSettings SampleSlaveSettings(std::uint8_t address)
{
    const std::vector<std::string> lines = SplitGsdLines(SampleGsdText());
    SlaveSettings s;
    s.address = address;
    s.configurations.clear();
    for (const std::string& m : GsdModules(lines)) {
        const GsdConfig g = ReadGsdConfig(lines, m);
        if (g.ok())
            s.configurations.push_back(g.cfg);
    }
    return s;
}

SimulatedLink::SimulatedLink(SlaveSettings slave)
{
    m_bus.addSlave(std::move(slave));
}

}  // namespace tolvik
