// The simulated adapter's protocol handling on top of the Gristel core's frames.
#include "sim/ethernetip/adapter_sim.h"

#include <utility>

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>

#include "common/core/xstrings.h"
#include "ethernetip/core/encap_requests.h"
#include "ethernetip/core/io_frames.h"
#include "common/core/ipv4_text.h"
#include "common/qt/qt_bytes.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace gristel;

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string hex(ByteSpan b)
{
    return bb::BytesToHex(b);
}

}  // namespace

AdapterSim::AdapterSim(AdapterConfig config, QObject* parent) : QObject(parent), m_cfg(std::move(config))
{
    if (m_cfg.multicast == 0)
        m_cfg.multicast = Get_MulticastIP(m_cfg.address.toIPv4Address());
    connect(&m_produceTimer, &QTimer::timeout, this, &AdapterSim::produce);
    connect(&m_junkTimer, &QTimer::timeout, this, [this] {
        static const char kJunk[] = "JUNK";
        m_udp->writeDatagram(kJunk, 4, m_peer, kEnipUdpPort);
    });
}

AdapterSim::~AdapterSim() = default;

bool AdapterSim::start()
{
    m_server = new QTcpServer(this);
    if (!m_server->listen(m_cfg.address, kEnipTcpPort)) {
        say("error;tcp listen: " + m_server->errorString().toStdString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &AdapterSim::onNewConnection);
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(m_cfg.address, kEnipUdpPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        say("error;udp bind: " + m_udp->errorString().toStdString());
        return false;
    }
    // Multicast leaves through the interface that holds our own address.
    in_addr iface{};
    iface.s_addr = htonl(m_cfg.address.toIPv4Address());
    if (::setsockopt(int(m_udp->socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&iface),
                     sizeof iface) != 0)
        say("error;IP_MULTICAST_IF refused");
    connect(m_udp, &QUdpSocket::readyRead, this, &AdapterSim::onUdpData);
    if (!m_cfg.inputFrom.isNull()) {
        m_inputUdp = new QUdpSocket(this);
        if (!m_inputUdp->bind(m_cfg.inputFrom, 0)) {
            say("error;input socket bind: " + m_inputUdp->errorString().toStdString());
            return false;
        }
        in_addr from{};
        from.s_addr = htonl(m_cfg.inputFrom.toIPv4Address());
        ::setsockopt(int(m_inputUdp->socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&from),
                     sizeof from);
    }
    say("listening;" + m_cfg.address.toString().toStdString() + ";multicast " + bb::LongToIp(m_cfg.multicast));
    return true;
}

void AdapterSim::onNewConnection()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        auto client = std::make_unique<Client>();
        client->socket = s;
        Client& ref = *client;
        m_clients[s] = std::move(client);
        connect(s, &QTcpSocket::readyRead, this, [this, &ref] { onTcpData(ref); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            say("tcp;closed");
            m_junkTimer.stop();
            m_holding = false;  // replies held for a gone scanner go nowhere
            m_held.clear();
            m_clients.erase(s);
            s->deleteLater();
        });
        say("tcp;accepted " + s->peerAddress().toString().toStdString());
    }
}

void AdapterSim::onTcpData(Client& client)
{
    const QByteArray data = client.socket->readAll();
    QTcpSocket* socket = client.socket;
    client.assembler.feed(bb::byteSpan(data), [this, socket](ByteSpan m) { handleMessage(socket, m); });
}

