// The model behind every telegram list: one row per telegram sent or received,
// with the columns time, length, data(hex) and data(ASCII).
//
// Rows live in a capped ring (BatchedRingModel), so appending at the cap and
// dropping the first row are O(1). Only the telegram's bytes are stored; the hex and
// ASCII texts are made when a row is shown or saved, so 10000 long telegrams stay
// cheap.
//
// Appends are handed to attached views in batches, at most every kBatchMs: under a
// flood the view sees one remove and one insert per batch, not two per telegram. A
// telegram that comes a batch time after the last hand-over goes out after the
// caller's turn of the event loop. entryCount(), entry(), lineText() and save()
// hand the batch over first and see every entry appended so far; rowCount() and
// data() (what views read) see the entries handed out.
//
// On demand the list shows a fifth column, the gap to the previous entry in
// milliseconds, measured on a steady clock when the entry is made (so a change of
// the wall clock or midnight does not upset it); Save then writes it as a last
// field. Off, the list and its saved lines are the four columns alone.
#pragma once

#include "common/ui/batched_ring_model.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

class QIODevice;

namespace bb {

struct TelegramEntry {
    static constexpr std::size_t kListCut = std::numeric_limits<std::size_t>::max();

    QString time;     // TimeStampText when the entry was made
    int length = 0;   // the telegram's length, shown even when bytes were cut
    QByteArray bytes;
    // Bytes shown in the hex column of this entry; kListCut: the list's own cut.
    std::size_t hexCut = kListCut;
    // Steady-clock milliseconds when the entry was made (-1: stamped on append),
    // and the gap to the entry before it (-1: none, the first entry of the list).
    std::int64_t stampMs = -1;
    std::int64_t gapMs = -1;
    // Shown in the hex column instead of the bytes' hex when not empty: the echo of
    // a line sent with an error, whose message stands where the hex would.
    QString hexShown;
};

enum class AsciiRule {
    SentControlAsUnderscore,  // a byte below 0x20 shows as "_"
    ReceivedZeroAsSpace,      // a byte 0 shows as a space, every other byte as its character
    Latin1,                   // every byte as its character
};

class TelegramListModel : public BatchedRingModel<TelegramEntry, QAbstractTableModel> {
    Q_OBJECT
public:
    enum Column { TimeColumn, LengthColumn, HexColumn, AsciiColumn, ColumnCount, GapColumn = ColumnCount };
    static constexpr std::size_t kDefaultCap = 10000;
    static constexpr int kBatchMs = 25;

    explicit TelegramListModel(std::size_t cap = kDefaultCap, QObject* parent = nullptr);

    void setHeaders(const QStringList& headers);
    void setHexCut(std::size_t bytes) { m_hexCut = bytes; }
    void setAsciiCut(std::size_t bytes) { m_asciiCut = bytes; }
    void setAsciiRule(AsciiRule rule);
    void setAsciiRenderer(const std::function<QChar(std::uint8_t)>& renderer);

    // The gap column: shown or not, and its heading.
    void setGapColumnShown(bool shown);
    bool gapColumnShown() const { return m_gapShown; }
    void setGapHeader(const QString& header) { m_gapHeader = header; }
    // Where entries take their steady-clock stamp (tests drive it by hand).
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock);
    static std::int64_t steadyMs();

    // Stamps the entry with the current time; the length is the number of bytes.
    void append(const QByteArray& bytes, std::size_t hexCut = TelegramEntry::kListCut);
    void append(TelegramEntry entry);
    // A sent line: its bytes, and the text the hex column shows (empty: the hex).
    // The row reaches the views at once.
    void appendSent(const QByteArray& bytes, const QString& hexShown);
    void clear();

    std::size_t entryCount() const;
    const TelegramEntry& entry(std::size_t i) const;
    QString hexText(const TelegramEntry& e) const;
    std::size_t hexCutOf(const TelegramEntry& e) const { return e.hexCut == TelegramEntry::kListCut ? m_hexCut : e.hexCut; }
    QString asciiText(const TelegramEntry& e) const;
    // The gap in milliseconds; empty for the first entry.
    static QString gapText(const TelegramEntry& e);
    // "time;length;hex;ascii", one line of a saved list ("...;gap" with the gap column).
    QString lineText(std::size_t i) const;

    // Writes every entry as one line ending in CR LF, one byte per character
    // (characters above U+00FF give their low eight bits).
    bool save(QIODevice& device) const;
    bool saveToFile(const QString& path, QString* error = nullptr) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void flushPending() const { const_cast<TelegramListModel*>(this)->flush(); }

    QStringList m_headers;
    std::size_t m_hexCut = std::numeric_limits<std::size_t>::max();
    std::size_t m_asciiCut = std::numeric_limits<std::size_t>::max();
    // The ASCII column's character for each byte value, looked up per byte.
    std::array<QChar, 256> m_ascii{};
    bool m_gapShown = false;
    QString m_gapHeader = QStringLiteral("gap(ms)");
    Clock m_clock;
    std::int64_t m_lastStampMs = -1;  // of the last entry appended; -1 after clear
};

}  // namespace bb
