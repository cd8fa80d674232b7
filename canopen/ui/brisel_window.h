// TBrisel, the CANopen master's main window: the common operator frame (user-data
// line with its echo, Send, the "Outputdata" list, the "Data" page, the status
// panels) configured for Brisel, with its own node box and COB-ID, and its own pages
// "Monitor" (the input list with the identifier column), "Info", "Network" and "SDO
// Transfer". It turns operator actions into BriselSession calls and shows what the
// session reports; it holds no protocol logic of its own.
//
// The port is (re)opened on activation only when it is closed or the stored
// converter settings name another port, so a focus change loses no bytes in flight
// and keeps the receive parser's state. A port that cannot be opened is said once
// and not tried again on activation until it is chosen again under "Config".
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canopen/core/converter_settings.h"
#include "canopen/core/pdo_mapping.h"
#include "canopen/ui/window_options.h"
#include "canlink/core/can_message.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace bb {
class DataViewPanel;
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace canlink {
class BusMonitorView;
class ConverterDialog;
}

namespace brisel {

class BriselSession;
class FrameListModel;
class NetworkLogModel;
class SdoDictionary;
struct SdoResult;
struct SdoTransfer;

class TBrisel : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kToolKey = "CANOpen-Busbench.2";
    static constexpr const char* kHelpPage = "brisel.html";
    static constexpr std::size_t kEchoCut = 82;

    explicit TBrisel(const WindowOptions& options = {}, QWidget* parent = nullptr);
    ~TBrisel() override;

    // Message boxes go through here, so tests can watch them; the default shows a box.
    void setMessageSink(std::function<void(const QString& text)> sink);

    BriselSession& session() const { return *m_session; }
    canlink::ConverterDialog* dialog() const { return m_dialog; }
    bb::OperatorFrame* frame() const { return m_frame; }
    bb::UserDataLine* userData() const;
    bb::TelegramListModel* outputModel() const;
    FrameListModel* inputModel() const { return m_inputModel; }
    NetworkLogModel* networkModel() const { return m_networkModel; }
    bb::DataViewPanel* dataView() const;
    QLabel* statusPanel(int i) const;
    const QByteArray& inputImage() const { return m_inputImage; }
    // The SDO page's EDS help; nullptr without an EDS.
    SdoDictionary* sdoDictionary() const { return m_dictionary.get(); }

    // Controls and commands, named as on the form.
    QAction* Exit1 = nullptr;
    QAction* Config1 = nullptr;
    QAction* SetOperational1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* clear1 = nullptr;  // "&clear list"
    QComboBox* ComboBox1 = nullptr;  // node "01".."7F"
    QLineEdit* Edit1 = nullptr;      // COB-ID
    QLineEdit* Edit2 = nullptr;      // the echo
    QPushButton* SendBtn = nullptr;
    bb::TelegramListView* ListView1 = nullptr;
    bb::TelegramListView* ListView2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;  // "Info"
    canlink::BusMonitorView* Memo1 = nullptr;  // "Network"
    // The "SDO Transfer" page; object names as on the form: eSlaveID, eIndex,
    // eSubIndex, eData, Button1 ("Read"), Button2 ("Write").
    QLineEdit* slaveIdEdit = nullptr;
    QLineEdit* indexEdit = nullptr;
    QLineEdit* subIndexEdit = nullptr;
    QLineEdit* sdoDataEdit = nullptr;
    QPushButton* sdoReadButton = nullptr;
    QPushButton* sdoWriteButton = nullptr;

    void SendBtnClick();
    void sdoReadClicked();
    void sdoWriteClicked();
    void readAllClicked();  // with an EDS only
    void SetOperational1Click();
    void ConfigClick();
    void ExitClick();
    void HelpClick();
    void ComboBox1Click();
    void clear1Click();
    // What every activation does: the converter settings read, the port opened when
    // it is closed or another port is stored, the status panels filled.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    QWidget* buildNodeRow();
    QWidget* buildNetworkPage();
    QWidget* buildSdoPage();
    void FormShow();
    void UserDataChange();
    void empfange(const canlink::TCANMessage& msg);
    void showSdoResponse(const SdoResult& result);
    void showSdoTimeout(const SdoTransfer& transfer);
    // The Data field's colour and, for a failure, the "Info" page's lines.
    void showSdoOutcome(bool failed, const std::vector<std::string>& info);
    bool readSdoFields(std::uint8_t& node, std::uint16_t& index, std::uint8_t& sub);
    void activate(bool retryFailedPort);
    void openConfiguredPort(bool retryFailedPort);
    void storeConverterSettings();
    // With an EDS: the Network page decodes PDOs by the file's mapping for the node,
    // with the values of its PDO objects read from the node where they were read.
    void mapPdos();
    void takePdoObject(std::uint8_t node, const SdoResult& result);

    WindowOptions m_options;
    std::unique_ptr<SdoDictionary> m_dictionary;  // with an EDS only
    BriselSession* m_session;
    canlink::ConverterDialog* m_dialog;
    bb::OperatorFrame* m_frame = nullptr;
    bb::MessageSink* m_messages = nullptr;
    FrameListModel* m_inputModel = nullptr;
    NetworkLogModel* m_networkModel = nullptr;
    ConverterSettings m_converter;
    QByteArray m_inputImage;
    QObject* m_lastFocused = nullptr;  // for "&clear list"
    bool m_shown = false;
    bool m_activating = false;
    bool m_firstRunAsked = false;
    bool m_pdoProblemsShown = false;
    std::map<std::uint8_t, PdoObjectValues> m_pdoReads;  // by node
    QString m_failedPort;  // the port text that last failed to open, not tried on activation
};

}  // namespace brisel
