#include "canlink/ui/bus_monitor_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "canlink/ui/bus_monitor_model.h"

namespace canlink {

BusMonitorView::BusMonitorView(BusMonitorModel* model, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(1);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { setProperty("follow", following()); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        measureLast(last - first + 1);
        linesChanged(0);
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { linesChanged(first == 0 ? last + 1 : 0); });
    connect(m_model, &BusMonitorModel::linesTurned, this, [this](int count) {
        measureLast(count);
        linesChanged(count);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_anchor = m_current = -1;
        m_width = 0;
        updateWidth();
        linesChanged(0);
    });
    updateRange(true);
}

void BusMonitorView::setWideLines(bool on)
{
    m_wideLines = on;
    m_width = 0;
    if (on)
        measureLast(m_model->rowCount());
    updateWidth();
}

void BusMonitorView::measureLast(int count)
{
    if (!m_wideLines)
        return;
    const int rows = m_model->rowCount();
    const QFontMetrics metrics = fontMetrics();
    for (int row = std::max(0, rows - count); row < rows; ++row)
        m_width = std::max(m_width, metrics.size(Qt::TextExpandTabs, m_model->data(m_model->index(row)).toString()).width() + 4);
    updateWidth();
}

void BusMonitorView::updateWidth()
{
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    bar->setRange(0, m_wideLines ? std::max(0, m_width - viewport()->width()) : 0);
}

int BusMonitorView::lineHeight() const
{
    return std::max(1, fontMetrics().height());
}

int BusMonitorView::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

int BusMonitorView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

bool BusMonitorView::following() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void BusMonitorView::linesChanged(int removedInFront)
{
    // The selection stays on its lines while they are on the page.
    if (m_anchor >= 0) {
        m_anchor -= removedInFront;
        m_current -= removedInFront;
        if (m_anchor < 0 || m_current < 0)
            m_anchor = m_current = -1;
    }
    const bool follow = property("follow").isValid() ? property("follow").toBool() : following();
    setProperty("follow", QVariant());
    // A reader scrolled up keeps the lines in sight while older ones leave in front.
    const int keep = verticalScrollBar()->value() - removedInFront;
    updateRange(follow);
    if (!follow)
        verticalScrollBar()->setValue(std::max(0, keep));
    viewport()->update();
}

void BusMonitorView::updateRange(bool follow)
{
    QScrollBar* bar = verticalScrollBar();
    const int lines = m_model->rowCount();
    bar->setPageStep(visibleLines());
    bar->setRange(0, std::max(0, lines - visibleLines()));
    if (follow)
        bar->setValue(bar->maximum());
}

void BusMonitorView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const int h = lineHeight();
    const int first = firstVisibleLine();
    const int rows = m_model->rowCount();
    const int lo = std::min(m_anchor, m_current);
    const int hi = std::max(m_anchor, m_current);
    const QPalette& pal = palette();
    const int x = 2 - horizontalScrollBar()->value();
    for (int i = 0; i <= visibleLines() && first + i < rows; ++i) {
        const int line = first + i;
        const QRect r(0, i * h, viewport()->width(), h);
        const bool selected = m_anchor >= 0 && line >= lo && line <= hi;
        if (selected)
            p.fillRect(r, pal.highlight());
        p.setPen(selected ? pal.highlightedText().color() : pal.text().color());
        p.drawText(r.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs,
                   m_model->data(m_model->index(line)).toString());
    }
}

void BusMonitorView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange(following());
    updateWidth();
}

int BusMonitorView::lineAt(int y) const
{
    const int line = firstVisibleLine() + y / lineHeight();
    return std::clamp(line, 0, std::max(0, m_model->rowCount() - 1));
}

void BusMonitorView::selectLines(int first, int last)
{
    m_anchor = first;
    m_current = last;
    viewport()->update();
}

void BusMonitorView::selectAll()
{
    selectLines(0, m_model->rowCount() - 1);
}

QString BusMonitorView::toPlainText() const
{
    QStringList lines;
    for (int i = 0; i < m_model->rowCount(); ++i)
        lines << m_model->data(m_model->index(i)).toString();
    return lines.join('\n');
}

void BusMonitorView::mousePressEvent(QMouseEvent* event)
{
    if (m_model->rowCount() == 0 || event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int line = lineAt(int(event->position().y()));
    if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0)
        m_current = line;
    else
        m_anchor = m_current = line;
    viewport()->update();
}

void BusMonitorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return;
    m_current = lineAt(int(event->position().y()));
    viewport()->update();
}

QString BusMonitorView::selectedText() const
{
    if (m_anchor < 0)
        return {};
    QStringList lines;
    const int hi = std::min(std::max(m_anchor, m_current), m_model->rowCount() - 1);
    for (int i = std::min(m_anchor, m_current); i <= hi; ++i)
        lines << m_model->data(m_model->index(i)).toString();
    return lines.join('\n');
}

void BusMonitorView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace canlink
