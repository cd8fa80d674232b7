// GristelWindow (the form "Form1"), Gristel's main window: the common operator frame (the output line with
// Send and the sent list in the splitter's upper pane, the page control with the
// monitor list and data view of the inputs, the five status panels) configured for
// Gristel, the menus that drive GristelSession, the start-up timer that shows the
// settings dialog, and the storing of the window's settings. No protocol logic:
// that is the session's.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>

#include "ethernetip/core/settings.h"

class QAction;
class QDialog;
class QLabel;
class QPushButton;
class QTabWidget;
class TStatusFenster;

namespace bb {
class DataViewPanel;
class MessageSink;
class OperatorFrame;
class TelegramListModel;
class TelegramListView;
class UserDataLine;
}  // namespace bb

namespace gristel {

class GristelSession;
class SettingsDialog;

// Settings given on the command line: used instead of the stored ones and never
// written back; the start-up dialog is then not shown.
struct CommandLineOverrides {
    QString device;
    QString own;
    int rpiIndex = -1;
    bool connect = false;  // scan and start once the start-up is done (demo)
    bool any() const { return !device.isEmpty() || !own.isEmpty() || rpiIndex >= 0; }
};

class GristelWindow : public QMainWindow {
    Q_OBJECT
public:
    GristelWindow(SettingsDialog* settingsDialog, TStatusFenster* stateWindow, const CommandLineOverrides& overrides = {},
           QWidget* parent = nullptr);
    ~GristelWindow() override;

    GristelSession* session() const { return m_session; }
    bb::OperatorFrame* frame() const { return m_frame; }
    QLabel* statusPanel(int i) const;
    // Message boxes go through here, so tests can watch them; the default shows a box.
    void setMessageSink(std::function<void(const QString& text)> sink);
    // How the start-up dialog runs; tests replace it so nothing blocks.
    std::function<void(QDialog&)> runDialog;

    // The frame's parts; their object names are the form's.
    bb::UserDataLine* UserData;
    QPushButton* SendBtn;
    bb::TelegramListModel* sentModel;
    bb::TelegramListView* sentView;
    bb::TelegramListModel* monitorModel;
    bb::TelegramListView* monitorView;
    QTabWidget* pages;
    bb::DataViewPanel* dataView;
    QAction* exitAction;
    QAction* settingsAction;
    QAction* stateAction;
    QAction* scanDeviceAction;
    QAction* startConnectionAction;
    QAction* removeConnectionAction;
    QAction* helpAction;
    QTimer startupTimer;

    void SendBtnClick();
    void SettingsClick();
    void startUp();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    void FormActivate();
    void UserDataChange();
    // Scan Device, Settings and Start together: off while a Start runs.
    void setCommandsEnabled(bool enabled);
    void finishClose();
    // The dialog's fields and own address into the session, as Scan, Start and Settings read them.
    void pushSettings();
    void applySettings();
    // The dialog's values into the tool's key (not with command-line values);
    // false when the store could not be written.
    bool storeSettings();

    SettingsDialog* m_dialog;
    TStatusFenster* m_state;
    GristelSession* m_session;
    bb::OperatorFrame* m_frame;
    bb::MessageSink* m_messages;
    CommandLineOverrides m_overrides;
    bool m_shown = false;
    bool m_activated = false;
    bool m_connectAfterScan = false;  // --connect: Start once the scan succeeds
    bool m_closing = false;           // the session is shutting down
    bool m_shutDown = false;          // it has: the window may close
};

}  // namespace gristel
