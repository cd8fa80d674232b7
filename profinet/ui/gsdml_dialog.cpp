// The GSDML dialog: the file, its access point and the slot table.
#include "profinet/ui/gsdml_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace holvast {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QString Hex(std::uint32_t v, int width)
{
    return "0x" + QString::number(v, 16).toUpper().rightJustified(width, u'0');
}

}  // namespace

GsdmlDialog::GsdmlDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("GsdmlDialog");
    setWindowTitle("GSDML");
    resize(460, 360);
    auto* v = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    openButton = new QPushButton("Open GSDML...", this);
    clearButton = new QPushButton("No GSDML", this);
    fileRow->addWidget(openButton);
    fileRow->addWidget(clearButton);
    fileRow->addStretch();
    v->addLayout(fileRow);
    deviceLabel = new QLabel("No GSDML: the data sizes of Scan/Set Device", this);
    deviceLabel->setWordWrap(true);
    v->addWidget(deviceLabel);
    dapBox = new QComboBox(this);
    v->addWidget(dapBox);
    slotTable = new QTableWidget(0, 2, this);
    slotTable->setHorizontalHeaderLabels({"Slot", "Module"});
    slotTable->horizontalHeader()->setStretchLastSection(true);
    slotTable->verticalHeader()->hide();
    v->addWidget(slotTable, 1);
    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    v->addLayout(buttons);

    connect(openButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "GSDML", QString(), "GSDML (*.xml);;All files (*)");
        QString error;
        if (!path.isEmpty() && !load(path, &error))
            QMessageBox::warning(this, "GSDML", error);
    });
    connect(clearButton, &QPushButton::clicked, this, &GsdmlDialog::clear);
    connect(dapBox, &QComboBox::currentIndexChanged, this, [this] { fillSlots(); });
    connect(okButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (m_gsdml && !layout(&error)) {
            QMessageBox::warning(this, "GSDML", error);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool GsdmlDialog::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + " cannot be read";
        return false;
    }
    const QByteArray text = file.readAll();
    auto g = ReadGsdml(std::string_view(text.constData(), std::size_t(text.size())));
    if (const auto* e = std::get_if<GsdmlError>(&g)) {
        *error = QFileInfo(path).fileName() + ": " + q(e->text());
        return false;
    }
    m_gsdml = std::make_shared<const Gsdml>(std::move(std::get<Gsdml>(g)));
    m_path = path;
    deviceLabel->setText(QStringLiteral("%1: %2, %3 (VendorID %4, DeviceID %5)")
                             .arg(QFileInfo(path).fileName(), q(m_gsdml->vendorName), q(m_gsdml->productName()),
                                  Hex(m_gsdml->vendorId, 4), Hex(m_gsdml->deviceId, 4)));
    QSignalBlocker block(dapBox);
    dapBox->clear();
    for (const GsdmlDap& d : m_gsdml->daps)
        dapBox->addItem(q(d.module.name) + " (" + q(d.module.id) + ")", q(d.module.id));
    fillSlots();
    return true;
}

void GsdmlDialog::clear()
{
    m_gsdml.reset();
    m_path.clear();
    deviceLabel->setText("No GSDML: the data sizes of Scan/Set Device");
    QSignalBlocker block(dapBox);
    dapBox->clear();
    slotTable->setRowCount(0);
}

const GsdmlDap* GsdmlDialog::dap() const
{
    if (!m_gsdml || dapBox->currentIndex() < 0)
        return nullptr;
    return m_gsdml->dap(dapBox->currentData().toString().toStdString());
}

