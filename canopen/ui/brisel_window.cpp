#include "canopen/ui/brisel_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "canopen/core/pdo_mapping.h"
#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_client.h"
#include "canopen/core/sdo_requests.h"
#include "canlink/ui/bus_monitor_view.h"
#include "canlink/ui/converter_dialog.h"
#include "canlink/ui/converter_settings_store.h"
#include "canopen/io/brisel_session.h"
#include "canopen/ui/frame_list_model.h"
#include "canopen/ui/network_log_model.h"
#include "canopen/ui/sdo_dictionary.h"
#include "common/core/product_version.h"
#include "common/qt/qt_bytes.h"
#include "common/ui/help.h"
#include "common/ui/hex_box.h"
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"

namespace brisel {

namespace {

constexpr const char* kWrongLength = "wrong data length";
constexpr const char* kLengthOk = "data length ok";

// TFB_RS_CAN, "Feldbus CAN mit RS232".
constexpr canlink::ConverterDialogLook kConverterLook{"FB_RS_CAN", "Feldbus CAN mit RS232", "CAN_RS_Port", "CANBaudrate",
                                                     "Baudrate (RS-Side RS-CAN-PC-Adapter) 38400", "&Abbruch",
                                                     /*labelsAbove=*/false, /*titleOnly=*/true};

QString hex3(unsigned v)
{
    return QStringLiteral("%1").arg(v, 3, 16, QChar('0')).toUpper();
}

bb::OperatorFrameConfig frameConfig()
{
    bb::OperatorFrameConfig c;
    c.line.compare = bb::UserDataHistory::Compare::IgnoreCase;
    c.line.complete = true;
    c.line.echoCut = TBrisel::kEchoCut;
    c.output = {{"Time", "Len", "Data(hex)", "Data(ASCII)"}, bb::AsciiRule::Latin1,
                bb::TelegramListView::Scroll::By24Pixels, "Outputdata", "ListView1"};
    c.monitorList = false;
    c.dataTab = "Data";
    c.dataCaptions = {"Hex", "Decimal", "ASCII"};
    c.dataVariant = bb::HexBoxVariant{64, false, true};
    c.outputStretch = 1;
    c.pagesStretch = 1;
    c.panels = {{0, 0, 1}, true};
    return c;
}

}  // namespace

TBrisel::TBrisel(const WindowOptions& options, QWidget* parent)
    : QMainWindow(parent), m_options(options), m_session(new BriselSession(this)), m_dialog(new canlink::ConverterDialog(kConverterLook, this))
{
    setObjectName("TBrisel");
    setWindowTitle("Brisel");
    setMinimumSize(320, 380);
    QString edsError;
    if (!m_options.edsPath.isEmpty())
        m_dictionary = SdoDictionary::load(m_options.edsPath, &edsError);
    buildMenus();
    buildControls();
    if (!edsError.isEmpty())
        Memo2->setPlainText(edsError);
    resize(680, 600);

    connect(m_session, &BriselSession::inputFrame, m_inputModel, qOverload<const canlink::TCANMessage&>(&FrameListModel::append));
    connect(m_session, &BriselSession::sdoResponse, this,
            [this](const canlink::TCANMessage& m, const SdoResult& r) {
                takePdoObject(static_cast<std::uint8_t>(m.ID & 0x7F), r);
                showSdoResponse(r);
            });
    connect(m_session, &BriselSession::sdoTimedOut, this, &TBrisel::showSdoTimeout);
    connect(m_session, &BriselSession::frameReceived, this, &TBrisel::empfange);
    connect(m_session, &BriselSession::monitorFrame, m_networkModel, &NetworkLogModel::append);
    connect(m_session, &BriselSession::errorRaised, m_messages, &bb::MessageSink::message);
    // A hang-up is a state of the line, not a failure of a command: said in the
    // status panel, with no box to close.
    connect(m_session, &BriselSession::portLost, this, [this](const QString& text) { m_messages->status(2, " " + text); });
}

TBrisel::~TBrisel()
{
    m_session->disconnect(this);
}

void TBrisel::setMessageSink(std::function<void(const QString& text)> sink)
{
    m_messages->setHook(std::move(sink));
}

bb::UserDataLine* TBrisel::userData() const { return m_frame->line(); }
bb::TelegramListModel* TBrisel::outputModel() const { return m_frame->outputModel(); }
bb::DataViewPanel* TBrisel::dataView() const { return m_frame->dataView(); }
QLabel* TBrisel::statusPanel(int i) const { return m_frame->statusPanels().value(i); }

void TBrisel::buildMenus()
{
    QMenu* file = menuBar()->addMenu("File");
    Exit1 = file->addAction("Exit", this, &TBrisel::ExitClick);
    QMenu* opts = menuBar()->addMenu("Options");
    Config1 = opts->addAction("Config", this, &TBrisel::ConfigClick);
    SetOperational1 = opts->addAction("SetOperational", this, &TBrisel::SetOperational1Click);
    QMenu* help = menuBar()->addMenu("Help");
    Help1 = help->addAction("Help", this, &TBrisel::HelpClick);
}

void TBrisel::buildControls()
{
    m_frame = new bb::OperatorFrame(frameConfig(), this);
    setCentralWidget(m_frame);
    SendBtn = m_frame->sendButton();
    SendBtn->setDefault(true);  // drawn as the default button; Enter in the line is the frame's
    SendBtn->setEnabled(false);
    Edit2 = userData()->echo();
    ListView1 = m_frame->outputView();
    PageControl1 = m_frame->pages();
    // The node box and the COB-ID sit in a row under the user-data line.
    if (auto* v = qobject_cast<QVBoxLayout*>(m_frame->layout()))
        v->insertWidget(1, buildNodeRow());

    // "Monitor": the input list, in front of "Data".
    m_inputModel = new FrameListModel(this);
    auto* monitor = new QWidget;
    auto* mv = new QVBoxLayout(monitor);
    mv->setContentsMargins(2, 2, 2, 2);
    mv->addWidget(new QLabel("Inputdata", monitor));
    ListView2 = new bb::TelegramListView(bb::TelegramListView::Scroll::By24Pixels, monitor);
    ListView2->setObjectName("ListView2");
    ListView2->setModel(m_inputModel);
    ListView2->header()->resizeSection(FrameListModel::IdColumn, ListView2->fontMetrics().horizontalAdvance("COB-ID") + 12);
    ListView2->header()->resizeSection(FrameListModel::LenColumn, ListView2->fontMetrics().horizontalAdvance("Len") + 16);
    ListView2->header()->resizeSection(FrameListModel::HexColumn, ListView2->fontMetrics().horizontalAdvance("00 ") * 8 + 16);
    mv->addWidget(ListView2, 1);
    PageControl1->insertTab(0, monitor, "Monitor");

    Memo2 = new QPlainTextEdit;
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    PageControl1->addTab(Memo2, "Info");
    PageControl1->addTab(buildNetworkPage(), "Network");
    PageControl1->addTab(buildSdoPage(), "SDO Transfer");
    PageControl1->setCurrentIndex(0);

    m_frame->addStatusPanels(statusBar());
    m_messages = new bb::MessageSink(this, bb::MessageSink::BoxStyle::OpenWarningOncePerText);
    m_messages->setStatusPanels(m_frame->statusPanels());

    // "&clear list" on the output list, the user-data box and the input list.
    clear1 = new QAction("&clear list", this);
    connect(clear1, &QAction::triggered, this, &TBrisel::clear1Click);
    for (QWidget* w : std::initializer_list<QWidget*>{ListView1, userData()->combo()->lineEdit(), ListView2}) {
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
        w->addAction(clear1);
        w->installEventFilter(this);
    }
    userData()->combo()->installEventFilter(this);

    connect(m_frame, &bb::OperatorFrame::sendClicked, this, &TBrisel::SendBtnClick);
    connect(userData(), &bb::UserDataLine::evaluated, this, &TBrisel::UserDataChange);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == dataView())
            dataView()->showBlock(m_inputImage);
    });
}

