// The value names of Holvast's key.
#include "profinet/ui/holvast_settings_store.h"

#include "common/ui/settings_store.h"

namespace holvast {

namespace {
const QString kDName = "DName";
const QString kDIpAddr = "DIpAddr";
const QString kSinput = "Sinput";
const QString kSoutput = "Soutput";
const QString kModuleIdents = "ModuleIdents";
const QString kActiveCard = "activecard";

QString Sync(bb::SettingsKey& key)
{
    QString error;
    return key.sync(&error) ? QString() : error;
}
}  // namespace

HolvastSettings LoadHolvastSettings(const bb::SettingsKey& key)
{
    const HolvastSettings d;
    HolvastSettings s;
    s.dName = key.readString(kDName, d.dName);
    s.dIpAddr = key.readString(kDIpAddr, d.dIpAddr);
    s.sinput = key.readString(kSinput, d.sinput);
    s.soutput = key.readString(kSoutput, d.soutput);
    s.moduleIdents = key.readString(kModuleIdents, d.moduleIdents);
    s.activecard = key.readInteger(kActiveCard, d.activecard);
    return s;
}

QString StoreScanFields(bb::SettingsKey& key, const HolvastSettings& s)
{
    key.writeString(kDName, s.dName);
    key.writeString(kDIpAddr, s.dIpAddr);
    key.writeString(kSinput, s.sinput);
    key.writeString(kSoutput, s.soutput);
    key.writeString(kModuleIdents, s.moduleIdents);
    return Sync(key);
}

QString StoreActiveCard(bb::SettingsKey& key, int index)
{
    key.writeInteger(kActiveCard, index);
    return Sync(key);
}

}  // namespace holvast
