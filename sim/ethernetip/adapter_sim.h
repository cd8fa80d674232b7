// A simulated EtherNet/IP adapter: encapsulation sessions on TCP 44818, identity
// attributes 1, 2, 3 and 7, one class 1 connection opened by Forward Open for the
// configured assemblies and sizes (a real error reply otherwise), O->T frames consumed
// on UDP 2222 and T->O frames produced at the RPI to a multicast group announced in
// the Forward Open reply. By default the inputs echo the outputs, and the adapter
// chooses its own connection IDs and drops O->T frames with another ID, as stock
// adapters do. Hostile modes play what a scanner must not take: inputs sent from
// another address or with another connection ID than the reply named, a reply that
// comes after the scanner stopped waiting, junk datagrams. Every event is printed
// as one line on stdout for tests and operators.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ethernetip/core/adapter_frames.h"
#include "ethernetip/core/encap_replies.h"

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

struct AdapterConfig {
    QHostAddress address{QStringLiteral("127.0.0.2")};
    std::uint32_t multicast = 0;  // 0: computed from the address like a scanner does
    std::uint8_t otPoint = 100, toPoint = 101, configPoint = 1;
    std::uint16_t otSize = 8, toSize = 8;
    std::uint16_t vendorId = 1, deviceType = 12, productCode = 2222;
    std::uint8_t majorRevision = 1, minorRevision = 1;
    QByteArray productName = "Busbench ENIP adapter";
    int silentAfter = -1;          // stop producing after this many input frames (-1: never)
    bool answerForwardOpen = true;  // false: a device that never answers the Forward Open
    // Like a stock adapter, the simulator chooses the O->T and T->O connection IDs
    // itself and takes only O->T frames with its O->T ID; true echoes the scanner's.
    bool echoConnectionIds = false;
    bool toSockaddrOnly = false;    // Forward Open reply with the T->O socket address alone
    std::uint16_t firstSequence = 1;  // CIP sequence count of the first input frame
    bool earlyInput = false;  // one unicast input frame before the Forward Open reply
    // Hostile modes.
    QHostAddress inputFrom;                          // send the input frames from this address instead
    std::optional<std::uint32_t> inputConnectionId;  // input frames carry this ID, not the one named
    int lateReplyMs = 0;  // hold the first SendRRData reply this long; later replies queue behind it
    int junkEveryMs = 0;  // after a Forward Open, a junk datagram to the scanner this often
};

class AdapterSim : public QObject {
    Q_OBJECT
public:
    explicit AdapterSim(AdapterConfig config, QObject* parent = nullptr);
    ~AdapterSim() override;
    // Opens the TCP and UDP sockets; false (with the reason printed) when one fails.
    bool start();

private:
    struct Client {
        QTcpSocket* socket = nullptr;
        gristel::ReplyAssembler assembler;
    };
    void onNewConnection();
    void onTcpData(Client& client);
    void handleMessage(QTcpSocket* socket, gristel::ByteSpan message);
    gristel::Bytes handleRRData(const gristel::EncapHeader& h, gristel::ByteSpan message);
    gristel::Bytes handleForwardOpen(const gristel::EncapHeader& h, gristel::ByteSpan data);
    void onUdpData();
    void produce();
    void dropConnection(const char* why);
    QUdpSocket* inputSocket() const { return m_inputUdp ? m_inputUdp : m_udp; }
    void startJunk();

    AdapterConfig m_cfg;
    QTcpServer* m_server = nullptr;
    QUdpSocket* m_udp = nullptr;
    QUdpSocket* m_inputUdp = nullptr;  // --input-from
    std::map<QTcpSocket*, std::unique_ptr<Client>> m_clients;
    std::uint32_t m_nextSession = 0x00010001;

    bool m_connected = false;
    bool m_sendEarlyInput = false;
    std::uint32_t m_otId = 0;
    std::uint32_t m_toId = 0;
    std::uint32_t m_nextConnectionId = 0x5A000001;
    bool m_wrongIdReported = false;
    bool m_idleReported = false;
    std::uint16_t m_serialNumber = 0;
    int m_rpiMs = 0;
    std::uint32_t m_toSequence = 0;
    std::uint16_t m_toCipSequence = 0;
    std::uint16_t m_lastOtCipSequence = 0;
    bool m_haveOutput = false;
    int m_produced = 0;
    gristel::Bytes m_outputs;
    QTimer m_produceTimer;
    QElapsedTimer m_sinceOutput;

    QHostAddress m_peer;     // the scanner of the last request
    bool m_lateDone = false; // the one late reply has been held
    bool m_holding = false;
    gristel::Bytes m_held;   // replies waiting behind the late one
    QTimer m_junkTimer;
};
