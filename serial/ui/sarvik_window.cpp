#include "serial/ui/sarvik_window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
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
#include "common/ui/about_box.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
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

}  // namespace

TForm1::TForm1(const WindowOptions& options, QWidget* parent)
    : QMainWindow(parent), m_opts(options), m_repeatScheduler(options.fieldbusBuild)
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
    m_exchangePage = buildExchangePage();
    m_logPage = buildLogPage();
    m_pageStack->addWidget(m_exchangePage);
    m_pageStack->addWidget(m_logPage);
    setCentralWidget(m_pageStack);

    m_status0 = new QLabel(QStringLiteral("Sarvik   V ") + QString::fromStdString(bb::ProductVersion()));
    m_status0->setMinimumWidth(130);
    m_status1 = new QLabel;
    m_status1->setMinimumWidth(50);
    statusBar()->addWidget(m_status0);
    statusBar()->addWidget(m_status1, 1);

    resize(640, options.fieldbusBuild ? 560 - 48 : 560);

    connect(m_session, &SarvikSession::telegramReceived, this, &TForm1::onTelegram);
    connect(m_session, &SarvikSession::tick, this, &TForm1::Timer1Timer);
    connect(m_session, &SarvikSession::lineError, this, [this] {
        // One box at a time: a noisy line must not stack modal boxes.
        if (m_lineErrorShown)
            return;
        m_lineErrorShown = true;
        showMessage("Line Error");
        m_lineErrorShown = false;
    });
    connect(m_session, &SarvikSession::portLost, this, [this](const QString& reason) { showMessage(reason); });
    UserDataChange();
}

TForm1::~TForm1()
{
    delete m_state;
}

void TForm1::setMessageSink(std::function<void(const QString&)> sink)
{
    m_message = sink;
    m_options->setMessageSink(std::move(sink));
}

