// TForm1: Sarvik's main window, the terminal on one serial port.
//
// Two pages without tabs: the exchange page (user-data line, Send, repeat, the
// "Data output" and "Monitor" lists, the data view, the receive delay) and the
// start-up log. The window turns operator actions into calls on the session and
// shows what the session reports; framing and repeat timing live in the core.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "serial/core/repeat_scheduler.h"
#include "serial/core/receive_framer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;

class TAboutForm;
class TStatusFenster;

namespace bb {
class DataViewPanel;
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

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kTopPanelHeight = 97;
    static constexpr const char* kToolKey = "RSBusbench.2";

    explicit TForm1(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~TForm1() override;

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
    bb::UserDataLine* UserData() const { return m_userData; }
    QLineEdit* Edit2() const;
    QPushButton* BitBtn1() const { return m_send; }
    QPushButton* Button1() const { return m_repeat; }
    QLabel* Label2() const { return m_repeatLabel; }
    QComboBox* ComboBox2() const { return m_repeatInterval; }
    QCheckBox* Increment1() const { return m_increment; }
    bb::TelegramListView* ListView1() const { return m_outputView; }
    bb::TelegramListView* ListView2() const { return m_monitorView; }
    bb::TelegramListModel* outputModel() const { return m_outputModel; }
    bb::TelegramListModel* monitorModel() const { return m_monitorModel; }
    bb::DataViewPanel* dataView() const { return m_dataView; }
    QTabWidget* bottomTabs() const { return m_bottomTabs; }
    QComboBox* ComboBox1() const { return m_receiveDelay; }
    QLabel* statusPanel(int i) const { return i == 0 ? m_status0 : m_status1; }
    QPlainTextEdit* Memo1() const { return m_log; }
    QStackedWidget* pages() const { return m_pageStack; }
    QWidget* TabSheet1() const { return m_exchangePage; }
    QWidget* TabSheet2() const { return m_logPage; }
    QWidget* dataOutputPanel() const { return m_outputPanel; }
    QMenu* PopupMenu1() const { return m_popup; }
    int selectedHistoryIndex() const { return m_selectedHistory; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class FocusTarget { None, UserData, Output, Monitor };

    void buildMenus();
    QWidget* buildExchangePage();
    QWidget* buildLogPage();
    void UserDataChange();
    void onTelegram(const Telegram& t);
    void copyMonitorColumns();
    void storeSettings();
    void showMessage(const QString& text);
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
    RepeatScheduler m_repeatScheduler;

    QStackedWidget* m_pageStack = nullptr;
    QWidget* m_exchangePage = nullptr;
    QWidget* m_logPage = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QStringList m_logLines;
    bb::UserDataLine* m_userData = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_repeat = nullptr;
    QLabel* m_repeatLabel = nullptr;
    QComboBox* m_repeatInterval = nullptr;
    QCheckBox* m_increment = nullptr;
    QWidget* m_outputPanel = nullptr;
    QSplitter* m_splitter = nullptr;
    bb::TelegramListView* m_outputView = nullptr;
    bb::TelegramListView* m_monitorView = nullptr;
    // Each entry carries its own hex cut (all bytes of a Send, 256 of a repeat,
    // 256 or 512 of a received telegram by how it closed).
    bb::TelegramListModel* m_outputModel = nullptr;
    bb::TelegramListModel* m_monitorModel = nullptr;
    bb::DataViewPanel* m_dataView = nullptr;
    QTabWidget* m_bottomTabs = nullptr;
    QComboBox* m_receiveDelay = nullptr;
    QLabel* m_status0 = nullptr;
    QLabel* m_status1 = nullptr;
    QMenu* m_popup = nullptr;

    FocusTarget m_focus = FocusTarget::None;
    int m_selectedHistory = -1;
    bool m_started = false;
    bool m_lineErrorShown = false;
    std::function<void(const QString&)> m_message;
    std::function<QString()> m_chooseSaveFile;
};

}  // namespace sarvik
