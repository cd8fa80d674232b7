#include "telegram_list_model.h"

#include "common/core/xstrings.h"
#include "common/qt/qt_bytes.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <chrono>

namespace bb {

TelegramListModel::TelegramListModel(std::size_t cap, QObject* parent)
    : BatchedRingModel(cap, kBatchMs, HandOverTimer::Pacing::SinceLastHandOver, parent),
      m_headers{"time", "length", "data(hex)", "data(ASCII)"},
      m_clock(&TelegramListModel::steadyMs)
{
    setAsciiRule(AsciiRule::Latin1);
}

void TelegramListModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

std::int64_t TelegramListModel::steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TelegramListModel::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&TelegramListModel::steadyMs);
}

void TelegramListModel::setGapColumnShown(bool shown)
{
    if (shown == m_gapShown)
        return;
    if (shown) {
        beginInsertColumns({}, GapColumn, GapColumn);
        m_gapShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns({}, GapColumn, GapColumn);
        m_gapShown = false;
        endRemoveColumns();
    }
}

void TelegramListModel::setAsciiRule(AsciiRule rule)
{
    switch (rule) {
    case AsciiRule::SentControlAsUnderscore:
        setAsciiRenderer([](std::uint8_t b) { return b < 0x20 ? QChar(u'_') : QChar(char16_t(b)); });
        break;
    case AsciiRule::ReceivedZeroAsSpace:
        setAsciiRenderer([](std::uint8_t b) { return b == 0 ? QChar(u' ') : QChar(char16_t(b)); });
        break;
    case AsciiRule::Latin1:
        setAsciiRenderer([](std::uint8_t b) { return QChar(char16_t(b)); });
        break;
    }
}

void TelegramListModel::setAsciiRenderer(const std::function<QChar(std::uint8_t)>& renderer)
{
    for (int b = 0; b < 256; ++b)
        m_ascii[static_cast<std::size_t>(b)] = renderer(static_cast<std::uint8_t>(b));
}

void TelegramListModel::append(const QByteArray& bytes, std::size_t hexCut)
{
    append(TelegramEntry{QString::fromLatin1(TimeStampText()), static_cast<int>(bytes.size()), bytes, hexCut});
}

void TelegramListModel::append(TelegramEntry entry)
{
    // Keep only what a column can show.
    const std::size_t keep = std::max(hexCutOf(entry), m_asciiCut);
    if (static_cast<std::size_t>(entry.bytes.size()) > keep)
        entry.bytes.truncate(static_cast<qsizetype>(keep));
    // The gap is taken now, against the entry appended last, so it stays right
    // when the cap later drops that entry.
    if (entry.stampMs < 0)
        entry.stampMs = m_clock();
    entry.gapMs = m_lastStampMs < 0 ? -1 : entry.stampMs - m_lastStampMs;
    m_lastStampMs = entry.stampMs;

    appendEntry(std::move(entry));
}

void TelegramListModel::appendSent(const QByteArray& bytes, const QString& hexShown)
{
    TelegramEntry e{QString::fromLatin1(TimeStampText()), static_cast<int>(bytes.size()), bytes};
    e.hexShown = hexShown;
    append(std::move(e));
    // At most one row per Send or repeat tick: batching buys nothing here.
    flush();
}

void TelegramListModel::clear()
{
    clearEntries();
    m_lastStampMs = -1;
}

std::size_t TelegramListModel::entryCount() const
{
    flushPending();
    return BatchedRingModel::entryCount();
}

const TelegramEntry& TelegramListModel::entry(std::size_t i) const
{
    flushPending();
    return BatchedRingModel::entry(i);
}

QString TelegramListModel::hexText(const TelegramEntry& e) const
{
    if (!e.hexShown.isEmpty())
        return e.hexShown;
    return QString::fromLatin1(BytesToHex(byteSpan(e.bytes), hexCutOf(e)));
}

QString TelegramListModel::asciiText(const TelegramEntry& e) const
{
    const std::size_t n = std::min(static_cast<std::size_t>(e.bytes.size()), m_asciiCut);
    QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
    QChar* out = s.data();
    const auto* in = reinterpret_cast<const std::uint8_t*>(e.bytes.constData());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = m_ascii[in[i]];
    return s;
}

QString TelegramListModel::gapText(const TelegramEntry& e)
{
    return e.gapMs < 0 ? QString() : QString::number(e.gapMs);
}

QString TelegramListModel::lineText(std::size_t i) const
{
    const auto& e = entry(i);
    QString line = e.time + u';' + QString::number(e.length) + u';' + hexText(e) + u';' + asciiText(e);
    if (m_gapShown)
        line += u';' + gapText(e);
    return line;
}

bool TelegramListModel::save(QIODevice& device) const
{
    const std::size_t count = entryCount();
    for (std::size_t i = 0; i < count; ++i) {
        QString line = lineText(i);
        QByteArray bytes;
        bytes.reserve(line.size() + 2);
        for (const QChar c : line)
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append("\r\n", 2);
        if (device.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

bool TelegramListModel::saveToFile(const QString& path, QString* error) const
{
    QSaveFile file(path);
    // commit() alone can miss a write that fails in its final flush (a full disk)
    // and rename the short temporary file over the old one: the buffered bytes are
    // pushed out and the error state read first, and on any failure the temporary
    // file is dropped and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !save(file) || !file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int TelegramListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount + (m_gapShown ? 1 : 0);
}

QVariant TelegramListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !isShownRow(index))
        return {};
    const auto& e = shownEntry(index.row());
    switch (index.column()) {
    case TimeColumn:
        return e.time;
    case LengthColumn:
        return QString::number(e.length);
    case HexColumn:
        return hexText(e);
    case AsciiColumn:
        return asciiText(e);
    case GapColumn:
        return m_gapShown ? gapText(e) : QVariant();
    default:
        return {};
    }
}

QVariant TelegramListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == GapColumn && m_gapShown)
        return m_gapHeader;
    if (section >= 0 && section < ColumnCount && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace bb
