// GristelWindow's widgets, menus and handlers.
#include "ethernetip/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <utility>

#include "common/core/product_version.h"
#include "common/io/network_interfaces.h"
#include "common/ui/help.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/hex_box.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "ethernetip/core/operator_texts.h"
#include "ethernetip/io/gristel_session.h"
#include "ethernetip/ui/gristel_settings_store.h"
#include "ethernetip/ui/ini_texts.h"
#include "ethernetip/ui/settings_dialog.h"

namespace gristel {
namespace {

bb::OperatorFrameConfig frameConfig()
{
    bb::OperatorFrameConfig c;
    c.line.echoCut = kMaxOtSize;
    c.lineLabel = "Outputdata";
    c.echo = bb::OperatorFrameConfig::EchoPlacement::LabelledRow;
    c.echoLabel = "hex";
    c.send = bb::OperatorFrameConfig::SendPlacement::BesideLineBottom;
    const QStringList columns = {"time", "length", "data(hex)", "data(ASCII)"};
    // Both lists show every byte as its character.
    c.output = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, {}, "ListView1"};
    c.monitor = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, "Inputdata", "ListView2"};
    // The time column as wide as a stamp; of the rest, length a seventh, hex two.
    c.outputColumns = {7, false};
    c.tabPosition = QTabWidget::South;
    c.margin = 0;
    c.lineInSplitter = true;
    c.outputStretch = -1;
    c.pagesStretch = -1;
    c.splitterSizes = {165, 228};
    c.panels = {{1, 1, 2, 1, 1}, false};
    return c;
}

}  // namespace

GristelWindow::GristelWindow(SettingsDialog* settingsDialog, TStatusFenster* stateWindow, const CommandLineOverrides& overrides,
               QWidget* parent)
    : QMainWindow(parent), m_dialog(settingsDialog), m_state(stateWindow), m_overrides(overrides)
{
    setObjectName("Form1");
    setWindowTitle("Gristel");
    resize(592, 393);
    setMinimumSize(320, 380);
    runDialog = [](QDialog& d) { d.exec(); };
    m_session = new GristelSession(this);

    m_frame = new bb::OperatorFrame(frameConfig(), this);
    setCentralWidget(m_frame);
    UserData = m_frame->line();
    UserData->combo()->setToolTip("Sendedaten");
    UserData->combo()->setObjectName("UserData");
    SendBtn = m_frame->sendButton();
    SendBtn->setDefault(true);  // drawn as the default button; Enter is the frame's
    SendBtn->setEnabled(false);
    sentModel = m_frame->outputModel();
    sentView = m_frame->outputView();
    sentView->setToolTip("Gesendete Daten");
    monitorModel = m_frame->monitorModel();
    monitorView = m_frame->monitorView();
    pages = m_frame->pages();
    dataView = m_frame->dataView();
    // "clear list" stands next to the gap toggle in each list's menu.
    for (auto [view, model] : {std::pair{sentView, sentModel}, std::pair{monitorView, monitorModel}}) {
        auto* clear = new QAction("&clear list", view);
        clear->setObjectName("clear1");
        connect(clear, &QAction::triggered, model, &bb::TelegramListModel::clear);
        view->insertAction(m_frame->gapToggle(), clear);
    }

    m_frame->addStatusPanels(statusBar());
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalInformation);
    m_messages->setStateWindow(m_state);
    m_messages->setStatusPanels(m_frame->statusPanels());
    buildMenus();

    connect(UserData, &bb::UserDataLine::evaluated, this, &GristelWindow::UserDataChange);
    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &GristelWindow::SendBtnClick);
    connect(m_session, &GristelSession::stateLine, m_messages, [this](const QString& l) { m_messages->stateLine(l); });
    connect(m_session, &GristelSession::statePanel, m_messages, [this](const QString& t) { m_messages->status(2, t); });
    connect(m_session, &GristelSession::message, m_messages, &bb::MessageSink::message);
    connect(m_session, &GristelSession::errorRaised, m_messages, &bb::MessageSink::message);
    // The menus follow what the session says happened.
    connect(m_session, &GristelSession::scanStarted, this, [this] { startConnectionAction->setEnabled(false); });
    connect(m_session, &GristelSession::scanFinished, this, [this](bool ok) {
        if (ok)
            startConnectionAction->setEnabled(true);
        if (std::exchange(m_connectAfterScan, false) && ok)
            startConnectionAction->trigger();
    });
    connect(m_session, &GristelSession::connectionStarting, this, [this] { setCommandsEnabled(false); });
    connect(m_session, &GristelSession::connectionRemoved, this, [this] { setCommandsEnabled(true); });
    // Send's hint lines went to the state window: make it wide enough and show it.
    connect(m_session, &GristelSession::sendRefused, this, [this] {
        m_state->resize(400, m_state->height());
        m_messages->showStateWindow();
    });
    // A device that is not the EDS's: said in the state window and in a box.
    connect(m_session, &GristelSession::identityDiffers, m_messages, [this](const QString& text) {
        m_messages->stateLine(text);
        m_messages->message(text);
    });
    connect(m_session, &GristelSession::shutdownFinished, this, &GristelWindow::finishClose, Qt::QueuedConnection);
    connect(m_session, &GristelSession::inputTelegram, this, [this](const QByteArray& b) {
        monitorModel->append(b);
        dataView->showBlock(b);
    });
    connect(m_dialog, &SettingsDialog::okClicked, this, &GristelWindow::storeSettings);

    startupTimer.setSingleShot(true);
    startupTimer.setInterval(100);
    connect(&startupTimer, &QTimer::timeout, this, &GristelWindow::startUp);
    startupTimer.start();
}

void GristelWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    exitAction = file->addAction("E&xit", this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    settingsAction = options->addAction("&Settings", this, &GristelWindow::SettingsClick);
    stateAction = options->addAction("&State", m_state, &TStatusFenster::toggle);
    scanDeviceAction = options->addAction("Scan Device", this, [this] {
        pushSettings();
        m_session->scanDevice();
    });
    startConnectionAction = options->addAction("Start Class 1 Connection", this, [this] {
        pushSettings();
        m_session->startIo();
        UserDataChange();
    });
    startConnectionAction->setShortcut(QKeySequence("Ctrl+S"));
    startConnectionAction->setEnabled(false);
    removeConnectionAction = options->addAction("Remove Class 1 Connection", m_session, &GristelSession::stopIo);
    removeConnectionAction->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    helpAction = help->addAction("Help", this, [this] {
        bb::openHelpOrSay("gristel.html", *m_messages);
    });
}

GristelWindow::~GristelWindow() = default;

QLabel* GristelWindow::statusPanel(int i) const
{
    return m_frame->statusPanels().value(i);
}

void GristelWindow::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

void GristelWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(key, *UserData, *this);
    if (!error.isEmpty())
        m_messages->message(error + "\n\r in Show");
    m_frame->loadFrameSettings(key);
    const QString ini = IniTextsPath(QCoreApplication::applicationFilePath());
    m_messages->stateLine(ini);
    OperatorTexts texts;
    if (!ReadIniTexts(ini, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), texts))
        m_messages->stateLine("No valid INI-File found");
    m_session->setTexts(texts);
    FormActivate();
}

void GristelWindow::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void GristelWindow::FormActivate()
{
    if (!m_activated) {
        m_activated = true;
        m_frame->sizeOutputColumns();
        m_frame->sizeMonitorColumns();
        m_messages->status(0, "EtherNet/IP");
        m_messages->status(1, " V" + QString::fromStdString(bb::ProductVersion()));
    }
    UserData->evaluate();
}

void GristelWindow::UserDataChange()
{
    const std::size_t length = std::size_t(UserData->bytes().size());
    const bool lengthOk = m_session->sendAllowed(UserData->code(), length);
    SendBtn->setEnabled(lengthOk);
    m_messages->status(3, m_session->dataLengthText(UserData->code(), length));
    QPalette pal = UserData->echo()->palette();
    pal.setColor(QPalette::Text, lengthOk ? Qt::black : Qt::red);
    UserData->echo()->setPalette(pal);
}

void GristelWindow::setCommandsEnabled(bool enabled)
{
    scanDeviceAction->setEnabled(enabled);
    settingsAction->setEnabled(enabled);
    startConnectionAction->setEnabled(enabled);
}

void GristelWindow::startUp()
{
    startupTimer.stop();
    m_dialog->setSettings(LoadGristelSettings(bb::SettingsKey::user(kToolKey)));
    m_dialog->fillOwnAddresses(bb::NetworkInterfaces::ownIpv4Addresses());
    if (m_overrides.any()) {
        if (!m_overrides.device.isEmpty())
            m_dialog->deviceAddressEdit->setText(m_overrides.device);
        if (!m_overrides.own.isEmpty())
            m_dialog->setOwnAddress(m_overrides.own);
        if (m_overrides.rpiIndex >= 0)
            m_dialog->rpiBox->setCurrentIndex(m_overrides.rpiIndex);
    } else {
        runDialog(*m_dialog);
        storeSettings();
    }
    m_dialog->correctFields();
    applySettings();
    m_messages->status(2, QString::fromStdString(m_session->texts().initializing));
    // The scan only starts here; its steps follow on the session's events.
    if (m_overrides.connect) {
        m_connectAfterScan = true;  // Start follows a scan that succeeds
        scanDeviceAction->trigger();
    }
}

void GristelWindow::pushSettings()
{
    m_session->setSettings(m_dialog->settings());
    m_session->setOwnAddress(m_dialog->ownAddress());
    m_session->setEds(m_dialog->edsIdentity(), m_dialog->edsConnection());
}

void GristelWindow::applySettings()
{
    pushSettings();
    m_session->applySettings();
    UserDataChange();
}

bool GristelWindow::storeSettings()
{
    if (m_overrides.any())
        return true;  // command-line values are never written back
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    return StoreGristelSettings(key, m_dialog->settings()).isEmpty();
}

void GristelWindow::SettingsClick()
{
    m_messages->stateLine("Change Settings");
    m_dialog->show();
    if (!m_dialog->correctFields()) {
        m_messages->stateLine("Error changing or storing settings", true);
        return;
    }
    applySettings();
    if (!storeSettings())
        m_messages->stateLine("Error changing or storing settings", true);
}

void GristelWindow::SendBtnClick()
{
    if (!SendBtn->isEnabled())
        return;
    const QByteArray bytes = UserData->bytes();
    if (!m_session->sendOutput(bytes))
        return;
    sentModel->append(bytes);
    UserData->addToHistory();
}

void GristelWindow::closeEvent(QCloseEvent* e)
{
    if (m_shutDown) {
        m_dialog->close();
        m_state->close();
        e->accept();
        QApplication::quit();
        return;
    }
    // The window stays until the session has closed the connection and the link
    // (Forward Close reply, close pause); then finishClose() closes it again.
    e->ignore();
    if (m_closing)
        return;
    m_closing = true;
    if (!m_overrides.any()) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        m_frame->storeFrameSettings(key);
        bb::storeWindowSettings(key, *UserData, *this);
        key.sync();
    }
    m_session->shutdown();
}

void GristelWindow::finishClose()
{
    m_shutDown = true;
    close();
}

}  // namespace gristel
