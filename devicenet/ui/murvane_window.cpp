#include "devicenet/ui/murvane_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "canlink/ui/bus_monitor_model.h"
#include "canlink/ui/bus_monitor_view.h"
#include "canlink/ui/converter_dialog.h"
#include "canlink/ui/converter_settings_store.h"
#include "common/core/product_version.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"
#include "devicenet/core/devicenet_network_lines.h"
#include "devicenet/io/murvane_session.h"

namespace murvane {

namespace {

constexpr int kEchoBytes = 82;

enum Panel { PanelTool, PanelVersion, PanelMessage, PanelConverter };

// TFeldbus, "Feldbus".
constexpr canlink::ConverterDialogLook kFeldbusLook{"Feldbus", "Feldbus", "DeviceNetPort", "DeviceNetBaudrate",
                                                   "Baudrate (RS-Side PC-CAN-Adapter) 38400", "Cancel",
                                                   /*labelsAbove=*/true, /*titleOnly=*/false};

bb::OperatorFrameConfig frameConfig()
{
    bb::OperatorFrameConfig c;
    // Murvane completes typed text from the history and compares its entries
    // without regard to case.
    c.line.complete = true;
    c.line.compare = bb::UserDataHistory::Compare::IgnoreCase;
    c.line.echoCut = kEchoBytes;
    c.echoName = "Edit1";
    c.sendName = "Button2";
    const QStringList headers{"Time", "Len", "Data(Hex)", "Data(ASCII)"};
    c.output = {headers, bb::AsciiRule::ReceivedZeroAsSpace, bb::TelegramListView::Scroll::By24Pixels, "OutputData  (hex)",
                "ListView1"};
    c.monitor = {headers, bb::AsciiRule::ReceivedZeroAsSpace, bb::TelegramListView::Scroll::By24Pixels, QString(),
                 "ListView2"};
    c.dataVariant = bb::HexBoxVariant{64, false, true};
    c.dataCaptions = {"Hex", "Dez", "Ascii"};
    c.panels = {{0, 0, 1, 0}, true};
    return c;
}

// A page of lines that opens where it was scrolled to. A plain text edit makes its
// text cursor visible at its first show, and the cursor has ridden along with every
// line appended at the end: a page opened after long lines came in would show their
// ends and hide the identifier and length columns.
class PageMemo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void showEvent(QShowEvent* event) override
    {
        const int x = horizontalScrollBar()->value();
        QPlainTextEdit::showEvent(event);
        horizontalScrollBar()->setValue(x);
    }
};

QPlainTextEdit* memo(const char* name, QWidget* parent)
{
    auto* m = new PageMemo(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setMaximumBlockCount(TMurvane::kPageLines);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

void appendLines(QPlainTextEdit* m, const QString& text)
{
    QScrollBar* bar = m->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m->appendPlainText(text);
    if (atEnd)
        bar->setValue(bar->maximum());
}

}  // namespace

TMurvane::TMurvane(const MurvaneOptions& options, QWidget* parent)
    : QMainWindow(parent),
      m_options(options),
      m_session(new MurvaneSession(this)),
      m_converterDialog(new canlink::ConverterDialog(kFeldbusLook, this))
{
    setObjectName("TMurvane");
    setWindowTitle("Murvane");
    setMinimumSize(550, 400);
    buildMenus();
    buildControls();
    resize(760, 640);

    connect(m_session, &MurvaneSession::stateText, this, &TMurvane::DoStateChanged);
    connect(m_session, &MurvaneSession::networkLine, this, &TMurvane::Monitor);
    connect(m_session, &MurvaneSession::inputChanged, this, &TMurvane::DoReceive);
    connect(m_session, &MurvaneSession::slaveOpened, this, [this] { UserDataChange(); });
    connect(m_session, &MurvaneSession::linkErrors, this, &TMurvane::showLinkErrors);
    connect(m_session, &MurvaneSession::message, m_messages, &bb::MessageSink::message);
    connect(m_session, &MurvaneSession::errorRaised, this, &TMurvane::DoStateChanged);
    connect(m_session, &MurvaneSession::logFileFailed, this, &TMurvane::DoStateChanged);
    connect(m_session, &MurvaneSession::portLost, this, [this](const QString& text) {
        m_portGone = true;
        m_messages->status(PanelMessage, " " + text);
        statusPanel(PanelMessage)->setStyleSheet("color: red;");
        DoStateChanged(text);
    });
}

TMurvane::~TMurvane()
{
    m_session->disconnect(this);
    m_session->stop();
}

void TMurvane::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

bb::UserDataLine* TMurvane::userData() const { return m_frame->line(); }
bb::TelegramListModel* TMurvane::outputModel() const { return m_frame->outputModel(); }
bb::TelegramListModel* TMurvane::inputModel() const { return m_frame->monitorModel(); }
bb::DataViewPanel* TMurvane::dataView() const { return m_frame->dataView(); }
QLabel* TMurvane::statusPanel(int i) const { return m_frame->statusPanels().value(i); }

int TMurvane::selectedMac() const
{
    return slaveIdBox->currentText().toInt();
}

void TMurvane::buildMenus()
{
    QMenu* file = menuBar()->addMenu("File");
    exitAction = file->addAction("Exit", this, &QWidget::close);
    QMenu* opts = menuBar()->addMenu("Options");
    configAction = opts->addAction("Config", this, &TMurvane::configClick);
    resetAction = opts->addAction("Reset", this, &TMurvane::resetClick);
    QMenu* help = menuBar()->addMenu("Help");
    helpAction = help->addAction("Help", this, &TMurvane::helpClick);
}

void TMurvane::buildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* idRow = new QHBoxLayout;
    idRow->setContentsMargins(6, 4, 6, 0);
    auto* idLabel = new QLabel("SlaveID", central);
    slaveIdBox = new QComboBox(central);
    slaveIdBox->setObjectName("ComboBox1");
    idLabel->setBuddy(slaveIdBox);
    idRow->addWidget(idLabel);
    idRow->addWidget(slaveIdBox);
    idRow->addStretch(1);
    column->addLayout(idRow);

    m_frame = new bb::OperatorFrame(frameConfig(), central);
    column->addWidget(m_frame, 1);
    setCentralWidget(central);

    sendButton = m_frame->sendButton();
    sendButton->setDefault(true);  // drawn as the default button; Enter in the line is the frame's
    sendButton->setEnabled(false);
    // Edit1 only shows the bytes: it is drawn in button face, not as a field to type in.
    QLineEdit* echo = userData()->echo();
    QPalette face = echo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    echo->setPalette(face);
    outputList = m_frame->outputView();
    inputList = m_frame->monitorView();
    pages = m_frame->pages();
    infoPage = memo("Memo2", pages);
    // The Network page: the bus monitor with lines made by the session (a line per frame
    // with its gap, and the messages put back together from their fragments).
    static_assert(kNetworkBatchMs == canlink::BusMonitorModel::kBatchMs);
    m_networkModel = new canlink::BusMonitorModel(kPageLines, nullptr, this);
    networkPage = new canlink::BusMonitorView(m_networkModel, pages);
    networkPage->setObjectName("Memo1");
    networkPage->setWideLines(true);
    pages->addTab(infoPage, "Info");
    pages->addTab(networkPage, "Network");
    networkPage->viewport()->installEventFilter(this);
    networkPage->setToolTip("Double click copies the whole page");

    m_frame->addStatusPanels(statusBar());
    // A fourth panel beside the three: what the converter link had to throw away.
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalWarning);
    m_messages->setStatusPanels(m_frame->statusPanels());
    statusPanel(PanelConverter)->hide();  // until the converter link drops bytes

