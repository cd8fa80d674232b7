/*
 * Learns, for one font, what QTextLayout shaping makes of single characters and of neighbouring
 * pairs, and caches each answer. entry() holds the per-character results, in an array below 256
 * and a hash above it. m_pairs holds kerning values, with kUnknownPair stored for pairs left to
 * shaping. learnPair() builds on the entries of both characters.
 */
#include "glyph_table.h"

#include <QGlyphRun>
#include <QTextLayout>


namespace bb {

namespace {

// Converts pixels to 1/64 pixel units, so 7.5 pixels becomes 480.
int toUnits(qreal pixels)
{
    return qRound(pixels * 64);
}

// The one line of `text` laid out, and its glyph runs.
struct Shaped {
    QTextLayout layout;
    QTextLine line;
    QList<QGlyphRun> runs;

    // No line width is set, so the whole text is laid out on one line; runs stay empty when no
    // line could be made.
    Shaped(const QString& text, const QFont& font) : layout(text, font)
    {
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
        if (line.isValid())
            runs = layout.glyphRuns();
    }
};

}  // namespace

// Ascent and line height are measured on "0"; if it cannot be laid out, both stay 0.
GlyphTable::GlyphTable(const QFont& font) : m_font(font), m_raw(QRawFont::fromFont(font))
{
    Shaped sample(QStringLiteral("0"), font);
    if (sample.line.isValid()) {
        m_ascent = sample.line.ascent();
        m_lineHeight = sample.layout.boundingRect().size().toSize().height();
    }
}

GlyphTable::Glyph& GlyphTable::entry(char16_t c)
{
    // QHash's operator[] inserts a default, not yet learnt entry, which is then filled in, so each
    // character is shaped only once.
    Glyph& g = c < m_latin1.size() ? m_latin1[c] : m_others[c];
    if (!g.learnt)
        g = learnGlyph(c);
    return g;
}

bool GlyphTable::glyph(char16_t c, quint32* index, int* advance)
{
    const Glyph& g = entry(c);
    *index = g.index;
    *advance = g.advance;
    return g.known;
}

GlyphTable::Glyph GlyphTable::learnGlyph(char16_t c) const
{
    Glyph g;
    g.learnt = true;
    // A lone surrogate half cannot be shaped on its own, and an invalid raw font gives nothing to
    // compare runs against.
    if (!m_raw.isValid() || QChar::isSurrogate(c))
        return g;
    const Shaped s(QString(QChar(c)), m_font);
    if (s.runs.size() != 1 || s.runs[0].rawFont() != m_raw || s.runs[0].glyphIndexes().size() != 1)
        return g;
    g.index = s.runs[0].glyphIndexes()[0];
    g.advance = toUnits(s.line.naturalTextWidth());
    // Glyph index 0 is the font's missing glyph, so it does not count as known.
    g.known = g.index != 0;
    return g;
}

bool GlyphTable::kerning(char16_t a, char16_t b, int* kern)
{
    // a goes into the high 16 bits and b into the low 16, so each ordered pair has its own key.
    const quint32 key = quint32(a) << 16 | b;
    auto it = m_pairs.constFind(key);
    const int k = it != m_pairs.constEnd() ? *it : learnPair(a, b);
    *kern = k;
    return k != kUnknownPair;
}

int GlyphTable::learnPair(char16_t a, char16_t b)
{
    int kern = kUnknownPair;
    // These are copies: learning b may insert into m_others and invalidate a reference to a's
    // entry.
    const Glyph ga = entry(a);
    const Glyph gb = entry(b);
    if (ga.known && gb.known) {
        QString text;
        text += QChar(a);
        text += QChar(b);
        const Shaped s(text, m_font);
        if (s.runs.size() == 1 && s.runs[0].rawFont() == m_raw && s.runs[0].glyphIndexes().size() == 2 &&
            s.runs[0].glyphIndexes()[0] == ga.index && s.runs[0].glyphIndexes()[1] == gb.index) {
            const QList<QPointF> at = s.runs[0].positions();
            // Worked example: a has an advance of 448, and the second glyph sits 6.5 pixels (416)
            // after the first; if the line width is 416 plus b's advance, the kerning is 416 - 448
            // = -32.
            const int second = toUnits(at[1].x()) - toUnits(at[0].x());
            // Only the first glyph's advance may change: the second keeps its own.
            if (at[0].y() == at[1].y() && toUnits(s.line.naturalTextWidth()) == second + gb.advance)
                kern = second - ga.advance;
        }
    }
    // Unknown pairs are stored too, so they are not shaped again.
    m_pairs.insert(quint32(a) << 16 | b, kern);
    return kern;
}

}  // namespace bb
