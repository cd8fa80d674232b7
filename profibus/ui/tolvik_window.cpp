#include "profibus/ui/tolvik_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

#include "common/core/product_version.h"
#include "common/core/xstrings.h"
#include "common/qt/qt_bytes.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "profibus/core/firmware_line.h"
#include "profibus/io/tolvik_session.h"
#include "profibus/ui/bus_settings_store.h"
#include "profibus/ui/bus_settings_dialog.h"

namespace tolvik {

namespace {

enum Panel { PanelTool, PanelVersion, PanelPort, PanelLength, PanelSpare };
const QList<int> kIntervalsMs{50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int kDefaultInterval = 4;  // 1000 ms

QChar spaceBelow32(std::uint8_t b)
{
    return b < 32 ? QChar(' ') : QChar(b);
}

bb::OperatorFrameConfig frameConfig()
{
    bb::OperatorFrameConfig c;
    c.line.echoCut = TolvikWindow::kEchoBytes;
    c.lineLabel = "Outputdata";
    c.echo = bb::OperatorFrameConfig::EchoPlacement::LabelledRow;
    c.echoLabel = "hex";
    c.send = bb::OperatorFrameConfig::SendPlacement::BesideLineBottom;
    const QStringList columns{"time", "length", "data(hex)", "data(ASCII)"};
    c.output = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, {}, "ListView1"};
    c.monitor = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, "Inputdata", "ListView2"};
    c.outputColumns = {7, true};
    c.dataVariant = bb::HexBoxVariant{17, true, false};
    c.panels = {{0, 0, 0, 1, 0}, true};
    return c;
}

// Opens `path` for reading text into `file`: 0, or the system's error number of the
// failed open (QFile keeps only its own error kinds).
int openForReading(QFile& file, const QString& path)
{
    errno = 0;
    std::FILE* handle = std::fopen(QFile::encodeName(path).constData(), "r");
    if (!handle)
        return errno != 0 ? errno : EIO;
    if (!file.open(handle, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        std::fclose(handle);
        return EIO;
    }
    return 0;
}

QLineEdit* edit(const char* name, const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TolvikWindow::TolvikWindow(const TolvikOptions& options, QWidget* parent)
    : QMainWindow(parent),
      m_options(options),
      m_state(new TStatusFenster(this)),
      m_session(new TolvikSession(this)),
      m_busDialog(new BusSettingsDialog(this))
{
    setObjectName("Form1");
    setWindowTitle("Tolvik");
    resize(640, 520);
    m_state->setWindowFlag(Qt::Window);
    runDialog = [](BusSettingsDialog& d) { return d.exec(); };
    pickFirmwareFile = [this] {
        return QFileDialog::getOpenFileName(this, "FirmwareDownload", QString(), "Hex-Dateien (*.HEX *.hex)");
    };

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    m_frame = new bb::OperatorFrame(frameConfig(), central);
    UserData = m_frame->line();
    UserData->combo()->setObjectName("UserData");
    SendBtn = m_frame->sendButton();
    SendBtn->setDefault(true);
    SendBtn->setEnabled(false);
    outputModel = m_frame->outputModel();
    monitorModel = m_frame->monitorModel();
    outputModel->setAsciiRenderer(spaceBelow32);
    monitorModel->setAsciiRenderer(spaceBelow32);
    pages = m_frame->pages();
    pages->addTab(buildDiagnosePage(), "Diagnose");
    pages->addTab(buildDpv1Page(), "DPV1_Async");

    auto* autoRow = new QHBoxLayout;
    autoRow->setContentsMargins(6, 4, 6, 0);
    autosendCheck = new QCheckBox("Autosend Off", central);
    autosendCheck->setObjectName("CheckBox1");
    autosendInterval = new QComboBox(central);
    autosendInterval->setObjectName("ComboBox1");
    for (int ms : kIntervalsMs)
        autosendInterval->addItem(QStringLiteral("%1 ms").arg(ms));
    firmwareButton = button("Button1", "FW-Down", central);
    firmwareButton->hide();
    autoRow->addWidget(autosendCheck);
    autoRow->addWidget(autosendInterval);
    autoRow->addStretch(1);
    autoRow->addWidget(firmwareButton);
    column->addLayout(autoRow);
    column->addWidget(m_frame, 1);
    setCentralWidget(central);

    // "&clear list" in the popups of both lists (beside the gap toggle) and of the line.
    clearListAction = new QAction("&clear list", this);
    clearListAction->setObjectName("clear1");
    connect(clearListAction, &QAction::triggered, this, &TolvikWindow::clearList);
    for (QWidget* view : {static_cast<QWidget*>(m_frame->outputView()), static_cast<QWidget*>(m_frame->monitorView())}) {
        view->insertAction(m_frame->gapToggle(), clearListAction);
        view->installEventFilter(this);
    }
    QWidget* lineEdit = UserData->combo()->lineEdit();
    lineEdit->setContextMenuPolicy(Qt::ActionsContextMenu);
    lineEdit->addAction(clearListAction);
    lineEdit->installEventFilter(this);

    m_frame->addStatusPanels(statusBar());
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalWarning);
    m_messages->setStateWindow(m_state);
    m_messages->setStatusPanels(m_frame->statusPanels());
    buildMenus();

    autosendTimer.setInterval(kIntervalsMs[kDefaultInterval]);
    firmwareTimer.setInterval(kFirmwareLineMs);
    connect(&autosendTimer, &QTimer::timeout, this, &TolvikWindow::autosendTick);
    connect(&firmwareTimer, &QTimer::timeout, this, &TolvikWindow::firmwareTick);
    connect(autosendCheck, &QCheckBox::toggled, this, [this](bool on) {
        autosendCheck->setText(on ? "Autosend On" : "Autosend Off");
        if (on)
            autosendTimer.start();
        else
            autosendTimer.stop();
    });
    connect(autosendInterval, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            autosendTimer.setInterval(kIntervalsMs.value(i, 1000));
    });
    connect(firmwareButton, &QPushButton::clicked, this, &TolvikWindow::firmwareButtonClicked);
    connect(UserData, &bb::UserDataLine::evaluated, this, &TolvikWindow::UserDataChange);
    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &TolvikWindow::SendBtnClick);

