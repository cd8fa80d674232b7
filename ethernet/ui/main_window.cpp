#include "ethernet/ui/main_window.h"

#include "common/core/product_version.h"
#include "common/core/list_columns.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/repeat_controller.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "ethernet/core/exchange_texts.h"
#include "ethernet/core/transfer_rules.h"
#include "ethernet/io/send_record.h"
#include "ethernet/io/vanmir_session.h"
#include "ethernet/ui/ethernet_settings_dialog.h"
#include "ethernet/ui/ethernet_settings_store.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vanmir {

namespace {

QString qs(const char* text) { return QString::fromLatin1(text); }

}  // namespace

VanmirWindow::VanmirWindow(const WindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      m_options(options),
      m_session(new VanmirSession(this)),
      m_dialog(new TEthernet(this)),
      m_state(new TStatusFenster)
{
    setObjectName("TForm1");
    setWindowTitle("Vanmir - Ethernet TCP/UDP");
    buildMenus();
    buildControls();
    resize(720, 620);

    connect(m_session, &VanmirSession::received, this, &VanmirWindow::showReceived);
    connect(m_session, &VanmirSession::logLine, this, [this](const QString& line) {
        Info->appendPlainText(line);
        Info->verticalScrollBar()->setValue(Info->verticalScrollBar()->maximum());
    });
    connect(m_session, &VanmirSession::datagramsDropped, this, &VanmirWindow::showDatagramsDropped);
    connect(m_session, &VanmirSession::connectedChanged, this, &VanmirWindow::setConnectedPanel);
    connect(m_session, &VanmirSession::startStopOutcome, this, &VanmirWindow::showOutcome);
    connect(m_session, &VanmirSession::errorRaised, m_messages, &bb::MessageSink::message);
}

VanmirWindow::~VanmirWindow()
{
    m_session->shutdown();
    delete m_state;
}

void VanmirWindow::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

bb::UserDataLine* VanmirWindow::userData() const { return m_frame->line(); }
bb::TelegramListModel* VanmirWindow::outputModel() const { return m_frame->outputModel(); }
bb::TelegramListModel* VanmirWindow::inputModel() const { return m_frame->monitorModel(); }
bb::DataViewPanel* VanmirWindow::dataView() const { return m_frame->dataView(); }
QLabel* VanmirWindow::statusPanel(int i) const { return m_frame->statusPanels().value(i); }
bool VanmirWindow::repeating() const { return m_frame->repeat()->isOn(); }

void VanmirWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    Beenden1 = file->addAction("E&xit", this, &QWidget::close);
    QMenu* opts = menuBar()->addMenu("&Options");
    Einstellungen1 = opts->addAction("&Settings", this, &VanmirWindow::SettingsClick);
    State1 = opts->addAction("&State", this, [this] { m_state->toggle(); });
    Start1 = opts->addAction("Start", this, &VanmirWindow::StartClick);
    Start1->setShortcut(QKeySequence("Ctrl+S"));
    Stop1 = opts->addAction("Stop", this, &VanmirWindow::StopClick);
    Stop1->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    Help1 = help->addAction("Help", this, &VanmirWindow::HelpClick);
}

namespace {

bb::OperatorFrameConfig frameConfig()
{
    bb::OperatorFrameConfig c;
    c.line.sendRule = bb::UserDataLineConfig::SendRule::Always;
    bb::RepeatControlsConfig repeat;
    for (std::size_t i = 0; i < kRepeatIntervalsMs.size(); ++i)
        repeat.rules.intervals.push_back({kRepeatIntervalTexts[i], kRepeatIntervalsMs[i]});
    repeat.rules.defaultIndex = kDefaultRepeatIndex;
    repeat.initialLabel = "Autorepeat off";
    repeat.onLabel = qs(kAutorepeatOn);
    repeat.offLabel = qs(kAutorepeatOff);
    c.repeat = repeat;
    c.output = {{"time", "length", "data(hex)", "data(ASCII)"}, bb::AsciiRule::Latin1,
                bb::TelegramListView::Scroll::BringIntoView, "Outputdata", "ListView1"};
    c.monitor = {{"time", "len", "data(hex)", "data(ASCII)"}, bb::AsciiRule::Latin1,
                 bb::TelegramListView::Scroll::BringIntoView, "Inputdata", "ListView2"};
    c.dataVariant = bb::HexBoxVariant{64, false, true};
    c.outputColumns = {10, true};
    c.panels = {{0, 0, 0, 1}, true};
    return c;
}

}  // namespace

