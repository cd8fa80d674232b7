#include "window_settings.h"

#include "settings_store.h"
#include "user_data_line.h"

#include "common/core/window_place.h"
#include "common/qt/qt_bytes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

#include <limits>
#include <vector>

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
    const auto place = DecodeStoredPlace(byteSpan(value));
    if (!place)
        return false;
    // Taken in 64 bits: a stored right edge far left of the left one would overflow.
    const qint64 width = qint64(place->right) - place->left;
    const qint64 height = qint64(place->bottom) - place->top;
    const auto fitsInt = [](qint64 v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); };
    if (!fitsInt(width) || !fitsInt(height) || !fitsInt(place->left + width) || !fitsInt(place->top + height))
        return false;
    *bounds = QRect(int(place->left), int(place->top), int(width), int(height));
    return true;
}

void placeWindow(QWidget& window, const StoredPlace& stored)
{
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        screens.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    const FittedPlace fitted = FitToScreens(stored, {window.width(), window.height()}, screens);
    if (fitted.size)
        window.resize(fitted.size->width, fitted.size->height);
    if (fitted.position)
        window.move(fitted.position->x, fitted.position->y);
}

QString storableText(const QString& text)
{
    return text.size() > kMaxStoredText ? QString() : text;
}

QString loadWindowSettings(SettingsKey& key, UserDataLine& line, QWidget& window)
{
    line.setText(storableText(key.readString("UserData")));
    const int count = key.readInteger("UserDataCount", 0);
    for (int i = 0; i < count && i < 1000; ++i) {
        const QString name = "UserData" + QString::number(i);
        if (!key.valueExists(name))
            continue;
        const QString entry = storableText(key.readString(name));
        if (!entry.isEmpty())
            line.restoreHistoryEntry(entry);
    }
    if (key.valueExists("WindowPosition")) {
        const QByteArray value = key.readBinary("WindowPosition");
        const auto stored = DecodeStoredPlace(byteSpan(value));
        if (!stored)
            return "Invalid registry data: WindowPosition";
        placeWindow(window, *stored);
    }
    return {};
}

QString storeWindowSettings(SettingsKey& key, const UserDataLine& line, const QWidget& window)
{
    // pos() is the frame's corner, which is what move() takes back on loading.
    key.writeBinary("WindowPosition", encodeWindowPosition(QRect(window.pos(), window.size())));
    key.writeString("UserData", storableText(line.text()));
    const QStringList entries = line.historyEntries();
    key.writeInteger("UserDataCount", static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        key.writeString("UserData" + QString::number(i), storableText(entries[i]));
    QString error;
    key.sync(&error);
    return error;
}

}  // namespace bb
