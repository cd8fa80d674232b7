// A telegram list whose hex column is cut per entry: Sarvik shows all bytes of a
// telegram sent by Send but only the first 256 of a repeated one, and 256 or 512
// bytes of a received one depending on how it was closed. The cuts ride in a ring
// beside the entries. The base model hands appends to the views in batches, so the
// ring keeps twice the list's cap and a row finds its cut counted from the newest
// entry handed out.
#pragma once

#include "common/core/ring_log.h"
#include "common/ui/telegram_list_model.h"

namespace sarvik {

class CutTelegramListModel : public bb::TelegramListModel {
    Q_OBJECT
public:
    static constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

    explicit CutTelegramListModel(QObject* parent = nullptr);

    void append(const QByteArray& bytes, std::size_t hexCut);
    void clearAll();

    QString cutHexText(std::size_t i) const;
    // "time;length;hex;ascii" with this entry's cut.
    QString listLine(std::size_t i) const;
    // CR LF lines, one byte per character.
    bool saveList(const QString& path, QString* error) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::size_t cutOfRow(std::size_t row, std::size_t rowsHandedOut) const;

    bb::RingLog<std::size_t> m_cuts;
    std::size_t m_unflushed = 0;  // appends not yet handed to the views
};

}  // namespace sarvik