void VanmirWindow::buildControls()
{
    m_frame = new bb::OperatorFrame(frameConfig(), this);
    setCentralWidget(m_frame);
    SendBtn = m_frame->sendButton();
    Button1 = m_frame->repeatButton();
    CheckBox1 = m_frame->increment();
    ComboBox1 = m_frame->repeatInterval();
    Label3 = m_frame->repeatLabel();
    Timer1 = m_frame->repeat()->timer();
    PageControl1 = m_frame->pages();
    ListView1 = m_frame->outputView();
    ListView2 = m_frame->monitorView();

    m_frame->addStatusPanels(statusBar());
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::OpenWarningOncePerText);
    m_messages->setStateWindow(m_state);
    m_messages->setStatusPanels(m_frame->statusPanels());
    m_messages->status(0, qs(texts::kPanelEthernet));
    m_messages->status(1, QString::fromStdString(texts::VersionPanelText(bb::ProductVersion())));
    m_messages->status(2, qs(texts::kPanelInitialize));
    m_messages->status(3, QString::fromStdString(texts::SendDataLengthText(0)));

    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &VanmirWindow::SendBtnClick);
    // Without Increment the same line goes again at every tick.
    connect(m_frame, &bb::OperatorFrame::repeatDue, this, [this] { SendBtnClick(); });
    connect(m_frame->line(), &bb::UserDataLine::evaluated, this, &VanmirWindow::UserDataChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == dataView())
            dataView()->showBlock(m_receiveRecord);
    });
}

void VanmirWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        firstActivation();
    }
}

bool VanmirWindow::event(QEvent* e)
{
    // Every activation evaluates the user-data line again.
    if (e->type() == QEvent::WindowActivate && m_activated)
        userData()->evaluate();
    return QMainWindow::event(e);
}

void VanmirWindow::firstActivation()
{
    setOutputColumns();
    m_messages->status(2, qs(texts::kPanelIdle));
    if (m_options.overrides) {
        m_dialog->setSettings(*m_options.overrides);
    } else {
        m_dialog->setSettings(LoadEthernetSettings(bb::SettingsKey::user(kSettingsKey)));
    }
    Info = m_dialog->takeLogPage();
    PageControl1->addTab(Info, "Info");
    PageControl1->setCurrentIndex(0);
    ComboBox1->setCurrentIndex(kDefaultRepeatIndex);
    m_frame->repeat()->selectInterval(kDefaultRepeatIndex);

    bb::SettingsKey windowKey = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(windowKey, *userData(), *this);
    if (!error.isEmpty())
        m_messages->message(error + "\n\r in Show");
    m_frame->loadFrameSettings(windowKey);
    userData()->evaluate();
    if (m_options.startAtShow)
        QTimer::singleShot(0, this, &VanmirWindow::StartClick);
}

void VanmirWindow::setOutputColumns()
{
    m_frame->sizeOutputColumns();
    // The input list keeps readable widths of its own.
    const int col0 = ListView1->fontMetrics().horizontalAdvance(QString::fromLatin1(bb::kTimeColumnSample));
    const int w = (ListView1->viewport()->width() - col0) / 10;
    QHeaderView* h2 = ListView2->header();
    h2->resizeSection(0, col0);
    h2->resizeSection(1, ListView2->fontMetrics().horizontalAdvance("00000"));
    h2->resizeSection(2, 3 * w);
}

