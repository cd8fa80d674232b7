// Holvast's stored settings under the tool's key "Profinet-Busbench.2": the scan
// dialog's fields as typed (written at the end of each scan) and the adapter chosen.
#pragma once

#include <string>

namespace holvast {

inline constexpr const char* kToolKey = "Profinet-Busbench.2";

struct HolvastSettings {
    std::string dName = "nexilus-pn";
    std::string dIpAddr = "172.16.48.233";
    std::string sinput = "8";
    std::string soutput = "8";
    std::string moduleIdents;  // empty: derived from the data sizes
    int activecard = 0;
};

}  // namespace holvast
