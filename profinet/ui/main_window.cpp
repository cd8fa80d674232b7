// HolvastWindow's widgets, menus and procedures.
#include "profinet/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "common/core/ipv4_text.h"
#include "common/core/product_version.h"
#include "common/core/xstrings.h"
#include "common/io/icmp_pinger.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "profinet/core/dcp_frames.h"
#include "profinet/io/holvast_session.h"
#include "profinet/ui/dialogs.h"
#include "profinet/ui/gsdml_dialog.h"
#include "profinet/ui/ini_texts.h"
#include "profinet/ui/window_places.h"

namespace holvast {

namespace {

const QString kNoProposal = "xx.xx.xx.xx";
const int kIntervals[] = {200, 500, 1000, 2000, 5000, 10000};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QString StationName(const DeviceRow& row)
{
    const auto end = std::find(row.nameOfStation.begin(), row.nameOfStation.end(), std::uint8_t(0));
    return QString::fromLatin1(reinterpret_cast<const char*>(row.nameOfStation.data()),
                               qsizetype(end - row.nameOfStation.begin()));
}

bb::OperatorFrameConfig FrameConfig()
{
    bb::OperatorFrameConfig c;
    c.lineLabel = "Outputdata";
    c.echo = bb::OperatorFrameConfig::EchoPlacement::LabelledRow;
    c.echoLabel = "hex";
    c.send = bb::OperatorFrameConfig::SendPlacement::BesideLineBottom;
    const QStringList columns = {"time", "length", "data(hex)", "data(ASCII)"};
    // Both lists scroll down 24 pixels after each entry; their ASCII rule (a byte
    // below 32 as a space) is set on the models.
    c.output = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, {}, "ListView1"};
    c.monitor = {columns, bb::AsciiRule::Latin1, bb::TelegramListView::Scroll::By24Pixels, "Inputdata", "ListView2"};
    c.outputColumns = {7, false};
    c.tabPosition = QTabWidget::South;
    c.margin = 0;
    c.lineInSplitter = true;
    c.outputStretch = -1;
    c.pagesStretch = -1;
    c.splitterSizes = {165, 228};
    c.pagesFooter = true;
    c.panels = {{1, 1, 2, 2, 1}, false};
    return c;
}

}  // namespace

std::uint16_t DataSize(const QString& field)
{
    const uint v = field.trimmed().toUShort();
    return std::uint16_t(std::clamp<uint>(v, 1, 512));
}

