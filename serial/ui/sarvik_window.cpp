#include "serial/ui/sarvik_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/qt/qt_bytes.h"
#include "common/core/product_version.h"
#include "common/core/xstrings.h"
#include "common/core/window_place.h"
#include "common/ui/about_box.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/save_list_dialog.h"
#include "common/ui/window_settings.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/repeat_controller.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "serial/core/repeat_rules.h"
#include "serial/io/sarvik_session.h"
#include "serial/io/user_data_echo.h"
#include "serial/ui/com_form.h"
#include "serial/ui/options_dialog.h"

namespace sarvik {

namespace {

constexpr std::size_t kRepeatHexCut = 256;
constexpr int kHistorySlots = 20;

const QStringList kReceiveDelays = {"Receive Delay 00  ms", "Receive Delay 50 ms",  "Receive Delay 100 ms",
                                    "Receive Delay 150ms",  "Receive Delay 200 ms", "Receive Delay 250 ms"};

bb::OperatorFrameConfig frameConfig(bool fieldbusBuild)
{
    bb::OperatorFrameConfig c;
    c.line.compare = bb::UserDataHistory::Compare::Exact;
    c.line.complete = false;
    c.line.echoCut = kEchoCut;
    c.line.message = ErrorEcho;
    c.echo = bb::OperatorFrameConfig::EchoPlacement::PanelGrid;
    c.echoLabel = "Send data hexadezimal";
    c.topPanelHeight = SarvikWindow::kTopPanelHeight;
    c.sendName = "BitBtn1";

    bb::RepeatControlsConfig repeat;
    repeat.rules = SarvikRepeatRules(fieldbusBuild);
    repeat.buttonName = "Button1";
    repeat.intervalName = "ComboBox2";
    repeat.incrementName = "Increment1";
    repeat.labelName = "Label2";
    repeat.increment = bb::RepeatControlsConfig::Increment::SelectedEntry;
    c.repeat = repeat;

    c.output = {{"time", "length", "data(hex)", "data(ASCII)"},
                bb::AsciiRule::SentControlAsUnderscore,
                bb::TelegramListView::Scroll::BringIntoView,
                "Data output",
                "ListView1",
                "Label3",
                "Panel2",
                0,
                {80, -1, 100, 100}};
    // The headings and widths become the output list's once the port is open.
    c.monitor = {{"time", "len", "data(hex)", "data(ASCII)"},
                 bb::AsciiRule::ReceivedZeroAsSpace,
                 bb::TelegramListView::Scroll::BringIntoView,
                 {},
                 "ListView2",
                 {},
                 {},
                 -1,
                 {-1, -1, 75, 75}};
    // The window sets the split itself at every resize.
    c.outputStretch = 0;
    c.pagesStretch = 0;
    c.margin = 0;
    c.spacing = 0;
    c.pagesFooter = true;
    c.panels = {{0, 1}, false, {130, 50}};
    return c;
}

}  // namespace

SarvikWindow::SarvikWindow(const WindowOptions& options, QWidget* parent) : QMainWindow(parent), m_opts(options)
{
    setObjectName("TForm1");
    setWindowTitle(options.fieldbusBuild ? "FBSarvik" : "Sarvik");
    setMinimumSize(300, 300);
    // The forms of the program, in the order the program creates them.
    m_session = new SarvikSession(this);
    m_about = new TAboutForm(this);
    m_com = new TCOM(*m_session, this);
    m_com->hide();
    m_options = new TOptions(this);
    m_state = new TStatusFenster(nullptr);

    buildMenus();
    m_pageStack = new QStackedWidget(this);
    buildExchangePage();
    m_logPage = buildLogPage();
    m_pageStack->addWidget(m_frame);
    m_pageStack->addWidget(m_logPage);
    setCentralWidget(m_pageStack);

    m_frame->addStatusPanels(statusBar());
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::ModalWarning);
    m_messages->setStatusPanels(m_frame->statusPanels());
    m_messages->status(0, QStringLiteral("Sarvik   V ") + QString::fromStdString(bb::ProductVersion()));

    resize(640, options.fieldbusBuild ? 560 - 48 : 560);

