// The output list's model: a telegram list whose data(hex) column shows the hex
// echo of the line as it was sent. For a valid line that is the bytes in hex; for
// a line with an error it is the error's message, while the length and ASCII
// columns show the bytes evaluated before the error.
#pragma once

#include "common/core/ring_log.h"
#include "common/ui/telegram_list_model.h"

namespace vanmir {

class OutputListModel : public bb::TelegramListModel {
    Q_OBJECT
public:
    explicit OutputListModel(QObject* parent = nullptr);

    // `echo` empty: the hex of the bytes.
    void appendSent(const QByteArray& bytes, const QString& echo);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bb::RingLog<QString> m_echoes;  // in step with the entries, same cap
};

}  // namespace vanmir
