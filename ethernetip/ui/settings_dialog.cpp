// The settings dialog's layout and its fields.
#include "ethernetip/ui/settings_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ethernetip/ui/eds_panel.h"

namespace gristel {

TPN_Settings::TPN_Settings(QWidget* parent) : QDialog(parent)
{
    setObjectName("PN_Settings");
    setWindowTitle("EtherNet/IP settings");
    auto* g = new QGridLayout(this);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    DAddr = edit("DAddr");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    for (int rpi : kRpiChoices)
        ComboBox2->addItem(QString::number(rpi));
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    EditConfig = edit("EditConfig");
    Eds = new EdsPanel(this);
    setSettings(GristelSettings{});  // the fields start with the default settings
    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);

    int r = 0;
    g->addWidget(new QLabel("Device IP address"), r, 0, 1, 2);
    g->addWidget(DAddr, r++, 2, 1, 2);
    g->addWidget(new QLabel("Own IP address(Network)"), r, 0, 1, 2);
    g->addWidget(ComboBox1, r++, 2, 1, 2);
    g->addWidget(new QLabel("Requested Packet Interval (both directions in ms)"), r, 0, 1, 3);
    g->addWidget(ComboBox2, r++, 3);
    g->addWidget(new QLabel("O->T"), r, 1);
    g->addWidget(new QLabel("T->O "), r++, 2);
    g->addWidget(new QLabel("Connection point"), r, 0);
    g->addWidget(Edit1, r, 1);
    g->addWidget(Edit2, r++, 2);
    g->addWidget(new QLabel("Data size (byte)"), r, 0);
    g->addWidget(Edit3, r, 1);
    g->addWidget(Edit4, r++, 2);
    g->addWidget(new QLabel("max. 505"), r, 1);
    g->addWidget(new QLabel("max. 509"), r++, 2);
    g->addWidget(new QLabel("Configuration point"), r, 0);
    g->addWidget(EditConfig, r++, 1);
    g->addWidget(Eds, r++, 0, 1, 4);
    g->addWidget(Button1, r, 3);
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, EditConfig})
        e->setMaximumWidth(70);
    // As large as the labels need at this platform's font; not resizable in height.
    g->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, [this] {
        if (const auto fault = rpiFault()) {
            Eds->say(*fault, true);
            return;
        }
        emit okClicked();
        accept();
    });
    connect(Eds, &EdsPanel::connectionChosen, this, [this](const EdsConnectionShape& shape) {
        GristelSettings s = settings();
        FillFromEds(shape, s);
        setFields(s);
    });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { showRpiRange(); });
}

bool TPN_Settings::fillOwnAddresses(const QStringList& addresses)
{
    ComboBox1->clear();
    ComboBox1->addItems(addresses);
    ComboBox1->setCurrentIndex(addresses.isEmpty() ? -1 : 0);
    return !addresses.isEmpty();
}

GristelSettings TPN_Settings::settings() const
{
    GristelSettings s;
    s.deviceAddress = DAddr->text().toStdString();
    s.intervalIndex = ComboBox2->currentIndex();
    s.otPoint = Edit1->text().toStdString();
    s.toPoint = Edit2->text().toStdString();
    s.otLen = Edit3->text().toStdString();
    s.toLen = Edit4->text().toStdString();
    s.configPoint = EditConfig->text().toStdString();
    s.edsFile = Eds->path().toStdString();
    s.edsConnection = Eds->connectionNumber();
    return s;
}

void TPN_Settings::setSettings(const GristelSettings& s)
{
    const QString eds = QString::fromStdString(s.edsFile);
    if (eds != Eds->path())
        Eds->loadEds(eds);
    if (Eds->connectionNumber() != s.edsConnection)
        Eds->restoreConnection(s.edsConnection);
    setFields(s);
}

void TPN_Settings::setFields(const GristelSettings& s)
{
    DAddr->setText(QString::fromStdString(s.deviceAddress));
    ComboBox2->setCurrentIndex(s.intervalIndex);
    Edit1->setText(QString::fromStdString(s.otPoint));
    Edit2->setText(QString::fromStdString(s.toPoint));
    Edit3->setText(QString::fromStdString(s.otLen));
    Edit4->setText(QString::fromStdString(s.toLen));
    EditConfig->setText(QString::fromStdString(s.configPoint));
}

QString TPN_Settings::ownAddress() const
{
    return ComboBox1->currentText();
}

void TPN_Settings::setOwnAddress(const QString& address)
{
    int i = ComboBox1->findText(address);
    if (i < 0) {
        ComboBox1->insertItem(0, address);
        i = 0;
    }
    ComboBox1->setCurrentIndex(i);
}

std::optional<EdsIdentity> TPN_Settings::edsIdentity() const
{
    if (!Eds->file())
        return std::nullopt;
    return Eds->file()->device;
}

std::optional<EdsConnectionShape> TPN_Settings::edsConnection() const
{
    return Eds->shape();
}

std::optional<QString> TPN_Settings::rpiFault() const
{
    if (!Eds->shape())
        return std::nullopt;
    if (const auto fault = RpiFault(RpiFromIndex(ComboBox2->currentIndex()), *Eds->shape()))
        return QString::fromStdString(*fault);
    return std::nullopt;
}

void TPN_Settings::showRpiRange()
{
    if (!Eds->shape())
        return;
    if (const auto fault = rpiFault())
        Eds->say(*fault, true);
    else
        Eds->say(QString::fromStdString(RpiRangeText(*Eds->shape())), false);
}

bool TPN_Settings::correctFields()
{
    GristelSettings s = settings();
    if (!CorrectSettings(s))
        return false;
    setSettings(s);
    return true;
}

}  // namespace gristel