void TForm1::showMessage(const QString& text)
{
    if (m_message) {
        m_message(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("E&xit", this, &QWidget::close)->setObjectName("Beenden1");
    QMenu* opts = menuBar()->addMenu("&Options");
    opts->addAction("&Settings", this, &TForm1::Einstellungen1Click)->setObjectName("Einstellungen1");
    opts->addAction("&Clear Lists", this, &TForm1::ClearList1Click)->setObjectName("ClearLists1");
    QMenu* extras = menuBar()->addMenu("E&xtras");
    extras->addAction("Startup Log", this, &TForm1::StartupLog1Click)->setObjectName("StartupLog1");
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&About", this, [this] { m_about->exec(); })->setObjectName("About1");
    help->addAction("Help", this, [] { bb::openHelp("sarvik.html"); })->setObjectName("Help2");

    m_popup = new QMenu(this);
    m_popup->setObjectName("PopupMenu1");
    m_popup->addAction("&Clear List", this, &TForm1::ClearList1Click)->setObjectName("ClearList1");
    m_popup->addAction("Save", this, &TForm1::Save1Click)->setObjectName("Save1");
}

QWidget* TForm1::buildExchangePage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheet1");

    // Top panel: the user-data line, Send, the hex echo and the repeat controls.
    auto* top = new QWidget(page);
    top->setObjectName("Panel1");
    top->setFixedHeight(kTopPanelHeight);
    bb::UserDataLineConfig cfg;
    cfg.compare = bb::UserDataHistory::Compare::Exact;
    cfg.complete = false;
    cfg.echoCut = kEchoCut;
    cfg.message = ErrorEcho;
    m_userData = new bb::UserDataLine(cfg, top);
    // The echo gets its own label and row in this panel.
    QLineEdit* echo = m_userData->echo();
    m_userData->layout()->removeWidget(echo);
    echo->setParent(top);
    echo->setObjectName("Edit2");
    auto* echoLabel = new QLabel("Send data hexadezimal", top);

    m_send = new QPushButton("&Send", top);
    m_send->setObjectName("BitBtn1");
    m_send->setDefault(true);
    m_repeat = new QPushButton("Repeat", top);
    m_repeat->setObjectName("Button1");
    m_repeatLabel = new QLabel("Autorepeat Off", top);
    m_repeatLabel->setObjectName("Label2");
    m_repeatInterval = new QComboBox(top);
    m_repeatInterval->setObjectName("ComboBox2");
    for (const auto& i : RepeatIntervals(m_opts.fieldbusBuild))
        m_repeatInterval->addItem(QString::fromStdString(i.caption));
    m_repeatInterval->setCurrentIndex(static_cast<int>(DefaultRepeatIndex(m_opts.fieldbusBuild)));
    m_increment = new QCheckBox("Increment", top);
    m_increment->setObjectName("Increment1");

    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_userData, 0, 0, 2, 2);
    grid->addWidget(m_send, 1, 2);
    grid->addWidget(echoLabel, 2, 0);
    grid->addWidget(echo, 2, 1, 1, 2);
    auto* repeatRow1 = new QHBoxLayout;
    repeatRow1->addWidget(m_repeat);
    repeatRow1->addWidget(m_repeatLabel);
    auto* repeatRow2 = new QHBoxLayout;
    repeatRow2->addWidget(m_repeatInterval);
    repeatRow2->addWidget(m_increment);
    grid->addLayout(repeatRow1, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addLayout(repeatRow2, 2, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    // Data output panel with its heading.
    m_outputPanel = new QWidget;
    m_outputPanel->setObjectName("Panel2");
    auto* heading = new QLabel("Data output", m_outputPanel);
    heading->setObjectName("Label3");
    m_outputModel = new bb::TelegramListModel(bb::TelegramListModel::kDefaultCap, this);
    m_outputModel->setHeaders({"time", "length", "data(hex)", "data(ASCII)"});
    m_outputModel->setAsciiRule(bb::AsciiRule::SentControlAsUnderscore);
    m_outputView = new bb::TelegramListView(bb::TelegramListView::Scroll::BringIntoView, m_outputPanel);
    m_outputView->setObjectName("ListView1");
    m_outputView->setModel(m_outputModel);
    m_outputView->setColumnWidth(0, 80);
    m_outputView->setColumnWidth(2, 100);
    m_outputView->setColumnWidth(3, 100);
    auto* outLayout = new QVBoxLayout(m_outputPanel);
    outLayout->setContentsMargins(0, 0, 0, 0);
    outLayout->setSpacing(0);
    outLayout->addWidget(heading);
    outLayout->addWidget(m_outputView);

    // Tabs "Monitor" and "Data", the receive delay at the bottom right.
    auto* bottom = new QWidget;
    m_bottomTabs = new QTabWidget(bottom);
    m_bottomTabs->setObjectName("PageControl1");
    m_monitorModel = new bb::TelegramListModel(bb::TelegramListModel::kDefaultCap, this);
    m_monitorModel->setHeaders({"time", "len", "data(hex)", "data(ASCII)"});
    m_monitorModel->setAsciiRule(bb::AsciiRule::ReceivedZeroAsSpace);
    m_monitorView = new bb::TelegramListView(bb::TelegramListView::Scroll::BringIntoView);
    m_monitorView->setObjectName("ListView2");
    m_monitorView->setModel(m_monitorModel);
    m_monitorView->setColumnWidth(2, 75);
    m_monitorView->setColumnWidth(3, 75);
    m_bottomTabs->addTab(m_monitorView, "Monitor");
    m_dataView = new bb::DataViewPanel(bb::HexBoxVariant{}, {"hex", "dez", "ASCII"});
    m_bottomTabs->addTab(m_dataView, "Data");
    m_receiveDelay = new QComboBox(bottom);
    m_receiveDelay->setObjectName("ComboBox1");
    m_receiveDelay->addItems(kReceiveDelays);
    m_receiveDelay->setCurrentIndex(1);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(2);
    bottomLayout->addWidget(m_bottomTabs, 1);
    bottomLayout->addWidget(m_receiveDelay, 0, Qt::AlignRight);

    m_splitter = new QSplitter(Qt::Vertical, page);
    m_splitter->addWidget(m_outputPanel);
    m_splitter->addWidget(bottom);
    m_splitter->setChildrenCollapsible(false);

    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    v->addWidget(m_splitter, 1);

    // The popup menu and the focus target.
    // A right click on a list or on the line makes it the focus target, as the
    // click focuses it, even where the focus-in arrives late or not at all (a
    // window that is not active).
    for (QWidget* w : {static_cast<QWidget*>(m_userData->combo()), static_cast<QWidget*>(m_outputView),
                       static_cast<QWidget*>(m_monitorView), m_outputPanel, static_cast<QWidget*>(heading)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // A list reports the click in its viewport's coordinates.
        auto* view = qobject_cast<QAbstractScrollArea*>(w);
        QWidget* origin = view ? view->viewport() : w;
        connect(w, &QWidget::customContextMenuRequested, this, [this, w, origin](const QPoint& p) {
            if (w == m_outputView || w == m_monitorView || w == m_userData->combo()) {
                w->setFocus(Qt::MouseFocusReason);
                recordFocusTarget(w);
            }
            m_popup->popup(origin->mapToGlobal(p));
        });
    }
    if (QLineEdit* le = m_userData->combo()->lineEdit()) {
        le->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(le, &QWidget::customContextMenuRequested, this, [this, le](const QPoint& p) {
            recordFocusTarget(le);
            m_popup->popup(le->mapToGlobal(p));
        });
        le->installEventFilter(this);
        connect(le, &QLineEdit::textEdited, this, [this] { m_selectedHistory = -1; });
    }
    m_userData->combo()->installEventFilter(this);
    m_outputView->installEventFilter(this);
    m_monitorView->installEventFilter(this);

    connect(m_userData, &bb::UserDataLine::evaluated, this, &TForm1::UserDataChange);
    connect(m_userData->combo(), qOverload<int>(&QComboBox::activated), this, [this](int i) { m_selectedHistory = i; });
    connect(m_send, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(m_repeat, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_repeatInterval, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_repeatScheduler.selectInterval(static_cast<std::size_t>(std::max(0, i))); });
    connect(m_receiveDelay, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { m_session->setDelayIndex(std::max(0, i)); });
    connect(m_bottomTabs, &QTabWidget::currentChanged, this, [this] {
        if (m_bottomTabs->currentWidget() == m_dataView)
            m_dataView->showBlock(bb::toQByteArray(m_session->framer().dataView()));
    });
    return page;
}

QWidget* TForm1::buildLogPage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheet2");
    m_log = new QPlainTextEdit(page);
    m_log->setObjectName("Memo1");
    m_log->setReadOnly(true);
    auto* close = new QPushButton("C&lose", page);
    close->setObjectName("CloseBtn");
    connect(close, &QPushButton::clicked, this, &TForm1::CloseBtnClick);
    auto* v = new QVBoxLayout(page);
    v->addWidget(m_log, 1);
    v->addWidget(close, 0, Qt::AlignRight);
    return page;
}

QLineEdit* TForm1::Edit2() const
{
    return m_userData->echo();
}

bool TForm1::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !m_started)
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    return QMainWindow::event(e);
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Some platforms never activate a window (offscreen, a busy desktop): start anyway.
    if (!m_started)
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    if (m_pageStack->currentWidget() == m_exchangePage)
        m_userData->combo()->setFocus();
}

