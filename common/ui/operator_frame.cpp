#include "common/ui/operator_frame.h"

#include "common/ui/hex_box.h"
#include "common/ui/repeat_controller.h"
#include "common/ui/settings_store.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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
    layout->addLayout(buildLineArea());

    QWidget* output = buildList(m_config.output, m_outputModel, m_outputView, true);

    m_pages = new QTabWidget;
    m_pages->setObjectName("PageControl1");
    m_pages->setTabPosition(m_config.tabPosition);
    QWidget* monitor = buildList(m_config.monitor, m_monitorModel, m_monitorView, false);
    m_pages->addTab(monitor, m_config.monitorTab);
    m_dataView = new DataViewPanel(m_config.dataVariant, m_config.dataCaptions);
    m_dataView->setObjectName("Data");
    m_pages->addTab(m_dataView, m_config.dataTab);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(output);
    split->addWidget(m_pages);
    split->setStretchFactor(0, m_config.outputStretch);
    split->setStretchFactor(1, m_config.pagesStretch);
    layout->addWidget(split, 1);

    m_gapToggle = new QAction(m_config.gapToggleText, this);
    m_gapToggle->setObjectName("GapColumn1");
    m_gapToggle->setCheckable(true);
    for (TelegramListView* view : {m_outputView, m_monitorView}) {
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
    m_line->combo()->installEventFilter(this);
    if (QLineEdit* edit = m_line->combo()->lineEdit())
        edit->installEventFilter(this);
    return top;
}

QWidget* OperatorFrame::buildList(const TelegramListConfig& c, TelegramListModel*& model, TelegramListView*& view,
                                  bool zeroMargins)
{
    model = new TelegramListModel(TelegramListModel::kDefaultCap, this);
    model->setHeaders(c.headers);
    model->setAsciiRule(c.ascii);
    model->setGapHeader(m_config.gapHeader);
    view = new TelegramListView(c.scroll);
    view->setObjectName(c.objectName);
    view->setModel(model);
    if (c.caption.isEmpty())
        return view;
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    if (zeroMargins)
        v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(c.caption));
    v->addWidget(view);
    return box;
}

void OperatorFrame::addStatusPanels(QStatusBar* bar)
{
    for (std::size_t i = 0; i < m_config.panels.stretches.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (m_config.panels.sunken)
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel, m_config.panels.stretches[i]);
        m_panels << panel;
    }
}

void OperatorFrame::sizeOutputColumns()
{
    QHeaderView* h = m_outputView->header();
    h->setStretchLastSection(false);
    const int time = m_outputView->fontMetrics().horizontalAdvance(QString::fromLatin1(kTimeColumnSample));
    const auto widths = TelegramColumnWidths(m_outputView->viewport()->width(), time, m_config.outputColumns);
    for (int i = 0; i < 4; ++i)
        h->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

void OperatorFrame::onRepeatDue(int sends)
{
    if (m_increment && m_increment->isChecked()) {
        QComboBox* combo = m_line->combo();
        const int next = NextHistoryIndex(combo->currentIndex(), static_cast<std::size_t>(combo->count()));
        if (next >= 0)
            combo->setCurrentIndex(next);
    }
    m_line->evaluate();
    emit repeatDue(sends);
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
