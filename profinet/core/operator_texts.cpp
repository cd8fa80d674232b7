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
    };
    for (const auto& [key, text] : keys)
        if (auto v = ini.value("Texte", key))
            *text = *v;
}

}  // namespace holvast