void TForm1::logLine(const QString& text)
{
    m_logLines << text;
    m_log->setPlainText(m_logLines.join('\n'));
}

void TForm1::logAppend(const QString& suffix)
{
    if (m_logLines.isEmpty())
        m_logLines << QString();
    m_logLines.last() += suffix;
    m_log->setPlainText(m_logLines.join('\n'));
}

void TForm1::FormActivate()
{
    if (m_started)
        return;
    m_started = true;
    m_pageStack->setCurrentWidget(m_logPage);
    m_logLines.clear();
    m_log->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_dataView->rbHex()->setChecked(true);

    static const QString kDone = QStringLiteral("     done");
    static const QString kFailed = QStringLiteral("    failed");
    bool ok = true;

    logLine("Open Registry");
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);

    logLine("Load General Settings");
    m_userData->setText(key.readString("UserData"));
    for (int i = 0; i < kHistorySlots; ++i) {
        const QString entry = key.readString(QStringLiteral("UserData%1").arg(i));
        if (!entry.isEmpty())
            m_userData->restoreHistoryEntry(entry);
    }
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
            move(field[0], field[1]);
            resize(field[2], field[3]);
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
        m_status1->clear();
        logLine("Assigning function pointers");
        logAppend(kDone);
        m_pageStack->setCurrentWidget(m_exchangePage);
        copyMonitorColumns();
    }
    logLine("Close Registry");
    QApplication::restoreOverrideCursor();

    UserDataChange();
    m_receiveDelay->setCurrentIndex(1);
    m_session->setDelayIndex(1);
    m_repeatInterval->setCurrentIndex(static_cast<int>(DefaultRepeatIndex(m_opts.fieldbusBuild)));
    m_repeatScheduler.setOn(false);
    m_repeatLabel->setText("Autorepeat Off");
    m_session->framer().reset();
    m_session->startTimer();
    if (m_pageStack->currentWidget() == m_exchangePage)
        m_userData->combo()->setFocus();
}