    connect(m_session, &TolvikSession::stateLine, m_state, &TStatusFenster::addLine);
    connect(m_session, &TolvikSession::showStateWindow, m_messages, &bb::MessageSink::showStateWindow);
    connect(m_session, &TolvikSession::message, m_messages, &bb::MessageSink::message);
    connect(m_session, &TolvikSession::portLost, this, [this](const QString& text) {
        showPort(QStringLiteral("%1 lost").arg(QString::fromStdString(m_settings.port)));
        m_messages->message(text);
    });
    connect(m_session, &TolvikSession::modulesRead, m_busDialog, &BusSettingsDialog::setModules);
    connect(m_session, &TolvikSession::modulesRead, m_busDialog,
            [this] { m_busDialog->setDevice(m_session->device()); });
    // Queued: the dialog runs from the event loop, not inside the driver's message.
    connect(m_session, &TolvikSession::moduleChoiceReady, this, &TolvikWindow::chooseModule, Qt::QueuedConnection);
    connect(m_session, &TolvikSession::programEnded, this, &TolvikWindow::programEnded);
    connect(m_session, &TolvikSession::inputReceived, this, &TolvikWindow::DPReceive);
    connect(m_session, &TolvikSession::diagnosisShown, this,
            [this](const QString& info, const QString& norm, const QString& ext) {
                lSlaveInfo->setText(info);
                eNormDiag->setText(norm);
                eExtDiag->setText(ext);
            });
    connect(m_session, &TolvikSession::diagnosisInWords, this, [this](const QStringList& words) {
        const QString lines = words.join('\n');
        if (diagnosisWordsView->toPlainText() != lines)
            diagnosisWordsView->setPlainText(lines);
    });
    connect(m_session, &TolvikSession::dpv1ConnectionChanged, this, &TolvikWindow::setDpv1Buttons);
    connect(m_session, &TolvikSession::dpv1In, dpv1InLine, &QLineEdit::setText);
    connect(pages, &QTabWidget::currentChanged, this, [this] {
        if (pages->currentWidget() == m_frame->dataView())
            m_frame->dataView()->showBlock(m_input);
    });
}

TolvikWindow::~TolvikWindow()
{
    m_session->disconnect(this);
}

QLabel* TolvikWindow::statusPanel(int i) const
{
    return m_frame->statusPanels().value(i);
}

void TolvikWindow::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

bool TolvikWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::ContextMenu)
        m_lastFocused = watched;
    return QMainWindow::eventFilter(watched, event);
}

