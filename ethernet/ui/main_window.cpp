#include "ethernet/ui/main_window.h"

#include "common/core/product_version.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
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
#include "ethernet/ui/output_list_model.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vanmir {

namespace {

QString qs(const char* text) { return QString::fromLatin1(text); }

}  // namespace

TForm1::TForm1(const WindowOptions& options, QWidget* parent)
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

    connect(m_session, &VanmirSession::received, this, &TForm1::showReceived);
    connect(m_session, &VanmirSession::logLine, this, [this](const QString& line) {
        Info->appendPlainText(line);
        Info->verticalScrollBar()->setValue(Info->verticalScrollBar()->maximum());
    });
    connect(m_session, &VanmirSession::connectedChanged, this, &TForm1::setConnectedPanel);
    connect(m_session, &VanmirSession::sendCaptionRed, this, &TForm1::setSendCaptionRed);
    connect(m_session, &VanmirSession::errorRaised, this, &TForm1::message);
}

TForm1::~TForm1()
{
    m_session->shutdown();
    delete m_state;
}

void TForm1::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    Beenden1 = file->addAction("E&xit", this, &QWidget::close);
    QMenu* opts = menuBar()->addMenu("&Options");
    Einstellungen1 = opts->addAction("&Settings", this, &TForm1::SettingsClick);
    State1 = opts->addAction("&State", this, [this] { m_state->toggle(); });
    Start1 = opts->addAction("Start", this, &TForm1::StartClick);
    Start1->setShortcut(QKeySequence("Ctrl+S"));
    Stop1 = opts->addAction("Stop", this, &TForm1::StopClick);
    Stop1->setShortcut(QKeySequence("Ctrl+P"));
    QMenu* help = menuBar()->addMenu("&Help");
    Help1 = help->addAction("Help", this, &TForm1::HelpClick);
}

void TForm1::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // User-data line and the send controls beside it.
    bb::UserDataLineConfig cfg;
    cfg.sendRule = bb::UserDataLineConfig::SendRule::Always;
    m_line = new bb::UserDataLine(cfg, central);
    m_line->echo()->setObjectName("Edit2");
    SendBtn = new QPushButton("&Send", central);
    SendBtn->setObjectName("SendBtn");
    Button1 = new QPushButton("Repeat", central);
    Button1->setObjectName("Button1");
    CheckBox1 = new QCheckBox("Increment", central);
    CheckBox1->setObjectName("CheckBox1");
    ComboBox1 = new QComboBox(central);
    ComboBox1->setObjectName("ComboBox1");
    for (const char* t : kRepeatIntervalTexts)
        ComboBox1->addItem(qs(t));
    Label3 = new QLabel("Autorepeat off", central);
    Label3->setObjectName("Label3");
    auto* top = new QHBoxLayout;
    top->addWidget(m_line, 1);
    auto* sendBox = new QVBoxLayout;
    sendBox->addWidget(SendBtn);
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(Button1);
    repeatRow->addWidget(ComboBox1);
    sendBox->addLayout(repeatRow);
    auto* repeatRow2 = new QHBoxLayout;
    repeatRow2->addWidget(CheckBox1);
    repeatRow2->addWidget(Label3);
    sendBox->addLayout(repeatRow2);
    top->addLayout(sendBox);
    layout->addLayout(top);

    // Output list.
    m_outputModel = new OutputListModel(this);
    m_outputModel->setHeaders({"time", "length", "data(hex)", "data(ASCII)"});
    m_outputModel->setAsciiRule(bb::AsciiRule::Latin1);
    ListView1 = new bb::TelegramListView(bb::TelegramListView::Scroll::BringIntoView);
    ListView1->setObjectName("ListView1");
    ListView1->setModel(m_outputModel);
    auto* outputBox = new QWidget;
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(new QLabel("Outputdata"));
    outputLayout->addWidget(ListView1);

    // Page control: Monitor, Data, and later Info.
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    m_inputModel = new bb::TelegramListModel(bb::TelegramListModel::kDefaultCap, this);
    m_inputModel->setHeaders({"time", "len", "data(hex)", "data(ASCII)"});
    m_inputModel->setAsciiRule(bb::AsciiRule::Latin1);
    ListView2 = new bb::TelegramListView(bb::TelegramListView::Scroll::BringIntoView);
    ListView2->setObjectName("ListView2");
    ListView2->setModel(m_inputModel);
    auto* monitor = new QWidget;
    auto* monitorLayout = new QVBoxLayout(monitor);
    monitorLayout->addWidget(new QLabel("Inputdata"));
    monitorLayout->addWidget(ListView2);
    PageControl1->addTab(monitor, "Monitor");
    m_dataView = new bb::DataViewPanel(bb::HexBoxVariant{64, false, true}, {"hex", "dez", "ASCII"});
    m_dataView->setObjectName("Data");
    PageControl1->addTab(m_dataView, "Data");

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(outputBox);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    setCentralWidget(central);

    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    m_panels[0]->setText(qs(texts::kPanelEthernet));
    m_panels[1]->setText(QString::fromStdString(texts::VersionPanelText(bb::ProductVersion())));
    m_panels[2]->setText(qs(texts::kPanelInitialize));
    m_panels[3]->setText(QString::fromStdString(texts::SendDataLengthText(0)));

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(SendBtn, &QPushButton::clicked, this, &TForm1::SendBtnClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox1Change);
    connect(m_line, &bb::UserDataLine::evaluated, this, &TForm1::UserDataChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == m_dataView)
            m_dataView->showBlock(m_receiveRecord);
    });
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        firstActivation();
    }
}

