// A telegram list whose hex column is cut per entry: Sarvik shows all bytes of a
// telegram sent by Send but only the first 256 of a repeated one, and 256 or 512
// bytes of a received one depending on how it was closed. The cut rides in each
// entry, so batching and the cap cannot separate an entry from its cut.
#pragma once

#include "common/ui/telegram_list_model.h"

namespace sarvik {

class CutTelegramListModel : public bb::TelegramListModel {
    Q_OBJECT
public:
    static constexpr std::size_t kNoCut = bb::TelegramEntry::kListCut;

    explicit CutTelegramListModel(QObject* parent = nullptr) : bb::TelegramListModel(kDefaultCap, parent) {}

    void append(const QByteArray& bytes, std::size_t hexCut) { bb::TelegramListModel::append(bytes, hexCut); }
    void clearAll() { clear(); }

    QString cutHexText(std::size_t i) const { return hexText(entry(i)); }
    // "time;length;hex;ascii" with this entry's cut.
    QString listLine(std::size_t i) const { return lineText(i); }
    // CR LF lines, one byte per character.
    bool saveList(const QString& path, QString* error) const { return saveToFile(path, error); }
};

}  // namespace sarvik