    // "clear" in the popup menu of each list, box and memo.
    addClearAction(outputList, [this] { outputModel()->clear(); });
    addClearAction(inputList, [this] { inputModel()->clear(); });
    addClearAction(infoPage, [this] { infoPage->clear(); });
    addClearAction(networkPage, [this] { m_networkModel->clear(); });
    QLineEdit* edit = userData()->combo()->lineEdit();
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
        QMenu* menu = edit->createStandardContextMenu();
        menu->addSeparator();
        menu->addAction("clear", this, [this] { m_frame->clearLineHistory(); });
        menu->exec(edit->mapToGlobal(at));
        delete menu;
    });

    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &TMurvane::sendClick);
    connect(userData(), &bb::UserDataLine::evaluated, this, &TMurvane::UserDataChange);
    connect(pages, &QTabWidget::currentChanged, this, [this] {
        if (pages->currentWidget() == dataView())
            dataView()->showBlock(m_input);
    });
}

void TMurvane::addClearAction(QWidget* widget, std::function<void()> clear)
{
    auto* action = new QAction("clear", widget);
    action->setObjectName("clear1");
    connect(action, &QAction::triggered, this, std::move(clear));
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    widget->addAction(action);
}

void TMurvane::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TMurvane::FormActivate()
{
    m_messages->status(PanelTool, " Devicenet");
    m_messages->status(PanelVersion, " V" + QString::fromStdString(bb::ProductVersion()));
    slaveIdBox->clear();
    for (int mac = 1; mac <= 63; ++mac)
        slaveIdBox->addItem(QString::number(mac));
    slaveIdBox->setCurrentText(QString::number(m_options.mac.value_or(1)));

    bb::SettingsKey userKey = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(userKey, *userData(), *this);
    if (!error.isEmpty())
        m_messages->message(error + "\n in Show");

    m_settings = canlink::LoadConverterSettings(canlink::ConverterSettingsKey(kFeldbusStore), kFeldbusStore);
    if (m_options.port)
        m_settings.port = *m_options.port;
    m_converterDialog->setSettings(m_settings);
    if (m_options.log)
        m_session->setLogging(true);
    startMaster();
    userData()->evaluate();  // the Send button for the line restored
    // After the line's evaluation: its length message would hide this at once.
    m_messages->status(PanelMessage, " initialize ");
}