bool TForm1::event(QEvent* e)
{
    // Every activation evaluates the user-data line again.
    if (e->type() == QEvent::WindowActivate && m_activated)
        m_line->evaluate();
    return QMainWindow::event(e);
}

void TForm1::firstActivation()
{
    setOutputColumns();
    m_panels[2]->setText(qs(texts::kPanelIdle));
    if (m_options.overrides) {
        m_dialog->setSettings(*m_options.overrides);
    } else {
        bb::SettingsKey key = bb::SettingsKey::user(kSettingsKey);
        const QString error = m_dialog->load(key);
        if (!error.isEmpty()) {
            for (const char* line : {"ERROR", "-----", " Program initialization failed",
                                     " Please complete settings and restart program."})
                m_state->addLine(qs(line));
            m_state->show();
        }
    }
    Info = m_dialog->takeLogPage();
    PageControl1->addTab(Info, "Info");
    PageControl1->setCurrentIndex(0);
    ComboBox1->setCurrentIndex(kDefaultRepeatIndex);
    ComboBox1Change();

    bb::SettingsKey windowKey = bb::SettingsKey::user(kToolKey);
    const QString error = bb::loadWindowSettings(windowKey, *m_line, *this);
    if (!error.isEmpty())
        message(error + "\n\r in Show");
    m_line->evaluate();
    if (m_options.startAtShow)
        QTimer::singleShot(0, this, &TForm1::StartClick);
}

void TForm1::setOutputColumns()
{
    QHeaderView* h = ListView1->header();
    h->setStretchLastSection(false);
    const int col0 = ListView1->fontMetrics().horizontalAdvance("-99:99.99,999-");
    const int w = (ListView1->viewport()->width() - col0) / 10;
    h->resizeSection(0, col0);
    h->resizeSection(1, w - 1);
    h->resizeSection(2, 2 * w - 1);
    h->resizeSection(3, ListView1->viewport()->width() - col0 - (w - 1) - (2 * w - 1) - 4);
    // The input list keeps readable widths of its own.
    QHeaderView* h2 = ListView2->header();
    h2->resizeSection(0, col0);
    h2->resizeSection(1, ListView2->fontMetrics().horizontalAdvance("00000"));
    h2->resizeSection(2, 3 * w);
}