    connect(m_session, &SarvikSession::telegramReceived, this, &SarvikWindow::onTelegram);
    connect(m_session, &SarvikSession::tick, this, &SarvikWindow::Timer1Timer);
    connect(m_session, &SarvikSession::lineError, this, [this] {
        // One box at a time: a noisy line must not stack modal boxes.
        if (m_lineErrorShown)
            return;
        m_lineErrorShown = true;
        m_messages->message("Line Error");
        m_lineErrorShown = false;
    });
    connect(m_session, &SarvikSession::portLost, m_messages, &bb::MessageSink::message);
    UserDataChange();
}

SarvikWindow::~SarvikWindow()
{
    delete m_state;
}

void SarvikWindow::setMessageSink(std::function<void(const QString&)> sink)
{
    m_messages->setHook(sink);
    m_options->setMessageSink(std::move(sink));
}

bb::UserDataLine* SarvikWindow::UserData() const { return m_frame->line(); }
QLineEdit* SarvikWindow::Edit2() const { return m_frame->line()->echo(); }
QPushButton* SarvikWindow::BitBtn1() const { return m_frame->sendButton(); }
QPushButton* SarvikWindow::Button1() const { return m_frame->repeatButton(); }
QLabel* SarvikWindow::Label2() const { return m_frame->repeatLabel(); }
QComboBox* SarvikWindow::ComboBox2() const { return m_frame->repeatInterval(); }
QCheckBox* SarvikWindow::Increment1() const { return m_frame->increment(); }
bb::TelegramListView* SarvikWindow::ListView1() const { return m_frame->outputView(); }
bb::TelegramListView* SarvikWindow::ListView2() const { return m_frame->monitorView(); }
bb::TelegramListModel* SarvikWindow::outputModel() const { return m_frame->outputModel(); }
bb::TelegramListModel* SarvikWindow::monitorModel() const { return m_frame->monitorModel(); }
bb::DataViewPanel* SarvikWindow::dataView() const { return m_frame->dataView(); }
QTabWidget* SarvikWindow::bottomTabs() const { return m_frame->pages(); }
QLabel* SarvikWindow::statusPanel(int i) const { return m_frame->statusPanels().value(i); }
QWidget* SarvikWindow::TabSheet1() const { return m_frame; }
QWidget* SarvikWindow::dataOutputPanel() const { return m_frame->outputBox(); }
int SarvikWindow::selectedHistoryIndex() const { return m_frame->selectedHistoryIndex(); }

void SarvikWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("E&xit", this, &QWidget::close)->setObjectName("Beenden1");
    QMenu* opts = menuBar()->addMenu("&Options");
    opts->addAction("&Settings", this, &SarvikWindow::Einstellungen1Click)->setObjectName("Einstellungen1");
    opts->addAction("&Clear Lists", this, &SarvikWindow::ClearList1Click)->setObjectName("ClearLists1");
    QMenu* extras = menuBar()->addMenu("E&xtras");
    extras->addAction("Startup Log", this, &SarvikWindow::StartupLog1Click)->setObjectName("StartupLog1");
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&About", this, [this] { m_about->exec(); })->setObjectName("About1");
    help->addAction("Help", this, [this] { bb::openHelpOrSay("sarvik.html", *m_messages); })->setObjectName("Help2");

    m_popup = new QMenu(this);
    m_popup->setObjectName("PopupMenu1");
    m_popup->addAction("&Clear List", this, &SarvikWindow::ClearList1Click)->setObjectName("ClearList1");
    m_popup->addAction("Save", this, &SarvikWindow::Save1Click)->setObjectName("Save1");
}

