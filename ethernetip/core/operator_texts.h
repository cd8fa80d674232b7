// The operator texts an INI file beside the program may replace (section "Texte"),
// with their built-in defaults, and the fixed hint lines of Send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gristel {

struct OperatorTexts {
    std::string connectionStart = "Start Class 1 Connection";    // its_connectionstart
    std::string connectionStop = "Class 1 Connection removed";   // its_connectionstop
    std::string copySendData = "transmit data to device";        // its_copysenddata
    std::string initializing = "Initializing";                   // its_progstat_1
    std::string scanning = "Scanning...";                        // its_progstat_2
    std::string connecting = "connecting...";                    // its_progstat_3
    std::string connectedTo = "connected to";                    // its_progstat_4
    std::string disconnected = "disconnected";                   // its_progstat_5
    std::string deviceFound = "Device found";                    // its_progstat_6
    std::string errorScanning = "Error Scanning";                // its_progstat_7
};

// The INI key of each text, in table order, with a pointer to its member.
struct OperatorTextKey {
    const char* key;
    std::string OperatorTexts::*member;
};
const std::vector<OperatorTextKey>& OperatorTextKeys();

// Takes the texts from the content of the INI file beside the program: section
// "Texte" with the keys above, read as plain key=value lines, valid only when
// [Name] Pname is the program's file name. False, with the texts untouched, when
// it is not; keys that are missing keep their text.
bool ApplyIniTexts(std::string_view iniContent, std::string_view programFileName, OperatorTexts& texts);

// The state-window lines Send writes while no connection delivers input.
std::vector<std::string> SendHintLines(bool sessionRegistered);

// The complaint about user data whose length is not the O->T size.
std::string WrongDataLengthText(int length, int otSize);

}  // namespace gristel
