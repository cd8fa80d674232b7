// TForm1's widgets, menus and procedures.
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
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

#include "common/core/ipv4_text.h"
#include "common/core/product_version.h"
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

TForm1::TForm1(TStatusFenster* stateWindow, bool diagnostic, QWidget* parent)
    : QMainWindow(parent), m_state(stateWindow), m_diagnostic(diagnostic)
{
    setObjectName("Form1");
    setWindowTitle("Holvast");
    resize(592, 404);
    setMinimumSize(320, 380);
    listAdapters = [](QString* error) { return HolvastSession::adapters(error); };
    m_session = new HolvastSession(this);
    m_session->setDiagnosticMode(diagnostic);
    m_form2 = new TForm2(this);
    m_form3 = new TForm3(this);
    m_form5 = new TForm5(this);

    m_frame = new bb::OperatorFrame(FrameConfig(), this);
    setCentralWidget(m_frame);
    UserData = m_frame->line();
    UserData->combo()->setToolTip("Sendedaten");
    UserData->combo()->setObjectName("UserData");
    SendBtn = m_frame->sendButton();
    SendBtn->setText("&Send");
    SendBtn->setDefault(true);  // drawn as the default button; Enter in the line is the frame's
    SendBtn->setEnabled(false);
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
    buildAutoSend();
    m_frame->addStatusPanels(statusBar());
    WaitBar = new QProgressBar(this);
    WaitBar->setMaximumWidth(120);
    WaitBar->setVisible(false);
    statusBar()->addPermanentWidget(WaitBar);
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalInformation);
    m_messages->setStateWindow(m_state);
    if (m_state)
        m_state->installEventFilter(this);
    m_messages->setStatusPanels(m_frame->statusPanels());
    buildMenus();
    connectSession();

    connect(UserData, &bb::UserDataLine::evaluated, this, &TForm1::UserDataChange);
    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &TForm1::SendBtnClick);
    connect(m_form2, &TForm2::selectionChanged, this, [this](int i) { chooseAdapter(i, false); });
    connect(m_form2, &TForm2::okClicked, this, [this](int i) { chooseAdapter(i, true); });
    connect(m_form5, &TForm5::signalClicked, this, [this] { m_session->signal(); });
    connect(m_form5, &TForm5::setClicked, this, [this] {
        // The adapter's own mask where it is known; 255.255.0.0 otherwise.
        m_session->setStationToWanted(m_adapterMask ? m_adapterMask : 0xFFFF0000u);
    });
    connect(m_form5, &TForm5::closed, m_session, &HolvastSession::closeScan);
    connect(m_form5->ComboBox1, &QComboBox::currentIndexChanged, m_session, &HolvastSession::selectStation);
    for (QLineEdit* field : {m_form5->DName, m_form5->DIpAddr})
        connect(field, &QLineEdit::textChanged, this,
                [this] { m_session->setWanted(m_form5->DName->text(), m_form5->DIpAddr->text()); });
    m_probeTimer.setSingleShot(true);
    connect(&m_probeTimer, &QTimer::timeout, this, &TForm1::probeNext);

    // FormCreate
    SetDevice1->setEnabled(false);
    panel(q(m_texts.init));
    Timer1.setSingleShot(true);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1.start();
}

TForm1::~TForm1() = default;

QLabel* TForm1::statusPanel(int i) const
{
    return m_frame->statusPanels().value(i);
}

void TForm1::setTiming(const WindowTiming& window, const CommissioningTiming& procedure)
{
    m_timing = window;
    m_session->setTiming(procedure);
}

void TForm1::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

void TForm1::stateLine(const QString& line, bool show)
{
    m_messages->stateLine(line, show);
}

void TForm1::panel(const QString& text)
{
    m_messages->status(2, text);
}

void TForm1::both(const QString& text)
{
    stateLine(text);
    panel(text);
}

void TForm1::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    Beenden1 = file->addAction("E&xit", this, &QWidget::close);
    QMenu* options = menuBar()->addMenu("&Options");
    SelectNetwork1 = options->addAction("Select Network", this, &TForm1::SelectNetwork1Click);
    FactoryReset1 = options->addAction("FactoryReset", this, &TForm1::FactoryReset1Click);
    state1 = options->addAction("&State", m_state, &TStatusFenster::toggle);
    SetDevice1 = options->addAction("Scan/Set Device", this, &TForm1::SetDevice1Click);
    startServer1 = options->addAction("Start", this, &TForm1::startServer1Click);
    startServer1->setShortcut(QKeySequence("Ctrl+S"));
    stopServer1 = options->addAction("Stop", this, &TForm1::stopServer1Click);
    stopServer1->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    Help2 = help->addAction("Help", this, [this] {
        bb::openHelpOrSay("holvast.html", *m_messages);
    });
}