HolvastWindow::HolvastWindow(TStatusFenster* stateWindow, bool diagnostic, QWidget* parent)
    : QMainWindow(parent), m_state(stateWindow), m_diagnostic(diagnostic)
{
    setObjectName("Form1");
    setWindowTitle("Holvast");
    resize(592, 404);
    setMinimumSize(320, 380);
    listAdapters = [](QString* error) { return HolvastSession::adapters(error); };
    m_session = new HolvastSession(this);
    m_session->setDiagnosticMode(diagnostic);
    m_adapterDialog = new AdapterDialog(this);
    m_diagnosticWindow = new DiagnosticWindow(this);
    m_scanDialog = new ScanDialog(this);
    m_gsdmlDialog = new GsdmlDialog(this);
    connect(m_gsdmlDialog, &QDialog::accepted, this, &HolvastWindow::gsdmlChosen);

    m_frame = new bb::OperatorFrame(FrameConfig(), this);
    setCentralWidget(m_frame);
    UserData = m_frame->line();
    UserData->combo()->setToolTip("Sendedaten");
    UserData->combo()->setObjectName("UserData");
    sendButton = m_frame->sendButton();
    sendButton->setText("&Send");
    sendButton->setDefault(true);  // drawn as the default button; Enter in the line is the frame's
    sendButton->setEnabled(false);
    m_sentModel = m_frame->outputModel();
    m_monitorModel = m_frame->monitorModel();
    m_dataView = m_frame->dataView();
    for (bb::TelegramListModel* m : {m_sentModel, m_monitorModel})
        m->setAsciiRenderer([](std::uint8_t b) { return b < 0x20 ? QChar(u' ') : QChar(char16_t(b)); });
    for (auto [view, model] : {std::pair{m_frame->outputView(), m_sentModel}, std::pair{m_frame->monitorView(), m_monitorModel}}) {
        auto* clear = new QAction("&clear list", view);
        clear->setObjectName("clear1");
        connect(clear, &QAction::triggered, model, &bb::TelegramListModel::clear);
        view->insertAction(m_frame->gapToggle(), clear);
    }
    buildSlotDataView();
    buildAutoSend();
    m_frame->addStatusPanels(statusBar());
    waitBar = new QProgressBar(this);
    waitBar->setMaximumWidth(120);
    waitBar->setVisible(false);
    statusBar()->addPermanentWidget(waitBar);
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalInformation);
    m_messages->setStateWindow(m_state);
    if (m_state)
        m_state->installEventFilter(this);
    m_messages->setStatusPanels(m_frame->statusPanels());
    buildMenus();
    connectSession();

    connect(UserData, &bb::UserDataLine::evaluated, this, &HolvastWindow::userDataEvaluated);
    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &HolvastWindow::sendClicked);
    connect(m_adapterDialog, &AdapterDialog::selectionChanged, this, [this](int i) { chooseAdapter(i, false); });
    connect(m_adapterDialog, &AdapterDialog::okClicked, this, [this](int i) { chooseAdapter(i, true); });
    connect(m_scanDialog, &ScanDialog::signalClicked, this, [this] { m_session->signal(); });
    connect(m_scanDialog, &ScanDialog::setClicked, this, [this] {
        // The adapter's own mask where it is known; 255.255.0.0 otherwise.
        m_session->setStationToWanted(m_adapterMask ? m_adapterMask : 0xFFFF0000u);
    });
    connect(m_scanDialog, &ScanDialog::closed, m_session, &HolvastSession::closeScan);
    connect(m_scanDialog->stationList, &QComboBox::currentIndexChanged, m_session, &HolvastSession::selectStation);
    for (QLineEdit* field : {m_scanDialog->stationName, m_scanDialog->deviceAddress})
        connect(field, &QLineEdit::textChanged, this,
                [this] {
                    m_session->setWanted(m_scanDialog->stationName->text(), m_scanDialog->deviceAddress->text());
                });

    // FormCreate
    scanSetDeviceAction->setEnabled(false);
    panel(q(m_texts.init));
    startupTimer.setSingleShot(true);
    startupTimer.setInterval(100);
    connect(&startupTimer, &QTimer::timeout, this, &HolvastWindow::activateNetwork);
    startupTimer.start();
}

HolvastWindow::~HolvastWindow() = default;

QLabel* HolvastWindow::statusPanel(int i) const
{
    return m_frame->statusPanels().value(i);
}

void HolvastWindow::setTiming(const WindowTiming& window, const CommissioningTiming& procedure)
{
    m_timing = window;
    m_proposal.setPause(bb::Millis(window.probePauseMs));
    m_session->setTiming(procedure);
}

void HolvastWindow::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

void HolvastWindow::stateLine(const QString& line, bool show)
{
    m_messages->stateLine(line, show);
}

void HolvastWindow::panel(const QString& text)
{
    m_messages->status(2, text);
}

void HolvastWindow::both(const QString& text)
{
    stateLine(text);
    panel(text);
}

void HolvastWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    exitAction = file->addAction("E&xit", this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    selectNetworkAction = options->addAction("Select Network", this, &HolvastWindow::selectNetwork);
    factoryResetAction = options->addAction("FactoryReset", this, &HolvastWindow::factoryReset);
    stateAction = options->addAction("&State", m_state, &TStatusFenster::toggle);
    scanSetDeviceAction = options->addAction("Scan/Set Device", this, &HolvastWindow::scanSetDevice);
    gsdmlAction = options->addAction("GSDML...", this, &HolvastWindow::chooseGsdml);
    readIm0Action = options->addAction("Read I&&M0", this, &HolvastWindow::readIm0);
    startAction = options->addAction("Start", this, &HolvastWindow::startConnection);
    startAction->setShortcut(QKeySequence("Ctrl+S"));
    stopAction = options->addAction("Stop", this, &HolvastWindow::stopConnection);
    stopAction->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    helpAction = help->addAction("Help", this, [this] {
        bb::openHelpOrSay("holvast.html", *m_messages);
    });
}

