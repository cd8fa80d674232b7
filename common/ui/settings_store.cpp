#include "settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace bb {

namespace {

// A tool key may hold characters that are folder separators in a file name.
QString fileSafe(QString key)
{
    for (QChar& c : key)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'_';
    return key;
}

QString userConfigDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + "/Zerrik";
}

QString machineConfigDir()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = "/etc/xdg";
    return dirs.split(u':').first() + "/Zerrik";
}

bool canWrite(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists())
        return info.isWritable();
    QDir().mkpath(info.absolutePath());
    return QFileInfo(info.absolutePath()).isWritable();
}

QString normalizedGroup(QString path)
{
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

}  // namespace

SettingsKey::SettingsKey(std::shared_ptr<QSettings> primary, std::shared_ptr<QSettings> fallback, QString group)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback)), m_group(std::move(group))
{
}

QString SettingsKey::userLocation(const QString& toolKey)
{
#if defined(Q_OS_WIN)
    return "HKEY_CURRENT_USER\\Software\\Zerrik\\" + toolKey;
#else
    return userConfigDir() + "/" + fileSafe(toolKey) + ".ini";
#endif
}

SettingsKey SettingsKey::user(const QString& toolKey)
{
#if defined(Q_OS_WIN)
    auto s = std::make_shared<QSettings>(userLocation(toolKey), QSettings::NativeFormat);
#else
    const QString file = userLocation(toolKey);
    QDir().mkpath(QFileInfo(file).absolutePath());
    auto s = std::make_shared<QSettings>(file, QSettings::IniFormat);
#endif
    return SettingsKey(std::move(s), nullptr, {});
}

SettingsKey SettingsKey::machineSection(const QString& iniFile, const QString& section)
{
    const QString machineFile = machineConfigDir() + "/" + fileSafe(iniFile);
    const QString userFile = userConfigDir() + "/machine/" + fileSafe(iniFile);
    auto machine = std::make_shared<QSettings>(machineFile, QSettings::IniFormat);
    if (canWrite(machineFile))
        return SettingsKey(std::move(machine), nullptr, section);
    // Not writable for this user: keep the values per user, fall back to the
    // machine-wide file for what the user never stored.
    QDir().mkpath(QFileInfo(userFile).absolutePath());
    auto user = std::make_shared<QSettings>(userFile, QSettings::IniFormat);
    return SettingsKey(std::move(user), std::move(machine), section);
}

SettingsKey SettingsKey::subKey(const QString& path) const
{
    const QString sub = normalizedGroup(path);
    return SettingsKey(m_primary, m_fallback, m_group.isEmpty() ? sub : m_group + "/" + sub);
}

namespace {

QString joined(const QString& group, const QString& name)
{
    return group.isEmpty() ? name : group + "/" + name;
}

QStringList childKeys(const QSettings& s, const QString& group)
{
    auto& settings = const_cast<QSettings&>(s);
    settings.beginGroup(group);
    QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

}  // namespace

QString SettingsKey::actualName(const QSettings& s, const QString& name) const
{
    for (const QString& k : childKeys(s, m_group))
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

std::optional<QVariant> SettingsKey::find(const QString& name) const
{
    for (const auto* s : {m_primary.get(), m_fallback.get()}) {
        if (!s)
            continue;
        const QString actual = actualName(*s, name);
        if (!actual.isEmpty())
            return s->value(joined(m_group, actual));
    }
    return std::nullopt;
}

void SettingsKey::store(const QString& name, const QVariant& value)
{
    // Under the spelling already stored, so a name never exists twice.
    const QString actual = actualName(*m_primary, name);
    m_primary->setValue(joined(m_group, actual.isEmpty() ? name : actual), value);
}

bool SettingsKey::valueExists(const QString& name) const
{
    return find(name).has_value();
}

QStringList SettingsKey::valueNames() const
{
    return childKeys(*m_primary, m_group);
}

QString SettingsKey::readString(const QString& name, const QString& fallback) const
{
    const auto v = find(name);
    return v ? v->toString() : fallback;
}

int SettingsKey::readInteger(const QString& name, int fallback) const
{
    bool ok = false;
    const int v = readString(name, {}).toInt(&ok);
    return ok ? v : fallback;
}

QByteArray SettingsKey::readBinary(const QString& name) const
{
    const auto v = find(name);
    return v ? v->toByteArray() : QByteArray{};
}

void SettingsKey::writeString(const QString& name, const QString& value)
{
    store(name, value);
}

void SettingsKey::writeInteger(const QString& name, int value)
{
    store(name, value);
}

void SettingsKey::writeBinary(const QString& name, const QByteArray& value)
{
    store(name, value);
}

void SettingsKey::deleteValue(const QString& name)
{
    const QString actual = actualName(*m_primary, name);
    if (!actual.isEmpty())
        m_primary->remove(joined(m_group, actual));
}

bool SettingsKey::sync(QString* error)
{
    m_primary->sync();
    if (m_primary->status() == QSettings::NoError)
        return true;
    if (error)
        *error = m_primary->status() == QSettings::AccessError
                     ? QStringLiteral("Cannot write the settings to %1").arg(m_primary->fileName())
                     : QStringLiteral("The settings file %1 is damaged").arg(m_primary->fileName());
    return false;
}

void readStringField(const SettingsKey& key, const QString& name, std::string& field)
{
    field = key.readString(name, QString::fromStdString(field)).toStdString();
}

void writeStringField(SettingsKey& key, const QString& name, const std::string& field)
{
    key.writeString(name, QString::fromStdString(field));
}

QString syncReason(SettingsKey& key)
{
    QString error;
    if (!key.sync(&error))
        return error.isEmpty() ? QStringLiteral("settings not written") : error;
    return {};
}

}  // namespace bb