void TolvikWindow::clearList()
{
    if (m_lastFocused == m_frame->outputView())
        outputModel->clear();
    else if (m_lastFocused == m_frame->monitorView())
        monitorModel->clear();
    else if (m_lastFocused == UserData->combo()->lineEdit())
        m_frame->clearLineHistory();
}

bool TolvikWindow::storing() const
{
    const TolvikOptions& o = m_options;
    return !o.noStore && !o.backend && !o.port && !o.baud && !o.address && !o.gsd && !o.module;
}

void TolvikWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    exitAction = file->addAction("E&xit", this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    moduleAction = options->addAction("&Module", this, &TolvikWindow::changeModule);
    resetAction = options->addAction("&Reset", this, [this] { m_state->addLine("RESET Profibus DP"); });
    stateAction = options->addAction("&State", m_state, &TStatusFenster::toggle);
    QMenu* help = menuBar()->addMenu("Help");
    helpAction = help->addAction("Help", this, [this] {
        bb::openHelpOrSay(kHelpPage, *m_messages);
    });
}

QWidget* TolvikWindow::buildDiagnosePage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    lSlaveInfo = new QLabel(page);
    lSlaveInfo->setObjectName("lSlaveInfo");
    eNormDiag = edit("eNormDiag", QString(), page);
    eNormDiag->setReadOnly(true);
    eExtDiag = edit("eExtDiag", QString(), page);
    eExtDiag->setReadOnly(true);
    form->addRow(lSlaveInfo);
    form->addRow("Normdiagnose", eNormDiag);
    form->addRow("Ext. Diagnose", eExtDiag);
    diagnosisWordsView = new QPlainTextEdit(page);
    diagnosisWordsView->setObjectName("eDiagWords");
    diagnosisWordsView->setReadOnly(true);
    form->addRow(diagnosisWordsView);
    return page;
}

QWidget* TolvikWindow::buildDpv1Page()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    dpv1OutLine = edit("Edit1", "000", page);
    dpv1OutEcho = edit("Edit7", "30 30 30", page);
    dpv1OutEcho->setReadOnly(true);
    dpv1OutEcho->setStyleSheet("background: #d4d0c8;");
    dpv1InLine = edit("Edit3", QString(), page);
    slotEdit = edit("Edit4", "0", page);
    indexEdit = edit("Edit5", "0", page);
    lengthEdit = edit("Edit6", "1", page);
    startConnButton = button("Button3", "StartConn", page);
    stopConnButton = button("Button4", "StopConn", page);
    readButton = button("Button5", "Read", page);
    transferButton = button("Button2", "Transfer", page);
    grid->addWidget(new QLabel("DPV1-Out", page), 0, 0);
    grid->addWidget(dpv1OutLine, 0, 1, 1, 3);
    grid->addWidget(dpv1OutEcho, 1, 1, 1, 3);
    grid->addWidget(new QLabel("DPV1-In", page), 2, 0);
    grid->addWidget(dpv1InLine, 2, 1, 1, 3);
    grid->addWidget(new QLabel("Slot", page), 3, 0);
    grid->addWidget(slotEdit, 3, 1);
    grid->addWidget(new QLabel("Index", page), 4, 0);
    grid->addWidget(indexEdit, 4, 1);
    grid->addWidget(new QLabel("Length", page), 5, 0);
    grid->addWidget(lengthEdit, 5, 1);
    grid->addWidget(startConnButton, 3, 3);
    grid->addWidget(stopConnButton, 4, 3);
    grid->addWidget(readButton, 5, 3);
    grid->addWidget(transferButton, 6, 3);
    grid->setRowStretch(7, 1);
    setDpv1Buttons(false);
    connect(dpv1OutLine, &QLineEdit::textChanged, this, &TolvikWindow::dpv1OutChanged);
    connect(startConnButton, &QPushButton::clicked, this, [this] { m_session->StartConn(); });
    connect(stopConnButton, &QPushButton::clicked, this, [this] { m_session->StopConn(); });
    connect(readButton, &QPushButton::clicked, this,
            [this] { m_session->ReadRecord(slotEdit->text(), indexEdit->text(), lengthEdit->text()); });
    connect(transferButton, &QPushButton::clicked, this, [this] { m_session->Transfer(slotEdit->text(), indexEdit->text()); });
    return page;
}

void TolvikWindow::setDpv1Buttons(bool requested)
{
    startConnButton->setEnabled(!requested);
    stopConnButton->setEnabled(requested);
    readButton->setEnabled(requested);
    transferButton->setEnabled(requested);
}