void AdapterSim::handleMessage(QTcpSocket* socket, ByteSpan message)
{
    const auto h = ReadEncapHeader(message);
    if (!h)
        return;
    m_peer = socket->peerAddress();
    Bytes reply;
    if (h->command == kCmdRegisterSession) {
        const std::uint32_t session = m_nextSession++;
        say("session;" + std::to_string(session));
        reply = BuildRegisterSessionReply(*h, session);
    } else if (h->command == kCmdSendRRData) {
        reply = handleRRData(*h, message);
    } else {
        say("encap;unsupported command " + std::to_string(h->command));
        return;
    }
    if (reply.empty())
        return;
    // A slow device: the first SendRRData reply comes late, and the replies after it
    // follow it in order, as a device that works its requests one by one sends them.
    if (m_cfg.lateReplyMs > 0 && !m_lateDone && h->command == kCmdSendRRData) {
        m_lateDone = true;
        m_holding = true;
        say("reply;held " + std::to_string(m_cfg.lateReplyMs) + " ms");
        QTimer::singleShot(m_cfg.lateReplyMs, socket, [this, socket] {
            m_holding = false;
            socket->write(reinterpret_cast<const char*>(m_held.data()), qint64(m_held.size()));
            m_held.clear();
            say("reply;late ones sent");
        });
    }
    if (m_holding) {
        m_held.insert(m_held.end(), reply.begin(), reply.end());
        return;
    }
    if (std::exchange(m_sendEarlyInput, false)) {
        // The first input frame overtakes the Forward Open reply, as it may on a
        // real network: unicast to the scanner, the reply a little later.
        Bytes inputs(m_cfg.toSize, 0);
        const Bytes frame =
            BuildInputFrame(m_cfg.inputConnectionId.value_or(m_toId), ++m_toSequence, m_toCipSequence, inputs);
        inputSocket()->writeDatagram(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()),
                                     socket->peerAddress(), kEnipUdpPort);
        say("input;early");
        QTimer::singleShot(50, socket, [socket, reply] {
            socket->write(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()));
        });
        return;
    }
    socket->write(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()));
}

Bytes AdapterSim::handleRRData(const EncapHeader& h, ByteSpan message)
{
    const auto cip = SendRRDataCip(message);
    const auto req = cip ? ReadCipRequest(*cip) : std::nullopt;
    if (!req)
        return {};
    if (req->service == kServiceGetAttributeSingle) {
        const LogicalPath path = ReadLogicalPath(req->path);
        say("get_attr;" + std::to_string(path.cls.value_or(0)) + ";" + std::to_string(path.instance.value_or(0)) + ";" +
            std::to_string(path.attribute.value_or(0)));
        if (path.cls != 1 || path.instance != 1) {
            return BuildRRDataReply(h, req->service, 0x05, {}, {});
        }
        Bytes value;
        auto u16 = [&](std::uint16_t v) { value = {std::uint8_t(v), std::uint8_t(v >> 8)}; };
        switch (path.attribute.value_or(0)) {
        case 1: u16(m_cfg.vendorId); break;
        case 2: u16(m_cfg.deviceType); break;
        case 3: u16(m_cfg.productCode); break;
        case 4: value = {m_cfg.majorRevision, m_cfg.minorRevision}; break;
        case 7:
            value.push_back(std::uint8_t(m_cfg.productName.size()));
            value.insert(value.end(), m_cfg.productName.begin(), m_cfg.productName.end());
            break;
        default: return BuildRRDataReply(h, req->service, 0x14, {}, {});
        }
        return BuildRRDataReply(h, req->service, 0, {}, value);
    }
    if (req->service == kServiceForwardOpen)
        return handleForwardOpen(h, req->data);
    if (req->service == kServiceForwardClose) {
        const auto fc = ReadForwardClose(req->data);
        if (!fc)
            return BuildRRDataReply(h, req->service, 0x13, {}, {});
        if (m_connected && fc->serialNumber == m_serialNumber) {
            dropConnection("forward close");
        } else {
            say("forward_close;unknown connection");
            const std::uint16_t ext[1] = {0x0107};
            return BuildRRDataReply(h, req->service, 0x01, ext, {});
        }
        return BuildForwardCloseSuccess(h, *fc);
    }
    return BuildRRDataReply(h, req->service, 0x08, {}, {});
}

