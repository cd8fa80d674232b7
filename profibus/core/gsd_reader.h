// The module list and one module's configuration, for callers that hold a GSD
// file as its lines: both come from the full reading (ReadGsd), so a file that
// does not follow the format gives its error (naming the line) for every module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/bytes.h"
#include "profibus/core/dp_services.h"

namespace tolvik {

inline constexpr std::string_view kDefaultGsdFile = "QZGW2079.GSD";
inline constexpr std::string_view kConfigurationNotInFile = "Configuration not in file";
inline constexpr std::string_view kConfigurationTooLong = "Configuration too long";

// The file's text as lines (CR LF, LF or CR ends a line), bytes taken as they are.
std::vector<std::string> SplitGsdLines(std::string_view text);
// The lines joined again, each ended by LF.
std::string JoinGsdLines(const std::vector<std::string>& lines);

struct GsdModuleScan {
    std::vector<std::string> names;  // those read before an error
    std::size_t charactersScanned = 0;
};

GsdModuleScan ScanGsdModules(const std::vector<std::string>& lines);
std::vector<std::string> GsdModules(const std::vector<std::string>& lines);

struct GsdConfig {
    std::string error;  // empty when the module's configuration was read
    bb::Bytes cfg;      // the identifier bytes
    dp::IoLengths io;   // CalculateConfig of cfg
    bool ok() const { return error.empty(); }
};

GsdConfig ReadGsdConfig(const std::vector<std::string>& lines, std::string_view module);

}  // namespace tolvik