void TForm1::buildAutoSend()
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    CheckBox1 = new QCheckBox("Autosend Off", row);
    CheckBox1->setObjectName("CheckBox1");
    ComboBox1 = new QComboBox(row);
    ComboBox1->setObjectName("ComboBox1");
    for (int ms : kIntervals)
        ComboBox1->addItem(QString("%1 ms").arg(ms));
    ComboBox1->setCurrentIndex(2);
    h->addWidget(CheckBox1);
    h->addWidget(ComboBox1);
    m_frame->addBelowPages(row, Qt::AlignLeft);
    Timer3.setInterval(125);
    connect(&Timer3, &QTimer::timeout, this, &TForm1::AutoSendTick);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        CheckBox1->setText(on ? "Autosend On" : "Autosend Off");
        if (on)
            Timer3.start();
        else
            Timer3.stop();
    });
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) {
        Timer3.stop();
        Timer3.setInterval(kIntervals[std::clamp(i, 0, 5)]);
        Timer3.start();
    });
}

void TForm1::connectSession()
{
    HolvastSession* s = m_session;
    connect(s, &HolvastSession::stateLine, this, [this](const QString& l) { stateLine(l); });
    connect(s, &HolvastSession::statePanel, this, &TForm1::panel);
    connect(s, &HolvastSession::diagLine, m_form3, &TForm3::addLine);
    connect(s, &HolvastSession::message, m_messages, &bb::MessageSink::message);
    connect(s, &HolvastSession::deviceFound, this, [this](int, const QString& mac) { m_form5->ComboBox1->addItem(mac); });
    connect(s, &HolvastSession::stationShown, this, &TForm1::showStation);
    connect(s, &HolvastSession::scanLabel, m_form5->Label2, &QLabel::setText);
    connect(s, &HolvastSession::scanLabelDot, this, [this] { m_form5->Label2->setText(m_form5->Label2->text() + "."); });
    connect(s, &HolvastSession::dialogWait, m_form5, &TForm5::showWait);
    connect(s, &HolvastSession::busyWait, this, [this](bool on) {
        WaitBar->setRange(0, 0);  // busy: the wait has its own end
        WaitBar->setVisible(on);
    });
    connect(s, &HolvastSession::setAllowed, m_form5->Button2, &QPushButton::setEnabled);
    connect(s, &HolvastSession::startAllowedChanged, startServer1, &QAction::setEnabled);
    connect(s, &HolvastSession::factoryResetAllowed, this, [this] { FactoryReset1->setEnabled(true); });
    connect(s, &HolvastSession::stationNamePanel, this, [this](const QString& name) { m_messages->status(4, name); });
    connect(s, &HolvastSession::scanClosed, this, &TForm1::scanClosed);
    connect(s, &HolvastSession::startBegun, this, [this] {
        for (QAction* a : {SetDevice1, startServer1, FactoryReset1, SelectNetwork1})
            a->setEnabled(false);
        stopServer1->setEnabled(true);
    });
    connect(s, &HolvastSession::stopped, this, [this] {
        for (QAction* a : {SetDevice1, startServer1, FactoryReset1, SelectNetwork1})
            a->setEnabled(true);
        stopServer1->setEnabled(false);
    });
    connect(s, &HolvastSession::firstInput, this, [this] {
        if (CheckBox1->isChecked())
            Timer3.start();
    });
    connect(s, &HolvastSession::inputTelegram, this, [this](const QByteArray& b) {
        m_monitorModel->append(b);
        // The view paints the window's input data; a hidden Data tab shows it when opened.
        m_dataView->showBlock(b);
    });
    connect(s, &HolvastSession::sendRefused, this, [this] { m_messages->showStateWindow(); });
    connect(s, &HolvastSession::showStateWindow, this, [this] { m_messages->showStateWindow(); });
}

// ---- start-up ---------------------------------------------------------------------

