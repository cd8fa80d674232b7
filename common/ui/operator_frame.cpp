#include "common/ui/operator_frame.h"

#include "common/ui/hex_box.h"
#include "common/ui/repeat_controller.h"
#include "common/ui/settings_store.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace bb {

OperatorFrame::OperatorFrame(const OperatorFrameConfig& config, QWidget* parent)
    : QWidget(parent), m_config(config)
{
    auto* layout = new QVBoxLayout(this);
    if (m_config.margin >= 0)
        layout->setContentsMargins(m_config.margin, m_config.margin, m_config.margin, m_config.margin);
    if (m_config.spacing >= 0)
        layout->setSpacing(m_config.spacing);
    QHBoxLayout* lineArea = nullptr;
    if (m_config.echo == OperatorFrameConfig::EchoPlacement::PanelGrid)
        layout->addWidget(buildTopPanel());
    else if (m_config.lineInSplitter)
        lineArea = buildLineArea();
    else
        layout->addLayout(buildLineArea());
    connectLineAndRepeat();

    QWidget* output = buildList(m_config.output, m_outputModel, m_outputView, true, &m_outputCaption);
    if (m_outputCaption)
        m_outputBox = output;
    if (lineArea) {
        auto* upper = new QWidget;
        upper->setObjectName("Panel1");
        auto* column = new QVBoxLayout(upper);
        column->addLayout(lineArea);
        column->addWidget(output);
        output = upper;
    }

    QWidget* pagesArea = nullptr;
    if (m_config.pagesFooter) {
        pagesArea = new QWidget;
        m_pagesColumn = new QVBoxLayout(pagesArea);
        m_pagesColumn->setContentsMargins(0, 0, 0, 0);
        m_pagesColumn->setSpacing(2);
    }
    m_pages = new QTabWidget(pagesArea);
    m_pages->setObjectName("PageControl1");
    m_pages->setTabPosition(m_config.tabPosition);
    if (m_config.monitorList) {
        QWidget* monitor = buildList(m_config.monitor, m_monitorModel, m_monitorView, false);
        m_pages->addTab(monitor, m_config.monitorTab);
    }
    m_dataView = new DataViewPanel(m_config.dataVariant, m_config.dataCaptions);
    m_dataView->setObjectName("Data");
    m_pages->addTab(m_dataView, m_config.dataTab);
    if (m_pagesColumn)
        m_pagesColumn->addWidget(m_pages, 1);
    else
        pagesArea = m_pages;

    m_split = new QSplitter(Qt::Vertical);
    m_split->addWidget(output);
    m_split->addWidget(pagesArea);
    if (m_config.outputStretch >= 0)
        m_split->setStretchFactor(0, m_config.outputStretch);
    if (m_config.pagesStretch >= 0)
        m_split->setStretchFactor(1, m_config.pagesStretch);
    if (!m_config.splitterSizes.isEmpty())
        m_split->setSizes(m_config.splitterSizes);
    layout->addWidget(m_split, 1);

    m_gapToggle = new QAction(m_config.gapToggleText, this);
    m_gapToggle->setObjectName("GapColumn1");
    m_gapToggle->setCheckable(true);
    for (TelegramListView* view : {m_outputView, m_monitorView}) {
        if (!view)
            continue;
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->addAction(m_gapToggle);
    }
    connect(m_gapToggle, &QAction::toggled, this, &OperatorFrame::setGapColumnShown);
}

QHBoxLayout* OperatorFrame::buildLineArea()
{
    QWidget* area = this;
    auto* top = new QHBoxLayout;

    m_line = new UserDataLine(m_config.line, area);
    if (!m_config.lineLabel.isEmpty())
        m_line->label()->setText(m_config.lineLabel);
    m_line->echo()->setObjectName(m_config.echoName);
    if (m_config.echo == OperatorFrameConfig::EchoPlacement::LabelledRow) {
        if (auto* v = qobject_cast<QVBoxLayout*>(m_line->layout())) {
            v->removeWidget(m_line->echo());
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(m_config.echoLabel, m_line));
            row->addWidget(m_line->echo(), 1);
            v->addLayout(row);
        }
    }
    m_send = new QPushButton("&Send", area);
    m_send->setObjectName(m_config.sendName);
    top->addWidget(m_line, 1);

    if (m_config.send == OperatorFrameConfig::SendPlacement::BesideLineBottom) {
        top->addWidget(m_send, 0, Qt::AlignBottom);
    } else {
        auto* column = new QVBoxLayout;
        column->addWidget(m_send);
        if (m_config.repeat) {
            buildRepeatControls(area);
            auto* row1 = new QHBoxLayout;
            row1->addWidget(m_repeatButton);
            row1->addWidget(m_repeatInterval);
            column->addLayout(row1);
            auto* row2 = new QHBoxLayout;
            row2->addWidget(m_increment);
            row2->addWidget(m_repeatLabel);
            column->addLayout(row2);
        }
        top->addLayout(column);
    }
    return top;
}

