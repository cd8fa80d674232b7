// Feeds arbitrary text to the GSD reader: the module list and every module's
// configuration. The aborts catch a configuration longer than a Chk_Cfg carries,
// lengths that do not follow from it, and a module scan that reads the text more
// than a few times over (a scan that goes back to the end of the text for each
// "Module" grows with the square of the text, which short inputs show as well).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profibus/core/gsd_reader.h"

using namespace tolvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = SplitGsdLines(text);
    const GsdModuleScan scan = ScanGsdModules(lines);
    const std::vector<std::string>& modules = scan.names;
    std::size_t joined = 0;
    for (const std::string& l : lines)
        joined += l.size() + 2;
    if (scan.charactersScanned > 3 * joined + 8)
        std::abort();
    std::size_t checked = 0;
    for (const std::string& m : modules) {
        if (++checked > 16)
            break;
        const GsdConfig g = ReadGsdConfig(lines, m);
        if (g.cfg.size() > dp::kMaxCfgLength)
            std::abort();
        if (!(g.io == dp::CalculateConfig(g.cfg)))
            std::abort();
    }
    const GsdConfig missing = ReadGsdConfig(lines, "no such module \x01");
    if (missing.ok() && missing.cfg.size() > dp::kMaxCfgLength)
        std::abort();
    return 0;
}
