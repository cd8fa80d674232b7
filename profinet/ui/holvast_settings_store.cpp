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
const QString kGsdmlFile = "GSDMLFile";
const QString kGsdmlDap = "GSDMLDap";
const QString kGsdmlModules = "GSDMLModules";

QString Sync(bb::SettingsKey& key)
{
    QString error;
    return key.sync(&error) ? QString() : error;
}
}  // namespace

HolvastSettings LoadHolvastSettings(const bb::SettingsKey& key)
{
    const HolvastSettings d;
    const auto text = [&](const QString& name, const std::string& fallback) {
        return key.readString(name, QString::fromStdString(fallback)).toStdString();
    };
    HolvastSettings s;
    s.dName = text(kDName, d.dName);
    s.dIpAddr = text(kDIpAddr, d.dIpAddr);
    s.sinput = text(kSinput, d.sinput);
    s.soutput = text(kSoutput, d.soutput);
    s.moduleIdents = text(kModuleIdents, d.moduleIdents);
    s.activecard = key.readInteger(kActiveCard, d.activecard);
    s.gsdmlFile = text(kGsdmlFile, d.gsdmlFile);
    s.gsdmlDap = text(kGsdmlDap, d.gsdmlDap);
    s.gsdmlModules = text(kGsdmlModules, d.gsdmlModules);
    return s;
}

QString StoreScanFields(bb::SettingsKey& key, const HolvastSettings& s)
{
    key.writeString(kDName, QString::fromStdString(s.dName));
    key.writeString(kDIpAddr, QString::fromStdString(s.dIpAddr));
    key.writeString(kSinput, QString::fromStdString(s.sinput));
    key.writeString(kSoutput, QString::fromStdString(s.soutput));
    key.writeString(kModuleIdents, QString::fromStdString(s.moduleIdents));
    return Sync(key);
}

QString StoreGsdmlChoice(bb::SettingsKey& key, const HolvastSettings& s)
{
    key.writeString(kGsdmlFile, QString::fromStdString(s.gsdmlFile));
    key.writeString(kGsdmlDap, QString::fromStdString(s.gsdmlDap));
    key.writeString(kGsdmlModules, QString::fromStdString(s.gsdmlModules));
    return Sync(key);
}

QString StoreActiveCard(bb::SettingsKey& key, int index)
{
    key.writeInteger(kActiveCard, index);
    return Sync(key);
}

}  // namespace holvast