void TForm1::UserDataChange()
{
    if (!m_userData)
        return;
    m_send->setEnabled(m_userData->code() == bb::kUserDataOk);
    m_status1->setText(QStringLiteral("Senddatalength: %1").arg(m_userData->result().bytes.size()));
}

void TForm1::BitBtn1Click()
{
    const QByteArray bytes = m_userData->bytes();
    m_outputModel->append(bytes, m_opts.fieldbusBuild ? kRepeatHexCut : bb::TelegramEntry::kListCut);
    if (!m_session->portOpen() || !m_session->write(bytes)) {
        showMessage("Port not open");
        return;
    }
    m_userData->addToHistory();
}

void TForm1::Button1Click()
{
    m_repeatScheduler.toggle();
    m_repeatLabel->setText(m_repeatScheduler.isOn() ? "Autorepeat On" : "Autorepeat Off");
}

void TForm1::Timer1Timer()
{
    // Off, the scheduler sends nothing and reads no condition: skip gathering them
    // (the output-queue query is a driver call on every tick).
    if (!m_repeatScheduler.isOn())
        return;
    RepeatConditions c;
    c.portOpen = m_session->portOpen();
    c.outputQueueEmpty = m_session->outputQueued() == 0;
    c.historySize = m_userData->history().size();
    const int sends = m_repeatScheduler.onTick(c);
    if (sends == 0)
        return;
    if (m_increment->isChecked()) {
        const int next = NextHistoryIndex(m_selectedHistory, c.historySize);
        m_selectedHistory = next;
        m_userData->combo()->setCurrentIndex(next);
        // Sends only come with a non-empty history, so next is one of its indexes.
        m_userData->setText(QString::fromStdU16String(m_userData->history().entries()[static_cast<std::size_t>(next)]));
    } else {
        m_userData->evaluate();
    }
    const QByteArray bytes = m_userData->bytes();
    m_outputModel->append(bytes, kRepeatHexCut);
    for (int i = 0; i < sends; ++i) {
        m_session->write(bytes);
        if (!m_opts.fieldbusBuild)
            m_session->transmitNow();
    }
}

void TForm1::onTelegram(const Telegram& t)
{
    m_monitorModel->append(bb::toQByteArray(t.bytes), t.hexCut);
    if (m_bottomTabs->currentWidget() == m_dataView && m_dataView->isVisible())
        m_dataView->showBlock(bb::toQByteArray(m_session->framer().dataView()));
}

