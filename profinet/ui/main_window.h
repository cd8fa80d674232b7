// TForm1, Holvast's main window: the common operator frame (output line, sent list,
// monitor list and data view, five status panels) with auto-send, the menus, and
// the procedures the operator starts: the start-up network activation, Select
// Network with the address proposal, Scan/Set Device with the scan dialog's Set,
// FactoryReset, Start and Stop. Every wait is a timer, never a pause: the window
// stays responsive and the long waits show their progress. The protocol work is
// HolvastSession's.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <vector>

#include "profinet/core/controller_engine.h"
#include "profinet/core/operator_texts.h"
#include "profinet/io/raw_ethernet.h"
#include "profinet/ui/holvast_settings_store.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TStatusFenster;

namespace bb {
class DataViewPanel;
class IcmpPinger;
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace holvast {

class HolvastSession;
class TForm2;
class TForm3;
class TForm5;

// The data sizes as the scan dialog reads them: an unsigned 16-bit number, 0
// raised to 1, above 512 lowered to 512.
std::uint16_t DataSize(const QString& field);

// The window's own waits, as the tool keeps them; tests cut them short.
struct WindowTiming {
    int notFoundCloseMs = 4000;  // a scan that found nothing closes its dialog
    int setPauseMs = 1000;       // before Set IP, after Set NameOfStation
    int ipWriteMs = 11000;       // the device takes its address: Label2 grows a dot a second
    int deviceWritingMs = 21000; // the device stores what was set: a dot a second
    int factoryResetWaitMs = 101 * 100;
    int probePauseMs = 1000;     // before each echo of the address proposal
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(TStatusFenster* stateWindow, bool diagnostic, QWidget* parent = nullptr);
    ~TForm1() override;

    HolvastSession* session() const { return m_session; }
    bb::OperatorFrame* frame() const { return m_frame; }
    TForm2* adapterDialog() const { return m_form2; }
    TForm5* scanDialog() const { return m_form5; }
    TForm3* diagnosticWindow() const { return m_form3; }
    QLabel* statusPanel(int i) const;
    const OperatorTexts& texts() const { return m_texts; }
    // Message boxes go through here, so tests can watch them.
    void setMessageSink(std::function<void(const QString& text)> sink);
    // The window's waits and the session's (the defaults are the tool's).
    void setTiming(const WindowTiming& window, const ControllerTiming& session);
    // An adapter named on the command line: taken at start-up, never stored.
    void setAdapterOverride(const QString& name) { m_adapterOverride = name; }
    // Where the adapter list comes from (tests give one without a network).
    std::function<std::vector<PcapAdapter>(QString* error)> listAdapters;

    bb::UserDataLine* UserData;
    QPushButton* SendBtn;
    QCheckBox* CheckBox1;
    QComboBox* ComboBox1;
    QAction* SelectNetwork1;
    QAction* FactoryReset1;
    QAction* state1;
    QAction* SetDevice1;
    QAction* startServer1;
    QAction* stopServer1;
    QAction* Help2;
    QAction* Beenden1;
    QTimer Timer1;  // start-up, once
    QTimer Timer3;  // auto-send
    QProgressBar* WaitBar;

    void SendBtnClick();
    void SetDevice1Click();
    void FactoryReset1Click();
    void SelectNetwork1Click();
    void startServer1Click();
    void stopServer1Click();
    void Timer1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void buildAutoSend();
    void connectSession();
    void UserDataChange();
    void fitHexColumn(bb::TelegramListView* view);
    void AutoSendTick();
    void autoSendOff();
    void stateLine(const QString& line, bool show = false);
    void panel(const QString& text);
    void both(const QString& text);
    // Runs the main window's bar over `ms` milliseconds, then `done`.
    void wait(int ms, std::function<void()> done);
    // A command the session refused because a DCP procedure (the scan, the wait of
    // a Set or Signal) still runs: it follows when that procedure ends.
    void afterDcp(std::function<void()> command);
    void dcpEnded();
    void sendFactoryReset();
    // Label2 of the scan dialog grows by one "." in each of `dots` parts of `ms`.
    void growDots(int ms, int dots);

    // adapters (Part of the start-up and Select Network)
    void fillAdapters();
    void chooseAdapter(int index, bool open);
    void proposeAddress(std::uint32_t own);
    void probeNext();

    // the scan dialog's procedure
    void scanEnded(int devices);
    void showScanResult(int devices);
    void showSelectedDevice();
    void pollDevice();
    void setClicked();
    void setIpDone(int setResult);
    void setNameStep();
    void writingWait();
    void scanDialogClosed();
    void applyDataSizes();
    bool nameMatches() const;
    bool startAllowed() const;

    TStatusFenster* m_state;
    TForm2* m_form2;
    TForm3* m_form3;
    TForm5* m_form5;
    HolvastSession* m_session;
    bb::OperatorFrame* m_frame;
    bb::MessageSink* m_messages;
    bb::TelegramListModel* m_sentModel;
    bb::TelegramListModel* m_monitorModel;
    bb::DataViewPanel* m_dataView;
    OperatorTexts m_texts;
    bool m_diagnostic;
    WindowTiming m_timing;
    int m_scanCollectMs = ControllerTiming{}.scanCollectMs;
    bool m_shown = false;
    bool m_statePlaced = false;  // the state window's first showing was placed
    std::vector<PcapAdapter> m_adapters;
    bool m_startupChoice = false;
    QString m_adapterOverride;  // the activation waits for the dialog's OK

    // the address proposal: one probe at a time, the next a second later
    bb::IcmpPinger* m_pinger = nullptr;
    QTimer m_probeTimer;
    std::uint32_t m_probe = 0;
    int m_proposalRun = 0;
    std::uint32_t m_adapterMask = 0;

    // the scan dialog
    enum class ScanStep { None, Collecting, NotFoundClosing, Polling, Setting, Writing };
    ScanStep m_scan = ScanStep::None;
    QTimer m_poll;
    int m_selectedRow = -1;
    bool m_deviceFlag = false;
    bool m_nameSent = false;
    bool m_ipSent = false;
    int m_ipResult = 0;
    int m_nameResult = 0;
    bool m_nameMatched = false;
    int m_factoryResult = 0;
    std::function<void()> m_afterDcp;
    QTimer m_wait;
    std::function<void()> m_waitDone;
};

}  // namespace holvast