QWidget* OperatorFrame::buildTopPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(m_config.topPanelHeight);
    m_line = new UserDataLine(m_config.line, panel);
    if (!m_config.lineLabel.isEmpty())
        m_line->label()->setText(m_config.lineLabel);
    // The echo leaves the line's column for a row of the grid.
    QLineEdit* echo = m_line->echo();
    m_line->layout()->removeWidget(echo);
    echo->setParent(panel);
    echo->setObjectName(m_config.echoName);
    auto* echoLabel = new QLabel(m_config.echoLabel, panel);
    m_send = new QPushButton("&Send", panel);
    m_send->setObjectName(m_config.sendName);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_line, 0, 0, 2, 2);
    grid->addWidget(m_send, 1, 2);
    grid->addWidget(echoLabel, 2, 0);
    grid->addWidget(echo, 2, 1, 1, 2);
    if (m_config.repeat) {
        buildRepeatControls(panel);
        // Tab goes from the interval on to Increment, as the controls stand.
        QWidget::setTabOrder(m_repeatButton, m_repeatInterval);
        auto* row1 = new QHBoxLayout;
        row1->addWidget(m_repeatButton);
        row1->addWidget(m_repeatLabel);
        auto* row2 = new QHBoxLayout;
        row2->addWidget(m_repeatInterval);
        row2->addWidget(m_increment);
        grid->addLayout(row1, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignBottom);
        grid->addLayout(row2, 2, 3, Qt::AlignRight);
    }
    grid->setColumnStretch(1, 1);
    return panel;
}

void OperatorFrame::buildRepeatControls(QWidget* area)
{
    const RepeatControlsConfig& r = *m_config.repeat;
    m_repeatButton = new QPushButton("Repeat", area);
    m_repeatButton->setObjectName(r.buttonName);
    m_increment = new QCheckBox("Increment", area);
    m_increment->setObjectName(r.incrementName);
    m_repeatInterval = new QComboBox(area);
    m_repeatInterval->setObjectName(r.intervalName);
    for (const RepeatInterval& i : r.rules.intervals)
        m_repeatInterval->addItem(QString::fromStdString(i.caption));
    m_repeatLabel = new QLabel(r.initialLabel, area);
    m_repeatLabel->setObjectName(r.labelName);
}

void OperatorFrame::connectLineAndRepeat()
{
    if (m_config.repeat) {
        m_repeat = new RepeatController(m_config.repeat->rules, this);
        if (m_repeatInterval) {
            m_repeatInterval->setCurrentIndex(static_cast<int>(m_repeat->schedule().intervalIndex()));
            connect(m_repeatInterval, &QComboBox::currentIndexChanged, m_repeat, &RepeatController::selectInterval);
        }
        if (m_repeatButton)
            connect(m_repeatButton, &QPushButton::clicked, m_repeat, &RepeatController::toggle);
        connect(m_repeat, &RepeatController::switched, this, [this](bool on) {
            if (m_repeatLabel)
                m_repeatLabel->setText(on ? m_config.repeat->onLabel : m_config.repeat->offLabel);
        });
        connect(m_repeat, &RepeatController::due, this, &OperatorFrame::onRepeatDue);
    }

    connect(m_send, &QPushButton::clicked, this, &OperatorFrame::sendClicked);
    QComboBox* combo = m_line->combo();
    combo->installEventFilter(this);
    // The entry picked from the list is the one Increment steps on from; typing forgets it.
    connect(combo, &QComboBox::activated, this, [this](int i) { m_selectedHistory = i; });
    if (QLineEdit* edit = combo->lineEdit()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this] { m_selectedHistory = -1; });
    }
}

QWidget* OperatorFrame::buildList(const TelegramListConfig& c, TelegramListModel*& model, TelegramListView*& view,
                                  bool zeroMargins, QLabel** caption)
{
    model = new TelegramListModel(TelegramListModel::kDefaultCap, this);
    model->setHeaders(c.headers);
    model->setAsciiRule(c.ascii);
    model->setGapHeader(m_config.gapHeader);
    view = new TelegramListView(c.scroll);
    view->setObjectName(c.objectName);
    view->setModel(model);
    for (int i = 0; i < c.columnWidths.size(); ++i)
        if (c.columnWidths[i] >= 0)
            view->setColumnWidth(i, c.columnWidths[i]);
    if (c.caption.isEmpty())
        return view;
    auto* box = new QWidget;
    box->setObjectName(c.boxName);
    auto* v = new QVBoxLayout(box);
    if (zeroMargins)
        v->setContentsMargins(0, 0, 0, 0);
    if (c.captionSpacing >= 0)
        v->setSpacing(c.captionSpacing);
    auto* label = new QLabel(c.caption, box);
    label->setObjectName(c.captionName);
    v->addWidget(label);
    v->addWidget(view);
    if (caption)
        *caption = label;
    return box;
}