void HolvastWindow::buildAutoSend()
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    autoSendCheck = new QCheckBox("Autosend Off", row);
    autoSendCheck->setObjectName("CheckBox1");
    autoSendInterval = new QComboBox(row);
    autoSendInterval->setObjectName("ComboBox1");
    for (int ms : kIntervals)
        autoSendInterval->addItem(QString("%1 ms").arg(ms));
    autoSendInterval->setCurrentIndex(2);
    h->addWidget(autoSendCheck);
    h->addWidget(autoSendInterval);
    m_frame->addBelowPages(row, Qt::AlignLeft);
    autoSendTimer.setInterval(125);
    connect(&autoSendTimer, &QTimer::timeout, this, &HolvastWindow::autoSendTick);
    connect(autoSendCheck, &QCheckBox::toggled, this, [this](bool on) {
        autoSendCheck->setText(on ? "Autosend On" : "Autosend Off");
        if (on)
            autoSendTimer.start();
        else
            autoSendTimer.stop();
    });
    connect(autoSendInterval, &QComboBox::activated, this, [this](int i) {
        autoSendTimer.stop();
        autoSendTimer.setInterval(kIntervals[std::clamp(i, 0, 5)]);
        autoSendTimer.start();
    });
}

void HolvastWindow::connectSession()
{
    HolvastSession* s = m_session;
    connect(s, &HolvastSession::stateLine, this, [this](const QString& l) { stateLine(l); });
    connect(s, &HolvastSession::statePanel, this, &HolvastWindow::panel);
    connect(s, &HolvastSession::diagLine, m_diagnosticWindow, &DiagnosticWindow::addLine);
    connect(s, &HolvastSession::message, m_messages, &bb::MessageSink::message);
    connect(s, &HolvastSession::deviceFound, this,
            [this](int, const QString& mac) { m_scanDialog->stationList->addItem(mac); });
    connect(s, &HolvastSession::stationShown, this, &HolvastWindow::showStation);
    connect(s, &HolvastSession::scanLabel, m_scanDialog->statusLabel, &QLabel::setText);
    connect(s, &HolvastSession::scanLabelDot, this,
            [this] { m_scanDialog->statusLabel->setText(m_scanDialog->statusLabel->text() + "."); });
    connect(s, &HolvastSession::dialogWait, m_scanDialog, &ScanDialog::showWait);
    connect(s, &HolvastSession::busyWait, this, [this](bool on) {
        waitBar->setRange(0, 0);  // busy: the wait has its own end
        waitBar->setVisible(on);
    });
    connect(s, &HolvastSession::setAllowed, m_scanDialog->setButton, &QPushButton::setEnabled);
    connect(s, &HolvastSession::startAllowedChanged, startAction, &QAction::setEnabled);
    connect(s, &HolvastSession::factoryResetAllowed, this, [this] { factoryResetAction->setEnabled(true); });
    connect(s, &HolvastSession::stationNamePanel, this, [this](const QString& name) { m_messages->status(4, name); });
    connect(s, &HolvastSession::scanClosed, this, &HolvastWindow::scanClosed);
    connect(s, &HolvastSession::startBegun, this, [this] {
        for (QAction* a : {scanSetDeviceAction, startAction, factoryResetAction, selectNetworkAction, gsdmlAction})
            a->setEnabled(false);
        stopAction->setEnabled(true);
    });
    connect(s, &HolvastSession::stopped, this, [this] {
        for (QAction* a : {scanSetDeviceAction, startAction, factoryResetAction, selectNetworkAction, gsdmlAction})
            a->setEnabled(true);
        stopAction->setEnabled(false);
    });
    connect(s, &HolvastSession::firstInput, this, [this] {
        if (autoSendCheck->isChecked())
            autoSendTimer.start();
    });
    connect(s, &HolvastSession::inputTelegram, this, [this](const QByteArray& b) {
        listData(m_monitorModel, b, m_inputParts);
        // The view paints the window's input data; a hidden Data tab shows it when opened.
        m_dataView->showBlock(b);
        if (m_layout)
            m_slotView->showInputs(b);
    });
    connect(s, &HolvastSession::im0Read, this, &HolvastWindow::im0Read);
    connect(s, &HolvastSession::sendRefused, this, [this] { m_messages->showStateWindow(); });
    connect(s, &HolvastSession::showStateWindow, this, [this] { m_messages->showStateWindow(); });
}

// ---- the data slot by slot ------------------------------------------------------------