QWidget* TBrisel::buildNodeRow()
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    auto* idLabel = new QLabel("ID", row);
    ComboBox1 = new QComboBox(row);
    ComboBox1->setObjectName("ComboBox1");
    auto* cobLabel = new QLabel("COB-ID", row);
    Edit1 = new QLineEdit(row);
    Edit1->setObjectName("Edit1");
    Edit1->setMaximumWidth(80);
    h->addWidget(idLabel);
    h->addWidget(ComboBox1);
    h->addSpacing(12);
    h->addWidget(cobLabel);
    h->addWidget(Edit1);
    connect(ComboBox1, &QComboBox::activated, this, &TBrisel::ComboBox1Click);
    return row;
}

QWidget* TBrisel::buildNetworkPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The headings stand over the line's columns: " %3.3X         %d         %s".
    auto* headings = new QLabel(" COB-ID      Len       DATA(hex)", page);
    headings->setFont(mono);
    v->addWidget(headings);
    m_networkModel = new NetworkLogModel(this);
    Memo1 = new canlink::BusMonitorView(m_networkModel, page);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(mono);
    v->addWidget(Memo1, 1);
    return page;
}

QWidget* TBrisel::buildSdoPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    auto edit = [page](const char* name, int width) {
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        e->setMaximumWidth(width);
        return e;
    };
    slaveIdEdit = edit("eSlaveID", 60);
    indexEdit = edit("eIndex", 80);
    subIndexEdit = edit("eSubIndex", 60);
    sdoDataEdit = edit("eData", 160);
    form->addRow("Slave ID", slaveIdEdit);
    form->addRow("Index", indexEdit);
    form->addRow("Subindex", subIndexEdit);
    form->addRow("Data", sdoDataEdit);
    if (m_dictionary) {
        m_dictionary->addRows(form, indexEdit, subIndexEdit);
        connect(m_dictionary.get(), &SdoDictionary::readAllClicked, this, &TBrisel::readAllClicked);
    }
    sdoReadButton = new QPushButton("Read", page);
    sdoReadButton->setObjectName("Button1");
    sdoWriteButton = new QPushButton("Write", page);
    sdoWriteButton->setObjectName("Button2");
    connect(sdoReadButton, &QPushButton::clicked, this, &TBrisel::sdoReadClicked);
    connect(sdoWriteButton, &QPushButton::clicked, this, &TBrisel::sdoWriteClicked);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(sdoReadButton);
    buttons->addWidget(sdoWriteButton);
    buttons->addStretch(1);
    auto* h = new QHBoxLayout(page);
    h->addLayout(form);
    h->addSpacing(20);
    h->addLayout(buttons);
    h->addStretch(1);
    return page;
}

