// VanmirWindow, Vanmir's main window: the common operator frame (user-data line, Send
// and the repeat, the output list, the page control with "Monitor" and "Data", the
// status panels) configured for Vanmir, its "Info" page, the menus and the texts.
// It turns operator actions into session calls and shows what the session reports;
// the socket work itself is VanmirSession's.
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
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace vanmir {

enum class StartStopOutcome;
class TEthernet;
class VanmirSession;

struct WindowOptions {
    // Settings that replace the stored ones for this run; with them, or with
    // noStore, nothing is written back (neither the dialog nor the window values).
    std::optional<EthernetSettings> overrides;
    bool noStore = false;
    bool startAtShow = false;  // Options, Start once the window is up
};

class VanmirWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kToolKey = "Ethernet-Busbench.2a";
    static constexpr const char* kSettingsKey = "Busbench ENa";
    static constexpr const char* kHelpPage = "vanmir.html";

    explicit VanmirWindow(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~VanmirWindow() override;

    // Message boxes go through here, so tests can watch them; the default shows a box.
    void setMessageSink(std::function<void(const QString& text)> sink);
    // The page Help opens (tests point it at one that does not exist).
    void setHelpPage(const QString& page) { m_helpPage = page; }

    VanmirSession* session() const { return m_session; }
    TEthernet* ethernetDialog() const { return m_dialog; }
    TStatusFenster* stateWindow() const { return m_state; }
    bb::OperatorFrame* frame() const { return m_frame; }
    bb::UserDataLine* userData() const;
    bb::TelegramListModel* outputModel() const;
    bb::TelegramListModel* inputModel() const;
    bb::DataViewPanel* dataView() const;
    QLabel* statusPanel(int i) const;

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
    QTimer* Timer1 = nullptr;  // the repeat timer

    void SendBtnClick();
    void StartClick();
    void StopClick();
    void SettingsClick();
    void HelpClick();
    void Button1Click();
    bool repeating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void firstActivation();
    void UserDataChange();
    void showReceived(const QByteArray& chunk);
    void showDatagramsDropped(quint64 total);
    void setConnectedPanel(bool connected);
    void showOutcome(StartStopOutcome outcome);
    void setOutputColumns();
    bool storing() const { return !m_options.noStore && !m_options.overrides; }

    WindowOptions m_options;
    VanmirSession* m_session;
    TEthernet* m_dialog;
    TStatusFenster* m_state;
    bb::OperatorFrame* m_frame = nullptr;
    bb::MessageSink* m_messages = nullptr;
    QByteArray m_receiveRecord;
    int m_dropLineBlock = -1;  // the Info page's line of datagrams dropped, -1: none yet
    bool m_activated = false;
    QString m_helpPage = kHelpPage;
};

}  // namespace vanmir
