// The replaceable operator texts from the INI file beside the program: named like
// the program with the extension "ini", section "Texte", valid when [Name] Pname
// holds the program's file name (the texts are used either way).
#pragma once

#include <QString>

#include "profinet/core/operator_texts.h"

namespace holvast {

enum class IniTextsResult { Missing, Valid, WrongName };

QString IniTextsPath(const QString& programPath);
IniTextsResult LoadIniTexts(const QString& iniPath, const QString& programFileName, OperatorTexts& texts);

}  // namespace holvast
