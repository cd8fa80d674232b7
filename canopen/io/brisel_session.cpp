#include "canopen/io/brisel_session.h"

#include "canopen/core/sdo_requests.h"
#include "common/core/port_text.h"
#include "common/io/port_names.h"
#include "common/io/serial_port.h"
#include "canlink/io/can_serial_link.h"

namespace brisel {

BriselSession::BriselSession(QObject* parent)
    : QObject(parent),
      m_link(new canlink::TRS_CAN(this)),
      m_driver({
          .nextDeadline = [this] { return bb::Earliest({m_nmt.nextDeadline(), m_sdo.nextDeadline()}); },
          .onTime = [this](bb::Millis now) { onTime(now); },
          .drain = [this] { drainSdoEvents(); },
      })
{
    // The window watches every frame both ways on the "Network" page.
    m_link->setMonitoring(true);
    connect(m_link, &canlink::TRS_CAN::OnReceive, this, &BriselSession::onReceive);
    connect(m_link, &canlink::TRS_CAN::OnMonitor, this, &BriselSession::monitorFrame);
    connect(m_link, &canlink::TRS_CAN::errorRaised, this, &BriselSession::errorRaised);
    // A bad length byte reaches the user as the link's error, as it always did.
    connect(m_link, &canlink::TRS_CAN::readCorrupted, this,
            [this] { emit errorRaised(QString::fromLatin1(canlink::kCorruptedText.data())); });
    connect(m_link, &canlink::TRS_CAN::portLost, this, [this](const QString&) {
        const QString port = m_portText.isEmpty() ? m_link->portName() : m_portText;
        m_portText.clear();
        emit portLost(bb::portGoneText(port));
    });
}

BriselSession::~BriselSession()
{
    m_link->disconnect(this);
}

bool BriselSession::openPort(const QString& portText, QString* error)
{
    closePort();
    const bb::PortChoice choice = bb::ParsePortText(portText.trimmed().toStdString());
    const auto device = bb::ResolvePortDevice(choice, bb::PlatformPorts());
    if (!device) {
        if (error)
            *error = QStringLiteral("Port %1 does not exist").arg(portText);
        return false;
    }
    m_link->setPortName(*device);
    QString reason;
    if (!m_link->open(&reason)) {
        // The port's own reason ("Permission denied") does not say which port: the
        // operator may have several adapters, and a COM text names another device.
        if (error) {
            *error = QStringLiteral("Port %1 cannot be opened: %2").arg(bb::PortLabel(portText, *device), reason);
        }
        return false;
    }
    m_portText = portText;
    return true;
}

void BriselSession::closePort()
{
    m_link->close();
    m_portText.clear();
    // Answers to what was asked on this port cannot come any more.
    m_sdo.reset();
    m_driver.settle();
}

bool BriselSession::portOpen() const
{
    return m_link->isOpen();
}

QString BriselSession::openPortText() const
{
    return m_link->isOpen() ? m_portText : QString();
}

bool BriselSession::processDataFits(std::size_t byteCount)
{
    return byteCount >= 1 && byteCount <= canlink::kMaxCanData;
}

bool BriselSession::sendRaw(const canlink::TCANMessage& msg)
{
    return m_link->SendMessage(msg);
}

bool BriselSession::sdoRead(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex)
{
    return submitSdo(SdoReadTransfer(node, index, subIndex));
}

bool BriselSession::sdoWrite(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex, const QString& data)
{
    const std::string text = data.toStdString();
    if (needsSegmentedWrite(text)) {
        auto bytes = parseLongSdoData(text);
        if (!bytes) {
            emit errorRaised(QString::fromStdString(bytes.error));
            return false;
        }
        return submitSdo(SdoSegmentedWriteTransfer(node, index, subIndex, std::move(*bytes.value)));
    }
    const std::string request = buildSdoWriteRequest(index, subIndex, text);
    const auto frame = SdoWrite(node, index, request, subIndex);
    if (!frame) {
        emit errorRaised(QString::fromStdString(frame.error));
        return false;
    }
    return submitSdo(SdoWriteTransfer(node, index, subIndex, *frame.value));
}

bool BriselSession::sdoWriteBytes(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex,
                                  std::vector<std::uint8_t> bytes)
{
    if (bytes.size() <= 4)
        return submitSdo(SdoWriteTransfer(node, index, subIndex, SdoExpeditedWrite(node, index, subIndex, bytes)));
    return submitSdo(SdoSegmentedWriteTransfer(node, index, subIndex, std::move(bytes)));
}

bool BriselSession::submitSdo(const SdoTransfer& transfer)
{
    return m_driver.call([&](bb::Millis now) { return m_sdo.submit(transfer, now); });
}

bool BriselSession::setOperational()
{
    return m_driver.call([&](bb::Millis now) {
        if (sendRaw(m_nmt.begin(now)))
            return true;
        m_nmt.cancel();
        return false;
    });
}

void BriselSession::onTime(bb::Millis now)
{
    if (const auto start = m_nmt.onTime(now)) {
        const bool sent = sendRaw(*start);
        emit setOperationalDone(sent);
    }
    m_sdo.onTime(now);
}

void BriselSession::onReceive(const canlink::TCANMessage& msg)
{
    switch (routeFrame(msg)) {
    case FrameRoute::InputList: emit inputFrame(msg); break;
    // Only the answer to the transfer under way reaches the SDO page.
    case FrameRoute::SdoResponse:
        m_driver.call([&](bb::Millis now) { m_sdo.onFrame(msg, now); });
        break;
    case FrameRoute::ImageOnly: break;
    }
    emit frameReceived(msg);
}

void BriselSession::drainSdoEvents()
{
    while (const auto event = m_sdo.takeEvent()) {
        switch (event->kind) {
        // The client's own abort is shown as the node's would be.
        case SdoEvent::Kind::Answered:
        case SdoEvent::Kind::Aborted: emit sdoResponse(event->response, event->result); break;
        case SdoEvent::Kind::TimedOut: emit sdoTimedOut(event->transfer); break;
        case SdoEvent::Kind::NotSent: break;  // the link said why with errorRaised
        }
    }
}

}  // namespace brisel
