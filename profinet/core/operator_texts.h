// The replaceable operator texts the cores speak in (keys its_... of the INI file's
// section "Texte"), with their defaults. The window reads the INI file and hands the
// result in; a missing key keeps its default.
#pragma once

#include <string>
#include <string_view>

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

    // The window's own texts (scan dialog, start-up, factory reset, length panel).
    std::string set = "Setting...";
    std::string setOk = "Setting ok";
    std::string setFail = "Error Setting";
    std::string init = "Initializing";
    std::string initOk = "Init OK";
    std::string factory = "Factory-Reset";
    std::string factoryOk = "Factory-Reset-OK";
    std::string error = "ERROR";
    std::string lineText = "-------";
    std::string initFail = "Program nitializing failed";
    std::string initFailRestart = "ERROR: Init failed, please close program and restart";
    std::string devZerrik = "Device: Zerrik NEXILUS";
    std::string nameSetting = "Setting name";
    std::string ipSetting = "Setting IP-Address";
    std::string deviceWriting = "Device is writing please wait...";
    std::string showSetval = "Show Values Set";
    std::string hint04 = "data length ok";
    std::string hint05 = "wrong data length";
};

// Replaces every text whose key the section "Texte" holds.
void ApplyIniTexts(const bb::IniText& ini, OperatorTexts& texts);
// The whole INI file: the texts are read whatever [Name] Pname says; false when
// Pname is not `programFileName` ("No valid INI-File found").
bool ReadIniTexts(std::string_view content, std::string_view programFileName, OperatorTexts& texts);

}  // namespace holvast
