#include "serial/ui/cut_telegram_model.h"

#include <QSaveFile>

#include "common/core/xstrings.h"

namespace sarvik {

CutTelegramListModel::CutTelegramListModel(QObject* parent)
    : bb::TelegramListModel(kDefaultCap, parent), m_cuts(2 * (kDefaultCap + 1))
{
    // A flush hands every pending entry out in one insert.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { m_unflushed = 0; });
    connect(this, &QAbstractItemModel::modelReset, this, [this] { m_unflushed = 0; });
}

void CutTelegramListModel::append(const QByteArray& bytes, std::size_t hexCut)
{
    m_cuts.append(hexCut);
    ++m_unflushed;
    bb::TelegramListModel::append(bytes);
}

void CutTelegramListModel::clearAll()
{
    clear();
    m_cuts.clear();
    m_unflushed = 0;
}

std::size_t CutTelegramListModel::cutOfRow(std::size_t row, std::size_t rowsHandedOut) const
{
    // Row `rowsHandedOut - 1` is the newest entry handed out, m_unflushed cuts
    // before the newest cut.
    const std::size_t fromEnd = m_unflushed + (rowsHandedOut - row);
    if (row >= rowsHandedOut || fromEnd > m_cuts.size())
        return kNoCut;
    return m_cuts[m_cuts.size() - fromEnd];
}

QString CutTelegramListModel::cutHexText(std::size_t i) const
{
    const std::size_t count = entryCount();  // hands out everything pending
    const QByteArray& b = entry(i).bytes;
    return QString::fromLatin1(bb::BytesToHex(
        bb::ByteSpan(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())),
        cutOfRow(i, count)));
}

QString CutTelegramListModel::listLine(std::size_t i) const
{
    const auto& e = entry(i);
    return e.time + u';' + QString::number(e.length) + u';' + cutHexText(i) + u';' + asciiText(e);
}

bool CutTelegramListModel::saveList(const QString& path, QString* error) const
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    for (std::size_t i = 0; ok && i < entryCount(); ++i) {
        const QString line = listLine(i);
        QByteArray bytes;
        bytes.reserve(line.size() + 2);
        for (const QChar c : line)
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append("\r\n", 2);
        ok = file.write(bytes) == bytes.size();
    }
    if (!ok || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QVariant CutTelegramListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.isValid() && index.column() == HexColumn) {
        // What a view reads: the entries handed out so far, without flushing.
        const QVariant full = bb::TelegramListModel::data(index, role);
        const std::size_t cut = cutOfRow(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(rowCount()));
        if (cut == kNoCut)
            return full;
        return full.toString().left(static_cast<qsizetype>(std::min<std::size_t>(cut, 1u << 30) * 3));
    }
    return bb::TelegramListModel::data(index, role);
}

}  // namespace sarvik