void TBrisel::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window restored from the task bar gets a spontaneous show from the window
    // system; that is no show of the form and must not reset the node box.
    if (!event->spontaneous())
        FormShow();
}

void TBrisel::FormShow()
{
    if (!m_shown) {
        m_shown = true;
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        const QString error = bb::loadWindowSettings(key, *userData(), *this);
        if (!error.isEmpty())
            m_messages->message(error + "\n in Show");
        // The frame sizes the output list's columns to the width it got.
        QTimer::singleShot(0, m_frame, &bb::OperatorFrame::sizeOutputColumns);
        // Opened also where no activation comes (a desktop without a window manager).
        QTimer::singleShot(0, this, &TBrisel::FormActivate);
    }
    // Every show: the node box "01".."7F" at "01", its first receive PDO as COB-ID.
    ComboBox1->clear();
    for (int n = 1; n <= kMaxNodeId; ++n)
        ComboBox1->addItem(QStringLiteral("%1").arg(n, 2, 16, QChar('0')).toUpper());
    ComboBox1->setCurrentIndex(0);
    Edit1->setText(hex3(defaultCobId(1)));
    slaveIdEdit->setText(ComboBox1->currentText());
    mapPdos();
    userData()->evaluate();
}

bool TBrisel::event(QEvent* e)
{
    // Every activation, as the window always did; run after the event, so a dialog
    // it opens does not nest inside the activation.
    if (e->type() == QEvent::WindowActivate && !m_activating)
        QTimer::singleShot(0, this, &TBrisel::FormActivate);
    return QMainWindow::event(e);
}

void TBrisel::FormActivate()
{
    activate(false);
}

void TBrisel::activate(bool retryFailedPort)
{
    if (m_activating)
        return;
    m_activating = true;
    openConfiguredPort(retryFailedPort);
    m_messages->status(0, " CANopen");
    m_messages->status(1, " V" + QString::fromStdString(bb::ProductVersion()));
    m_messages->status(2, " initialize ");
    // Panels 0 and 1 as wide as their text and two letters "m".
    for (int i : {0, 1}) {
        QLabel* p = statusPanel(i);
        p->setFixedWidth(p->fontMetrics().horizontalAdvance(p->text() + "mm"));
    }
    m_activating = false;
}

