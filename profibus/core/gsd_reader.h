// Reads what the tool needs from a GSD file: the module names and the Chk_Cfg
// identifier bytes of one module, with the input and output lengths they give.
// Nothing else of the file is taken (no bus parameters, no user parameters).
//
// The module list: lines whose first semicolon stands in their first five
// characters are dropped; the scan starts five characters into "Max_Module" (or at
// the start), and every occurrence of "Module" (also inside "EndModule") is followed
// by its first quoted text, which is a module name. The scan reads each character
// of the text about once, however many "Module" words stand without a quote behind.
//
// A module's configuration is every "0x" with two hex digits between its entry and
// the next "EndModule". The entry is the one the list scan found for that exact
// name, so a name that also stands inside a longer text ("8 Byte In" inside "128
// Byte In", or in a header comment) never picks up another entry's bytes or header
// values. An entry with no "EndModule" behind it, or with a "Module =" line before
// its "EndModule", is refused naming the entry's line: it would otherwise give an
// empty configuration, or take the bytes of the modules behind it. A configuration
// that a Chk_Cfg cannot carry (more than 244 bytes) is refused rather than cut.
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

struct GsdModuleScan {
    std::vector<std::string> names;
    std::size_t charactersScanned = 0;  // the text the scan went through, with repeats
};

GsdModuleScan ScanGsdModules(const std::vector<std::string>& lines);
std::vector<std::string> GsdModules(const std::vector<std::string>& lines);

struct GsdConfig {
    std::string error;  // empty when the module's configuration was read
    bb::Bytes cfg;      // the identifier bytes (on an error: those taken before it)
    dp::IoLengths io;   // CalculateConfig of cfg
    bool ok() const { return error.empty(); }
};

GsdConfig ReadGsdConfig(const std::vector<std::string>& lines, std::string_view module);

}  // namespace tolvik
