// Reading the operator texts from the program's INI file.
#include "ethernetip/ui/ini_texts.h"

#include <QFileInfo>
#include <QFile>

namespace gristel {

QString IniTextsPath(const QString& programPath)
{
    const QFileInfo fi(programPath);
    return fi.path() + '/' + fi.completeBaseName() + ".ini";
}

bool ReadIniTexts(const QString& iniPath, const QString& programFileName, OperatorTexts& texts)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    return ApplyIniTexts(std::string_view(content.constData(), std::size_t(content.size())),
                         programFileName.toStdString(), texts);
}

}  // namespace gristel