void TBrisel::openConfiguredPort(bool retryFailedPort)
{
    if (!m_options.portOverride.isEmpty()) {
        m_converter.port = m_options.portOverride.toStdString();
    } else {
        m_converter = canlink::LoadConverterSettings(canlink::ConverterSettingsKey(kConverterStore), kConverterStore);
        if (!PortStored(m_converter)) {
            // Once per run: the dialog with "COM1" and "38400"; what the operator
            // chooses is stored, so the next activation does not ask again.
            if (m_firstRunAsked)
                return;
            m_firstRunAsked = true;
            m_dialog->setSettings(FirstRunSettings());
            if (m_dialog->exec() != QDialog::Accepted)
                return;
            m_converter = m_dialog->settings();
            storeConverterSettings();
        }
    }
    const QString port = QString::fromStdString(m_converter.port);
    // Reopening would lose the bytes in flight and the parser's state: only when
    // the port is closed or the settings name another one.
    if (m_session->portOpen() && m_session->openPortText() == port)
        return;
    // A port that failed is said once: closing the box activates the window again,
    // and a retry there would bring the next box at once and keep the operator from
    // the menu. It is tried again when chosen under "Config" or when another port is
    // stored.
    if (port == m_failedPort && !retryFailedPort)
        return;
    QString error;
    if (m_session->openPort(port, &error)) {
        m_failedPort.clear();
        return;
    }
    m_failedPort = port;
    if (error.isEmpty())
        error = QStringLiteral("Port %1 cannot be opened").arg(port);
    m_messages->message(error + "\nChoose the adapter's port under Options > Config.");
}

void TBrisel::storeConverterSettings()
{
    if (!m_options.portOverride.isEmpty() || m_options.noStore)
        return;
    bb::SettingsKey key = canlink::ConverterSettingsKey(kConverterStore);
    const QString error = canlink::StoreConverterSettings(key, kConverterStore, m_converter);
    if (!error.isEmpty())
        m_messages->message(error);
}

void TBrisel::UserDataChange()
{
    if (!isVisible())
        return;
    const bb::UserDataLine* line = userData();
    const std::size_t n = line->result().bytes.size();
    const bool lengthOk = BriselSession::processDataFits(n);
    SendBtn->setEnabled(line->code() == 0 && lengthOk);
    m_messages->status(2, lengthOk ? kLengthOk : kWrongLength);
    QPalette p = Edit2->palette();
    p.setColor(QPalette::Text, lengthOk ? Qt::black : Qt::red);
    Edit2->setPalette(p);
}

void TBrisel::SendBtnClick()
{
    if (!isVisible() || !SendBtn->isEnabled())
        return;
    const auto cobId = parseCobId(Edit1->text().toStdString());
    if (!cobId) {
        m_messages->message(QString::fromStdString(cobId.error));
        return;
    }
    const QByteArray bytes = userData()->bytes();
    const canlink::TCANMessage msg = canlink::makeMessage(*cobId.value, bb::byteSpan(bytes));
    // Listed once it went out: a frame refused on a closed port is not shown as sent.
    if (!m_session->sendRaw(msg))
        return;
    outputModel()->appendSent(bytes, QString());
    userData()->addToHistory();
}

bool TBrisel::readSdoFields(std::uint8_t& node, std::uint16_t& index, std::uint8_t& sub)
{
    const auto n = parseNodeId(slaveIdEdit->text().toStdString());
    const auto i = parseIndex(indexEdit->text().toStdString());
    const auto s = parseSubIndex(subIndexEdit->text().toStdString());
    for (const std::string* error : {&n.error, &i.error, &s.error}) {
        if (!error->empty()) {
            m_messages->message(QString::fromStdString(*error));
            return false;
        }
    }
    node = *n.value;
    index = *i.value;
    sub = *s.value;
    return true;
}

void TBrisel::sdoReadClicked()
{
    std::uint8_t node = 0, sub = 0;
    std::uint16_t index = 0;
    if (readSdoFields(node, index, sub))
        m_session->sdoRead(node, index, sub);
}

void TBrisel::sdoWriteClicked()
{
    std::uint8_t node = 0, sub = 0;
    std::uint16_t index = 0;
    if (!readSdoFields(node, index, sub))
        return;
    if (m_dictionary) {
        // The node's EDS judges the write before anything is sent.
        SdoDictionary::WriteCheck check = m_dictionary->checkWrite(index, sub, sdoDataEdit->text(), node);
        if (!check.error.isEmpty()) {
            m_messages->message(check.error);
            return;
        }
        if (check.typed) {
            m_session->sdoWriteBytes(node, index, sub, std::move(*check.typed));
            return;
        }
    }
    m_session->sdoWrite(node, index, sub, sdoDataEdit->text());
}

void TBrisel::readAllClicked()
{
    const auto node = parseNodeId(slaveIdEdit->text().toStdString());
    if (!node) {
        m_messages->message(QString::fromStdString(node.error));
        return;
    }
    // One transfer at a time: the session queues them behind each other.
    for (const DeviceInventory::Object& o : m_dictionary->startReadAll())
        m_session->sdoRead(*node.value, o.index, o.subIndex);
}

void TBrisel::SetOperational1Click()
{
    m_session->setOperational();
}

