// TOptions: the settings dialog that gathers option pages from other forms and
// keeps the values of their controls in the per-user settings.
//
// Each page P is stored under <name>\P, one value per control named by the
// control's object name: combo box and edit as text, check box and radio button as
// 0/1, a memo as its line count plus "<name>(i)" lines, a string grid as
// "<name>Rows", "<name>Cols" and "<name>[col:row]" cells (rows from 1 on).
// Labels and other controls are not stored. Loading creates a page's key when it
// is missing (as the values its controls loaded, since a file-backed store keeps
// no empty key).
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QTabWidget;
class QPushButton;

namespace sarvik {

class TOptions : public QDialog {
    Q_OBJECT
public:
    explicit TOptions(QWidget* parent = nullptr);

    void setName(const QString& name) { m_name = name; }
    const QString& name() const { return m_name; }

    // Moves a page of another form into the dialog, shows its tab and selects it.
    void AddPage(QWidget* page, const QString& caption);
    void LoadPages();
    void StorePages();
    // Loads the pages, shows the dialog modally; true when it closed with OK.
    bool ShowModal();

    // For this run, control `control` of page `page` shows `text` after every
    // loading, and is not stored while it still shows that text (a port given on
    // the command line must not replace the stored one).
    void setShownOverride(const QString& page, const QString& control, const QString& text);

    // Where message boxes go (tests capture them).
    void setMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }

    QTabWidget* OptionPages() const { return m_pages; }
    QPushButton* OKBtn() const { return m_ok; }
    QPushButton* CancelBtn() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void message(const QString& text);

    QString m_name;
    QTabWidget* m_pages;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QString m_overridePage, m_overrideControl, m_overrideText;
    std::function<void(const QString&)> m_message;
};

}  // namespace sarvik
