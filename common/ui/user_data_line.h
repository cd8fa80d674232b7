// The user-data line: the editable combo box in which the operator types the
// bytes to send, its label, and the read-only hex echo under it.
//
// Every change of the text evaluates the whole line; the echo shows the bytes in
// hex (cut to the tool's number of bytes) or the message of the result code. The
// drop-down list is the history of lines sent before. Whether Send may be pressed is
// the tool's rule (valid lines only, or always) and is announced by a signal.
#pragma once

#include "common/core/user_data_history.h"
#include "common/core/xstrings.h"
#include "common/qt/user_data_echo.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <limits>

class QComboBox;
class QLabel;
class QLineEdit;

namespace bb {

struct UserDataLineConfig {
    enum class SendRule { ValidOnly, Always };

    UserDataHistory::Compare compare = UserDataHistory::Compare::Exact;
    bool complete = false;  // complete typed text from the history
    std::size_t echoCut = std::numeric_limits<std::size_t>::max();
    SendRule sendRule = SendRule::ValidOnly;
    UserDataMessageFn message;  // empty: the text of UserDataMessage
};

inline constexpr const char* kUserDataLabel = "User data  (E.g.:  A, \\65\\, \\h41\\, \\b01000001\\ )";

class UserDataLine : public QWidget {
    Q_OBJECT
public:
    explicit UserDataLine(const UserDataLineConfig& config = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // The last evaluation of the line.
    const UserDataResult& result() const { return m_result; }
    int code() const { return m_result.code; }
    QByteArray bytes() const;
    bool sendAllowed() const;
    // Evaluates the current text again (a repeat does this before every send).
    void evaluate();

    // What Send does to the history: oldest out when full, line in unless present.
    void addToHistory();
    void clearHistory();
    const UserDataHistory& history() const { return m_history; }
    QStringList historyEntries() const;
    // Appends a stored entry (loading the settings).
    void restoreHistoryEntry(const QString& line);

    QComboBox* combo() const { return m_combo; }
    QLineEdit* echo() const { return m_echo; }
    QLabel* label() const { return m_label; }
    const UserDataLineConfig& config() const { return m_config; }

signals:
    void evaluated(int code);
    void sendAllowedChanged(bool allowed);

private:
    void syncComboItems();

    UserDataLineConfig m_config;
    UserDataHistory m_history;
    UserDataResult m_result;
    bool m_lastAllowed = false;
    QLabel* m_label;
    QComboBox* m_combo;
    QLineEdit* m_echo;
};

}  // namespace bb
