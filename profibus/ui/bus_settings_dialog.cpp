#include "profibus/ui/bus_settings_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "common/io/port_names.h"
#include "profibus/core/serial_timing.h"

namespace tolvik {

BusSettingsDialog::BusSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("Feldbus");
    setWindowTitle("Profibus DP");
    auto* form = new QFormLayout;
    ProfibusComPort = new QComboBox(this);
    ProfibusComPort->setObjectName("ProfibusComPort");
    ProfibusComPort->setEditable(true);  // any text: COMn or a device path
    form->addRow("Profibus UART Port (COM1 ... COM8 )", ProfibusComPort);
    SlaveID = new QLineEdit(this);
    SlaveID->setObjectName("SlaveID");
    form->addRow("Profibus Slave ID", SlaveID);
    GSDFile = new QLineEdit(this);
    GSDFile->setObjectName("GSDFile");
    OpenFile = new QPushButton("Open File", this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(GSDFile, 1);
    fileRow->addWidget(OpenFile);
    form->addRow("GSD-Datei", fileRow);
    ModulName = new QComboBox(this);
    ModulName->setObjectName("ModulName");
    ModulName->setEditable(true);
    ModulName->setMinimumContentsLength(28);
    form->addRow("Modulname", ModulName);
    Watchdog = new QLineEdit(this);
    Watchdog->setObjectName("Watchdog");
    form->addRow("Watchdog, 1-655 s", Watchdog);
    Backend = new QComboBox(this);
    Backend->setObjectName("Backend");
    Backend->addItem("RS-485 adapter on the port", QString(kBackendSerial));
    Backend->addItem("Simulated slave (no bus)", QString(kBackendSimulated));
    form->addRow("Bus", Backend);
    Baudrate = new QComboBox(this);
    Baudrate->setObjectName("Baudrate");
    for (int b : kProfibusBaudRates)
        Baudrate->addItem(QString::number(b));
    form->addRow("Baud rate (bit/s)", Baudrate);
    GsdDeviceLabel = new QLabel(this);
    GsdDeviceLabel->setObjectName("GsdDevice");
    form->addRow("Device", GsdDeviceLabel);
    GsdSlots = new QTableWidget(0, 1, this);
    GsdSlots->setObjectName("GsdSlots");
    GsdSlots->setHorizontalHeaderLabels({"Module"});
    GsdSlots->horizontalHeader()->setStretchLastSection(true);
    form->addRow("Further slots", GsdSlots);
    GsdParameters = new QTableWidget(0, 2, this);
    GsdParameters->setObjectName("GsdParameters");
    GsdParameters->setHorizontalHeaderLabels({"Parameter", "Value"});
    GsdParameters->horizontalHeader()->setStretchLastSection(true);
    form->addRow("Parameters", GsdParameters);

    OkBtn = new QPushButton("&OK", this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("&Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    pickGsdFile = [this] {
        const std::unique_ptr<QFileDialog> d = makeGsdFileDialog();
        return d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty() ? d->selectedFiles().first() : QString();
    };
    connect(OpenFile, &QPushButton::clicked, this, [this] {
        const QString path = pickGsdFile();
        if (!path.isEmpty())
            GSDFile->setText(path);
    });
    refreshPorts();
}

std::unique_ptr<QFileDialog> BusSettingsDialog::makeGsdFileDialog()
{
    // The documents folder is where the dialog always started ("Eigene Dateien").
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    auto d = std::make_unique<QFileDialog>(this, "GSD Datei suchen", folder, "GSD-Datei (*.GSD *.gsd)");
    d->setDefaultSuffix("GSD");
    d->setFileMode(QFileDialog::ExistingFile);
    return d;
}

void BusSettingsDialog::refreshPorts()
{
    const QString typed = ProfibusComPort->currentText();
    ProfibusComPort->clear();
    ProfibusComPort->addItems(bb::ExistingPorts(bb::PlatformPorts(), 8));
    ProfibusComPort->setCurrentText(typed);
}

void BusSettingsDialog::showEvent(QShowEvent* event)
{
    refreshPorts();
    QDialog::showEvent(event);
}

void BusSettingsDialog::setSettings(const BusSettings& s)
{
    ProfibusComPort->setCurrentText(QString::fromStdString(s.port));
    SlaveID->setText(QString::fromStdString(s.slaveId));
    GSDFile->setText(QString::fromStdString(s.gsdFile));
    ModulName->setCurrentText(QString::fromStdString(s.modulName));
    Watchdog->setText(QString::fromStdString(s.watchdog));
    const int backend = Backend->findData(QString::fromStdString(s.backend));
    Backend->setCurrentIndex(backend < 0 ? 0 : backend);
    Baudrate->setCurrentText(QString::fromStdString(s.baudrate));
    m_moreModules = s.moreModules;
    m_parameters = s.parameters;
    showSlots();
    showParameters();
}

BusSettings BusSettingsDialog::settings() const
{
    BusSettings s;
    s.port = ProfibusComPort->currentText().toStdString();
    s.slaveId = SlaveID->text().toStdString();
    s.gsdFile = GSDFile->text().toStdString();
    s.modulName = ModulName->currentText().toStdString();
    s.watchdog = Watchdog->text().toStdString();
    s.backend = Backend->currentData().toString().toStdString();
    s.baudrate = Baudrate->currentText().toStdString();
    // Further slots up to the first empty one; parameters whose value is not the default.
    for (int row = 0; row < GsdSlots->rowCount(); ++row) {
        const auto* box = qobject_cast<QComboBox*>(GsdSlots->cellWidget(row, 0));
        if (!box || box->currentText().isEmpty())
            break;
        s.moreModules.push_back(box->currentText().toStdString());
    }
    for (int row = 0; row < GsdParameters->rowCount(); ++row) {
        const auto* box = qobject_cast<QComboBox*>(GsdParameters->cellWidget(row, 1));
        const QTableWidgetItem* name = GsdParameters->item(row, 0);
        if (!box || !name)
            continue;
        const QVariant chosen = box->currentData();
        const QString value = chosen.isValid() && box->currentText() == box->itemText(box->currentIndex())
                                  ? chosen.toString()
                                  : box->currentText().trimmed();
        if (value != name->data(Qt::UserRole).toString())
            s.parameters.push_back((name->text() + "=" + value).toStdString());
    }
    return s;
}

void BusSettingsDialog::setDevice(const GsdDevice& device)
{
    m_device = device;
    const QString ident =
        device.ident ? ", ident 0x" + QStringLiteral("%1").arg(*device.ident, 4, 16, QChar('0')).toUpper() : QString();
    GsdDeviceLabel->setText(QString::fromLatin1(device.vendor) + " " + QString::fromLatin1(device.model) + ident);
    showSlots();
    showParameters();
}

void BusSettingsDialog::showSlots()
{
    const int further = std::max(0, m_device.slotCount() - 1);
    GsdSlots->setRowCount(further);
    QStringList labels;
    for (int row = 0; row < further; ++row) {
        labels << QStringLiteral("Slot %1").arg(row + 2);
        auto* box = new QComboBox;
        box->addItem(QString());
        for (const GsdModule& m : m_device.modules)
            box->addItem(QString::fromLatin1(m.name));
        if (std::size_t(row) < m_moreModules.size())
            box->setCurrentText(QString::fromStdString(m_moreModules[std::size_t(row)]));
        GsdSlots->setCellWidget(row, 0, box);
    }
    GsdSlots->setVerticalHeaderLabels(labels);
    GsdSlots->setVisible(further > 0);
}

void BusSettingsDialog::showParameters()
{
    GsdParameters->setRowCount(int(m_device.parameters.size()));
    int row = 0;
    for (const auto& [reference, p] : m_device.parameters) {
        const QString name = QString::fromLatin1(p.name);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(Qt::ItemIsEnabled);
        nameItem->setData(Qt::UserRole, QString::number(p.defaultValue));
        GsdParameters->setItem(row, 0, nameItem);
        auto* box = new QComboBox;
        box->setEditable(true);
        const auto texts = p.textRef ? m_device.prmTexts.find(*p.textRef) : m_device.prmTexts.end();
        if (texts != m_device.prmTexts.end()) {
            for (const auto& [value, text] : texts->second.values)
                box->addItem(QString::fromLatin1(text), QString::number(value));
        } else {
            for (long long v : p.allowed)
                box->addItem(QString::number(v), QString::number(v));
        }
        // The value set last, else the default: by its text where the file names it.
        QString value = QString::number(p.defaultValue);
        for (const std::string& a : m_parameters) {
            const QString assignment = QString::fromStdString(a);
            const qsizetype eq = assignment.lastIndexOf('=');
            const QString key = assignment.left(eq);
            if (eq > 0 && (key == name || key == QString::number(reference)))
                value = assignment.mid(eq + 1);
        }
        const int index = box->findData(value);
        if (index >= 0)
            box->setCurrentIndex(index);
        else
            box->setCurrentText(value);
        GsdParameters->setCellWidget(row, 1, box);
        ++row;
    }
    GsdParameters->setVisible(row > 0);
}

void BusSettingsDialog::setModules(const QStringList& modules)
{
    const QString typed = ModulName->currentText();
    ModulName->clear();
    ModulName->addItems(modules);
    ModulName->setCurrentText(typed);
}

}  // namespace tolvik