// The slot tree shares the Data page's mode buttons with the hex box, below both.
void HolvastWindow::buildSlotDataView()
{
    m_slotView = new SlotDataView(m_dataView);
    m_slotView->setVisible(false);
    if (auto* column = qobject_cast<QVBoxLayout*>(m_dataView->layout()))
        column->insertWidget(1, m_slotView, 1);
    for (QRadioButton* b : {m_dataView->rbHex(), m_dataView->rbDez(), m_dataView->rbASCII()})
        connect(b, &QRadioButton::clicked, this, [this] {
            m_slotView->setMode(m_dataView->rbHex()->isChecked()   ? bb::HexBoxMode::Hex
                                : m_dataView->rbDez()->isChecked() ? bb::HexBoxMode::Decimal
                                                                   : bb::HexBoxMode::Ascii);
        });
}

// A GSDML's relation: the tree of its slots in place of the hex box; none: the hex box.
void HolvastWindow::showSlotView()
{
    m_inputParts = m_layout ? InputParts(*m_layout) : std::vector<SlotDataPart>{};
    m_outputParts = m_layout ? OutputParts(*m_layout) : std::vector<SlotDataPart>{};
    if (m_layout)
        m_slotView->setRelation(*m_layout);
    m_slotView->setVisible(bool(m_layout));
    m_dataView->hexBox()->setVisible(!m_layout);
}

// A list entry; with a GSDML its hex names the slot of each submodule's bytes.
void HolvastWindow::listData(bb::TelegramListModel* list, const QByteArray& bytes,
                             const std::vector<SlotDataPart>& parts)
{
    if (parts.empty()) {
        list->append(bytes);
        return;
    }
    bb::TelegramEntry e{QString::fromLatin1(bb::TimeStampText()), int(bytes.size()), bytes};
    e.hexShown = SlotMarkedHex(bytes, parts);
    list->append(std::move(e));
}

// ---- start-up ---------------------------------------------------------------------

// The default data size, 8 bytes, must show whole in data(hex): the column takes
// what it lacks for them from data(ASCII), which needs far less for the same bytes.
void HolvastWindow::fitHexColumn(bb::TelegramListView* view)
{
    constexpr int kShownBytes = 8;
    const QFontMetrics fm = view->fontMetrics();
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789ABCDEF"))
        digit = std::max(digit, fm.horizontalAdvance(c));
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int need = kShownBytes * 2 * digit + (kShownBytes - 1) * fm.horizontalAdvance(u' ') + 2 * margin + 2;
    const int ascii = view->columnWidth(3);
    const int asciiLeast = kShownBytes * fm.horizontalAdvance(u'W') + 2 * margin;
    const int lack = std::min(need - view->columnWidth(2), ascii - asciiLeast);
    if (lack <= 0)
        return;
    view->setColumnWidth(2, view->columnWidth(2) + lack);
    view->setColumnWidth(3, ascii - lack);
}

// The state window opens where it was put, unless that covers the status bar.
bool HolvastWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_state && e->type() == QEvent::Show && m_shown && !m_statePlaced) {
        m_statePlaced = true;
        const QRect mainFrame = frameGeometry();
        // Before its first showing the state window's frame is not known yet: take the main window's.
        QRect state = m_state->frameGeometry();
        if (state == m_state->geometry())
            state = m_state->geometry().marginsAdded(QMargins(geometry().left() - mainFrame.left(),
                                                              geometry().top() - mainFrame.top(),
                                                              mainFrame.right() - geometry().right(),
                                                              mainFrame.bottom() - geometry().bottom()));
        const QRect bar(statusBar()->mapToGlobal(QPoint(0, 0)), statusBar()->size());
        const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(mainFrame.united(state));
        m_state->move(StateWindowPlace(state, mainFrame, bar, screenArea));
    }
    return QMainWindow::eventFilter(watched, e);
}

void HolvastWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    stopAction->setEnabled(false);
    startAction->setEnabled(false);
    factoryResetAction->setEnabled(false);
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(key, *UserData, *this);
    if (!error.isEmpty())
        m_messages->message(error + "\n\r in Show");
    const QString program = QCoreApplication::applicationFilePath();
    if (LoadIniTexts(IniTextsPath(program), QFileInfo(program).fileName(), m_texts) != IniTextsResult::Valid)
        stateLine("No valid INI-File found");
    m_session->setTexts(m_texts);
    panel(q(m_texts.init));

    // FormActivate (first time)
    m_frame->sizeOutputColumns();
    m_frame->sizeMonitorColumns();
    for (bb::TelegramListView* view : {m_frame->outputView(), m_frame->monitorView()})
        fitHexColumn(view);
    m_messages->status(0, " Profinet");
    m_messages->status(1, " V" + q(bb::ProductVersion()));
    const HolvastSettings st = LoadHolvastSettings(key);
    m_scanDialog->stationName->setText(q(st.dName));
    m_scanDialog->deviceAddress->setText(q(st.dIpAddr));
    m_scanDialog->inputSize->setText(q(st.sinput));
    m_scanDialog->outputSize->setText(q(st.soutput));
    m_scanDialog->moduleIdents->setText(q(st.moduleIdents));
    applyDataSizes();
    if (!st.gsdmlFile.empty()) {
        QString error;
        if (m_gsdmlDialog->restore(q(st.gsdmlFile), q(st.gsdmlDap), q(st.gsdmlModules), &error))
            gsdmlChosen();
        else
            stateLine("GSDML " + q(st.gsdmlFile) + " not taken: " + error);
    }
}

// ecat_activate: the adapter remembered from the last run, or the operator's choice.
void HolvastWindow::activateNetwork()
{
    startupTimer.stop();
    fillAdapters();
    if (m_adapters.empty())
        return;
    int remembered = LoadHolvastSettings(bb::SettingsKey::user(kToolKey)).activecard;
    if (!m_adapterOverride.isEmpty()) {
        remembered = -1;
        for (std::size_t i = 0; i < m_adapters.size(); ++i)
            if (q(m_adapters[i].name) == m_adapterOverride)
                remembered = int(i);
    }
    if (remembered >= 0 && remembered < int(m_adapters.size())) {
        m_adapterDialog->adapterList->setCurrentIndex(remembered);
        chooseAdapter(remembered, true);
    } else {
        // No usable remembered adapter: the operator chooses one (the dialog is shown).
        m_startupChoice = true;
        m_adapterDialog->show();
    }
    UserData->evaluate();
}

void HolvastWindow::fillAdapters()
{
    QString error;
    m_adapters = listAdapters(&error);
    if (m_adapters.empty()) {
        m_messages->message(error.isEmpty() ? "Failed to get adaptor names" : "Failed to get adaptor names\n" + error);
        return;
    }
    QSignalBlocker block(m_adapterDialog->adapterList);
    m_adapterDialog->adapterList->clear();
    for (const PcapAdapter& a : m_adapters)
        m_adapterDialog->adapterList->addItem(q(a.description));
    m_adapterDialog->adapterList->setCurrentIndex(-1);
}

// A change in the dialog shows the address and starts a proposal; OK (or the
// remembered adapter at start-up) also opens it.
void HolvastWindow::chooseAdapter(int index, bool open)
{
    if (index < 0 || index >= int(m_adapters.size()))
        return;
    const PcapAdapter& a = m_adapters[std::size_t(index)];
    m_adapterDialog->chosenDescription->setText(q(a.description));
    m_adapterDialog->chosenAddress->setText(q(bb::LongToIp(a.ip)));
    m_adapterMask = a.mask;
    m_adapterDialog->okButton->setEnabled(true);
    proposeAddress(a.ip);
    if (!open)
        return;
    if (m_adapterOverride.isEmpty()) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        StoreActiveCard(key, index);
    }
    if (const auto error = m_session->openAdapter(q(a.name))) {
        m_messages->message(*error);
        return;
    }
    if (std::exchange(m_startupChoice, false) || !scanSetDeviceAction->isEnabled())
        panel(q(m_texts.initOk));
    scanSetDeviceAction->setEnabled(true);
    applyDataSizes();
}

void HolvastWindow::selectNetwork()
{
    startAction->setEnabled(false);
    if (m_adapters.empty())
        fillAdapters();
    m_adapterDialog->okButton->setEnabled(m_adapterDialog->adapterList->currentIndex() >= 0);
    m_adapterDialog->show();
}

// ProposeAddress: the first address above the own one that no echo answers.
void HolvastWindow::proposeAddress(std::uint32_t own)
{
    m_scanDialog->setProposal(kNoProposal);
    m_proposalDriver.call([&](bb::Millis now) { m_proposal.start(own, now); });
}