void TForm1::UserDataChange()
{
    const std::size_t n = m_line->code() == 0 ? m_line->result().bytes.size() : 0;
    m_panels[3]->setText(QString::fromStdString(texts::SendDataLengthText(n)));
}

void TForm1::SendBtnClick()
{
    if (!isVisible())
        return;
    bool tooLong = false;
    const QByteArray record = SendRecord(m_line->bytes(), &tooLong);
    if (tooLong)
        message(qs(kSendTooLongMessage));
    m_session->send(record, m_dialog->Remote_IP->text(), m_dialog->Remote_Port->text());
    // Listed whether or not anything went out.
    const QString echo = m_line->echo()->text();
    m_outputModel->appendSent(record, m_line->code() == 0 ? QString() : echo);
    m_line->addToHistory();
}

void TForm1::showReceived(const QByteArray& chunk)
{
    m_receiveRecord = chunk;
    if (!isVisible())
        return;
    m_inputModel->append(chunk);
    if (PageControl1->currentWidget() == m_dataView)
        m_dataView->showBlock(chunk);
}

void TForm1::StartClick() { m_session->start(m_dialog->settings()); }

void TForm1::StopClick() { m_session->stop(); }

void TForm1::SettingsClick()
{
    m_state->addLine("Change Settings");
    if (m_dialog->exec() != QDialog::Accepted || !storing())
        return;
    bb::SettingsKey key = bb::SettingsKey::user(kSettingsKey);
    if (!m_dialog->store(key).isEmpty()) {
        m_state->addLine("Error changing or storing settings");
        m_state->show();
    }
}

void TForm1::HelpClick()
{
    const QString path = bb::helpPagePath(m_helpPage);
    if (path.isEmpty()) {
        // A message box breaks its line at "\n" only.
        message("Hilfe-Datei nicht gefunden\n" + QCoreApplication::applicationDirPath() + "/help/" + m_helpPage);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TForm1::Button1Click()
{
    m_repeat = !m_repeat;
    Label3->setText(qs(m_repeat ? kAutorepeatOn : kAutorepeatOff));
    if (m_repeat)
        Timer1->start();
    else
        Timer1->stop();
}

void TForm1::ComboBox1Change()
{
    const int i = ComboBox1->currentIndex();
    if (i >= 0 && i < static_cast<int>(kRepeatIntervalsMs.size()))
        Timer1->setInterval(kRepeatIntervalsMs[static_cast<std::size_t>(i)]);
}

void TForm1::Timer1Timer()
{
    if (!m_repeat)
        return;
    if (CheckBox1->isChecked()) {
        QComboBox* combo = m_line->combo();
        const int next = NextHistoryIndex(combo->currentIndex(), combo->count());
        if (next >= 0)
            combo->setCurrentIndex(next);
    }
    m_line->evaluate();
    SendBtnClick();
}

void TForm1::setConnectedPanel(bool connected)
{
    m_panels[2]->setText(qs(connected ? texts::kPanelConnected : texts::kPanelIdle));
}

void TForm1::setSendCaptionRed(bool red) { SendBtn->setStyleSheet(red ? "color: red;" : ""); }

void TForm1::message(const QString& text)
{
    if (m_messages) {
        m_messages(text);
        return;
    }
    // Not modal: a box raised from a socket event must not stack up further boxes
    // in a nested event loop while the socket keeps reporting. A text already on
    // screen is not opened again, so an error repeated at every tick of the repeat
    // leaves one box, not fifty a second.
    for (const QMessageBox* open : findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly))
        if (open->isVisible() && open->text() == text)
            return;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    m_repeat = false;
    if (storing()) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        bb::storeWindowSettings(key, *m_line, *this);  // the window closes also after an error
    }
    if (RoleOf(m_dialog->settings()) == Role::TcpServer) {
        if (m_messages)
            m_messages("Stop Server");
        else
            QMessageBox::information(this, windowTitle(), "Stop Server");
        if (m_session->role() == Role::TcpServer)
            m_session->stop();
    }
    m_session->shutdown();
    m_state->hide();
    event->accept();
}

}  // namespace vanmir
