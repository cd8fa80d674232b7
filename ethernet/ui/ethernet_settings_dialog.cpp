#include "ethernet/ui/ethernet_settings_dialog.h"

#include "common/io/icmp_pinger.h"
#include "common/io/network_interfaces.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vanmir {

namespace {

void selectText(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QLineEdit* field(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

TEthernet::TEthernet(QWidget* parent) : QDialog(parent), m_pinger(new bb::IcmpPinger(this))
{
    setObjectName("TEthernet");
    setWindowTitle("Ethernet Settings");

    PageControl1 = new QTabWidget(this);
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    Remote_IP = field("Remote_IP", page);
    Locale_Port = field("Locale_Port", page);
    Remote_Port = field("Remote_Port", page);
    TransportProtocol = new QComboBox(page);
    TransportProtocol->setObjectName("TransportProtocol");
    TransportProtocol->addItems({kProtocolTcp, kProtocolUdp});
    Functionality = new QComboBox(page);
    Functionality->setObjectName("Functionality");
    Functionality->addItems({kRoleClient, kRoleServer});
    FunctionalityLabel = new QLabel("Functionality", page);
    Label7 = new QLabel(page);
    Label7->setObjectName("Label7");
    Label7->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow("Remote IP Address", Remote_IP);
    form->addRow("Locale Port (decimal)", Locale_Port);
    form->addRow("Remote Port (decimal)", Remote_Port);
    form->addRow("Transport Protocol", TransportProtocol);
    form->addRow(FunctionalityLabel, Functionality);
    form->addRow("Own IP Address", Label7);

    PingBtn = new QPushButton("&Ping Remote Host", page);
    PingBtn->setObjectName("PingBtn");
    Label8 = new QLabel(page);
    Label8->setObjectName("Label8");
    Label8->setWordWrap(true);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(form);
    pageLayout->addWidget(PingBtn, 0, Qt::AlignLeft);
    pageLayout->addWidget(Label8);
    pageLayout->addStretch();
    PageControl1->addTab(page, "Settings");

    fErrors = new QPlainTextEdit;
    fErrors->setObjectName("fErrors");
    fErrors->setReadOnly(true);
    PageControl1->addTab(fErrors, "Log");

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    AbbruchBtn = new QPushButton("&Abbruch", this);
    AbbruchBtn->setObjectName("AbbruchBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(AbbruchBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(AbbruchBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(TransportProtocol, &QComboBox::currentIndexChanged, this, &TEthernet::TransportProtocolChange);
    connect(PingBtn, &QPushButton::clicked, this, &TEthernet::PingBtnClick);
    connect(m_pinger, &bb::IcmpPinger::finished, this, [this](const bb::PingResult& r) {
        PingBtn->setEnabled(true);
        Label8->setText(pingText(m_pingTarget, r));
        emit pingDone(Label8->text());
    });

    setSettings(EthernetSettings{});
}

TEthernet::~TEthernet() = default;

EthernetSettings TEthernet::settings() const
{
    EthernetSettings s;
    s.Remote_IP = Remote_IP->text().toStdString();
    s.Locale_Port = Locale_Port->text().toStdString();
    s.Remote_Port = Remote_Port->text().toStdString();
    s.TransportProtocol = TransportProtocol->currentText().toStdString();
    s.Functionality = Functionality->currentText().toStdString();
    return s;
}

void TEthernet::setSettings(const EthernetSettings& s)
{
    Remote_IP->setText(QString::fromStdString(s.Remote_IP));
    Locale_Port->setText(QString::fromStdString(s.Locale_Port));
    Remote_Port->setText(QString::fromStdString(s.Remote_Port));
    {
        // Loading a stored pair takes both texts as they are; the protocol rule
        // below only sets which fields are enabled.
        const QSignalBlocker block(TransportProtocol);
        selectText(TransportProtocol, QString::fromStdString(s.TransportProtocol));
    }
    selectText(Functionality, QString::fromStdString(s.Functionality));
    TransportProtocolChange();
}

void TEthernet::TransportProtocolChange()
{
    EthernetSettings s = settings();
    const bool enabled = ApplyProtocolRule(s);
    Functionality->setEnabled(enabled);
    FunctionalityLabel->setEnabled(enabled);
    if (s.Functionality.empty())
        Functionality->setCurrentIndex(-1);
}

QPlainTextEdit* TEthernet::takeLogPage()
{
    const int i = PageControl1->indexOf(fErrors);
    if (i >= 0)
        PageControl1->removeTab(i);
    fErrors->setParent(nullptr);
    return fErrors;
}

QString TEthernet::ownIpAddress()
{
    return bb::NetworkInterfaces::hostIpv4Address();
}

QString TEthernet::pingText(const QString& remoteIp, const bb::PingResult& r)
{
    if (r.ok)
        return QStringLiteral("Reply from: %1  time <%2ms").arg(remoteIp).arg(r.rttMs + 1);
    if (!r.error.isEmpty())
        return QStringLiteral("Ping not available: %1").arg(r.error);
    return QStringLiteral("No Reply from host %1").arg(remoteIp);
}

void TEthernet::showEvent(QShowEvent* event)
{
    Label7->setText(ownIpAddress());
    QDialog::showEvent(event);
}

void TEthernet::PingBtnClick()
{
    if (m_pinger->busy())
        return;
    m_pingTarget = Remote_IP->text();
    PingBtn->setEnabled(false);
    Label8->clear();
    m_pinger->ping(m_pingTarget, bb::IcmpPinger::standardPayload(), kPingTimeoutMs);
}

}  // namespace vanmir
