#include "canopen/ui/sdo_dictionary.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>

#include "canopen/core/eds_values.h"
#include "canopen/core/received_frames.h"

namespace brisel {

std::unique_ptr<SdoDictionary> SdoDictionary::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("EDS %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    EdsRead read = readEds(file.readAll().toStdString());
    if (!read.file) {
        *error = QStringLiteral("EDS %1: %2").arg(path, QString::fromStdString(read.error));
        return nullptr;
    }
    return std::make_unique<SdoDictionary>(std::move(*read.file));
}

SdoDictionary::SdoDictionary(EdsFile eds, QObject* parent) : QObject(parent), m_eds(std::move(eds)) {}

void SdoDictionary::addRows(QFormLayout* form, QLineEdit* index, QLineEdit* subIndex)
{
    QWidget* page = form->parentWidget();
    m_objects = new QComboBox(page);
    m_objects->setObjectName("eObject");
    for (const EdsEntry& e : m_eds.entries) {
        const QString where = QStringLiteral("%1:%2")
                                  .arg(e.index, 4, 16, QChar('0'))
                                  .arg(e.subIndex, 2, 16, QChar('0'))
                                  .toUpper();
        m_objects->addItem(where + ' ' + QString::fromStdString(e.name));
    }
    m_value = new QLineEdit(page);
    m_value->setObjectName("eValue");
    m_value->setReadOnly(true);
    form->insertRow(0, "Object", m_objects);
    form->addRow("Value", m_value);
    connect(m_objects, &QComboBox::activated, this, [this, index, subIndex](int row) {
        const EdsEntry& e = m_eds.entries[std::size_t(row)];
        index->setText(QStringLiteral("%1").arg(e.index, 4, 16, QChar('0')).toUpper());
        subIndex->setText(QStringLiteral("%1").arg(e.subIndex, 2, 16, QChar('0')).toUpper());
        m_value->clear();
    });
}

void SdoDictionary::showResult(const SdoResult& r)
{
    const EdsEntry* e = r.readValue ? m_eds.find(r.index, r.subIndex) : nullptr;
    m_value->setText(e ? QString::fromStdString(describeValue(*e, r.value)) : QString());
}

SdoDictionary::WriteCheck SdoDictionary::checkWrite(std::uint16_t index, std::uint8_t subIndex, const QString& data,
                                                    std::uint8_t node) const
{
    WriteCheck check;
    if (data.startsWith('=')) {
        TypedWrite w = encodeTypedWrite(m_eds, index, subIndex, data.mid(1).toStdString(), node);
        if (w)
            check.typed = std::move(w.bytes);
        else
            check.error = QString::fromStdString(w.error);
        return check;
    }
    // Bytes as the Data field holds them: only the access type is the file's to judge.
    const EdsEntry* e = m_eds.find(index, subIndex);
    if (e && !e->writable()) {
        const TypedWrite w = encodeTypedWrite(m_eds, index, subIndex, {}, node);
        check.error = QString::fromStdString(w.error);
    }
    return check;
}

}  // namespace brisel
