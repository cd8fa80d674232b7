// Holvast's stored settings under the tool's key "Profinet-Busbench.2": the scan
// dialog's fields as typed (written at the end of each scan), the adapter chosen and
// the GSDML choice (written when the GSDML dialog is left with OK).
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
    std::string gsdmlFile;     // empty: no GSDML
    std::string gsdmlDap;      // the access point's ID
    std::string gsdmlModules;  // "1=IDM_30 2=IDM_31": a module ID per slot
};

}  // namespace holvast
