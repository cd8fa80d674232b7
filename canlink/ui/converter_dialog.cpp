#include "canlink/ui/converter_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/io/port_names.h"

namespace canlink {

ConverterDialog::ConverterDialog(const ConverterDialogLook& look, QWidget* parent)
    : QDialog(parent, look.titleOnly ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint : Qt::Dialog),
      m_ports([] { return bb::ExistingPorts(bb::PlatformPorts(), kMaxComNumber); })
{
    setObjectName(look.objectName);
    setWindowTitle(look.title);
    portBox = new QComboBox(this);
    portBox->setObjectName(look.portBoxName);
    portBox->setEditable(true);  // a device path may be typed
    portBox->setMinimumWidth(180);
    baudrateBox = new QComboBox(this);
    baudrateBox->setObjectName(look.baudrateBoxName);
    baudrateBox->addItems({"9600", "19200", "38400", "57600"});
    baudrateBox->setEditable(true);
    // The line always runs at 38400; the box's value is only stored.
    baudrateBox->hide();
    baudrateLabel = new QLabel(look.baudrateLabel, this);
    okButton = new QPushButton("OK", this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(look.cancelText, this);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    auto* portLabel = new QLabel("Port of RS-CAN-PC-Adapter", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    if (look.labelsAbove) {
        grid->addWidget(portLabel, 0, 0);
        grid->addWidget(portBox, 1, 0);
        grid->addWidget(baudrateLabel, 2, 0);
        grid->addWidget(baudrateBox, 3, 0);
        grid->setRowStretch(4, 1);
        grid->addLayout(buttons, 5, 0);
        resize(320, 200);
    } else {
        grid->addWidget(portLabel, 0, 0);
        grid->addWidget(portBox, 0, 1);
        grid->addWidget(baudrateLabel, 1, 0, 1, 2);
        grid->addWidget(baudrateBox, 2, 1);
        grid->addLayout(buttons, 3, 0, 1, 2);
    }
}

void ConverterDialog::setSettings(const ConverterSettings& s)
{
    refillPorts();
    portBox->setCurrentText(QString::fromStdString(s.port));
    baudrateBox->setCurrentText(QString::fromStdString(s.baudrate));
}

ConverterSettings ConverterDialog::settings() const
{
    return {portBox->currentText().trimmed().toStdString(), baudrateBox->currentText().toStdString()};
}

void ConverterDialog::refillPorts()
{
    const QString current = portBox->currentText();
    portBox->clear();
    portBox->addItems(m_ports());
    portBox->setCurrentText(current);
}

void ConverterDialog::showEvent(QShowEvent* event)
{
    refillPorts();
    QDialog::showEvent(event);
}

}  // namespace canlink
