// What text shaping makes of single characters and of pairs of neighbours in one
// font, learnt once per character and per pair: so a line of a telegram list can be
// placed and drawn glyph by glyph without shaping it again.
//
// A character is known when shaping it alone gives one glyph of the font itself
// (not of a fallback font); a pair is known when shaping it gives the two glyphs
// of its characters, the first moved by nothing but a kerning. Text made of known
// characters and pairs comes out exactly as shaping would place it (kerning is an
// adjustment between neighbours); anything else (ligatures, marks, fallback fonts)
// is left to shaping. Distances are in 1/64 pixel, as the layout keeps them.
#pragma once

#include <QFont>
#include <QHash>
#include <QRawFont>

#include <array>
#include <cstdint>

namespace bb {

class GlyphTable {
public:
    explicit GlyphTable(const QFont& font);

    const QFont& font() const { return m_font; }
    const QRawFont& rawFont() const { return m_raw; }
    // The glyph of c and its advance; false when c is left to shaping.
    bool glyph(char16_t c, quint32* index, int* advance);
    // The kerning between a and b (added to a's advance); false when the pair is
    // left to shaping.
    bool kerning(char16_t a, char16_t b, int* kern);
    // The ascent and the height of a line of this font, as a text layout gives them.
    qreal ascent() const { return m_ascent; }
    int lineHeight() const { return m_lineHeight; }

private:
    struct Glyph {
        bool learnt = false;
        bool known = false;
        quint32 index = 0;
        int advance = 0;
    };
    static constexpr int kUnknownPair = INT32_MIN;

    Glyph& entry(char16_t c);
    Glyph learnGlyph(char16_t c) const;
    int learnPair(char16_t a, char16_t b);

    QFont m_font;
    QRawFont m_raw;
    qreal m_ascent = 0;
    int m_lineHeight = 0;
    std::array<Glyph, 256> m_latin1{};
    QHash<char16_t, Glyph> m_others;
    QHash<quint32, int> m_pairs;  // a << 16 | b -> kerning, or kUnknownPair
};

}  // namespace bb