void HolvastWindow::showProposal(const AddressProposal::Event& e)
{
    using Kind = AddressProposal::Event::Kind;
    const QString address = q(bb::LongToIp(e.address));
    switch (e.kind) {
    case Kind::NoneFree:
        m_scanDialog->setProposal(kNoProposal);
        m_scanDialog->showProbe(QString());
        return;
    case Kind::Proposed:
        m_scanDialog->setProposal(address);
        m_scanDialog->showProbe(QString());
        return;
    case Kind::Probe:
        break;
    }
    m_scanDialog->showProbe("probing " + address);
    if (m_pinger)
        m_pinger->deleteLater();
    m_pinger = new bb::IcmpPinger(this);
    connect(m_pinger, &bb::IcmpPinger::finished, this, [this, probe = e.probe](const bb::PingResult& r) {
        if (!m_proposal.awaits(probe))
            return;  // another adapter was chosen meanwhile
        if (!r.error.isEmpty())
            m_messages->message("Invalid Handle");
        m_proposalDriver.call([&](bb::Millis now) { m_proposal.echoDone(probe, r.ok, now); });
    });
    m_pinger->ping(address, bb::IcmpPinger::standardPayload(), 1000);
}

// ---- the lengths and Send -----------------------------------------------------------

void HolvastWindow::applyDataSizes()
{
    const std::uint16_t in = DataSize(m_scanDialog->inputSize->text());
    const std::uint16_t out = DataSize(m_scanDialog->outputSize->text());
    m_scanDialog->inputSize->setText(QString::number(in));
    m_scanDialog->outputSize->setText(QString::number(out));
    ControllerSettings s;
    s.stationName = m_scanDialog->stationName->text().toStdString();
    s.inputLength = in;
    s.outputLength = out;
    if (const auto m = ParseModuleIdents(m_scanDialog->moduleIdents->text().trimmed().toStdString())) {
        s.moduleIdents.typed = true;
        s.moduleIdents.idents = *m;
    }
    s.layout = m_layout;
    m_session->setSettings(s);
    UserData->evaluate();
}

void HolvastWindow::userDataEvaluated()
{
    const qsizetype length = UserData->bytes().size();
    const bool ok = m_session->sendAllowed(UserData->code(), length);
    sendButton->setEnabled(ok);
    m_messages->status(3, m_session->dataLengthText(UserData->code(), length));
    QPalette pal = UserData->echo()->palette();
    pal.setColor(QPalette::Text, ok ? Qt::black : Qt::red);
    UserData->echo()->setPalette(pal);
}

void HolvastWindow::sendClicked()
{
    if (m_session->connectionState() == 0) {
        m_session->sendOutput({});  // the hint lines, and the state window shown
        return;
    }
    if (!sendButton->isEnabled())
        return;
    const QByteArray bytes = UserData->bytes();
    if (!m_session->sendOutput(bytes))
        return;
    listData(m_sentModel, bytes, m_outputParts);
    if (m_layout)
        m_slotView->showOutputs(bytes);
    UserData->addToHistory();
}

void HolvastWindow::autoSendTick()
{
    if (m_session->connectionState() == 0) {
        autoSendTimer.stop();
        return;
    }
    const QStringList entries = UserData->historyEntries();
    if (!autoSendCheck->isChecked() || entries.isEmpty())
        return;
    const int next = (UserData->combo()->currentIndex() + 1) % int(entries.size());
    UserData->combo()->setCurrentIndex(next);
    UserData->evaluate();
    if (sendButton->isEnabled())
        sendClicked();
}

void HolvastWindow::autoSendOff()
{
    autoSendTimer.stop();
    autoSendInterval->setCurrentIndex(2);
    autoSendTimer.setInterval(1000);
    autoSendCheck->setChecked(false);
}

// ---- Scan/Set Device ------------------------------------------------------------------
// The procedure is the session's (Commissioning); the window shows what it says.

void HolvastWindow::scanSetDevice()
{
    if (m_diagnostic)
        m_diagnosticWindow->show();
    const Commissioning::ScanStart started = m_session->scan();
    if (started == Commissioning::ScanStart::NotNow)
        return;
    autoSendOff();
    m_scanDialog->macLabel->setText("NEXILUS-MAC:");
    m_scanDialog->statusLabel->setText(started == Commissioning::ScanStart::Busy ? QString("busy") : q(m_texts.scan));
    m_scanDialog->stationList->clear();
    m_diagnosticWindow->clear();
    m_scanDialog->show();
}

