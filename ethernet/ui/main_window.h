// TForm1, Vanmir's main window: the user-data line with Send and the repeat, the
// output list, the page control with "Monitor", "Data" and "Info", the menus and
// the status bar. It turns operator actions into session calls and shows what the
// session reports; the socket work itself is VanmirSession's.
#pragma once

#include "ethernet/core/ethernet_settings.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TStatusFenster;

namespace bb {
class DataViewPanel;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace vanmir {

class OutputListModel;
class TEthernet;
class VanmirSession;

struct WindowOptions {
    // Settings that replace the stored ones for this run; with them, or with
    // noStore, nothing is written back (neither the dialog nor the window values).
    std::optional<EthernetSettings> overrides;
    bool noStore = false;
    bool startAtShow = false;  // Options, Start once the window is up
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kToolKey = "Ethernet-Busbench.2a";
    static constexpr const char* kSettingsKey = "Busbench ENa";
    static constexpr const char* kHelpPage = "vanmir.html";

    explicit TForm1(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Message boxes go through here, so tests can watch them; the default shows a box.
    using MessageSink = std::function<void(const QString& text)>;
    void setMessageSink(MessageSink sink) { m_messages = std::move(sink); }
    // The page Help opens (tests point it at one that does not exist).
    void setHelpPage(const QString& page) { m_helpPage = page; }

    VanmirSession* session() const { return m_session; }
    TEthernet* ethernetDialog() const { return m_dialog; }
    TStatusFenster* stateWindow() const { return m_state; }
    bb::UserDataLine* userData() const { return m_line; }
    OutputListModel* outputModel() const { return m_outputModel; }
    bb::TelegramListModel* inputModel() const { return m_inputModel; }
    bb::DataViewPanel* dataView() const { return m_dataView; }
    QLabel* statusPanel(int i) const { return m_panels[i]; }

    // Menu commands and controls, named as on the form.
    QAction* Beenden1 = nullptr;      // File, Exit
    QAction* Einstellungen1 = nullptr;  // Options, Settings
    QAction* State1 = nullptr;
    QAction* Start1 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* Help1 = nullptr;
    QPushButton* SendBtn = nullptr;
    QPushButton* Button1 = nullptr;  // Repeat
    QCheckBox* CheckBox1 = nullptr;  // Increment
    QComboBox* ComboBox1 = nullptr;  // repeat interval
    QLabel* Label3 = nullptr;        // Autorepeat on/off
    QTabWidget* PageControl1 = nullptr;
    bb::TelegramListView* ListView1 = nullptr;
    bb::TelegramListView* ListView2 = nullptr;
    QPlainTextEdit* Info = nullptr;
    QTimer* Timer1 = nullptr;

    void SendBtnClick();
    void StartClick();
    void StopClick();
    void SettingsClick();
    void HelpClick();
    void Button1Click();
    bool repeating() const { return m_repeat; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void firstActivation();
    void UserDataChange();
    void Timer1Timer();
    void ComboBox1Change();
    void showReceived(const QByteArray& chunk);
    void setConnectedPanel(bool connected);
    void setSendCaptionRed(bool red);
    void setOutputColumns();
    void message(const QString& text);
    bool storing() const { return !m_options.noStore && !m_options.overrides; }

    WindowOptions m_options;
    VanmirSession* m_session;
    TEthernet* m_dialog;
    TStatusFenster* m_state;
    bb::UserDataLine* m_line = nullptr;
    OutputListModel* m_outputModel = nullptr;
    bb::TelegramListModel* m_inputModel = nullptr;
    bb::DataViewPanel* m_dataView = nullptr;
    QLabel* m_panels[4] = {};
    QByteArray m_receiveRecord;
    bool m_repeat = false;
    bool m_activated = false;
    MessageSink m_messages;
    QString m_helpPage = kHelpPage;
};

}  // namespace vanmir