void TBrisel::showSdoResponse(const SdoResult& r)
{
    sdoDataEdit->setText(QString::fromStdString(r.dataText));
    if (m_dictionary)
        m_dictionary->showResult(r);
    showSdoOutcome(r.abort, r.abort ? sdoAbortInfo(r) : std::vector<std::string>{});
}

void TBrisel::showSdoTimeout(const SdoTransfer& transfer)
{
    if (m_dictionary)
        m_dictionary->showTimeout(transfer.index, transfer.subIndex);
    // The Data field keeps its text; red says it is not the node's answer.
    showSdoOutcome(true, sdoTimeoutInfo(transfer));
}

void TBrisel::showSdoOutcome(bool failed, const std::vector<std::string>& info)
{
    QPalette p = sdoDataEdit->palette();
    p.setColor(QPalette::Text, failed ? Qt::red : Qt::black);
    sdoDataEdit->setPalette(p);
    if (info.empty())
        return;
    QStringList lines;
    for (const std::string& l : info)
        lines << QString::fromStdString(l);
    Memo2->setPlainText(lines.join('\n'));
}

void TBrisel::empfange(const canlink::TCANMessage& msg)
{
    const auto data = msg.bytes();
    m_inputImage = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    if (PageControl1->currentWidget() == dataView())
        dataView()->showBlock(m_inputImage);
}

void TBrisel::ComboBox1Click()
{
    const QString text = ComboBox1->currentText();
    slaveIdEdit->setText(text);
    const auto node = parseNodeId(text.toStdString());
    if (node)
        Edit1->setText(hex3(defaultCobId(*node.value)));
    mapPdos();
}

void TBrisel::takePdoObject(std::uint8_t node, const SdoResult& r)
{
    if (!m_dictionary || !r.readValue || !isPdoObject(r.index) || r.value.empty() || r.value.size() > 4)
        return;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < r.value.size(); ++i)
        v |= static_cast<std::uint32_t>(r.value[i]) << (8 * i);
    m_pdoReads[node][pdoObjectKey(r.index, r.subIndex)] = v;
    mapPdos();
}

void TBrisel::mapPdos()
{
    if (!m_dictionary)
        return;
    // A DCF is made for one node; an EDS describes the node chosen in the node box.
    const EdsFile& eds = m_dictionary->eds();
    const auto chosen = parseNodeId(ComboBox1->currentText().toStdString());
    const std::optional<std::uint8_t> node = eds.nodeId ? eds.nodeId : chosen.value;
    if (!node)
        return;
    const auto reads = m_pdoReads.find(*node);
    PdoMapRead read = pdoMapFromEds(eds, *node, reads == m_pdoReads.end() ? PdoObjectValues{} : reads->second);
    m_networkModel->setPdoMap(std::move(read.map));
    // What keeps a PDO from being decoded is the file's, the same for every node: said once.
    if (!m_pdoProblemsShown) {
        m_pdoProblemsShown = true;
        for (const std::string& problem : read.problems)
            Memo2->appendPlainText(QString::fromStdString(problem + " (not decoded on the Network page)"));
    }
}

bool TBrisel::eventFilter(QObject* watched, QEvent* e)
{
    // UserDataEnter: the list or box that last took the focus is what "&clear list" clears.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::ContextMenu)
        m_lastFocused = watched == userData()->combo()->lineEdit() ? userData()->combo() : watched;
    return QMainWindow::eventFilter(watched, e);
}

void TBrisel::clear1Click()
{
    if (m_lastFocused == ListView1)
        outputModel()->clear();
    else if (m_lastFocused == ListView2)
        m_inputModel->clear();
    else if (m_lastFocused == userData()->combo())
        m_frame->clearLineHistory();
}

void TBrisel::ConfigClick()
{
    m_dialog->setSettings(m_converter.port.empty() ? FirstRunSettings() : m_converter);
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    m_converter = m_dialog->settings();
    storeConverterSettings();
    // The chosen port takes effect now, as with the activation after the dialog;
    // a port chosen again after it failed is tried again.
    if (!m_options.portOverride.isEmpty())
        return;
    activate(true);
}

void TBrisel::ExitClick()
{
    close();
    storeConverterSettings();
}

void TBrisel::HelpClick()
{
    bb::openHelpOrSay(kHelpPage, *m_messages,
                      bb::helpFileMissingText(kHelpPage));
}

void TBrisel::closeEvent(QCloseEvent* event)
{
    if (!m_options.noStore) {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        bb::storeWindowSettings(key, *userData(), *this);  // the window closes also after an error
    }
    m_session->closePort();
    event->accept();
}

}  // namespace brisel