void HolvastWindow::showStation(int row)
{
    if (row < 0 || std::size_t(row) >= m_session->deviceCount())
        return;
    const DeviceRow device = m_session->device(std::size_t(row));
    QSignalBlocker block(m_scanDialog->stationList);
    m_scanDialog->stationList->setCurrentIndex(row);
    QString product;
    if (const Gsdml* g = m_gsdmlDialog->gsdml(); g && g->vendorId == device.vendorId && g->deviceId == device.deviceId)
        product = " /  " + q(g->productName());  // the station is the device of the loaded GSDML
    m_scanDialog->statusLabel->setText("Name: " + StationName(device) + " /  IP-Addr: " + q(bb::LongToIp(device.ip)) +
                                       product);
    m_scanDialog->macLabel->setText("NEXILUS-MAC:" + q(MacText(device.mac)));
}

// The GSDML dialog; its choice becomes the relation Start connects, and the state
// window lists where each module's data sits in the input and output images.
void HolvastWindow::chooseGsdml()
{
    m_gsdmlDialog->open();
}

void HolvastWindow::gsdmlChosen()
{
    QString error;
    m_layout = m_gsdmlDialog->layout(&error);
    showSlotView();
    applyDataSizes();
    HolvastSettings stored;
    if (m_layout) {
        stored.gsdmlFile = m_gsdmlDialog->fileName().toStdString();
        stored.gsdmlDap = m_gsdmlDialog->dapId().toStdString();
        stored.gsdmlModules = m_gsdmlDialog->choiceText().toStdString();
    }
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    StoreGsdmlChoice(key, stored);
    if (!m_layout) {
        stateLine("GSDML: none, the data sizes of Scan/Set Device");
        return;
    }
    stateLine("GSDML: " + QFileInfo(m_gsdmlDialog->fileName()).fileName());
    int in = 0, out = 0;
    for (const ArSubmodule& sub : m_layout->submodules) {
        const QString where = QStringLiteral("slot %1 subslot %2 '%3'").arg(sub.slot).arg(sub.subslot).arg(q(sub.submoduleName));
        if (sub.inputLength)
            stateLine(where + QStringLiteral(": input bytes %1-%2").arg(in).arg(in + sub.inputLength - 1));
        if (sub.outputLength)
            stateLine(where + QStringLiteral(": output bytes %1-%2").arg(out).arg(out + sub.outputLength - 1));
        in += sub.inputLength;
        out += sub.outputLength;
    }
}

// I&M0 of the access point, read in the running relation; the answer in the state window.
void HolvastWindow::readIm0()
{
    if (!m_session->readIm0())
        stateLine("I&M0 not read: the relation does not run", true);
}

void HolvastWindow::im0Read(bool ok, const QString& text)
{
    if (!ok) {
        stateLine(text, true);
        return;
    }
    // im0;<vendor id>;<order id>;<serial>;<hardware revision>;<software revision>
    const QStringList f = text.split(u';');
    if (f.size() < 6)
        return;
    stateLine(QStringLiteral("I&M0: vendor 0x%1, order ID %2, serial number %3, hardware revision %4, software "
                             "revision %5")
                  .arg(f[1], f[2], f[3], f[4], f[5]),
              true);
}

// The scan dialog's procedure ended: its fields are kept and taken.
void HolvastWindow::scanClosed()
{
    if (m_scanDialog->isVisible())
        m_scanDialog->close();
    HolvastSettings s;
    s.dName = m_scanDialog->stationName->text().toStdString();
    s.dIpAddr = m_scanDialog->deviceAddress->text().toStdString();
    s.sinput = m_scanDialog->inputSize->text().toStdString();
    s.soutput = m_scanDialog->outputSize->text().toStdString();
    s.moduleIdents = m_scanDialog->moduleIdents->text().toStdString();
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    StoreScanFields(key, s);
    applyDataSizes();
    autoSendOff();
}

// ---- FactoryReset, Start, Stop ----------------------------------------------------------

void HolvastWindow::factoryReset()
{
    m_session->factoryReset();
}

void HolvastWindow::startConnection()
{
    applyDataSizes();
    m_session->startConnection();
    UserData->evaluate();
}

void HolvastWindow::stopConnection()
{
    m_session->stopConnection();
}

void HolvastWindow::closeEvent(QCloseEvent* e)
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    bb::storeWindowSettings(key, *UserData, *this);
    key.sync();
    if (stopAction->isEnabled())
        m_session->stopConnection();
    m_adapterDialog->close();
    m_diagnosticWindow->close();
    m_scanDialog->close();
    m_state->close();
    e->accept();
}

}  // namespace holvast
