#include "ethernet/ui/output_list_model.h"

namespace vanmir {

OutputListModel::OutputListModel(QObject* parent)
    : bb::TelegramListModel(kDefaultCap, parent), m_echoes(kDefaultCap)
{
}

void OutputListModel::appendSent(const QByteArray& bytes, const QString& echo)
{
    m_echoes.append(echo);
    append(bytes);
    // Hand the row to the views now, so rows and echoes stay in step (Send adds
    // at most one row per repeat tick; batching buys nothing here).
    flush();
}

QVariant OutputListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.column() == HexColumn && index.isValid() &&
        static_cast<std::size_t>(index.row()) < m_echoes.size()) {
        const QString& echo = m_echoes[static_cast<std::size_t>(index.row())];
        if (!echo.isEmpty())
            return echo;
    }
    return bb::TelegramListModel::data(index, role);
}

}  // namespace vanmir
