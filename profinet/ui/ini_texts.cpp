// Reading the operator texts from the program's INI file as plain lines.
#include "profinet/ui/ini_texts.h"

#include <QFile>
#include <QFileInfo>

namespace holvast {

QString IniTextsPath(const QString& programPath)
{
    // The program's path with its last three characters replaced: holvast -> holvast.ini
    // on Linux (no extension to replace), holvast.exe -> holvast.ini on Windows.
    const QFileInfo fi(programPath);
    return fi.path() + '/' + fi.completeBaseName() + ".ini";
}

IniTextsResult LoadIniTexts(const QString& iniPath, const QString& programFileName, OperatorTexts& texts)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return IniTextsResult::Missing;
    const QByteArray content = file.readAll();
    const bool valid = ReadIniTexts(std::string_view(content.constData(), std::size_t(content.size())),
                                    programFileName.toStdString(), texts);
    return valid ? IniTextsResult::Valid : IniTextsResult::WrongName;
}

}  // namespace holvast
