#include "telegram_list_model.h"

#include "common/core/xstrings.h"

#include <QFile>
#include <QSaveFile>

namespace bb {

TelegramListModel::TelegramListModel(std::size_t cap, QObject* parent)
    : QAbstractTableModel(parent), m_entries(cap), m_headers{"time", "length", "data(hex)", "data(ASCII)"}
{
    setAsciiRule(AsciiRule::Latin1);
}

void TelegramListModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TelegramListModel::setAsciiRule(AsciiRule rule)
{
    switch (rule) {
    case AsciiRule::SentControlAsUnderscore:
        m_ascii = [](std::uint8_t b) { return b < 0x20 ? QChar(u'_') : QChar(char16_t(b)); };
        break;
    case AsciiRule::ReceivedZeroAsSpace:
        m_ascii = [](std::uint8_t b) { return b == 0 ? QChar(u' ') : QChar(char16_t(b)); };
        break;
    case AsciiRule::Latin1:
        m_ascii = [](std::uint8_t b) { return QChar(char16_t(b)); };
        break;
    }
}

void TelegramListModel::append(const QByteArray& bytes)
{
    append(TelegramEntry{QString::fromLatin1(TimeStampText()), static_cast<int>(bytes.size()), bytes});
}

void TelegramListModel::append(TelegramEntry entry)
{
    // Keep only what a column can show.
    const std::size_t keep = std::max(m_hexCut, m_asciiCut);
    if (static_cast<std::size_t>(entry.bytes.size()) > keep)
        entry.bytes.truncate(static_cast<qsizetype>(keep));

    if (m_entries.appendDropsFirst()) {
        beginRemoveRows({}, 0, 0);
        m_entries.popFront();
        endRemoveRows();
    }
    const int row = static_cast<int>(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(std::move(entry));
    endInsertRows();
}

void TelegramListModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

QString TelegramListModel::hexText(const TelegramEntry& e) const
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(e.bytes.constData());
    return QString::fromLatin1(BytesToHex(ByteSpan(p, static_cast<std::size_t>(e.bytes.size())), m_hexCut));
}

QString TelegramListModel::asciiText(const TelegramEntry& e) const
{
    const std::size_t n = std::min(static_cast<std::size_t>(e.bytes.size()), m_asciiCut);
    QString s;
    s.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i)
        s.append(m_ascii(static_cast<std::uint8_t>(e.bytes[static_cast<qsizetype>(i)])));
    return s;
}

QString TelegramListModel::lineText(std::size_t i) const
{
    const auto& e = m_entries[i];
    return e.time + u';' + QString::number(e.length) + u';' + hexText(e) + u';' + asciiText(e);
}

bool TelegramListModel::save(QIODevice& device) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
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
    if (!file.open(QIODevice::WriteOnly) || !save(file) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

int TelegramListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int TelegramListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TelegramListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto& e = m_entries[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case TimeColumn:
        return e.time;
    case LengthColumn:
        return QString::number(e.length);
    case HexColumn:
        return hexText(e);
    case AsciiColumn:
        return asciiText(e);
    default:
        return {};
    }
}

QVariant TelegramListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return {};
}

}  // namespace bb
