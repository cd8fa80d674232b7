/*
 * Paints a byte block onto an off-screen canvas that keeps its pixels between paints, and
 * paintEvent() copies the canvas to the screen. showBlock() stores the block, or for the
 * keep-old-cells variant merges it over bytes not yet painted. requestPaint() marks a paint
 * pending and limits screen updates to one per kFrameMs; the pending paint runs in paintEvent() or
 * when canvas() is read. paintBlock() turns HexBoxLayout's steps into pixels, skipping slots that
 * already show the same step and copying cached text images. Font, palette and colour changes drop
 * the caches; mode and size changes refill the canvas.
 */
#include "hex_box.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace bb {

HexBox::HexBox(QWidget* parent) : QWidget(parent), m_frameTimer(new QTimer(this))
{
    m_frameTimer->setSingleShot(true);
    // The frame timer only asks for a screen update; the pending block is painted when
    // paintEvent() runs.
    connect(m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setObjectName("HexBox");
    // Each paint event copies its whole rectangle from the canvas, so the background need not be
    // erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 60);
    // The cells are 25 pixels wide: "255" must fit, as in the tools' 8 point font.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
}

void HexBox::setVariant(const HexBoxVariant& variant)
{
    // A new variant changes the geometry, so the canvas is filled and painted at once rather than
    // at the next frame.
    m_layout = HexBoxLayout(variant);
    fillCanvas();
    paintBlock();
}

void HexBox::setMode(HexBoxMode mode)
{
    m_mode = mode;
    fillCanvas();
    requestPaint();
}

void HexBox::showBlock(const QByteArray& block)
{
    // Example: a 10-byte block still waits to be painted and a 4-byte block arrives, so the cells
    // become the new 4 bytes followed by bytes 4 to 9 of the earlier ones. A null m_cells means
    // paint m_block as it is.
    if (!m_layout.variant().eraseEmptyCells && m_paintPending) {
        const QByteArray& before = m_cells.isNull() ? m_block : m_cells;
        m_cells = before.size() > block.size() ? block + before.mid(block.size()) : block;
    } else {
        m_cells = QByteArray();
    }
    m_block = block;
    requestPaint();
}

void HexBox::requestPaint()
{
    m_paintPending = true;
    if (m_frameTimer->isActive())
        return;
    // With no paint yet, a whole frame counts as past, so the first request updates at once; 6 ms
    // after a paint, the timer waits the remaining 10 ms.
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : kFrameMs;
    if (since >= kFrameMs)
        update();
    else
        m_frameTimer->start(static_cast<int>(kFrameMs - since));
}

void HexBox::paintPending() const
{
    // canvas() is const, so the pending paint is reached through a const_cast.
    if (m_paintPending)
        const_cast<HexBox*>(this)->paintBlock();
}

const QImage& HexBox::canvas() const
{
    paintPending();
    return m_canvas;
}

void HexBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        // Cached text images and shown keys were made with the old font or colours, so they are
        // stale.
        m_texts.clear();
        m_cellTexts.clear();
        m_shown.clear();
    }
    QWidget::changeEvent(event);
}

const HexBox::TextImage& HexBox::textImage(const std::string& text, const QColor& brush, const QColor& pen)
{
    // Images are drawn on the brush with the pen, so a colour change empties every cache and
    // m_shown.
    if (brush != m_textsBrush || pen != m_textsPen) {
        m_texts.clear();
        m_cellTexts.clear();
        m_shown.clear();
        m_textsBrush = brush;
        m_textsPen = pen;
    }
    quint32 packed = 0;
    // Up to four characters are packed one byte each, with the length above them: "FF" becomes
    // 0x4646 | 2 << 29.
    const bool cell = text.size() <= 4;
    if (cell) {
        for (char c : text)
            packed = (packed << 8) | static_cast<std::uint8_t>(c);
        packed |= static_cast<quint32>(text.size()) << 29;  // "0" and "\0" differ
        auto it = m_cellTexts.find(packed);
        if (it != m_cellTexts.end())
            return *it;
    }
    const QString s = QString::fromLatin1(text.data(), qsizetype(text.size()));
    if (!cell) {
        auto it = m_texts.find(s);
        if (it != m_texts.end())
            return *it;
    }
    // The same calls as drawing straight onto the canvas, at whole-pixel positions,
    // so the copy is pixel for pixel what drawing there would give.
    const QRect box(0, 0, 1000, 20);
    // Measured with the canvas as paint device, so the metrics match those of drawing on the
    // canvas.
    const QRect bounds = QFontMetrics(font(), &m_canvas).boundingRect(box, Qt::AlignLeft | Qt::AlignTop, s);
    TextImage t;
    t.offset = bounds.topLeft();
    // At least 1x1, so an empty text still gives a valid image.
    t.image = QImage(bounds.size().expandedTo(QSize(1, 1)), m_canvas.format());
    t.image.fill(brush);
    QPainter p(&t.image);
    p.setFont(font());
    p.translate(-bounds.topLeft());
    p.setPen(pen);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, s);
    p.end();
    return cell ? *m_cellTexts.insert(packed, std::move(t)) : *m_texts.insert(s, std::move(t));
}

void HexBox::fillCanvas()
{
    m_cells = QByteArray();  // what a paint adds to the filled canvas is the last block alone
    // After a fill no slot shows any step, so every step must be painted again.
    m_shown.clear();
    // The image is only reallocated when the size changes, and is never smaller than 1x1.
    if (m_canvas.size() != size())
        m_canvas = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_canvas.fill(palette().color(QPalette::Window));
    update();
}