void VanmirWindow::UserDataChange()
{
    const bb::UserDataLine* line = userData();
    const std::size_t n = line->code() == 0 ? line->result().bytes.size() : 0;
    m_messages->status(3, QString::fromStdString(texts::SendDataLengthText(n)));
}

void VanmirWindow::SendBtnClick()
{
    if (!isVisible())
        return;
    bb::UserDataLine* line = userData();
    bool tooLong = false;
    const QByteArray record = SendRecord(line->bytes(), &tooLong);
    if (tooLong)
        m_messages->message(qs(kSendTooLongMessage));
    m_session->send(record, m_dialog->Remote_IP->text(), m_dialog->Remote_Port->text());
    // Listed whether or not anything went out; a line with an error lists its message.
    outputModel()->appendSent(record, line->code() == 0 ? QString() : line->echo()->text());
    line->addToHistory();
}

void VanmirWindow::showReceived(const QByteArray& chunk)
{
    m_receiveRecord = chunk;
    if (!isVisible())
        return;
    inputModel()->append(chunk);
    if (PageControl1->currentWidget() == dataView())
        dataView()->showBlock(chunk);
}

// One line for the drops, kept up to date while it is the Info page's last line,
// so a flood does not fill the page with it.
void VanmirWindow::showDatagramsDropped(quint64 total)
{
    const QString line = QStringLiteral("%1 datagrams dropped by the system").arg(total);
    QTextDocument* doc = Info->document();
    if (m_dropLineBlock >= 0 && m_dropLineBlock == doc->blockCount() - 1 &&
        doc->lastBlock().text().endsWith(QLatin1String(" datagrams dropped by the system"))) {
        QTextCursor cursor(doc->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    } else {
        Info->appendPlainText(line);
        m_dropLineBlock = doc->blockCount() - 1;
    }
    Info->verticalScrollBar()->setValue(Info->verticalScrollBar()->maximum());
}

void VanmirWindow::StartClick() { m_session->start(m_dialog->settings()); }

void VanmirWindow::StopClick() { m_session->stop(); }

void VanmirWindow::SettingsClick()
{
    m_messages->stateLine("Change Settings");
    if (m_dialog->exec() != QDialog::Accepted || !storing())
        return;
    bb::SettingsKey key = bb::SettingsKey::user(kSettingsKey);
    if (!StoreEthernetSettings(key, m_dialog->settings()).isEmpty())
        m_messages->stateLine("Error changing or storing settings", true);
}

void VanmirWindow::HelpClick()
{
    bb::openHelpOrSay(m_helpPage, *m_messages,
                      bb::helpFileMissingText(m_helpPage));
}

void VanmirWindow::Button1Click() { m_frame->repeat()->toggle(); }

void VanmirWindow::setConnectedPanel(bool connected)
{
    m_messages->status(2, qs(connected ? texts::kPanelConnected : texts::kPanelIdle));
}

void VanmirWindow::showOutcome(StartStopOutcome outcome)
{
    // A failed Start and a Stop turn the Send caption red; a client's connection black.
    SendBtn->setStyleSheet(outcome == StartStopOutcome::ClientConnected ? "" : "color: red;");
}

void VanmirWindow::closeEvent(QCloseEvent* event)
{
    m_frame->repeat()->setOn(false);
    if (storing()) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        m_frame->storeFrameSettings(key);
        bb::storeWindowSettings(key, *userData(), *this);  // the window closes also after an error
    }
    if (RoleOf(m_dialog->settings()) == Role::TcpServer) {
        m_messages->inform("Stop Server");
        if (m_session->role() == Role::TcpServer)
            m_session->stop();
    }
    m_session->shutdown();
    m_state->hide();
    event->accept();
}

}  // namespace vanmir
