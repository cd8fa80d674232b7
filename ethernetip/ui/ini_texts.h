// The replaceable operator texts from the INI file beside the program: section
// "Texte" with the its_* keys, valid only when [Name] Pname holds the program's
// file name; read as plain key=value lines (see ApplyIniTexts).
#pragma once

#include <QString>

#include "ethernetip/core/operator_texts.h"

namespace gristel {

// The INI file's path: the program's path with the extension "ini".
QString IniTextsPath(const QString& programPath);
// Reads the texts into `texts` (keys that are missing keep their default). False,
// with the texts untouched, when the file is missing or its Pname does not match.
bool ReadIniTexts(const QString& iniPath, const QString& programFileName, OperatorTexts& texts);

}  // namespace gristel
