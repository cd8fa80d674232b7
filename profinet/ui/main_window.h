// HolvastWindow (object name "Form1"), Holvast's main window: the common operator
// frame (output line, sent list, monitor list and data view, five status panels)
// with auto-send, the menus, the start-up network activation and Select Network
// with the address proposal. Scan/Set Device with the scan dialog's Set,
// FactoryReset and Start are the session's commissioning procedure: the window
// hands it the operator's commands and shows what it says. The protocol work is
// HolvastSession's.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <vector>

#include "common/io/engine_driver.h"
#include "profinet/core/address_proposal.h"
#include "profinet/core/commissioning.h"
#include "profinet/core/controller_engine.h"
#include "profinet/core/operator_texts.h"
#include "profinet/io/raw_ethernet.h"
#include "profinet/ui/holvast_settings_store.h"
#include "profinet/ui/slot_data_view.h"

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
class AdapterDialog;
class DiagnosticWindow;
class ScanDialog;
class GsdmlDialog;

// The data sizes as the scan dialog reads them: an unsigned 16-bit number, 0
// raised to 1, above 512 lowered to 512.
std::uint16_t DataSize(const QString& field);

// The window's own waits, as the tool keeps them; tests cut them short.
struct WindowTiming {
    int probePauseMs = 1000;     // before each echo of the address proposal
};

class HolvastWindow : public QMainWindow {
    Q_OBJECT
public:
    HolvastWindow(TStatusFenster* stateWindow, bool diagnostic, QWidget* parent = nullptr);
    ~HolvastWindow() override;

    HolvastSession* session() const { return m_session; }
    bb::OperatorFrame* frame() const { return m_frame; }
    AdapterDialog* adapterDialog() const { return m_adapterDialog; }
    ScanDialog* scanDialog() const { return m_scanDialog; }
    GsdmlDialog* gsdmlDialog() const { return m_gsdmlDialog; }
    DiagnosticWindow* diagnosticWindow() const { return m_diagnosticWindow; }
    SlotDataView* slotDataView() const { return m_slotView; }
    QLabel* statusPanel(int i) const;
    const OperatorTexts& texts() const { return m_texts; }
    // Message boxes go through here, so tests can watch them.
    void setMessageSink(std::function<void(const QString& text)> sink);
    // The window's waits and the procedure's (the defaults are the tool's).
    void setTiming(const WindowTiming& window, const CommissioningTiming& procedure);
    // An adapter named on the command line: taken at start-up, never stored.
    void setAdapterOverride(const QString& name) { m_adapterOverride = name; }
    // Where the adapter list comes from (tests give one without a network).
    std::function<std::vector<PcapAdapter>(QString* error)> listAdapters;

    bb::UserDataLine* UserData;
    QPushButton* sendButton;
    QCheckBox* autoSendCheck;
    QComboBox* autoSendInterval;
    QAction* selectNetworkAction;
    QAction* factoryResetAction;
    QAction* stateAction;
    QAction* scanSetDeviceAction;
    QAction* gsdmlAction;
    QAction* readIm0Action;
    QAction* startAction;
    QAction* stopAction;
    QAction* helpAction;
    QAction* exitAction;
    QTimer startupTimer;   // once: the start-up network activation
    QTimer autoSendTimer;
    QProgressBar* waitBar;

    void sendClicked();
    void scanSetDevice();
    void chooseGsdml();
    void gsdmlChosen();
    void readIm0();
    void im0Read(bool ok, const QString& text);
    void factoryReset();
    void selectNetwork();
    void startConnection();
    void stopConnection();
    void activateNetwork();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void buildAutoSend();
    void connectSession();
    void userDataEvaluated();
    void fitHexColumn(bb::TelegramListView* view);
    void buildSlotDataView();
    void showSlotView();
    void listData(bb::TelegramListModel* list, const QByteArray& bytes, const std::vector<SlotDataPart>& parts);
    void autoSendTick();
    void autoSendOff();
    void stateLine(const QString& line, bool show = false);
    void panel(const QString& text);
    void both(const QString& text);

    // adapters: the start-up activation and Select Network
    void fillAdapters();
    void chooseAdapter(int index, bool open);
    void proposeAddress(std::uint32_t own);
    void showProposal(const AddressProposal::Event& e);

    // what the scan dialog's procedure says
    void showStation(int row);
    void scanClosed();
    void applyDataSizes();

    TStatusFenster* m_state;
    AdapterDialog* m_adapterDialog;
    DiagnosticWindow* m_diagnosticWindow;
    ScanDialog* m_scanDialog;
    GsdmlDialog* m_gsdmlDialog;
    std::shared_ptr<const ArLayout> m_layout;  // the GSDML choice; empty: the data sizes
    HolvastSession* m_session;
    bb::OperatorFrame* m_frame;
    bb::MessageSink* m_messages;
    bb::TelegramListModel* m_sentModel;
    bb::TelegramListModel* m_monitorModel;
    bb::DataViewPanel* m_dataView;
    // With a GSDML: the Data page shows this tree in place of the hex box, and the
    // lists mark each submodule's bytes by its slot.
    SlotDataView* m_slotView = nullptr;
    std::vector<SlotDataPart> m_inputParts;
    std::vector<SlotDataPart> m_outputParts;
    OperatorTexts m_texts;
    bool m_diagnostic;
    WindowTiming m_timing;
    bool m_shown = false;
    bool m_statePlaced = false;  // the state window's first showing was placed
    std::vector<PcapAdapter> m_adapters;
    bool m_startupChoice = false;
    QString m_adapterOverride;  // the activation waits for the dialog's OK

    // the address proposal: the engine says which address to probe when; the
    // window sends the echoes and shows the outcome
    bb::IcmpPinger* m_pinger = nullptr;
    AddressProposal m_proposal;
    bb::EngineDriver m_proposalDriver{{
        .nextDeadline = [this] { return m_proposal.nextDeadline(); },
        .onTime = [this](bb::Millis now) { m_proposal.onTime(now); },
        .drain = [this] { while (auto e = m_proposal.events().take()) showProposal(*e); },
    }};
    std::uint32_t m_adapterMask = 0;
};

}  // namespace holvast