// One row per slot of the access point after its own; a fixed module is chosen
// and cannot be taken out.
void GsdmlDialog::fillSlots()
{
    slotTable->setRowCount(0);
    const GsdmlDap* d = dap();
    if (!d)
        return;
    std::vector<std::uint16_t> slotNumbers = d->physicalSlots;
    for (const GsdmlUseableModule& u : d->useableModules)
        for (const auto* list : {&u.allowedInSlots, &u.fixedInSlots, &u.usedInSlots})
            slotNumbers.insert(slotNumbers.end(), list->begin(), list->end());
    std::sort(slotNumbers.begin(), slotNumbers.end());
    slotNumbers.erase(std::unique(slotNumbers.begin(), slotNumbers.end()), slotNumbers.end());
    for (std::uint16_t slot : slotNumbers) {
        if (std::find(d->fixedInSlots.begin(), d->fixedInSlots.end(), slot) != d->fixedInSlots.end())
            continue;
        const int row = slotTable->rowCount();
        slotTable->insertRow(row);
        auto* number = new QTableWidgetItem(QString::number(slot));
        number->setFlags(Qt::ItemIsEnabled);
        number->setData(Qt::UserRole, slot);
        slotTable->setItem(row, 0, number);
        auto* box = new QComboBox(slotTable);
        box->addItem("(empty)", QString());
        bool fixed = false;
        for (const GsdmlUseableModule* u : d->modulesForSlot(slot)) {
            const GsdmlModule* m = m_gsdml->module(u->moduleId);
            box->addItem(q(m->name) + " (" + q(m->id) + ")", q(m->id));
            if (std::find(u->fixedInSlots.begin(), u->fixedInSlots.end(), slot) != u->fixedInSlots.end()) {
                box->setCurrentIndex(box->count() - 1);
                fixed = true;
            }
        }
        box->setEnabled(!fixed);
        slotTable->setCellWidget(row, 1, box);
    }
}

QStringList GsdmlDialog::slotModules(int row) const
{
    QStringList out;
    if (auto* box = qobject_cast<QComboBox*>(slotTable->cellWidget(row, 1)))
        for (int i = 1; i < box->count(); ++i)
            out << box->itemData(i).toString();
    return out;
}

bool GsdmlDialog::chooseDap(const QString& dapId)
{
    const int i = dapBox->findData(dapId);
    if (i < 0)
        return false;
    dapBox->setCurrentIndex(i);
    return true;
}

bool GsdmlDialog::chooseModule(std::uint16_t slot, const QString& moduleId)
{
    for (int row = 0; row < slotTable->rowCount(); ++row) {
        if (slotTable->item(row, 0)->data(Qt::UserRole).toInt() != slot)
            continue;
        auto* box = qobject_cast<QComboBox*>(slotTable->cellWidget(row, 1));
        const int i = box ? box->findData(moduleId) : -1;
        if (i < 0 || !box->isEnabled())
            return false;
        box->setCurrentIndex(i);
        return true;
    }
    return false;
}

QString GsdmlDialog::dapId() const
{
    return dapBox->currentData().toString();
}

QString GsdmlDialog::choiceText() const
{
    QStringList parts;
    for (int row = 0; row < slotTable->rowCount(); ++row) {
        auto* box = qobject_cast<QComboBox*>(slotTable->cellWidget(row, 1));
        if (box && box->isEnabled() && !box->currentData().toString().isEmpty())
            parts << slotTable->item(row, 0)->text() + "=" + box->currentData().toString();
    }
    return parts.join(u' ');
}

bool GsdmlDialog::restore(const QString& path, const QString& dapId, const QString& choice, QString* error)
{
    if (!load(path, error))
        return false;
    if (!dapId.isEmpty() && !chooseDap(dapId)) {
        *error = "the file has no access point " + dapId;
        return false;
    }
    for (const QString& part : choice.split(u' ', Qt::SkipEmptyParts)) {
        const auto c = ParseModuleChoice(part.toStdString());
        if (!c || !chooseModule(c->slot, q(c->moduleId))) {
            *error = "the file offers no " + part;
            return false;
        }
    }
    return true;
}

std::shared_ptr<const ArLayout> GsdmlDialog::layout(QString* error) const
{
    const GsdmlDap* d = dap();
    if (!d)
        return nullptr;
    std::vector<ModuleChoice> modules;
    for (int row = 0; row < slotTable->rowCount(); ++row) {
        auto* box = qobject_cast<QComboBox*>(slotTable->cellWidget(row, 1));
        const QString id = box ? box->currentData().toString() : QString();
        if (!id.isEmpty())
            modules.push_back({std::uint16_t(slotTable->item(row, 0)->data(Qt::UserRole).toInt()), id.toStdString()});
    }
    auto l = LayoutFromGsdml(*m_gsdml, d->module.id, modules);
    if (const auto* why = std::get_if<std::string>(&l)) {
        *error = q(*why);
        return nullptr;
    }
    return std::make_shared<const ArLayout>(std::move(std::get<ArLayout>(l)));
}

}  // namespace holvast
