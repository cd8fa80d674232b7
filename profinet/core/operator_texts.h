// The replaceable operator texts the cores speak in (keys its_... of the INI file's
// section "Texte"), with their defaults. The window reads the INI file and hands the
// result in; a missing key keeps its default.
#pragma once

#include <string>

#include "common/core/ini_text.h"

namespace holvast {

struct OperatorTexts {
    std::string scan = "Scanning...";
    std::string identRequest = "Ident-Request";
    std::string devFound = "Found Device";
    std::string devNotFound = "No device found";
    std::string starting = "Starting...";
    std::string running = "Connected - Running";
    std::string nameFound = "Name Ok";
    std::string nameNotFound = "Name not found";
    std::string connecting = "Connecting...";
    std::string startRtPacket = "Start-RT-Packets";
    std::string busStop = "Bus stopped";
    std::string devTimeout = "Device timed out";
    std::string copySenddata = "Copy Senddata";
    std::string hint01 = "Device not connected!";
    std::string hint02 = "Please Scan first and start Connection";
    std::string hint03 = "Menue \"Options -> Scan/Set Device\" and then \"Options -> Start\" ";
    std::string alarm = "RTA-Alarm received";
};

// Replaces every text whose key the section "Texte" holds.
void ApplyIniTexts(const bb::IniText& ini, OperatorTexts& texts);

}  // namespace holvast
