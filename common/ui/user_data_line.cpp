#include "user_data_line.h"
#include "common/qt/qt_bytes.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace bb {

UserDataLine::UserDataLine(const UserDataLineConfig& config, QWidget* parent)
    : QWidget(parent), m_config(config), m_history(config.compare)
{
    m_label = new QLabel(QString::fromLatin1(kUserDataLabel), this);
    m_label->setObjectName("Label1");
    m_combo = new QComboBox(this);
    m_combo->setObjectName("UserData");
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMaxVisibleItems(20);
    // A line edit stops at 32767 characters; a telegram of 65535 bytes and more must
    // reach the tools' own length checks.
    m_combo->lineEdit()->setMaxLength(1 << 20);
    if (m_config.complete) {
        m_combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        m_combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    } else {
        m_combo->setCompleter(nullptr);
    }
    m_echo = new QLineEdit(this);
    m_echo->setObjectName("HexEcho");
    m_echo->setReadOnly(true);
    m_echo->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    layout->addWidget(m_echo);

    connect(m_combo, &QComboBox::editTextChanged, this, &UserDataLine::evaluate);
    evaluate();
}

QString UserDataLine::text() const
{
    return m_combo->currentText();
}

void UserDataLine::setText(const QString& text)
{
    m_combo->setEditText(text);
    evaluate();  // also when the text did not change
}

QByteArray UserDataLine::bytes() const
{
    return toQByteArray(m_result.bytes);
}

bool UserDataLine::sendAllowed() const
{
    return m_config.sendRule == UserDataLineConfig::SendRule::Always || m_result.code == kUserDataOk;
}

void UserDataLine::evaluate()
{
    m_result = ParseUserData(text());
    m_echo->setText(UserDataEcho(m_result, m_config.echoCut, m_config.message));
    emit evaluated(m_result.code);
    const bool allowed = sendAllowed();
    if (allowed != m_lastAllowed) {
        m_lastAllowed = allowed;
        emit sendAllowedChanged(allowed);
    }
}

void UserDataLine::addToHistory()
{
    const QString t = text();
    if (m_history.add(t.toStdU16String()))
        syncComboItems();
}

void UserDataLine::clearHistory()
{
    m_history.clear();
    syncComboItems();
}

void UserDataLine::restoreHistoryEntry(const QString& line)
{
    m_history.restore(line.toStdU16String());
    syncComboItems();
}

QStringList UserDataLine::historyEntries() const
{
    QStringList out;
    for (const auto& e : m_history.entries())
        out << QString::fromStdU16String(e);
    return out;
}

void UserDataLine::syncComboItems()
{
    // Rebuilding the items must not disturb the line being edited.
    const QString current = text();
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(historyEntries());
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(current);
}

}  // namespace bb
