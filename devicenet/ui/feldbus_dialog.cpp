#include "devicenet/ui/feldbus_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/io/port_names.h"
#include "devicenet/io/murvane_session.h"

namespace murvane {

TFeldbus::TFeldbus(QWidget* parent) : QDialog(parent)
{
    setObjectName("Feldbus");
    setWindowTitle("Feldbus");
    PageControl1 = new QTabWidget(this);
    PageControl1->tabBar()->hide();  // both tabs are hidden

    auto* dn = new QWidget;
    auto* form = new QVBoxLayout(dn);
    form->addWidget(new QLabel("Port of RS-CAN-PC-Adapter", dn));
    DeviceNetPort = new QComboBox(dn);
    DeviceNetPort->setObjectName("DeviceNetPort");
    DeviceNetPort->setEditable(true);  // a pseudo-terminal or other device path may be typed
    form->addWidget(DeviceNetPort);
    BaudrateLabel = new QLabel("Baudrate (RS-Side PC-CAN-Adapter) 38400", dn);
    form->addWidget(BaudrateLabel);
    DeviceNetBaudrate = new QComboBox(dn);
    DeviceNetBaudrate->setObjectName("DeviceNetBaudrate");
    DeviceNetBaudrate->setEditable(true);
    DeviceNetBaudrate->addItems({"9600", "19200", "38400", "57600"});
    form->addWidget(DeviceNetBaudrate);
    form->addStretch(1);
    PageControl1->addTab(dn, "DeviceNet Settings");

    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    PageControl1->addTab(Memo1, "Monitor");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
    resize(320, 200);
}

void TFeldbus::setSettings(const FeldbusSettings& s)
{
    DeviceNetPort->setCurrentText(QString::fromStdString(s.port));
    DeviceNetBaudrate->setCurrentText(QString::fromStdString(s.baudrate));
}

FeldbusSettings TFeldbus::settings() const
{
    return {DeviceNetPort->currentText().trimmed().toStdString(), DeviceNetBaudrate->currentText().toStdString()};
}

void TFeldbus::refillPorts()
{
    const QString current = DeviceNetPort->currentText();
    DeviceNetPort->clear();
    DeviceNetPort->addItems(bb::ExistingPorts(bb::PlatformPorts(), MurvaneSession::kMaxComNumber));
    DeviceNetPort->setCurrentText(current);
}

void TFeldbus::showEvent(QShowEvent* event)
{
    refillPorts();
    QDialog::showEvent(event);
}

}  // namespace murvane
