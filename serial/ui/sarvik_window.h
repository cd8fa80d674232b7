// SarvikWindow: Sarvik's main window, the terminal on one serial port.
//
// Two pages without tabs: the exchange page - the common operator frame (user-data
// line, Send, repeat, the "Data output" and "Monitor" lists, the data view, the
// status panels) configured for Sarvik, with the receive delay under its pages -
// and the start-up log. The window keeps its menus, popup menu, start-up steps and
// texts; it turns operator actions into calls on the session and shows what the
// session reports. Framing and repeat timing live in the cores.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "serial/core/receive_framer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class TAboutForm;
class TStatusFenster;

namespace bb {
class DataViewPanel;
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace sarvik {

class SarvikSession;
class TCOM;
class TOptions;

struct WindowOptions {
    bool fieldbusBuild = false;  // FBSarvik
    QString portOverride;        // --port: used for this run, never stored
};

class SarvikWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kTopPanelHeight = 97;
    static constexpr const char* kToolKey = "RSBusbench.2";

    explicit SarvikWindow(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~SarvikWindow() override;

    // Message boxes and the save dialog, replaceable for tests.
    void setMessageSink(std::function<void(const QString&)> sink);
    void setSaveFileChooser(std::function<QString()> chooser) { m_chooseSaveFile = std::move(chooser); }

    // The start-up steps (run once, on the first activation).
    void FormActivate();
    bool startupDone() const { return m_started; }

    // Handlers, public so tests can drive them as the menus do.
    void BitBtn1Click();
    void Button1Click();
    void ClearList1Click();
    void Save1Click();
    void Einstellungen1Click();
    void StartupLog1Click();
    void CloseBtnClick();
    void Timer1Timer();

    SarvikSession& session() { return *m_session; }
    TCOM& com() { return *m_com; }
    TOptions& options() { return *m_options; }
    bb::OperatorFrame* frame() const { return m_frame; }
    bb::UserDataLine* UserData() const;
    QLineEdit* Edit2() const;
    QPushButton* BitBtn1() const;
    QPushButton* Button1() const;
    QLabel* Label2() const;
    QComboBox* ComboBox2() const;
    QCheckBox* Increment1() const;
    bb::TelegramListView* ListView1() const;
    bb::TelegramListView* ListView2() const;
    bb::TelegramListModel* outputModel() const;
    bb::TelegramListModel* monitorModel() const;
    bb::DataViewPanel* dataView() const;
    QTabWidget* bottomTabs() const;
    QComboBox* ComboBox1() const { return m_receiveDelay; }
    QLabel* statusPanel(int i) const;
    QPlainTextEdit* Memo1() const { return m_log; }
    QStackedWidget* pages() const { return m_pageStack; }
    QWidget* TabSheet1() const;
    QWidget* TabSheet2() const { return m_logPage; }
    QWidget* dataOutputPanel() const;
    QMenu* PopupMenu1() const { return m_popup; }
    int selectedHistoryIndex() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class FocusTarget { None, UserData, Output, Monitor };

    void buildMenus();
    void buildExchangePage();
    void connectPopupMenu();
    QWidget* buildLogPage();
    void UserDataChange();
    void sendRepeat(int sends);
    void onTelegram(const Telegram& t);
    void storeSettings();
    void logLine(const QString& text);
    void logAppend(const QString& suffix);
    bb::TelegramListModel* focusList() const;
    void recordFocusTarget(QObject* control);
    void applyDataOutputHeight();

    WindowOptions m_opts;
    SarvikSession* m_session;
    TCOM* m_com;
    TOptions* m_options;
    TAboutForm* m_about;
    TStatusFenster* m_state;

    QStackedWidget* m_pageStack = nullptr;
    // The exchange page. Its list entries carry their own hex cut (all bytes of a
    // Send, 256 of a repeat, 256 or 512 of a received telegram by how it closed).
    bb::OperatorFrame* m_frame = nullptr;
    bb::MessageSink* m_messages = nullptr;
    QWidget* m_logPage = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QStringList m_logLines;
    QComboBox* m_receiveDelay = nullptr;
    QMenu* m_popup = nullptr;

    FocusTarget m_focus = FocusTarget::None;
    bool m_started = false;
    bool m_lineErrorShown = false;
    std::function<QString()> m_chooseSaveFile;
};

}  // namespace sarvik
