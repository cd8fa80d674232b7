// TMurvane, the DeviceNet tool's main window: the common operator frame (user-data
// line with its echo, Send, the "OutputData" list, the page control with "Monitor"
// and "Data") configured for Murvane, the "SlaveID" box, the "Info" and "Network"
// pages, the menus and the status panels. It turns operator actions into session
// calls and shows what the session reports; the master itself is MurvaneSession's.
//
// The master starts at the window's first activation, not at every one: a focus
// change must not tear down an I/O exchange or forget the chosen MAC ID. Config
// restarts it on the port chosen there, with the MAC ID still selected.
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "devicenet/core/feldbus_settings.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace canlink {
class BusMonitorModel;
class BusMonitorView;
class ConverterDialog;
}  // namespace canlink

namespace bb {
class DataViewPanel;
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace murvane {

class MurvaneSession;
struct NetworkLine;

struct MurvaneOptions {
    std::optional<std::string> port;  // replaces the stored port for this run; never stored
    std::optional<int> mac;           // the MAC ID selected at start (default 1)
    bool log = false;                 // state texts also into DNLOG.TXT
    bool noStore = false;             // write no settings back at all
};

class TMurvane : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kToolKey = "Devicenet-Busbench.2";
    static constexpr const char* kHelpPage = "murvane.html";
    // The "Info" and "Network" pages keep this many lines, the lists this many rows.
    static constexpr int kPageLines = 10000;
    // Network lines are handed to the page at most this often (a flood of frames
    // must not repaint the page once per frame).
    static constexpr int kNetworkBatchMs = 50;

    explicit TMurvane(const MurvaneOptions& options = {}, QWidget* parent = nullptr);
    ~TMurvane() override;

    void setMessageSink(std::function<void(const QString& text)> sink);
    void setHelpPage(const QString& page) { m_helpPage = page; }

    MurvaneSession* session() const { return m_session; }
    canlink::ConverterDialog* converterDialog() const { return m_converterDialog; }
    bb::OperatorFrame* frame() const { return m_frame; }
    bb::UserDataLine* userData() const;
    bb::TelegramListModel* outputModel() const;
    bb::TelegramListModel* inputModel() const;
    bb::DataViewPanel* dataView() const;
    QLabel* statusPanel(int i) const;
    // Hands the Network lines gathered so far to the page now.
    void flushNetwork();

    // Controls and menu commands; their object names are the form's (ComboBox1, Button2,
    // ListView1, ListView2, Memo2, Memo1).
    QComboBox* slaveIdBox = nullptr;  // SlaveID
    QPushButton* sendButton = nullptr;  // Send
    bb::TelegramListView* outputList = nullptr;  // OutputData
    bb::TelegramListView* inputList = nullptr;  // Monitor
    QTabWidget* pages = nullptr;
    QPlainTextEdit* infoPage = nullptr;  // Info
    canlink::BusMonitorView* networkPage = nullptr;  // Network
    QAction* exitAction = nullptr;
    QAction* configAction = nullptr;
    QAction* resetAction = nullptr;
    QAction* helpAction = nullptr;

    void sendClick();
    void resetClick();
    // Shows the dialog; on OK stores the settings and restarts the master on them.
    void configClick();
    // After the dialog was accepted (configClick, or a test that fills it itself).
    void applyConfig();
    void helpClick();
    void copyNetworkPage();
    int selectedMac() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void addClearAction(QWidget* widget, std::function<void()> clear);
    void FormActivate();
    void UserDataChange();
    void DoStateChanged(const QString& text);
    void Monitor(const NetworkLine& line);
    void DoReceive(const QByteArray& input);
    void showLinkErrors(quint64 reads, quint64 bytes);
    void startMaster();
    bool storing() const { return !m_options.noStore; }

    MurvaneOptions m_options;
    MurvaneSession* m_session;
    canlink::ConverterDialog* m_converterDialog;
    bb::OperatorFrame* m_frame = nullptr;
    bb::MessageSink* m_messages = nullptr;
    canlink::BusMonitorModel* m_networkModel = nullptr;
    QByteArray m_input;
    ConverterSettings m_settings;
    bool m_activated = false;
    bool m_portGone = false;  // the port hung up: panel 2 says so until the master restarts
    QString m_helpPage = kHelpPage;
};

}  // namespace murvane
