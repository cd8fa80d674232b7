// The settings dialog's layout and its fields.
#include "ethernetip/ui/settings_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ethernetip/ui/eds_panel.h"

namespace gristel {

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("PN_Settings");
    setWindowTitle("EtherNet/IP settings");
    auto* g = new QGridLayout(this);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    deviceAddressEdit = edit("DAddr");
    ownAddressBox = new QComboBox(this);
    ownAddressBox->setObjectName("ComboBox1");
    rpiBox = new QComboBox(this);
    rpiBox->setObjectName("ComboBox2");
    for (int rpi : kRpiChoices)
        rpiBox->addItem(QString::number(rpi));
    otPointEdit = edit("Edit1");
    toPointEdit = edit("Edit2");
    otSizeEdit = edit("Edit3");
    toSizeEdit = edit("Edit4");
    configPointEdit = edit("EditConfig");
    edsPanel = new EdsPanel(this);
    setSettings(GristelSettings{});  // the fields start with the default settings
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("Button1");
    okButton->setDefault(true);

    int r = 0;
    g->addWidget(new QLabel("Device IP address"), r, 0, 1, 2);
    g->addWidget(deviceAddressEdit, r++, 2, 1, 2);
    g->addWidget(new QLabel("Own IP address(Network)"), r, 0, 1, 2);
    g->addWidget(ownAddressBox, r++, 2, 1, 2);
    g->addWidget(new QLabel("Requested Packet Interval (both directions in ms)"), r, 0, 1, 3);
    g->addWidget(rpiBox, r++, 3);
    g->addWidget(new QLabel("O->T"), r, 1);
    g->addWidget(new QLabel("T->O "), r++, 2);
    g->addWidget(new QLabel("Connection point"), r, 0);
    g->addWidget(otPointEdit, r, 1);
    g->addWidget(toPointEdit, r++, 2);
    g->addWidget(new QLabel("Data size (byte)"), r, 0);
    g->addWidget(otSizeEdit, r, 1);
    g->addWidget(toSizeEdit, r++, 2);
    g->addWidget(new QLabel("max. 505"), r, 1);
    g->addWidget(new QLabel("max. 509"), r++, 2);
    g->addWidget(new QLabel("Configuration point"), r, 0);
    g->addWidget(configPointEdit, r++, 1);
    g->addWidget(edsPanel, r++, 0, 1, 4);
    g->addWidget(okButton, r, 3);
    for (QLineEdit* e : {otPointEdit, toPointEdit, otSizeEdit, toSizeEdit, configPointEdit})
        e->setMaximumWidth(70);
    // As large as the labels need at this platform's font; not resizable in height.
    g->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton, &QPushButton::clicked, this, [this] {
        if (const auto fault = rpiFault()) {
            edsPanel->say(*fault, true);
            return;
        }
        emit okClicked();
        accept();
    });
    connect(edsPanel, &EdsPanel::connectionChosen, this, [this](const EdsConnectionShape& shape) {
        GristelSettings s = settings();
        FillFromEds(shape, s);
        setFields(s);
    });
    connect(rpiBox, &QComboBox::currentIndexChanged, this, [this] { showRpiRange(); });
}

bool SettingsDialog::fillOwnAddresses(const QStringList& addresses)
{
    ownAddressBox->clear();
    ownAddressBox->addItems(addresses);
    ownAddressBox->setCurrentIndex(addresses.isEmpty() ? -1 : 0);
    return !addresses.isEmpty();
}

GristelSettings SettingsDialog::settings() const
{
    GristelSettings s;
    s.deviceAddress = deviceAddressEdit->text().toStdString();
    s.intervalIndex = rpiBox->currentIndex();
    s.otPoint = otPointEdit->text().toStdString();
    s.toPoint = toPointEdit->text().toStdString();
    s.otLen = otSizeEdit->text().toStdString();
    s.toLen = toSizeEdit->text().toStdString();
    s.configPoint = configPointEdit->text().toStdString();
    s.edsFile = edsPanel->path().toStdString();
    s.edsConnection = edsPanel->connectionNumber();
    return s;
}

void SettingsDialog::setSettings(const GristelSettings& s)
{
    const QString eds = QString::fromStdString(s.edsFile);
    if (eds != edsPanel->path())
        edsPanel->loadEds(eds);
    if (edsPanel->connectionNumber() != s.edsConnection)
        edsPanel->restoreConnection(s.edsConnection);
    setFields(s);
}

void SettingsDialog::setFields(const GristelSettings& s)
{
    deviceAddressEdit->setText(QString::fromStdString(s.deviceAddress));
    rpiBox->setCurrentIndex(s.intervalIndex);
    otPointEdit->setText(QString::fromStdString(s.otPoint));
    toPointEdit->setText(QString::fromStdString(s.toPoint));
    otSizeEdit->setText(QString::fromStdString(s.otLen));
    toSizeEdit->setText(QString::fromStdString(s.toLen));
    configPointEdit->setText(QString::fromStdString(s.configPoint));
}

QString SettingsDialog::ownAddress() const
{
    return ownAddressBox->currentText();
}

void SettingsDialog::setOwnAddress(const QString& address)
{
    int i = ownAddressBox->findText(address);
    if (i < 0) {
        ownAddressBox->insertItem(0, address);
        i = 0;
    }
    ownAddressBox->setCurrentIndex(i);
}

std::optional<EdsIdentity> SettingsDialog::edsIdentity() const
{
    if (!edsPanel->file())
        return std::nullopt;
    return edsPanel->file()->device;
}

std::optional<EdsConnectionShape> SettingsDialog::edsConnection() const
{
    return edsPanel->shape();
}

std::optional<QString> SettingsDialog::rpiFault() const
{
    if (!edsPanel->shape())
        return std::nullopt;
    if (const auto fault = RpiFault(RpiFromIndex(rpiBox->currentIndex()), *edsPanel->shape()))
        return QString::fromStdString(*fault);
    return std::nullopt;
}

void SettingsDialog::showRpiRange()
{
    if (!edsPanel->shape())
        return;
    if (const auto fault = rpiFault())
        edsPanel->say(*fault, true);
    else
        edsPanel->say(QString::fromStdString(RpiRangeText(*edsPanel->shape())), false);
}

bool SettingsDialog::correctFields()
{
    GristelSettings s = settings();
    if (!CorrectSettings(s))
        return false;
    setSettings(s);
    return true;
}

}  // namespace gristel
