// Operator texts from the INI file's section "Texte".
#include "profinet/core/operator_texts.h"

#include <utility>

namespace holvast {

void ApplyIniTexts(const bb::IniText& ini, OperatorTexts& t)
{
    const std::pair<const char*, std::string*> keys[] = {
        {"its_scan", &t.scan},
        {"its_ident_req", &t.identRequest},
        {"its_dev_found", &t.devFound},
        {"its_dev_notfound", &t.devNotFound},
        {"its_starting", &t.starting},
        {"its_running", &t.running},
        {"its_name_found", &t.nameFound},
        {"its_name_notfound", &t.nameNotFound},
        {"its_connecting", &t.connecting},
        {"its_start_rt_packet", &t.startRtPacket},
        {"its_bus_stop", &t.busStop},
        {"its_dev_timeout", &t.devTimeout},
        {"its_copy_senddata", &t.copySenddata},
        {"its_hint_01", &t.hint01},
        {"its_hint_02", &t.hint02},
        {"its_hint_03", &t.hint03},
        {"its_alarm", &t.alarm},
        {"its_set", &t.set},
        {"its_set_ok", &t.setOk},
        {"its_set_fail", &t.setFail},
        {"its_init", &t.init},
        {"its_init_ok", &t.initOk},
        {"its_Factory", &t.factory},
        {"its_factory_ok", &t.factoryOk},
        {"its_error", &t.error},
        {"its_line", &t.lineText},
        {"its_init_fail", &t.initFail},
        {"its_init_fail_restart", &t.initFailRestart},
        {"its_dev_zerrik", &t.devZerrik},
        {"its_namesetting", &t.nameSetting},
        {"its_ipsetting", &t.ipSetting},
        {"its_devicewriting", &t.deviceWriting},
        {"its_show_setval", &t.showSetval},
        {"its_hint_04", &t.hint04},
        {"its_hint_05", &t.hint05},
    };
    for (const auto& [key, text] : keys)
        if (auto v = ini.value("Texte", key))
            *text = *v;
}

}  // namespace holvast

namespace holvast {

bool ReadIniTexts(std::string_view content, std::string_view programFileName, OperatorTexts& texts)
{
    const bb::IniText ini(content);
    ApplyIniTexts(ini, texts);
    const auto pname = ini.value("Name", "Pname");
    return pname && *pname == programFileName;
}

}  // namespace holvast
