// GristelSession owns the scanner's transport and feeds the ScannerEngine: the TCP
// link to the device's encapsulation port, the ICMP echo, the UDP socket of the
// class 1 connection with its multicast membership, and the one timer that runs
// the engine's deadlines. Windows and the headless runner talk to it only; what the
// engine says comes out as signals, in the order it was said.
//
// Nothing here waits: a command starts a sequence in the engine and returns, and
// the sequence goes on as replies, connects, pings and deadlines arrive on the
// event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "common/io/engine_driver.h"
#include "ethernetip/core/scanner_engine.h"

class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace bb {
class IcmpPinger;
}

namespace gristel {

class GristelSession : public QObject, private ScannerPort {
    Q_OBJECT
public:
    explicit GristelSession(QObject* parent = nullptr);
    ~GristelSession() override;

    void setTiming(const SessionTiming& t) { m_engine.setTiming(t); }
    void setTexts(const OperatorTexts& t) { m_engine.setTexts(t); }
    const OperatorTexts& texts() const { return m_engine.texts(); }
    // The settings Start reads (the dialog's fields) and the own address.
    void setSettings(const GristelSettings& s) { m_engine.setSettings(s); }
    const GristelSettings& settings() const { return m_engine.settings(); }
    void setOwnAddress(const QString& a) { m_engine.setOwnAddress(a.toStdString()); }
    // With an EDS: the identity Scan compares and the connection whose RPI range
    // Start keeps to (ScannerEngine::setEds).
    void setEds(std::optional<EdsIdentity> identity, std::optional<EdsConnectionShape> connection)
    {
        m_engine.setEds(std::move(identity), connection);
    }
    QString deviceAddress() const { return QString::fromStdString(m_engine.settings().deviceAddress); }

    // Get_MulticastIP from the current device address, and the connection shape from
    // the (corrected) settings: what start-up and Settings apply.
    void applySettings() { m_engine.applySettings(); }

    void scanDevice();  // "Scan Device": scanFinished follows
    void startIo();     // "Start Class 1 Connection": connectionStartFinished follows
    void stopIo();      // "Remove Class 1 Connection"
    // Send: false (hint lines and sendRefused) while no input frames arrive.
    bool sendOutput(const QByteArray& bytes);
    // The Send rule, one for the window (it enables Send by it) and the headless run
    // (it refuses a line by it): the line evaluates without error and to exactly the
    // connection's O->T size. The text is the length panel's.
    bool sendAllowed(int evaluationCode, std::size_t length) const;
    QString dataLengthText(int evaluationCode, std::size_t length) const;
    // Program end: Remove when inputs arrive, then close the TCP link; shutdownFinished follows.
    void shutdown();

    bool busy() const { return m_engine.busy(); }
    bool tcpConnected() const { return m_engine.tcpConnected(); }
    std::uint32_t sessionHandle() const { return m_engine.sessionHandle(); }
    IoConnection::State ioState() const { return m_engine.ioState(); }
    std::uint16_t otSize() const { return m_engine.otSize(); }
    std::uint32_t multicastAddress() const { return m_engine.multicastAddress(); }
    std::uint8_t contextCounter() const { return m_engine.contextCounter(); }
    const IoConnection& io() const { return m_engine.io(); }

    // The UDP input socket asks for a large receive buffer (tests ask for a small
    // one before Start) and counts what the system drops all the same: a state line
    // "N datagrams dropped by the system" tells it, at most every kDropLineMs.
    static constexpr int kUdpReceiveBuffer = 8 * 1024 * 1024;
    static constexpr int kDropLineMs = 500;
    void setUdpReceiveBufferRequest(int bytes) { m_udpBufferRequest = bytes; }
    int udpReceiveBuffer() const { return m_udpBufferGranted; }
    quint64 datagramsDroppedBySystem() const { return m_droppedBySystem; }

signals:
    void stateLine(const QString& line);    // a state-window line
    void statePanel(const QString& text);   // the status bar's state panel
    void message(const QString& text);      // a message for the operator
    void errorRaised(const QString& text);  // an error the application shows
    void scanStarted();
    void scanFinished(bool ok);  // ok: a session is registered, Start may follow
    void connectionStarting();
    void connectionStartFinished(bool opened);  // opened: awaiting the first inputs
    void connectionRemoved();                   // Remove or the watchdog
    void sendRefused();                         // Send while no inputs arrive
    void identityDiffers(const QString& text);  // the scanned identity is not the EDS's
    void shutdownFinished();
    void inputTelegram(const QByteArray& bytes);  // a monitor entry
    void outputFrameSent(const QByteArray& frame);
    void ioStateChanged(IoConnection::State state);  // the class 1 connection opened, receives or ended

private:
    // ScannerPort: what the engine asks of the sockets.
    bool sendFrame(bb::ByteSpan request) override;
    void startEcho(std::uint32_t address, int timeoutMs) override;
    void connectTcp(std::uint32_t address, std::uint16_t port) override;
    void closeTcp() override;
    std::optional<std::string> openUdp() override;
    bool joinGroup(std::uint32_t group, std::uint32_t ownAddress) override;
    bool sendOutput(bb::ByteSpan frame, std::uint32_t device) override;
    void closeUdp() override;

    // Hands out what the engine said, in order; the driver runs it after every
    // call into the engine and re-arms the engine's deadline.
    void drain();
    void onUdpReadable();
    void countUdpDrops();

    ScannerEngine m_engine{*this};
    bb::EngineDriver m_driver;
    QTcpSocket* m_tcp = nullptr;
    bool m_tcpLinked = false;  // connected, not only connecting
    QUdpSocket* m_udp = nullptr;
    int m_udpBufferRequest = kUdpReceiveBuffer;
    int m_udpBufferGranted = 0;
    std::uint32_t m_kernelDrops = 0;  // the kernel's counter as last seen
    quint64 m_droppedBySystem = 0;
    quint64 m_droppedTold = 0;        // the total the last state line gave
    QTimer* m_dropLine = nullptr;
    bb::IcmpPinger* m_pinger = nullptr;
};

}  // namespace gristel
