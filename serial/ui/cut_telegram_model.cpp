#include "serial/ui/cut_telegram_model.h"

#include <QSaveFile>

#include "common/core/xstrings.h"

namespace sarvik {

CutTelegramListModel::CutTelegramListModel(QObject* parent)
    : bb::TelegramListModel(kDefaultCap, parent), m_cuts(kDefaultCap)
{
}

void CutTelegramListModel::append(const QByteArray& bytes, std::size_t hexCut)
{
    m_cuts.append(hexCut);
    bb::TelegramListModel::append(bytes);
}

void CutTelegramListModel::clearAll()
{
    m_cuts.clear();
    clear();
}

QString CutTelegramListModel::cutHexText(std::size_t i) const
{
    const QByteArray& b = entry(i).bytes;
    return QString::fromLatin1(bb::BytesToHex(
        bb::ByteSpan(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())),
        i < m_cuts.size() ? m_cuts[i] : kNoCut));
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
    if (role == Qt::DisplayRole && index.isValid() && index.column() == HexColumn)
        return cutHexText(static_cast<std::size_t>(index.row()));
    return bb::TelegramListModel::data(index, role);
}

}  // namespace sarvik