void HexBox::resizeEvent(QResizeEvent*)
{
    // A new size is a fresh canvas, as after the window uncovered the box.
    fillCanvas();
    paintBlock();
}

void HexBox::paintBlock()
{
    // Cleared first: paintPending() and the calls below must not start a second paint.
    m_paintPending = false;
    // No canvas exists yet before the first resize or variant.
    if (m_canvas.isNull())
        fillCanvas();
    const QColor brush = palette().color(QPalette::Window);
    const QColor buttonFace = palette().color(QPalette::Button);
    const QColor text = palette().color(QPalette::WindowText);

    QPainter p(&m_canvas);
    p.setFont(font());
    const QByteArray& cells = m_cells.isNull() ? m_block : m_cells;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cells.constData());
    // The cells may be the merged bytes, while the last argument is always the length of the
    // current block.
    const auto steps = m_layout.paintSteps(bytes, static_cast<std::size_t>(cells.size()), m_mode, m_canvas.height(),
                                           static_cast<std::size_t>(m_block.size()));
    // The merged cells are used up; the next block starts from m_block again.
    m_cells = QByteArray();
    const auto toRect = [](const HexBoxRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); };
    // Text is drawn opaque, on the brush colour, so drawing it again changes nothing.
    const auto drawText = [&](int x, int y, const std::string& t) {
        const TextImage& image = textImage(t, brush, text);
        p.drawImage(QPoint(x, y) + image.offset, image.image);
    };
    // What a step paints, as a number: its kind and its text (a cell's text is at
    // most four characters; a label's follows from its slot).
    const auto shownBy = [](const HexBoxStep& s) {
        // One is added to the kind so that no key is 0, the value m_shown uses for "not known".
        quint64 key = static_cast<quint64>(s.kind) + 1;
        if (s.kind != HexBoxStep::Label)
            for (char c : s.text)
                key = key << 8 | static_cast<std::uint8_t>(c);
        return key << 8 | s.text.size();
    };
    // Steps are left out only while no text drawn spills over its own rectangle.
    bool skip = true;
    // A first pass over the steps that would be drawn: if any text spills outside its rectangle,
    // skipping is turned off and every step is drawn.
    for (const auto& s : steps) {
        if (s.text.empty() || (s.slot < static_cast<int>(m_shown.size()) && m_shown[s.slot] == shownBy(s)))
            continue;
        const TextImage& image = textImage(s.text, brush, text);
        if (!toRect(s.rect).contains(QRect(QPoint(s.x, s.y) + image.offset, image.image.size()))) {
            skip = false;
            break;
        }
    }
    for (const auto& s : steps) {
        if (s.slot >= static_cast<int>(m_shown.size()))
            m_shown.resize(s.slot + 1, 0);
        const quint64 key = shownBy(s);
        if (skip && m_shown[s.slot] == key)
            continue;
        m_shown[s.slot] = key;
        switch (s.kind) {
        case HexBoxStep::Label:
            drawText(s.x, s.y, s.text);
            break;
        case HexBoxStep::EraseLabel:
            p.fillRect(toRect(s.rect), brush);
            break;
        case HexBoxStep::EraseCell:
            p.setPen(buttonFace);
            p.setBrush(brush);
            // An erased cell gets a one-pixel frame in the button colour around a brush-filled
            // inside.
            p.drawRect(toRect(s.rect).adjusted(0, 0, -1, -1));
            p.fillRect(toRect(s.rect).adjusted(1, 1, -1, -1), brush);
            break;
        case HexBoxStep::ClearAndText:
            p.fillRect(toRect(s.rect), brush);
            drawText(s.x, s.y, s.text);
            break;
        case HexBoxStep::CellText:
            // Each cell is drawn opaque so a former value never shows through.
            p.fillRect(toRect(s.rect), brush);
            drawText(s.x, s.y, s.text);
            break;
        }
    }
    // Schedules the screen copy of the updated canvas.
    update();
}

void HexBox::paintEvent(QPaintEvent* event)
{
    // Starts the frame clock that requestPaint() measures against.
    m_sincePaint.start();
    paintPending();
    QPainter p(this);
    // Only the exposed rectangle is copied from the canvas.
    p.drawImage(event->rect(), m_canvas, event->rect());
}

DataViewPanel::DataViewPanel(const HexBoxVariant& variant, const QStringList& captions, QWidget* parent)
    : QWidget(parent), m_box(new HexBox(this))
{
    m_box->setVariant(variant);
    // Captions missing from the list fall back to hex, dez and ASCII.
    m_hex = new QRadioButton(captions.value(0, "hex"), this);
    m_dez = new QRadioButton(captions.value(1, "dez"), this);
    m_ascii = new QRadioButton(captions.value(2, "ASCII"), this);
    m_hex->setObjectName("rbHex");
    m_dez->setObjectName("rbDez");
    m_ascii->setObjectName("rbASCII");
    // Hex starts checked, matching HexBox's initial mode.
    m_hex->setChecked(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_hex);
    buttons->addWidget(m_dez);
    buttons->addWidget(m_ascii);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_box, 1);
    layout->addLayout(buttons);

    for (auto* b : {m_hex, m_dez, m_ascii})
        connect(b, &QRadioButton::clicked, this, &DataViewPanel::rbHexClick);
}

void DataViewPanel::rbHexClick()
{
    m_box->setMode(m_hex->isChecked() ? HexBoxMode::Hex : m_dez->isChecked() ? HexBoxMode::Decimal : HexBoxMode::Ascii);
}

}  // namespace bb