void SarvikWindow::buildExchangePage()
{
    m_frame = new bb::OperatorFrame(frameConfig(m_opts.fieldbusBuild));
    m_frame->setObjectName("TabSheet1");
    // Drawn as the form's default button; Enter in the line presses it (the frame).
    m_frame->sendButton()->setDefault(true);
    m_frame->splitter()->setChildrenCollapsible(false);
    m_receiveDelay = new QComboBox;
    m_receiveDelay->setObjectName("ComboBox1");
    m_receiveDelay->addItems(kReceiveDelays);
    m_receiveDelay->setCurrentIndex(1);
    m_frame->addBelowPages(m_receiveDelay, Qt::AlignRight);

    // The repeat shares the session's 50 ms tick with the receive framing.
    bb::RepeatController* repeat = m_frame->repeat();
    repeat->setExternalTick(true);
    connect(repeat, &bb::RepeatController::switched, m_session, &SarvikSession::setTicksWanted);
    repeat->setConditions([this] {
        return bb::RepeatConditions{m_session->portOpen(), m_session->outputQueued() == 0,
                                    UserData()->history().size()};
    });
    connect(m_frame, &bb::OperatorFrame::repeatDue, this, &SarvikWindow::sendRepeat);
    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &SarvikWindow::BitBtn1Click);
    connect(UserData(), &bb::UserDataLine::evaluated, this, &SarvikWindow::UserDataChange);
    connect(m_receiveDelay, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_session->setDelayIndex(std::max(0, i)); });
    connect(bottomTabs(), &QTabWidget::currentChanged, this, [this] {
        if (bottomTabs()->currentWidget() == dataView())
            dataView()->showBlock(bb::toQByteArray(m_session->framer().dataView()));
    });
    connectPopupMenu();
}

void SarvikWindow::connectPopupMenu()
{
    m_popup->addSeparator();
    m_popup->addAction(m_frame->gapToggle());

    // A right click on a list or on the line makes it the focus target, as the
    // click focuses it, even where the focus-in arrives late or not at all (a
    // window that is not active).
    QComboBox* combo = UserData()->combo();
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(ListView1()),
                       static_cast<QWidget*>(ListView2()), dataOutputPanel(),
                       static_cast<QWidget*>(m_frame->outputCaption())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // A list reports the click in its viewport's coordinates.
        auto* view = qobject_cast<QAbstractScrollArea*>(w);
        QWidget* origin = view ? view->viewport() : w;
        connect(w, &QWidget::customContextMenuRequested, this, [this, w, origin, combo](const QPoint& p) {
            if (w == ListView1() || w == ListView2() || w == combo) {
                w->setFocus(Qt::MouseFocusReason);
                recordFocusTarget(w);
            }
            m_popup->popup(origin->mapToGlobal(p));
        });
    }
    if (QLineEdit* le = combo->lineEdit()) {
        le->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(le, &QWidget::customContextMenuRequested, this, [this, le](const QPoint& p) {
            recordFocusTarget(le);
            m_popup->popup(le->mapToGlobal(p));
        });
        le->installEventFilter(this);
    }
    combo->installEventFilter(this);
    ListView1()->installEventFilter(this);
    ListView2()->installEventFilter(this);
}

QWidget* SarvikWindow::buildLogPage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheet2");
    m_log = new QPlainTextEdit(page);
    m_log->setObjectName("Memo1");
    m_log->setReadOnly(true);
    auto* close = new QPushButton("C&lose", page);
    close->setObjectName("CloseBtn");
    connect(close, &QPushButton::clicked, this, &SarvikWindow::CloseBtnClick);
    auto* v = new QVBoxLayout(page);
    v->addWidget(m_log, 1);
    v->addWidget(close, 0, Qt::AlignRight);
    return page;
}

bool SarvikWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !m_started)
        QTimer::singleShot(0, this, &SarvikWindow::FormActivate);
    return QMainWindow::event(e);
}

void SarvikWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Some platforms never activate a window (offscreen, a busy desktop): start anyway.
    if (!m_started)
        QTimer::singleShot(0, this, &SarvikWindow::FormActivate);
    if (m_pageStack->currentWidget() == m_frame)
        UserData()->combo()->setFocus();
}

void SarvikWindow::logLine(const QString& text)
{
    m_logLines << text;
    m_log->setPlainText(m_logLines.join('\n'));
}

void SarvikWindow::logAppend(const QString& suffix)
{
    if (m_logLines.isEmpty())
        m_logLines << QString();
    m_logLines.last() += suffix;
    m_log->setPlainText(m_logLines.join('\n'));
}

