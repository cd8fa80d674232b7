#include "canopen/ui/converter_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/io/port_names.h"

namespace brisel {

namespace {

constexpr int kMaxComNumber = 32;

}  // namespace

TFB_RS_CAN::TFB_RS_CAN(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ports([] { return bb::ExistingPorts(bb::PlatformPorts(), kMaxComNumber); })
{
    setObjectName("FB_RS_CAN");
    setWindowTitle("Feldbus CAN mit RS232");
    CAN_RS_Port = new QComboBox(this);
    CAN_RS_Port->setObjectName("CAN_RS_Port");
    CAN_RS_Port->setEditable(true);  // a device path may be typed
    CAN_RS_Port->setMinimumWidth(180);
    CANBaudrate = new QComboBox(this);
    CANBaudrate->setObjectName("CANBaudrate");
    CANBaudrate->addItems({"9600", "19200", "38400", "57600"});
    CANBaudrate->setEditable(true);
    // The line always runs at 38400; the box's value is only stored.
    CANBaudrate->hide();
    BaudLabel = new QLabel("Baudrate (RS-Side RS-CAN-PC-Adapter) 38400", this);
    OkBtn = new QPushButton("OK", this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("&Abbruch", this);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Port of RS-CAN-PC-Adapter", this), 0, 0);
    grid->addWidget(CAN_RS_Port, 0, 1);
    grid->addWidget(BaudLabel, 1, 0, 1, 2);
    grid->addWidget(CANBaudrate, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
}

void TFB_RS_CAN::setSettings(const ConverterSettings& s)
{
    refillPorts();
    CAN_RS_Port->setCurrentText(QString::fromStdString(s.port));
    CANBaudrate->setCurrentText(QString::fromStdString(s.baudrate));
}

ConverterSettings TFB_RS_CAN::settings() const
{
    return {CAN_RS_Port->currentText().trimmed().toStdString(), CANBaudrate->currentText().toStdString()};
}

void TFB_RS_CAN::refillPorts()
{
    const QString current = CAN_RS_Port->currentText();
    CAN_RS_Port->clear();
    CAN_RS_Port->addItems(m_ports());
    CAN_RS_Port->setCurrentText(current);
}

void TFB_RS_CAN::showEvent(QShowEvent* event)
{
    refillPorts();
    QDialog::showEvent(event);
}

}  // namespace brisel
