#include "profibus/ui/bus_settings_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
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
    return s;
}

void BusSettingsDialog::setModules(const QStringList& modules)
{
    const QString typed = ModulName->currentText();
    ModulName->clear();
    ModulName->addItems(modules);
    ModulName->setCurrentText(typed);
}

}  // namespace tolvik
