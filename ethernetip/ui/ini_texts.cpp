// Reading the operator texts from the program's INI file.
#include "ethernetip/ui/ini_texts.h"

#include <QFileInfo>
#include <QSettings>

namespace gristel {

QString IniTextsPath(const QString& programPath)
{
    const QFileInfo fi(programPath);
    return fi.path() + '/' + fi.completeBaseName() + ".ini";
}

bool ReadIniTexts(const QString& iniPath, const QString& programFileName, OperatorTexts& texts)
{
    if (!QFileInfo::exists(iniPath))
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.value("Name/Pname").toString() != programFileName)
        return false;
    ini.beginGroup("Texte");
    for (const OperatorTextKey& k : OperatorTextKeys()) {
        const QVariant v = ini.value(k.key);
        if (!v.isValid())
            continue;
        // An unquoted value with commas comes back as a list: join it again.
        const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
        texts.*(k.member) = text.toStdString();
    }
    return true;
}

}  // namespace gristel