void TolvikWindow::dpv1OutChanged()
{
    const bb::UserDataResult r = bb::ParseUserData(dpv1OutLine->text().toStdU16String());
    // Errors are not shown here; the bytes evaluated before one stay the DPV1 data.
    dpv1OutEcho->setText(QString::fromLatin1(bb::BytesToHex(r.bytes, kEchoBytes)));
    m_session->setDpv1Out(bb::toQByteArray(r.bytes));
}

void TolvikWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        const QString error = bb::loadWindowSettings(key, *UserData, *this);
        if (!error.isEmpty())
            m_messages->message(error + "\n\r in Show");
        startUp();
        // The columns once, to the width the output list has now; the monitor list
        // takes the same.
        m_frame->sizeOutputColumns();
        m_frame->copyOutputColumnsToMonitor();
    }
    FormActivate();
}

void TolvikWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (m_started && event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TolvikWindow::startUp()
{
    m_messages->status(PanelTool, " Profibus DP");
    m_messages->status(PanelVersion, " V" + QString::fromStdString(bb::ProductVersion()));
    m_messages->status(PanelPort, " initialize ");
    const bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    m_settings = LoadBusSettings(key);
    const TolvikOptions& o = m_options;
    if (o.backend)
        m_settings.backend = *o.backend;
    if (o.port)
        m_settings.port = *o.port;
    if (o.baud)
        m_settings.baudrate = *o.baud;
    if (o.address)
        m_settings.slaveId = *o.address;
    if (o.gsd)
        m_settings.gsdFile = *o.gsd;
    if (o.module)
        m_settings.modulName = *o.module;
    m_session->setSettings(m_settings);
    if (!o.port && !o.backend && m_settings.backend == kBackendSerial && !BusPortStored(key) && !askFirstPort()) {
        m_state->addLine("  init: no port chosen; choose the adapter's port under Options > Module");
        showPort(QStringLiteral(" no port "));
        return;
    }
    m_busDialog->setSettings(m_settings);
    m_session->startUp();
    showPort();
}

bool TolvikWindow::askFirstPort()
{
    // The first serial port may be a console: nothing goes on a line the operator
    // has not chosen. The GSD file's modules fill the dialog's list if it can be read.
    QString ignored;
    m_session->SetFileName(QString::fromStdString(m_settings.gsdFile), &ignored);
    m_busDialog->setSettings(m_settings);
    // No module stored yet: offer the file's first one, so that OK alone starts a slave.
    if (m_settings.modulName.empty() && m_busDialog->ModulName->count() > 0)
        m_busDialog->ModulName->setCurrentIndex(0);
    if (runDialog(*m_busDialog) != QDialog::Accepted)
        return false;
    m_settings = m_busDialog->settings();
    m_session->setSettings(m_settings);
    storeBusSettings();
    return true;
}

void TolvikWindow::storeBusSettings()
{
    if (!storing())
        return;
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    const QString error = StoreBusSettings(key, m_settings);
    if (!error.isEmpty())
        m_messages->message(error);
}

void TolvikWindow::showPort(const QString& text)
{
    m_messages->status(PanelPort, text.isNull() ? QString::fromStdString(m_settings.port) : text);
    // Panels 0 to 2 as wide as their text and two letters "m".
    for (int i : {PanelTool, PanelVersion, PanelPort}) {
        QLabel* p = statusPanel(i);
        p->setFixedWidth(p->fontMetrics().horizontalAdvance(p->text() + "mm"));
    }
}

void TolvikWindow::FormActivate()
{
    firmwareButton->setVisible(m_options.firmwareButton);
    if (firmwareTimer.isActive()) {
        firmwareTimer.stop();
        m_firmware.close();
    }
    autosendCheck->setChecked(false);
    autosendInterval->setCurrentIndex(kDefaultInterval);
    UserData->evaluate();
}

void TolvikWindow::UserDataChange()
{
    const bool valid = UserData->code() == 0;
    const auto count = qsizetype(UserData->result().bytes.size());
    const bool lengthOk = m_session->sendAllowed(count);
    m_messages->status(PanelLength, m_session->dataLengthText(count));
    UserData->echo()->setStyleSheet(lengthOk ? QString() : QStringLiteral("color: red;"));
    SendBtn->setEnabled(valid && lengthOk && !m_firmware.isOpen());
}

void TolvikWindow::SendBtnClick()
{
    if (!isVisible() || UserData->code() != 0)
        return;
    const QByteArray bytes = UserData->bytes();
    switch (m_session->send(bytes)) {
    case TolvikSession::SendResult::Written:
        outputModel->appendSent(bytes, UserData->echo()->text());
        UserData->addToHistory();
        break;
    case TolvikSession::SendResult::Failed:
        UserData->addToHistory();
        break;
    case TolvikSession::SendResult::Unchanged:
    case TolvikSession::SendResult::WrongLength:
        break;  // nothing changed, or nothing that may go out
    }
}

void TolvikWindow::autosendTick()
{
    QComboBox* combo = UserData->combo();
    if (!autosendCheck->isChecked() || combo->count() == 0)
        return;
    const int next = combo->currentIndex() + 1 < combo->count() ? combo->currentIndex() + 1 : 0;
    combo->setCurrentIndex(next);
    UserData->evaluate();
    // A line that is not valid or not of the output length is skipped.
    if (SendBtn->isEnabled())
        SendBtnClick();
}

void TolvikWindow::firmwareButtonClicked()
{
    const QString path = pickFirmwareFile();
    if (path.isEmpty())
        return;
    const int error = openForReading(m_firmware, path);
    if (error != 0) {
        m_messages->message(QStringLiteral("Error opening Hex-File, ErrNo:%1").arg(error));
        return;
    }
    SendBtn->setEnabled(false);
    firmwareTimer.start();
}

void TolvikWindow::firmwareTick()
{
    if (!m_firmware.isOpen() || m_firmware.atEnd()) {
        m_firmware.close();
        firmwareTimer.stop();
        UserDataChange();
        return;
    }
    const QByteArray line = m_firmware.readLine().trimmed();
    const std::optional<bb::Bytes> bytes = DecodeFirmwareLine(std::string_view(line.constData(), std::size_t(line.size())));
    if (!bytes)
        return;
    // The decoded bytes lead the output image and go out with the next write.
    QByteArray image = m_session->outputImage();
    const int n = std::min<int>(int(bytes->size()), int(image.size()));
    for (int i = 0; i < n; ++i)
        image[i] = char((*bytes)[std::size_t(i)]);
    if (m_session->send(image) == TolvikSession::SendResult::Written)
        outputModel->appendSent(image, QString::fromLatin1(bb::BytesToHex(bb::byteSpan(image), kEchoBytes)));
}

void TolvikWindow::DPReceive(const QByteArray& inputs)
{
    if (!isVisible())
        return;
    m_input = inputs;
    monitorModel->append(inputs);
    if (pages->currentWidget() == m_frame->dataView())
        m_frame->dataView()->showBlock(m_input);
}

void TolvikWindow::changeModule()
{
    if (m_moduleChanging || m_ending != Ending::No)
        return;
    m_moduleChanging = true;
    m_session->beginModuleChange();
}

void TolvikWindow::chooseModule()
{
    if (!m_moduleChanging)
        return;
    m_moduleChanging = false;
    const BusSettings before = m_settings;
    m_busDialog->setSettings(m_settings);
    m_busDialog->setModules(m_session->modules());
    m_busDialog->setDevice(m_session->device());
    const bool accepted = runDialog(*m_busDialog) == QDialog::Accepted;
    if (accepted)
        m_settings = m_busDialog->settings();
    else
        m_busDialog->setSettings(before);
    m_session->setSettings(m_settings);
    if (m_session->finishModuleChange(accepted))
        storeBusSettings();
    showPort();
    UserData->evaluate();
}

void TolvikWindow::closeEvent(QCloseEvent* event)
{
    if (m_ending == Ending::No) {
        autosendTimer.stop();
        firmwareTimer.stop();
        if (!m_options.noStore) {
            bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
            bb::storeWindowSettings(key, *UserData, *this);
        }
        m_moduleChanging = false;
        m_ending = Ending::Waiting;
        m_inCloseEvent = true;
        m_session->endProgram();  // programEnded may come at once
        m_inCloseEvent = false;
    }
    if (m_ending != Ending::Done) {
        event->ignore();  // the slave's release is still under way
        return;
    }
    m_state->close();
    event->accept();
}

void TolvikWindow::programEnded(const QString& error)
{
    const bool closing = m_ending == Ending::Waiting;
    m_ending = Ending::Done;
    if (!error.isEmpty())
        m_messages->message(error);
    // Came at once: the closeEvent under way accepts; otherwise close now.
    if (closing && !m_inCloseEvent)
        close();
}

}  // namespace tolvik
