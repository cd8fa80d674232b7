// Holvast's stored settings under the tool's key "Profinet-Busbench.2": the scan
// dialog's fields (written at the end of each scan) and the adapter chosen.
#pragma once

#include <QString>

namespace bb {
class SettingsKey;
}

namespace holvast {

inline constexpr const char* kToolKey = "Profinet-Busbench.2";

struct HolvastSettings {
    QString dName = "nexilus-pn";
    QString dIpAddr = "172.16.48.233";
    QString sinput = "8";
    QString soutput = "8";
    QString moduleIdents;  // empty: derived from the data sizes
    int activecard = 0;
};

HolvastSettings LoadHolvastSettings(const bb::SettingsKey& key);
// The scan dialog's fields; empty on success, else the store's reason.
QString StoreScanFields(bb::SettingsKey& key, const HolvastSettings& s);
QString StoreActiveCard(bb::SettingsKey& key, int index);

}  // namespace holvast
