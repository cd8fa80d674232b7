// Carries the user-data line, its history and the main window's place from one
// run to the next, under the tool's settings key:
//   "UserData"          the line's text
//   "UserDataCount"     number of history entries, then "UserData0", "UserData1", ...
//   "WindowPosition"    16 bytes: left, top, right, bottom as signed 32-bit little-endian
#pragma once

#include <QRect>
#include <QString>

class QWidget;

namespace bb {

class SettingsKey;
class UserDataLine;
struct StoredPlace;

// The longest user-data text (the line or a history entry) that is stored and
// loaded. A telegram written in the notation is far shorter; a longer text is left
// out both ways (stored as empty, skipped when found), because a combo box holding
// megabytes of text takes seconds to lay out at every start.
inline constexpr qsizetype kMaxStoredText = 64 * 1024;
// `text`, or empty when it is longer than kMaxStoredText.
QString storableText(const QString& text);

QByteArray encodeWindowPosition(const QRect& bounds);
bool decodeWindowPosition(const QByteArray& value, QRect* bounds);

// Moves and sizes the window to a stored place as far as it suits the available
// screens (common/core/window_place.h); the rest stays as designed.
void placeWindow(QWidget& window, const StoredPlace& stored);

// Loads what exists; returns the error text of a failure (what was loaded stays), or empty.
QString loadWindowSettings(SettingsKey& key, UserDataLine& line, QWidget& window);
// Stores everything; returns the error text of a failure, or empty.
QString storeWindowSettings(SettingsKey& key, const UserDataLine& line, const QWidget& window);

}  // namespace bb
