// Operator text keys and Send hints.
#include "ethernetip/core/operator_texts.h"

#include "common/core/ini_text.h"

namespace gristel {

const std::vector<OperatorTextKey>& OperatorTextKeys()
{
    static const std::vector<OperatorTextKey> keys = {
        {"its_connectionstart", &OperatorTexts::connectionStart},
        {"its_connectionstop", &OperatorTexts::connectionStop},
        {"its_copysenddata", &OperatorTexts::copySendData},
        {"its_progstat_1", &OperatorTexts::initializing},
        {"its_progstat_2", &OperatorTexts::scanning},
        {"its_progstat_3", &OperatorTexts::connecting},
        {"its_progstat_4", &OperatorTexts::connectedTo},
        {"its_progstat_5", &OperatorTexts::disconnected},
        {"its_progstat_6", &OperatorTexts::deviceFound},
        {"its_progstat_7", &OperatorTexts::errorScanning},
    };
    return keys;
}

bool ApplyIniTexts(std::string_view iniContent, std::string_view programFileName, OperatorTexts& texts)
{
    const bb::IniText ini(iniContent);
    if (ini.value("Name", "Pname") != std::string(programFileName))
        return false;
    for (const OperatorTextKey& k : OperatorTextKeys())
        if (auto v = ini.value("Texte", k.key))
            texts.*(k.member) = *v;
    return true;
}

std::vector<std::string> SendHintLines(bool sessionRegistered)
{
    std::vector<std::string> lines = {"Device not connected!", "Do before transmitting data :"};
    if (sessionRegistered) {
        lines.push_back("Start class 1 connection (Menu:Options->Start Class 1 Connection)");
    } else {
        lines.push_back("1. Scan device (Menu:Options->Scan Device)");
        lines.push_back("2. Start class 1 connection (Menu:Options->Start Class 1 Connection)");
    }
    return lines;
}

std::string WrongDataLengthText(int length, int otSize)
{
    return "wrong data length (" + std::to_string(length) + "<>" + std::to_string(otSize) + ")";
}

}  // namespace gristel
