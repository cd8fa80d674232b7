#include "window_settings.h"

#include "settings_store.h"
#include "user_data_line.h"

#include <QtEndian>
#include <QWidget>

namespace bb {

QByteArray encodeWindowPosition(const QRect& r)
{
    QByteArray out(16, '\0');
    const qint32 v[4] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(v[i], out.data() + 4 * i);
    return out;
}

bool decodeWindowPosition(const QByteArray& value, QRect* bounds)
{
    if (value.size() != 16)
        return false;
    qint32 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = qFromLittleEndian<qint32>(value.constData() + 4 * i);
    *bounds = QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]);
    return true;
}

QString loadWindowSettings(SettingsKey& key, UserDataLine& line, QWidget& window)
{
    line.setText(key.readString("UserData"));
    const int count = key.readInteger("UserDataCount", 0);
    for (int i = 0; i < count && i < 1000; ++i) {
        const QString name = "UserData" + QString::number(i);
        if (!key.valueExists(name))
            continue;
        const QString entry = key.readString(name);
        if (!entry.isEmpty())
            line.restoreHistoryEntry(entry);
    }
    if (key.valueExists("WindowPosition")) {
        QRect r;
        if (!decodeWindowPosition(key.readBinary("WindowPosition"), &r))
            return "Invalid registry data: WindowPosition";
        window.move(r.topLeft());
        if (r.width() > 0 && r.height() > 0)
            window.resize(r.size());
    }
    return {};
}

QString storeWindowSettings(SettingsKey& key, const UserDataLine& line, const QWidget& window)
{
    // pos() is the frame's corner, which is what move() takes back on loading.
    key.writeBinary("WindowPosition", encodeWindowPosition(QRect(window.pos(), window.size())));
    key.writeString("UserData", line.text());
    const QStringList entries = line.historyEntries();
    key.writeInteger("UserDataCount", static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        key.writeString("UserData" + QString::number(i), entries[i]);
    QString error;
    key.sync(&error);
    return error;
}

}  // namespace bb
