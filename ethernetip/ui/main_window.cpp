// TForm1's widgets, menus and handlers.
#include "ethernetip/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "common/core/product_version.h"
#include "common/io/network_interfaces.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "ethernetip/core/operator_texts.h"
#include "ethernetip/core/send_rule.h"
#include "ethernetip/io/gristel_session.h"
#include "ethernetip/ui/ini_texts.h"
#include "ethernetip/ui/settings_dialog.h"

namespace gristel {
namespace {

const QStringList kColumns = {"time", "length", "data(hex)", "data(ASCII)"};

bb::TelegramListView* makeList(bb::TelegramListModel* model, QWidget* parent)
{
    model->setHeaders(kColumns);
    auto* view = new bb::TelegramListView(bb::TelegramListView::Scroll::By24Pixels, parent);
    view->setModel(model);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clear = new QAction("&clear list", view);
    clear->setObjectName("clear1");
    QObject::connect(clear, &QAction::triggered, model, &bb::TelegramListModel::clear);
    view->addAction(clear);
    return view;
}

}  // namespace

TForm1::TForm1(TPN_Settings* settingsDialog, TStatusFenster* stateWindow, const CommandLineOverrides& overrides,
               QWidget* parent)
    : QMainWindow(parent), m_dialog(settingsDialog), m_state(stateWindow), m_overrides(overrides)
{
    setObjectName("Form1");
    setWindowTitle("Gristel");
    resize(592, 393);
    setMinimumSize(320, 380);
    showMessage = [this](const QString& text) { QMessageBox::information(this, "Gristel", text); };
    runDialog = [](QDialog& d) { d.exec(); };
    m_session = new GristelSession(this);

    // Upper panel: output line, Send, sent list.
    auto* upper = new QWidget;
    auto* ul = new QVBoxLayout(upper);
    bb::UserDataLineConfig cfg;
    cfg.echoCut = kMaxOtSize;
    UserData = new bb::UserDataLine(cfg, upper);
    UserData->label()->setText("Outputdata");
    UserData->combo()->setToolTip("Sendedaten");
    UserData->combo()->setObjectName("UserData");
    UserData->echo()->setObjectName("Edit2");
    // The hex echo carries its own label "hex" in this window.
    if (auto* v = qobject_cast<QVBoxLayout*>(UserData->layout())) {
        v->removeWidget(UserData->echo());
        auto* echoRow = new QHBoxLayout;
        echoRow->addWidget(new QLabel("hex"));
        echoRow->addWidget(UserData->echo(), 1);
        v->addLayout(echoRow);
    }
    SendBtn = new QPushButton("&Send", upper);
    SendBtn->setObjectName("SendBtn");
    SendBtn->setDefault(true);
    SendBtn->setEnabled(false);
    auto* line = new QHBoxLayout;
    line->addWidget(UserData, 1);
    line->addWidget(SendBtn, 0, Qt::AlignBottom);
    ul->addLayout(line);
    sentModel = new bb::TelegramListModel(bb::TelegramListModel::kDefaultCap, this);
    sentModel->setAsciiRule(bb::AsciiRule::SentControlAsUnderscore);
    ListView1 = makeList(sentModel, upper);
    ListView1->setObjectName("ListView1");
    ListView1->setToolTip("Gesendete Daten");
    ul->addWidget(ListView1);

    // Page control with the monitor and the data view, tabs at the bottom.
    PageControl1 = new QTabWidget;
    PageControl1->setTabPosition(QTabWidget::South);
    auto* monitor = new QWidget;
    auto* ml = new QVBoxLayout(monitor);
    ml->addWidget(new QLabel("Inputdata"));
    monitorModel = new bb::TelegramListModel(bb::TelegramListModel::kDefaultCap, this);
    monitorModel->setAsciiRule(bb::AsciiRule::ReceivedZeroAsSpace);
    ListView2 = makeList(monitorModel, monitor);
    ListView2->setObjectName("ListView2");
    ml->addWidget(ListView2);
    PageControl1->addTab(monitor, "Monitor");
    dataView = new bb::DataViewPanel({}, {"hex", "dez", "ASCII"});
    PageControl1->addTab(dataView, "Data");

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(PageControl1);
    split->setSizes({165, 228});
    setCentralWidget(split);

    for (int i = 0; i < 5; ++i) {
        panels[i] = new QLabel;
        panels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusBar()->addWidget(panels[i], i == 2 ? 2 : 1);
    }

    QMenu* file = menuBar()->addMenu("&File");
    Exit = file->addAction("E&xit", this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    Settings1 = options->addAction("&Settings", this, &TForm1::SettingsClick);
    state1 = options->addAction("&State", m_state, &TStatusFenster::toggle);
    SetDevice1 = options->addAction("Scan Device", this, [this] {
        pushSettings();
        m_session->scanDevice();
    });
    startServer1 = options->addAction("Start Class 1 Connection", this, [this] {
        pushSettings();
        m_session->startIo();
        UserDataChange();
    });
    startServer1->setShortcut(QKeySequence("Ctrl+S"));
    startServer1->setEnabled(false);
    stopServer1 = options->addAction("Remove Class 1 Connection", m_session, &GristelSession::stopIo);
    stopServer1->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    Help2 = help->addAction("Help", [] { bb::openHelp("gristel.html"); });

    connect(UserData, &bb::UserDataLine::evaluated, this, &TForm1::UserDataChange);
    connect(SendBtn, &QPushButton::clicked, this, &TForm1::SendBtnClick);
    connect(m_session, &GristelSession::stateLine, this, &TForm1::stateLine);
    connect(m_session, &GristelSession::statePanel, panels[2], &QLabel::setText);
    connect(m_session, &GristelSession::message, this, [this](const QString& t) { showMessage(t); });
    connect(m_session, &GristelSession::errorRaised, this, [this](const QString& t) { showMessage(t); });
    // The menus follow what the session says happened.
    connect(m_session, &GristelSession::scanStarted, this, [this] { startServer1->setEnabled(false); });
    connect(m_session, &GristelSession::scanFinished, this, [this](bool ok) {
        if (ok)
            startServer1->setEnabled(true);
        if (std::exchange(m_connectAfterScan, false) && ok)
            startServer1->trigger();
    });
    connect(m_session, &GristelSession::connectionStarting, this, [this] { setCommandsEnabled(false); });
    connect(m_session, &GristelSession::connectionRemoved, this, [this] { setCommandsEnabled(true); });
    // Send's hint lines went to the state window: make it wide enough and show it.
    connect(m_session, &GristelSession::sendRefused, this, [this] {
        m_state->resize(400, m_state->height());
        m_state->show();
    });
    connect(m_session, &GristelSession::shutdownFinished, this, &TForm1::finishClose, Qt::QueuedConnection);
    connect(m_session, &GristelSession::inputTelegram, this, [this](const QByteArray& b) {
        monitorModel->append(b);
        dataView->showBlock(b);
    });
    connect(m_dialog, &TPN_Settings::okClicked, this, &TForm1::storeSettings);

    Timer1.setSingleShot(true);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1.start();
}

TForm1::~TForm1() = default;

void TForm1::stateLine(const QString& line)
{
    m_state->addLine(line);
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(key, *UserData, *this);
    if (!error.isEmpty())
        showMessage(error + "\n\r in Show");
    const QString ini = IniTextsPath(QCoreApplication::applicationFilePath());
    stateLine(ini);
    OperatorTexts texts;
    if (!ReadIniTexts(ini, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), texts))
        stateLine("No valid INI-File found");
    m_session->setTexts(texts);
    FormActivate();
}

void TForm1::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm1::FormActivate()
{
    if (!m_activated) {
        m_activated = true;
        for (auto* v : {ListView1, ListView2}) {
            v->setColumnWidth(0, 90);
            v->setColumnWidth(1, 50);
            v->setColumnWidth(2, 250);
        }
        panels[0]->setText("EtherNet/IP");
        panels[1]->setText(" V" + QString::fromStdString(bb::ProductVersion()));
    }
    UserData->evaluate();
}

void TForm1::UserDataChange()
{
    const std::size_t length = std::size_t(UserData->bytes().size());
    const std::uint16_t otSize = m_session->otSize();
    const bool lengthOk = SendAllowed(UserData->code(), length, otSize);
    SendBtn->setEnabled(lengthOk);
    panels[3]->setText(QString::fromStdString(DataLengthText(UserData->code(), length, otSize)));
    QPalette pal = UserData->echo()->palette();
    pal.setColor(QPalette::Text, lengthOk ? Qt::black : Qt::red);
    UserData->echo()->setPalette(pal);
}

void TForm1::setCommandsEnabled(bool enabled)
{
    SetDevice1->setEnabled(enabled);
    Settings1->setEnabled(enabled);
    startServer1->setEnabled(enabled);
}

void TForm1::Timer1Timer()
{
    Timer1.stop();
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    m_dialog->LoadSettings(key);
    m_dialog->fillOwnAddresses(bb::NetworkInterfaces::ownIpv4Addresses());
    if (m_overrides.any()) {
        if (!m_overrides.device.isEmpty())
            m_dialog->DAddr->setText(m_overrides.device);
        if (!m_overrides.own.isEmpty())
            m_dialog->setOwnAddress(m_overrides.own);
        if (m_overrides.rpiIndex >= 0)
            m_dialog->ComboBox2->setCurrentIndex(m_overrides.rpiIndex);
    } else {
        runDialog(*m_dialog);
        storeSettings();
    }
    m_dialog->correctFields();
    applySettings();
    panels[2]->setText(QString::fromStdString(m_session->texts().initializing));
    if (m_overrides.connect) {
        QTimer::singleShot(0, this, [this] {
            m_connectAfterScan = true;  // Start follows a scan that succeeds
            SetDevice1->trigger();
        });
    }
}

void TForm1::pushSettings()
{
    m_session->setSettings(m_dialog->settings());
    m_session->setOwnAddress(m_dialog->ownAddress());
}

void TForm1::applySettings()
{
    pushSettings();
    m_session->applySettings();
    UserDataChange();
}

void TForm1::storeSettings()
{
    if (m_overrides.any())
        return;  // command-line values are never written back
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    m_dialog->StoreSettings(key);
    key.sync();
}

void TForm1::SettingsClick()
{
    stateLine("Change Settings");
    m_dialog->show();
    if (!m_dialog->correctFields()) {
        stateLine("Error changing or storing settings");
        m_state->show();
        return;
    }
    applySettings();
    storeSettings();
}

void TForm1::SendBtnClick()
{
    if (!SendBtn->isEnabled())
        return;
    const QByteArray bytes = UserData->bytes();
    if (!m_session->sendOutput(bytes))
        return;
    sentModel->append(bytes);
    UserData->addToHistory();
}

void TForm1::closeEvent(QCloseEvent* e)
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
        bb::storeWindowSettings(key, *UserData, *this);
        key.sync();
    }
    m_session->shutdown();
}

void TForm1::finishClose()
{
    m_shutDown = true;
    close();
}

}  // namespace gristel