void TForm1::copyMonitorColumns()
{
    QStringList headers;
    for (int c = 0; c < m_outputModel->columnCount(); ++c)
        headers << m_outputModel->headerData(c, Qt::Horizontal).toString();
    m_monitorModel->setHeaders(headers);
    for (int c = 0; c < m_outputModel->columnCount(); ++c)
        m_monitorView->setColumnWidth(c, m_outputView->columnWidth(c));
    m_monitorView->header()->viewport()->update();
}

void TForm1::Einstellungen1Click()
{
    m_session->closePort();
    m_options->ShowModal();
    const QString error = m_com->ApplySettings();
    if (!error.isEmpty()) {
        showMessage(error);
        return;
    }
    if (!m_session->portName().isEmpty()) {
        const QString openError = m_session->openPort();
        if (!openError.isEmpty())
            showMessage(openError);
    }
    copyMonitorColumns();
}

bb::TelegramListModel* TForm1::focusList() const
{
    switch (m_focus) {
    case FocusTarget::Output: return m_outputModel;
    case FocusTarget::Monitor: return m_monitorModel;
    default: return nullptr;
    }
}

void TForm1::ClearList1Click()
{
    if (m_focus == FocusTarget::UserData) {
        m_userData->clearHistory();
        m_selectedHistory = -1;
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

void TForm1::Save1Click()
{
    bb::TelegramListModel* list = focusList();
    if (!list || list->entryCount() == 0)
        return;
    m_session->pause();
    const QString path = m_chooseSaveFile ? m_chooseSaveFile()
                                          : QFileDialog::getSaveFileName(this, QString(), QString(), "*.txt");
    if (!path.isEmpty()) {
        QString file = path;
        if (QFileInfo(file).suffix().isEmpty())
            file += ".txt";
        QString error;
        if (!list->saveToFile(file, &error))
            showMessage(error);
    }
    m_session->resume();
}

void TForm1::StartupLog1Click()
{
    m_pageStack->setCurrentWidget(m_logPage);
}

void TForm1::CloseBtnClick()
{
    m_pageStack->setCurrentWidget(m_exchangePage);
    m_userData->combo()->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the user-data line presses the window's default button, Send. Keys
    // reach the combo box (the focus widget), which hands them on to its line edit.
    if (e->type() == QEvent::KeyPress &&
        (watched == m_userData->combo() || watched == m_userData->combo()->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_send->isEnabled())
                m_send->click();
            return true;
        }
    }
    if (e->type() == QEvent::FocusIn)
        recordFocusTarget(watched);
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::recordFocusTarget(QObject* control)
{
    if (control == m_outputView)
        m_focus = FocusTarget::Output;
    else if (control == m_monitorView)
        m_focus = FocusTarget::Monitor;
    else if (control == m_userData->combo() || control == m_userData->combo()->lineEdit())
        m_focus = FocusTarget::UserData;
}

void TForm1::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    applyDataOutputHeight();
}

void TForm1::applyDataOutputHeight()
{
    const int client = centralWidget() ? centralWidget()->height() : height();
    const int h = std::max(66, (client - kTopPanelHeight - 70) / 2);
    const int total = m_splitter->height() > 0 ? m_splitter->height() : client - kTopPanelHeight;
    m_splitter->setSizes({h, std::max(0, total - h)});
}

void TForm1::storeSettings()
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    key.writeString("UserData", m_userData->text());
    const QStringList entries = m_userData->historyEntries();
    for (int i = 0; i < kHistorySlots; ++i)
        key.writeString(QStringLiteral("UserData%1").arg(i), entries.value(i));
    key.writeString("RS232WindowPosition",
                    QStringLiteral("%1,%2,%3,%4").arg(x()).arg(y()).arg(width()).arg(height()));
    key.sync();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    storeSettings();
    m_session->stopTimer();
    m_session->closePort();
    m_state->hide();
    e->accept();
}

}  // namespace sarvik
