#include "profibus/core/gsd_reader.h"

#include "profibus/core/gsd_parser.h"

namespace tolvik {

std::vector<std::string> SplitGsdLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string JoinGsdLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\n';
    }
    return text;
}

GsdModuleScan ScanGsdModules(const std::vector<std::string>& lines)
{
    const GsdRead read = ReadGsd(JoinGsdLines(lines));
    GsdModuleScan scan;
    scan.charactersScanned = read.charactersRead;
    for (const GsdModule& m : read.device.modules)
        scan.names.push_back(m.name);
    return scan;
}

std::vector<std::string> GsdModules(const std::vector<std::string>& lines)
{
    return ScanGsdModules(lines).names;
}

GsdConfig ReadGsdConfig(const std::vector<std::string>& lines, std::string_view module)
{
    GsdConfig c;
    const GsdRead read = ReadGsd(JoinGsdLines(lines));
    const GsdModule* m = read.device.module(module);
    if (!read.ok())
        c.error = read.error;
    else if (!m)
        c.error = kConfigurationNotInFile;
    else if (m->cfg.size() > dp::kMaxCfgLength)
        c.error = kConfigurationTooLong;
    else
        c.cfg = m->cfg;
    c.io = dp::CalculateConfig(c.cfg);
    return c;
}

}  // namespace tolvik