void TMurvane::startMaster()
{
    m_portGone = false;
    m_session->startDeviceNet(QString::fromStdString(m_settings.port));
    m_session->openSlave(selectedMac());
}

void TMurvane::UserDataChange()
{
    bb::UserDataLine* line = userData();
    const OutputCheck check = m_session->checkOutput(line->code() == 0, static_cast<int>(line->bytes().size()));
    // A lost port stays in the panel until the master runs again.
    if (!m_portGone) {
        m_messages->status(PanelMessage, check.text);
        statusPanel(PanelMessage)->setStyleSheet(check.verdict == OutputCheck::WrongLength ? "color: red;" : QString());
    }
    sendButton->setEnabled(check.allowed);
}

void TMurvane::sendClick()
{
    if (!sendButton->isEnabled())
        return;
    bb::UserDataLine* line = userData();
    const QByteArray bytes = line->bytes();
    outputModel()->appendSent(bytes, QString());
    m_session->setOutput(bytes);  // goes out with the slave's next poll
    line->addToHistory();
}

void TMurvane::DoStateChanged(const QString& text)
{
    appendLines(infoPage, text);
}

void TMurvane::Monitor(const NetworkLine& line)
{
    m_networkModel->appendText(QString::fromStdString(pageText(line)));
}

void TMurvane::flushNetwork()
{
    m_networkModel->flush();
}

void TMurvane::DoReceive(const QByteArray& input)
{
    m_input = input;
    inputModel()->append(input);
    if (pages->currentWidget() == dataView())
        dataView()->showBlock(m_input);
}

void TMurvane::showLinkErrors(quint64 reads, quint64 bytes)
{
    m_messages->status(PanelConverter, QStringLiteral("RS side: %1 bytes dropped (%2 corrupted reads)").arg(bytes).arg(reads));
    statusPanel(PanelConverter)->setStyleSheet("color: red;");
    statusPanel(PanelConverter)->show();
}

void TMurvane::resetClick()
{
    m_portGone = false;
    m_session->reset(selectedMac());
    UserDataChange();
}

void TMurvane::configClick()
{
    m_converterDialog->setSettings(m_settings);
    if (m_converterDialog->exec() != QDialog::Accepted)
        return;
    applyConfig();
}

void TMurvane::applyConfig()
{
    m_settings = m_converterDialog->settings();
    if (storing() && !m_options.port) {
        bb::SettingsKey key = canlink::ConverterSettingsKey(kFeldbusStore);
        const QString error = canlink::StoreConverterSettings(key, kFeldbusStore, m_settings);
        if (!error.isEmpty())
            m_messages->message(error);
    }
    startMaster();
    UserDataChange();
}

void TMurvane::helpClick()
{
    bb::openHelpOrSay(m_helpPage, *m_messages);
}

void TMurvane::copyNetworkPage()
{
    flushNetwork();
    networkPage->selectAll();
    QApplication::clipboard()->setText(networkPage->toPlainText());
}

bool TMurvane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == networkPage->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        copyNetworkPage();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMurvane::closeEvent(QCloseEvent* event)
{
    if (storing()) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        bb::storeWindowSettings(key, *userData(), *this);  // the window closes also after an error
    }
    m_session->stop();
    event->accept();
}

}  // namespace murvane
