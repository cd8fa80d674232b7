// TolvikWindow, Tolvik's main window: the common operator frame (the "Outputdata" line
// with its hex echo, Send, the list of outputs sent, the "Monitor" and "Data"
// pages) with the "Diagnose" and "DPV1_Async" pages, the automatic send, the menus,
// the status panels, the bus settings dialog and the hidden firmware download. It
// turns operator actions into TolvikSession calls and shows what the session
// reports; the master itself is the session's.
//
// The master starts at the first activation. Every activation switches the
// automatic send off, stops a firmware download, shows or hides the firmware
// button and evaluates the line again.
#pragma once

#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "profibus/core/bus_settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TStatusFenster;

namespace bb {
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class UserDataLine;
}  // namespace bb

namespace tolvik {

class BusSettingsDialog;
class TolvikSession;

struct TolvikOptions {
    // Replace the stored settings for this run; a run with any of them stores no
    // bus settings.
    std::optional<std::string> backend, port, baud, address, gsd, module;
    bool firmwareButton = false;  // "/D" (or -D) was the last parameter
    bool noStore = false;
};

class TolvikWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kHelpPage = "tolvik.html";
    static constexpr int kEchoBytes = 82;
    static constexpr int kFirmwareLineMs = 2000;

    explicit TolvikWindow(const TolvikOptions& options = {}, QWidget* parent = nullptr);
    ~TolvikWindow() override;

    TolvikSession* session() const { return m_session; }
    BusSettingsDialog* busDialog() const { return m_busDialog; }
    TStatusFenster* stateWindow() const { return m_state; }
    bb::OperatorFrame* frame() const { return m_frame; }
    QLabel* statusPanel(int i) const;
    void setMessageSink(std::function<void(const QString& text)> sink);
    // How the module change shows the dialog; a test fills it and answers instead.
    std::function<int(BusSettingsDialog&)> runDialog;
    // How the firmware button asks for a file; empty: cancelled.
    std::function<QString()> pickFirmwareFile;

    // The controls; their object names stay the form's own (Button3, Edit4, ...).
    bb::UserDataLine* UserData = nullptr;
    QPushButton* SendBtn = nullptr;
    QCheckBox* autosendCheck = nullptr;
    QComboBox* autosendInterval = nullptr;
    QPushButton* firmwareButton = nullptr;  // "FW-Down"
    bb::TelegramListModel* outputModel = nullptr;
    bb::TelegramListModel* monitorModel = nullptr;
    QTabWidget* pages = nullptr;
    QLabel* lSlaveInfo = nullptr;
    QLineEdit* eNormDiag = nullptr;
    QLineEdit* eExtDiag = nullptr;
    QPlainTextEdit* diagnosisWordsView = nullptr;  // the diagnosis in words, one phrase a line
    QLineEdit* dpv1OutLine = nullptr;  // DPV1-Out
    QLineEdit* dpv1OutEcho = nullptr;  // its hex echo
    QLineEdit* dpv1InLine = nullptr;   // DPV1-In
    QLineEdit* slotEdit = nullptr;
    QLineEdit* indexEdit = nullptr;
    QLineEdit* lengthEdit = nullptr;
    QPushButton* startConnButton = nullptr;
    QPushButton* stopConnButton = nullptr;
    QPushButton* readButton = nullptr;
    QPushButton* transferButton = nullptr;
    QAction* exitAction = nullptr;
    QAction* moduleAction = nullptr;
    QAction* resetAction = nullptr;
    QAction* stateAction = nullptr;
    QAction* helpAction = nullptr;
    QAction* clearListAction = nullptr;  // popup "&clear list"
    QTimer firmwareTimer;  // firmware download, one line per tick
    QTimer autosendTimer;  // automatic send

    void SendBtnClick();
    void autosendTick();
    void firmwareTick();
    // The module change: the session closes the slave and stops the driver first;
    // the dialog follows once it has (chooseModule).
    void changeModule();
    void firmwareButtonClicked();
    void FormActivate();
    // Clears what last had the focus: the output list, the monitor list or the
    // line's history.
    void clearList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QWidget* buildDiagnosePage();
    QWidget* buildDpv1Page();
    void UserDataChange();
    void dpv1OutChanged();
    void DPReceive(const QByteArray& inputs);
    void startUp();
    // First start with fresh settings: the bus settings dialog asks for the port.
    // False when it was cancelled (the driver then stays stopped).
    bool askFirstPort();
    // Stores the bus settings (unless this run stores nothing); a failure in a box.
    void storeBusSettings();
    void setDpv1Buttons(bool requested);
    // Panel 2: the port setting, or `text` in its place.
    void showPort(const QString& text = QString());
    bool storing() const;
    void chooseModule();
    void programEnded(const QString& error);

    TolvikOptions m_options;
    TStatusFenster* m_state;
    TolvikSession* m_session;
    BusSettingsDialog* m_busDialog;
    bb::OperatorFrame* m_frame = nullptr;
    bb::MessageSink* m_messages = nullptr;
    BusSettings m_settings;
    QByteArray m_input;
    QFile m_firmware;
    QObject* m_lastFocused = nullptr;
    bool m_started = false;
    bool m_moduleChanging = false;
    // The program end: under way from the first close until the session stopped
    // the driver; the window closes when it has.
    enum class Ending { No, Waiting, Done } m_ending = Ending::No;
    bool m_inCloseEvent = false;
};

}  // namespace tolvik