Bytes AdapterSim::handleForwardOpen(const EncapHeader& h, ByteSpan data)
{
    const auto fo = ReadForwardOpen(data);
    if (!fo)
        return BuildRRDataReply(h, kServiceForwardOpen, 0x13, {}, {});
    if (!m_cfg.answerForwardOpen) {
        say("forward_open;ignored");
        startJunk();
        return {};
    }
    auto reject = [&](std::uint8_t general, std::uint16_t ext, std::optional<std::uint16_t> correctSize = {}) {
        char line[64];
        std::snprintf(line, sizeof line, "forward_open;error 0x%02X 0x%04X", general, ext);
        say(line);
        return BuildForwardOpenError(h, *fo, general, ext, correctSize);
    };
    if (fo->configPoint != m_cfg.configPoint)
        return reject(0x01, 0x0315);
    if (fo->otPoint != m_cfg.otPoint || fo->toPoint != m_cfg.toPoint)
        return reject(0x01, 0x0117);
    // Size rejections name the connection size the adapter expects.
    if ((fo->otParams & 0x1FF) != m_cfg.otSize + kOtSizeOverhead)
        return reject(0x01, 0x0127, std::uint16_t(m_cfg.otSize + kOtSizeOverhead));
    if ((fo->toParams & 0x1FF) != m_cfg.toSize + kTtSizeOverhead)
        return reject(0x01, 0x0128, std::uint16_t(m_cfg.toSize + kTtSizeOverhead));
    if (m_connected)
        return reject(0x01, 0x0100);
    ForwardOpenFields answer = *fo;
    if (!m_cfg.echoConnectionIds) {
        answer.otId = m_nextConnectionId++;
        answer.toId = m_nextConnectionId++;
    }
    m_connected = true;
    m_otId = answer.otId;
    m_toId = answer.toId;
    m_wrongIdReported = false;
    m_idleReported = false;
    m_serialNumber = fo->serialNumber;
    m_rpiMs = int(std::max<std::uint32_t>(fo->toRpiUs / 1000, 10));
    m_toSequence = 0;
    m_toCipSequence = m_cfg.firstSequence;
    m_haveOutput = false;
    m_produced = 0;
    m_outputs.assign(m_cfg.otSize, 0);
    m_sinceOutput.start();
    m_produceTimer.start(m_rpiMs);
    m_sendEarlyInput = m_cfg.earlyInput;
    startJunk();
    say("forward_open;ok ot=" + std::to_string(m_otId) + " to=" + std::to_string(m_toId) +
        " rpi=" + std::to_string(m_rpiMs));
    return BuildForwardOpenSuccess(h, answer, m_cfg.address.toIPv4Address(), m_cfg.multicast, !m_cfg.toSockaddrOnly);
}

void AdapterSim::onUdpData()
{
    while (m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_udp->receiveDatagram(2048);
        const QByteArray bytes = d.data();
        const auto out = ReadOutputFrame(bb::byteSpan(bytes));
        if (!out || !m_connected)
            continue;
        // A frame for another connection ID feeds no connection: it keeps nothing alive.
        if (out->connectionId != m_otId) {
            if (!m_wrongIdReported)
                say("output;unknown connection id " + std::to_string(out->connectionId));
            m_wrongIdReported = true;
            continue;
        }
        m_sinceOutput.restart();
        // Idle frames keep the connection but, as on an adapter, leave the outputs alone.
        if ((out->runIdle & 1) == 0) {
            if (!m_idleReported)
                say("output;idle");
            m_idleReported = true;
            continue;
        }
        if (!m_haveOutput || out->cipSequence != m_lastOtCipSequence) {
            m_haveOutput = true;
            m_lastOtCipSequence = out->cipSequence;
            const std::size_t n = std::min(out->data.size(), m_outputs.size());
            const bool changed = !std::equal(out->data.begin(), out->data.begin() + n, m_outputs.begin());
            std::copy_n(out->data.begin(), n, m_outputs.begin());
            say("output;" + std::to_string(out->cipSequence) + ";" + hex(m_outputs));
            if (changed)
                ++m_toCipSequence;  // the inputs echo the outputs: new data, new count
        }
    }
}

void AdapterSim::produce()
{
    if (!m_connected)
        return;
    // A scanner that stopped producing for 16 RPIs (time-out multiplier 2) is gone.
    if (m_sinceOutput.elapsed() > 16 * m_rpiMs) {
        dropConnection("timed out");
        return;
    }
    if (m_cfg.silentAfter >= 0 && m_produced >= m_cfg.silentAfter)
        return;
    Bytes inputs(m_cfg.toSize, 0);
    std::copy_n(m_outputs.begin(), std::min(m_outputs.size(), inputs.size()), inputs.begin());
    const Bytes frame = BuildInputFrame(m_cfg.inputConnectionId.value_or(m_toId), ++m_toSequence, m_toCipSequence, inputs);
    inputSocket()->writeDatagram(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()),
                                 QHostAddress(m_cfg.multicast), kEnipUdpPort);
    if (++m_produced == 1)
        say("input;first " + hex(inputs));
}

void AdapterSim::dropConnection(const char* why)
{
    m_connected = false;
    m_produceTimer.stop();
    say(std::string("connection;closed ") + why);
}

void AdapterSim::startJunk()
{
    if (m_cfg.junkEveryMs <= 0 || m_junkTimer.isActive())
        return;
    say("junk;every " + std::to_string(m_cfg.junkEveryMs) + " ms to " + m_peer.toString().toStdString());
    m_junkTimer.start(m_cfg.junkEveryMs);
}