void SarvikWindow::FormActivate()
{
    if (m_started)
        return;
    m_started = true;
    m_pageStack->setCurrentWidget(m_logPage);
    m_logLines.clear();
    m_log->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dataView()->rbHex()->setChecked(true);

    static const QString kDone = QStringLiteral("     done");
    static const QString kFailed = QStringLiteral("    failed");
    bool ok = true;

    logLine("Open Registry");
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);

    logLine("Load General Settings");
    UserData()->setText(bb::storableText(key.readString("UserData")));
    for (int i = 0; i < kHistorySlots; ++i) {
        const QString entry = bb::storableText(key.readString(QStringLiteral("UserData%1").arg(i)));
        if (!entry.isEmpty())
            UserData()->restoreHistoryEntry(entry);
    }
    m_frame->loadFrameSettings(key);
    logAppend(kDone);

    logLine("Apply Window Position and Size");
    {
        // Four decimal numbers: left, top, width, height. A value that is missing or
        // not a number fails the step and the window keeps its designed place; the
        // start goes on, so a damaged position never keeps the port closed.
        const std::string pos = key.readString("RS232WindowPosition").toStdString();
        int field[4] = {};
        bool numbers = key.valueExists("RS232WindowPosition");
        for (int i = 0; i < 4 && numbers; ++i)
            field[i] = QString::fromStdString(bb::ExtractField(pos, ',', i + 1)).toInt(&numbers);
        if (numbers) {
            // Kept as far as it suits the screens there are now (a huge or far-off
            // place from another monitor or a damaged value stays as designed).
            const qint64 left = field[0], top = field[1];
            bb::placeWindow(*this, bb::StoredPlace{left, top, left + field[2], top + field[3]});
            logAppend(kDone);
        } else {
            logAppend(kFailed);
        }
    }

    logLine("Load Option Pages");
    m_options->setName(kToolKey);
    if (m_options->OptionPages()->count() == 0) {
        m_options->AddPage(m_com->SerialOptions(), "Serial Options");
        m_options->AddPage(m_com->MoreOptions(), "More Serial Options");
    }
    if (!m_opts.portOverride.isEmpty())
        m_options->setShownOverride("SerialOptions", "PortNumber", m_opts.portOverride);
    m_options->LoadPages();
    logAppend(kDone);

    logLine("Apply COM Settings");
    QString error = m_com->ApplySettings();
    if (!error.isEmpty()) {
        logAppend(kFailed);
        ok = false;
    } else {
        logAppend(kDone);
        logLine("Open Com Port");
        error = m_session->openPort();
        if (!error.isEmpty()) {
            logAppend(kFailed);
            ok = false;
        } else {
            logAppend(kDone);
        }
    }
    if (ok) {
        m_messages->status(1, QString());
        logLine("Assigning function pointers");
        logAppend(kDone);
        m_pageStack->setCurrentWidget(m_frame);
        m_frame->copyOutputColumnsToMonitor();
    }
    logLine("Close Registry");
    QApplication::restoreOverrideCursor();

    UserDataChange();
    m_receiveDelay->setCurrentIndex(1);
    m_session->setDelayIndex(1);
    ComboBox2()->setCurrentIndex(static_cast<int>(m_frame->repeat()->schedule().rules().defaultIndex));
    m_frame->repeat()->setOn(false);
    m_session->framer().reset();
    m_session->startTimer();
    if (m_pageStack->currentWidget() == m_frame)
        UserData()->combo()->setFocus();
}

void SarvikWindow::UserDataChange()
{
    if (!m_frame || !m_messages)
        return;
    BitBtn1()->setEnabled(UserData()->code() == bb::kUserDataOk);
    m_messages->status(1, QStringLiteral("Senddatalength: %1").arg(UserData()->result().bytes.size()));
}

void SarvikWindow::BitBtn1Click()
{
    const QByteArray bytes = UserData()->bytes();
    outputModel()->append(bytes, m_opts.fieldbusBuild ? kRepeatHexCut : bb::TelegramEntry::kListCut);
    if (!m_session->portOpen() || !m_session->write(bytes)) {
        m_messages->message("Port not open");
        return;
    }
    UserData()->addToHistory();
}

void SarvikWindow::Button1Click()
{
    m_frame->repeat()->toggle();
}

void SarvikWindow::Timer1Timer()
{
    // Off, the controller asks for no condition (the output-queue query is a
    // driver call on every tick).
    m_frame->repeat()->tick();
}

