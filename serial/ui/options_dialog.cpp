#include "serial/ui/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "common/ui/settings_store.h"

namespace sarvik {

namespace {

QList<QWidget*> storedControls(QWidget* page)
{
    return page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// A value that should be an integer; anything else is a read error.
bool readInt(const bb::SettingsKey& key, const QString& name, int* out)
{
    if (!key.valueExists(name))
        return false;
    bool ok = false;
    *out = key.readString(name).toInt(&ok);
    return ok;
}

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes one control's value by the layout of the class comment; labels and other
// controls are not stored.
void storeControl(bb::SettingsKey& key, QWidget* w)
{
    const QString n = w->objectName();
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        key.writeString(n, combo->currentText());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        key.writeString(n, edit->text());
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        key.writeInteger(n, check->isChecked() ? 1 : 0);
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
        key.writeInteger(n, radio->isChecked() ? 1 : 0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        const QStringList lines = memo->toPlainText().isEmpty() ? QStringList() : memo->toPlainText().split('\n');
        key.writeInteger(n, static_cast<int>(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            key.writeString(QStringLiteral("%1(%2)").arg(n).arg(i), lines[i]);
    } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
        key.writeInteger(n + "Rows", grid->rowCount());
        key.writeInteger(n + "Cols", grid->columnCount());
        for (int r = 1; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                key.writeString(QStringLiteral("%1[%2:%3]").arg(n).arg(c).arg(r), item ? item->text() : QString());
            }
    }
}

}  // namespace

TOptions::TOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName("TOptions");
    setWindowTitle("Settings");
    resize(557, 436);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(font().pointSize());
    setFont(f);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("OptionPages");
    m_pages->setDocumentMode(true);
    m_pages->setUsesScrollButtons(false);

    auto* buttons = new QWidget(this);
    buttons->setFixedWidth(90);
    m_ok = new QPushButton("&OK", buttons);
    m_ok->setObjectName("OKBtn");
    m_ok->setDefault(true);
    m_cancel = new QPushButton("&Cancel", buttons);
    m_cancel->setObjectName("CancelBtn");
    auto* col = new QVBoxLayout(buttons);
    col->addWidget(m_ok);
    col->addWidget(m_cancel);
    col->addStretch();

    auto* row = new QHBoxLayout(this);
    row->addWidget(m_pages, 1);
    row->addWidget(buttons);

    connect(m_ok, &QPushButton::clicked, this, [this] {
        StorePages();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TOptions::AddPage(QWidget* page, const QString& caption)
{
    m_pages->addTab(page, caption);
    page->setVisible(true);
    m_pages->setCurrentWidget(page);
}

void TOptions::setShownOverride(const QString& page, const QString& control, const QString& text)
{
    m_overridePage = page;
    m_overrideControl = control;
    m_overrideText = text;
}

void TOptions::message(const QString& text)
{
    if (m_message)
        m_message(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

void TOptions::LoadPages()
{
    if (m_name.isEmpty()) {
        message("No Fieldbusname set, can't read");
        return;
    }
    try {
        for (int p = 0; p < m_pages->count(); ++p) {
            QWidget* page = m_pages->widget(p);
            bb::SettingsKey key = bb::SettingsKey::user(m_name).subKey(page->objectName());
            if (!key.sync())
                message(" Fehler beim zugriff auf die Registry");
            // Loading opens a page's key creating it when missing. A file-backed store
            // keeps no empty key, so a new key is created holding what its controls
            // load from nothing (empty texts, cleared flags), which reads back the same.
            const bool created = key.valueNames().isEmpty();
            for (QWidget* w : storedControls(page)) {
                const QString n = w->objectName();
                if (n.isEmpty())
                    continue;
                if (auto* combo = qobject_cast<QComboBox*>(w)) {
                    combo->setCurrentText(key.valueExists(n) ? key.readString(n) : QString());
                } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                    edit->setText(key.valueExists(n) ? key.readString(n) : QString());
                } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                    check->setChecked(false);
                    int v = 0;
                    if (readInt(key, n, &v))
                        check->setChecked(v != 0);
                    else if (key.valueExists(n))
                        key.writeInteger(n, 0);  // a text where a flag belongs: replaced by false
                } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
                    int v = 0;
                    radio->setChecked(readInt(key, n, &v) && v != 0);
                } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
                    memo->clear();
                    int count = 0;
                    if (readInt(key, n, &count)) {
                        QStringList lines;
                        // The stored count may be damaged: read only the lines that are there.
                        for (int i = 0; i < count; ++i) {
                            const QString line = QStringLiteral("%1(%2)").arg(n).arg(i);
                            if (!key.valueExists(line))
                                break;
                            lines << key.readString(line);
                        }
                        memo->setPlainText(lines.join('\n'));
                    }
                } else if (auto* grid = qobject_cast<QTableWidget*>(w)) {
                    int rows = 0, cols = 0;
                    if (!readInt(key, n + "Rows", &rows) || !readInt(key, n + "Cols", &cols))
                        throw ReadError("grid size");
                    if (rows > 0 && cols > 0) {
                        grid->setRowCount(rows);
                        grid->setColumnCount(cols);
                        for (int r = 1; r < rows; ++r)
                            for (int c = 0; c < cols; ++c)
                                grid->setItem(r, c, new QTableWidgetItem(
                                                        key.readString(QStringLiteral("%1[%2:%3]").arg(n).arg(c).arg(r))));
                    } else {
                        grid->setRowCount(2);
                        grid->setColumnCount(2);
                    }
                }
            }
            if (created)
                for (QWidget* w : storedControls(page))
                    if (!w->objectName().isEmpty())
                        storeControl(key, w);
            key.sync();
        }
    } catch (const ReadError&) {
        message("Can not read settings from registry or read Error\n\rcontinue without default settings");
    }
    if (!m_overrideText.isEmpty()) {
        if (QWidget* page = m_pages->findChild<QWidget*>(m_overridePage))
            if (auto* combo = page->findChild<QComboBox*>(m_overrideControl))
                combo->setCurrentText(m_overrideText);
    }
}

void TOptions::StorePages()
{
    for (int p = 0; p < m_pages->count(); ++p) {
        QWidget* page = m_pages->widget(p);
        bb::SettingsKey key = bb::SettingsKey::user(m_name).subKey(page->objectName());
        // A store that cannot be opened is told first; the writes then fail below.
        if (!key.sync())
            message(" Fehler beim Zugriff auf die Registry");
        for (QWidget* w : storedControls(page)) {
            const QString n = w->objectName();
            if (n.isEmpty())
                continue;
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const bool overridden = !m_overrideText.isEmpty() && page->objectName() == m_overridePage &&
                                        n == m_overrideControl && combo->currentText() == m_overrideText;
                if (overridden)
                    continue;
            }
            storeControl(key, w);
        }
        if (!key.sync()) {
            message("Can not store settings in Registry!");
            return;
        }
    }
}

bool TOptions::ShowModal()
{
    LoadPages();
    // While the dialog runs it sees keys before its controls: Esc is Cancel
    // wherever the focus is.
    qApp->installEventFilter(this);
    const bool accepted = exec() == QDialog::Accepted;
    qApp->removeEventFilter(this);
    return accepted;
}

bool TOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && w && w->window() == this) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace sarvik