// The default data size, 8 bytes, must show whole in data(hex): the column takes
// what it lacks for them from data(ASCII), which needs far less for the same bytes.
void TForm1::fitHexColumn(bb::TelegramListView* view)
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
bool TForm1::eventFilter(QObject* watched, QEvent* e)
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

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    stopServer1->setEnabled(false);
    startServer1->setEnabled(false);
    FactoryReset1->setEnabled(false);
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
    m_form5->DName->setText(q(st.dName));
    m_form5->DIpAddr->setText(q(st.dIpAddr));
    m_form5->Sinput->setText(q(st.sinput));
    m_form5->Soutput->setText(q(st.soutput));
    m_form5->ModuleIdents->setText(q(st.moduleIdents));
    applyDataSizes();
}

// ecat_activate: the adapter remembered from the last run, or the operator's choice.
void TForm1::Timer1Timer()
{
    Timer1.stop();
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
        m_form2->ComboBox1->setCurrentIndex(remembered);
        chooseAdapter(remembered, true);
    } else {
        // No usable remembered adapter: the operator chooses one (the dialog is shown).
        m_startupChoice = true;
        m_form2->show();
    }
    UserData->evaluate();
}

void TForm1::fillAdapters()
{
    QString error;
    m_adapters = listAdapters(&error);
    if (m_adapters.empty()) {
        m_messages->message(error.isEmpty() ? "Failed to get adaptor names" : "Failed to get adaptor names\n" + error);
        return;
    }
    QSignalBlocker block(m_form2->ComboBox1);
    m_form2->ComboBox1->clear();
    for (const PcapAdapter& a : m_adapters)
        m_form2->ComboBox1->addItem(q(a.description));
    m_form2->ComboBox1->setCurrentIndex(-1);
}

// A change in the dialog shows the address and starts a proposal; OK (or the
// remembered adapter at start-up) also opens it.
void TForm1::chooseAdapter(int index, bool open)
{
    if (index < 0 || index >= int(m_adapters.size()))
        return;
    const PcapAdapter& a = m_adapters[std::size_t(index)];
    m_form2->Label2->setText(q(a.description));
    m_form2->Label3->setText(q(bb::LongToIp(a.ip)));
    m_adapterMask = a.mask;
    m_form2->Button1->setEnabled(true);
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
    if (std::exchange(m_startupChoice, false) || !SetDevice1->isEnabled())
        panel(q(m_texts.initOk));
    SetDevice1->setEnabled(true);
    applyDataSizes();
}

void TForm1::SelectNetwork1Click()
{
    startServer1->setEnabled(false);
    if (m_adapters.empty())
        fillAdapters();
    m_form2->Button1->setEnabled(m_form2->ComboBox1->currentIndex() >= 0);
    m_form2->show();
}

// ProposeAddress: the first address above the own one that no echo answers; a
// probe every second, never one ending in 255.
void TForm1::proposeAddress(std::uint32_t own)
{
    ++m_proposalRun;
    m_form5->setProposal(kNoProposal);
    m_probeTimer.stop();
    if (own == 0)
        return;
    m_probe = own;
    m_probeTimer.start(m_timing.probePauseMs);
}

void TForm1::probeNext()
{
    if ((m_probe & 0xFF) >= 254) {
        m_form5->setProposal(kNoProposal);
        m_form5->showProbe(QString());
        return;
    }
    ++m_probe;
    const QString address = q(bb::LongToIp(m_probe));
    m_form5->showProbe("probing " + address);
    if (m_pinger)
        m_pinger->deleteLater();
    m_pinger = new bb::IcmpPinger(this);
    const int run = m_proposalRun;
    connect(m_pinger, &bb::IcmpPinger::finished, this, [this, run, address](const bb::PingResult& r) {
        if (run != m_proposalRun)
            return;  // another adapter was chosen meanwhile
        if (!r.error.isEmpty())
            m_messages->message("Invalid Handle");
        if (!r.ok) {
            m_form5->setProposal(address);
            m_form5->showProbe(QString());
            return;
        }
        m_probeTimer.start(m_timing.probePauseMs);
    });
    m_pinger->ping(address, bb::IcmpPinger::standardPayload(), 1000);
}

// ---- the lengths and Send -----------------------------------------------------------