void SarvikWindow::sendRepeat(int sends)
{
    // The frame has stepped the line (Increment) or evaluated it again.
    const QByteArray bytes = UserData()->bytes();
    outputModel()->append(bytes, kRepeatHexCut);
    for (int i = 0; i < sends; ++i) {
        m_session->write(bytes);
        if (!m_opts.fieldbusBuild)
            m_session->transmitNow();
    }
}

void SarvikWindow::onTelegram(const Telegram& t)
{
    monitorModel()->append(bb::toQByteArray(t.bytes), t.hexCut);
    if (bottomTabs()->currentWidget() == dataView() && dataView()->isVisible())
        dataView()->showBlock(bb::toQByteArray(m_session->framer().dataView()));
}

void SarvikWindow::Einstellungen1Click()
{
    m_session->closePort();
    m_options->ShowModal();
    const QString error = m_com->ApplySettings();
    if (!error.isEmpty()) {
        m_messages->message(error);
        return;
    }
    if (!m_session->portName().isEmpty()) {
        const QString openError = m_session->openPort();
        if (!openError.isEmpty())
            m_messages->message(openError);
    }
    m_frame->copyOutputColumnsToMonitor();
}

bb::TelegramListModel* SarvikWindow::focusList() const
{
    switch (m_focus) {
    case FocusTarget::Output: return outputModel();
    case FocusTarget::Monitor: return monitorModel();
    default: return nullptr;
    }
}

void SarvikWindow::ClearList1Click()
{
    if (m_focus == FocusTarget::UserData) {
        m_frame->clearLineHistory();
        return;
    }
    bb::TelegramListModel* list = focusList();
    if (!list)
        return;
    // The port stays open: bytes arriving meanwhile wait and are taken afterwards.
    m_session->pause();
    list->clear();
    m_session->resume();
}

void SarvikWindow::Save1Click()
{
    bb::TelegramListModel* list = focusList();
    if (!list || list->entryCount() == 0)
        return;
    m_session->pause();
    const QString path = m_chooseSaveFile ? m_chooseSaveFile()
                                          : bb::chooseSaveListFile(this);
    if (!path.isEmpty()) {
        QString file = path;
        if (QFileInfo(file).suffix().isEmpty())
            file += ".txt";
        QString error;
        if (!list->saveToFile(file, &error))
            m_messages->message(error);
    }
    m_session->resume();
}

void SarvikWindow::StartupLog1Click()
{
    m_pageStack->setCurrentWidget(m_logPage);
}

void SarvikWindow::CloseBtnClick()
{
    m_pageStack->setCurrentWidget(m_frame);
    UserData()->combo()->setFocus();
}

bool SarvikWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn)
        recordFocusTarget(watched);
    return QMainWindow::eventFilter(watched, e);
}

void SarvikWindow::recordFocusTarget(QObject* control)
{
    if (control == ListView1())
        m_focus = FocusTarget::Output;
    else if (control == ListView2())
        m_focus = FocusTarget::Monitor;
    else if (control == UserData()->combo() || control == UserData()->combo()->lineEdit())
        m_focus = FocusTarget::UserData;
}

void SarvikWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    applyDataOutputHeight();
}

void SarvikWindow::applyDataOutputHeight()
{
    const int client = centralWidget() ? centralWidget()->height() : height();
    const int h = std::max(66, (client - kTopPanelHeight - 70) / 2);
    QSplitter* split = m_frame->splitter();
    const int total = split->height() > 0 ? split->height() : client - kTopPanelHeight;
    split->setSizes({h, std::max(0, total - h)});
}

void SarvikWindow::storeSettings()
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    key.writeString("UserData", bb::storableText(UserData()->text()));
    const QStringList entries = UserData()->historyEntries();
    for (int i = 0; i < kHistorySlots; ++i)
        key.writeString(QStringLiteral("UserData%1").arg(i), bb::storableText(entries.value(i)));
    m_frame->storeFrameSettings(key);
    key.writeString("RS232WindowPosition",
                    QStringLiteral("%1,%2,%3,%4").arg(x()).arg(y()).arg(width()).arg(height()));
    key.sync();
}

void SarvikWindow::closeEvent(QCloseEvent* e)
{
    storeSettings();
    m_session->stopTimer();
    m_session->closePort();
    m_state->hide();
    e->accept();
}

}  // namespace sarvik
