// The actions of a headless Brisel run, in the order the command line gives them:
// --nmt-start, --sdo-read INDEX:SUB, --sdo-write INDEX:SUB:DATA and --send LINE.
// INDEX and SUB are hexadecimal as the "Index" and "Subindex" fields read them;
// DATA is the "Data" field's text ("34 12"), or "=VALUE" for a value typed by the
// object's data type in the EDS ("1017:00:=1000"). Options that take a value may be
// written "--opt VALUE" or "--opt=VALUE".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct HeadlessAction {
    enum Kind { NmtStart, SdoRead, SdoWrite, Send };
    Kind kind = Send;
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    std::string data;     // SdoWrite: the "Data" field text, or the typed value
    bool typed = false;   // SdoWrite: `data` is a typed value ("=VALUE" on the command line)
    std::vector<std::uint8_t> bytes;  // SdoWrite, typed: the value encoded by the EDS
    int sendNumber = 0;   // Send: which --send line (0 = the first)
};

struct HeadlessPlan {
    std::vector<HeadlessAction> actions;
    std::string error;  // empty: the plan is good
};

// Reads the actions from the arguments (argv[0] included or not; other options
// and their values are skipped).
HeadlessPlan ParseHeadlessActions(const std::vector<std::string>& args);

}  // namespace brisel
