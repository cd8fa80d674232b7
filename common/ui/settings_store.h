// Where the tools keep their settings: a per-user key per tool (under "Zerrik"),
// nested keys below it, and machine-wide INI-style sections.
//
// On Windows the per-user key is the real registry (HKCU\Software\Zerrik\<key>).
// Elsewhere it is an INI file per tool key under the user's configuration folder
// ($XDG_CONFIG_HOME/Zerrik/), which is how tests isolate it. Value names compare
// without regard to case, as registry names do: a value written as "UserDataCount"
// is found as "UserDatacount", and writing under another spelling replaces it.
// A machine-wide section that the user cannot write is stored per user instead,
// and read back from there first.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QVariant>

#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace bb {

class SettingsKey {
public:
    // HKCU\Software\Zerrik\<toolKey>, created when missing.
    static SettingsKey user(const QString& toolKey);
    // Section `section` of the machine-wide file `iniFile` (e.g. "busbench.ini").
    static SettingsKey machineSection(const QString& iniFile, const QString& section);

    // A key below this one; `path` may hold several levels separated by '\' or '/'.
    SettingsKey subKey(const QString& path) const;

    bool valueExists(const QString& name) const;
    QStringList valueNames() const;
    QString readString(const QString& name, const QString& fallback = {}) const;
    int readInteger(const QString& name, int fallback = 0) const;
    QByteArray readBinary(const QString& name) const;

    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void writeBinary(const QString& name, const QByteArray& value);
    void deleteValue(const QString& name);

    // Writes pending changes; false with a reason when the store cannot be written.
    bool sync(QString* error = nullptr);

    // Where the per-user store of a tool key lives (a file, or a registry path on Windows).
    static QString userLocation(const QString& toolKey);

private:
    SettingsKey(std::shared_ptr<QSettings> primary, std::shared_ptr<QSettings> fallback, QString group);
    // The stored spelling of `name` in `s`, or empty when it is not there.
    QString actualName(const QSettings& s, const QString& name) const;
    // The value from the primary store, else from the fallback.
    std::optional<QVariant> find(const QString& name) const;
    void store(const QString& name, const QVariant& value);

    std::shared_ptr<QSettings> m_primary;   // where values are written
    std::shared_ptr<QSettings> m_fallback;  // read when the primary lacks a value (machine-wide file)
    QString m_group;
};

// The tools' settings structs keep their texts as std::string (their cores have no
// Qt); these map one such field to a string value of a key.
// `field` takes the stored text; a missing value leaves it as it is (its default).
void readStringField(const SettingsKey& key, const QString& name, std::string& field);
void writeStringField(SettingsKey& key, const QString& name, const std::string& field);

// Writes the key's pending changes, for a tool's store function: empty on success,
// else why the store could not be written.
QString syncReason(SettingsKey& key);

}  // namespace bb