void OperatorFrame::addBelowPages(QWidget* widget, Qt::Alignment alignment)
{
    Q_ASSERT(m_pagesColumn);  // the frame was configured without `pagesFooter`
    if (m_pagesColumn)
        m_pagesColumn->addWidget(widget, 0, alignment);
}

void OperatorFrame::addStatusPanels(QStatusBar* bar)
{
    for (std::size_t i = 0; i < m_config.panels.stretches.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (m_config.panels.sunken)
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < m_config.panels.minimumWidths.size() && m_config.panels.minimumWidths[i] > 0)
            panel->setMinimumWidth(m_config.panels.minimumWidths[i]);
        bar->addWidget(panel, m_config.panels.stretches[i]);
        m_panels << panel;
    }
}

void OperatorFrame::sizeOutputColumns()
{
    sizeColumns(m_outputView);
}

void OperatorFrame::sizeMonitorColumns()
{
    sizeColumns(m_monitorView);
}

void OperatorFrame::sizeColumns(TelegramListView* view)
{
    QHeaderView* h = view->header();
    h->setStretchLastSection(false);
    const int time = view->fontMetrics().horizontalAdvance(QString::fromLatin1(kTimeColumnSample));
    const auto widths = TelegramColumnWidths(view->viewport()->width(), time, m_config.outputColumns);
    for (int i = 0; i < 4; ++i)
        h->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

void OperatorFrame::copyOutputColumnsToMonitor()
{
    if (!m_monitorModel)
        return;
    QStringList headers;
    for (int c = 0; c < TelegramListModel::ColumnCount; ++c)
        headers << m_outputModel->headerData(c, Qt::Horizontal).toString();
    m_monitorModel->setHeaders(headers);
    for (int c = 0; c < m_outputModel->columnCount(); ++c)
        m_monitorView->setColumnWidth(c, m_outputView->columnWidth(c));
    m_monitorView->header()->viewport()->update();
}

void OperatorFrame::clearLineHistory()
{
    m_line->clearHistory();
    m_selectedHistory = -1;
}

void OperatorFrame::onRepeatDue(int sends)
{
    if (m_increment && m_increment->isChecked())
        stepHistory();
    else
        m_line->evaluate();
    emit repeatDue(sends);
}

void OperatorFrame::stepHistory()
{
    QComboBox* combo = m_line->combo();
    if (m_config.repeat->increment == RepeatControlsConfig::Increment::SelectedEntry) {
        const auto& entries = m_line->history().entries();
        const int next = NextHistoryIndex(m_selectedHistory, entries.size());
        if (next < 0) {
            m_line->evaluate();
            return;
        }
        m_selectedHistory = next;
        combo->setCurrentIndex(next);
        m_line->setText(QString::fromStdU16String(entries[static_cast<std::size_t>(next)]));  // evaluates
        return;
    }
    const int next = NextHistoryIndex(combo->currentIndex(), static_cast<std::size_t>(combo->count()));
    if (next >= 0)
        combo->setCurrentIndex(next);
    m_line->evaluate();
}

bool OperatorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Keys reach the combo box (the focus widget), which hands them to its line edit.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_send->isEnabled())
                m_send->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OperatorFrame::setGapColumnShown(bool shown)
{
    if (m_gapToggle->isChecked() != shown) {
        m_gapToggle->setChecked(shown);  // comes back here through toggled
        return;
    }
    for (TelegramListView* view : {m_outputView, m_monitorView}) {
        if (!view)
            continue;
        auto* model = static_cast<TelegramListModel*>(view->model());
        if (model->gapColumnShown() == shown)
            continue;
        QHeaderView* h = view->header();
        const int gap = view->fontMetrics().horizontalAdvance(m_config.gapHeader) + 16;
        model->setGapColumnShown(shown);
        // A list whose columns fill its width makes room for the gap out of the ASCII column.
        if (!h->stretchLastSection()) {
            const int ascii = h->sectionSize(TelegramListModel::AsciiColumn);
            h->resizeSection(TelegramListModel::AsciiColumn, shown ? std::max(20, ascii - gap) : ascii + gap);
        }
        if (shown)
            h->resizeSection(TelegramListModel::GapColumn, gap);
    }
}

bool OperatorFrame::gapColumnShown() const
{
    return m_gapToggle->isChecked();
}

void OperatorFrame::loadFrameSettings(const SettingsKey& key)
{
    setGapColumnShown(key.readInteger(kGapColumnValue, 0) != 0);
}

void OperatorFrame::storeFrameSettings(SettingsKey& key) const
{
    key.writeInteger(kGapColumnValue, gapColumnShown() ? 1 : 0);
}

}  // namespace bb