void TForm1::applyDataSizes()
{
    const std::uint16_t in = DataSize(m_form5->Sinput->text());
    const std::uint16_t out = DataSize(m_form5->Soutput->text());
    m_form5->Sinput->setText(QString::number(in));
    m_form5->Soutput->setText(QString::number(out));
    ControllerSettings s;
    s.stationName = m_form5->DName->text().toStdString();
    s.inputLength = in;
    s.outputLength = out;
    if (const auto m = ParseModuleIdents(m_form5->ModuleIdents->text().trimmed().toStdString())) {
        s.moduleIdents.typed = true;
        s.moduleIdents.idents = *m;
    }
    m_session->setSettings(s);
    UserData->evaluate();
}

void TForm1::UserDataChange()
{
    const qsizetype length = UserData->bytes().size();
    const bool ok = m_session->sendAllowed(UserData->code(), length);
    SendBtn->setEnabled(ok);
    m_messages->status(3, m_session->dataLengthText(UserData->code(), length));
    QPalette pal = UserData->echo()->palette();
    pal.setColor(QPalette::Text, ok ? Qt::black : Qt::red);
    UserData->echo()->setPalette(pal);
}

void TForm1::SendBtnClick()
{
    if (m_session->connectionState() == 0) {
        m_session->sendOutput({});  // the hint lines, and the state window shown
        return;
    }
    if (!SendBtn->isEnabled())
        return;
    const QByteArray bytes = UserData->bytes();
    if (!m_session->sendOutput(bytes))
        return;
    m_sentModel->append(bytes);
    UserData->addToHistory();
}

void TForm1::AutoSendTick()
{
    if (m_session->connectionState() == 0) {
        Timer3.stop();
        return;
    }
    const QStringList entries = UserData->historyEntries();
    if (!CheckBox1->isChecked() || entries.isEmpty())
        return;
    const int next = (UserData->combo()->currentIndex() + 1) % int(entries.size());
    UserData->combo()->setCurrentIndex(next);
    UserData->evaluate();
    if (SendBtn->isEnabled())
        SendBtnClick();
}

void TForm1::autoSendOff()
{
    Timer3.stop();
    ComboBox1->setCurrentIndex(2);
    Timer3.setInterval(1000);
    CheckBox1->setChecked(false);
}

// ---- Scan/Set Device ------------------------------------------------------------------
// The procedure is the session's (Commissioning); the window shows what it says.

void TForm1::SetDevice1Click()
{
    if (m_diagnostic)
        m_form3->show();
    const Commissioning::ScanStart started = m_session->scan();
    if (started == Commissioning::ScanStart::NotNow)
        return;
    autoSendOff();
    m_form5->Label1->setText("NEXILUS-MAC:");
    m_form5->Label2->setText(started == Commissioning::ScanStart::Busy ? QString("busy") : q(m_texts.scan));
    m_form5->ComboBox1->clear();
    m_form3->clear();
    m_form5->show();
}

void TForm1::showStation(int row)
{
    if (row < 0 || std::size_t(row) >= m_session->deviceCount())
        return;
    const DeviceRow device = m_session->device(std::size_t(row));
    QSignalBlocker block(m_form5->ComboBox1);
    m_form5->ComboBox1->setCurrentIndex(row);
    m_form5->Label2->setText("Name: " + StationName(device) + " /  IP-Addr: " + q(bb::LongToIp(device.ip)));
    m_form5->Label1->setText("NEXILUS-MAC:" + q(MacText(device.mac)));
}

// The scan dialog's procedure ended: its fields are kept and taken.
void TForm1::scanClosed()
{
    if (m_form5->isVisible())
        m_form5->close();
    HolvastSettings s;
    s.dName = m_form5->DName->text().toStdString();
    s.dIpAddr = m_form5->DIpAddr->text().toStdString();
    s.sinput = m_form5->Sinput->text().toStdString();
    s.soutput = m_form5->Soutput->text().toStdString();
    s.moduleIdents = m_form5->ModuleIdents->text().toStdString();
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    StoreScanFields(key, s);
    applyDataSizes();
    autoSendOff();
}

// ---- FactoryReset, Start, Stop ----------------------------------------------------------

void TForm1::FactoryReset1Click()
{
    m_session->factoryReset();
}

void TForm1::startServer1Click()
{
    applyDataSizes();
    m_session->startConnection();
    UserData->evaluate();
}

void TForm1::stopServer1Click()
{
    m_session->stopConnection();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    bb::storeWindowSettings(key, *UserData, *this);
    key.sync();
    if (stopServer1->isEnabled())
        m_session->stopConnection();
    m_form2->close();
    m_form3->close();
    m_form5->close();
    m_state->close();
    e->accept();
}

}  // namespace holvast
