#include "canopen/ui/sdo_dictionary.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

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
    m_readAll = new QPushButton("Read all", page);
    m_readAll->setObjectName("ReadAllButton");
    m_save = new QPushButton("Save", page);
    m_save->setObjectName("SaveInventoryButton");
    m_save->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_readAll);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    m_inventoryText = new QPlainTextEdit(page);
    m_inventoryText->setObjectName("InventoryMemo");
    m_inventoryText->setReadOnly(true);
    m_inventoryText->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->insertRow(0, "Object", m_objects);
    form->addRow("Value", m_value);
    form->addRow("Inventory", buttons);
    form->addRow(m_inventoryText);
    connect(m_readAll, &QPushButton::clicked, this, &SdoDictionary::readAllClicked);
    connect(m_save, &QPushButton::clicked, this, &SdoDictionary::saveClicked);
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
    if (m_inventory && (r.readValue || r.abort)) {
        m_inventory->record(r);
        showInventory();
    }
}

void SdoDictionary::showTimeout(std::uint16_t index, std::uint8_t subIndex)
{
    if (!m_inventory)
        return;
    m_inventory->recordTimeout(index, subIndex);
    showInventory();
}

std::vector<DeviceInventory::Object> SdoDictionary::startReadAll()
{
    m_inventory.emplace(m_eds);
    showInventory();
    return m_inventory->reads();
}

void SdoDictionary::showInventory()
{
    m_inventoryText->setPlainText(QString::fromStdString(m_inventory->text()));
    m_save->setEnabled(m_inventory->complete());
}

bool SdoDictionary::saveInventory(const QString& path, QString* error) const
{
    QFile file(path);
    if (!m_inventory || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    const std::string text = m_inventory->text();
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void SdoDictionary::saveClicked()
{
    const QString path = QFileDialog::getSaveFileName(m_save->window(), "Save", "inventory.txt", "Text (*.txt)");
    QString error;
    if (!path.isEmpty() && !saveInventory(path, &error))
        m_inventoryText->appendPlainText(error);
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
