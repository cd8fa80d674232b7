// GristelSession owns the scanner's transport and drives the core: the TCP link to
// the device's encapsulation port with its reply wait, the scan, the class 1
// connection (Forward Open, UDP 2222 with multicast input, the RPI timer and the
// watchdog, Forward Close) and the Send of outputs. Windows and the headless runner
// talk to it only; everything it has to say comes out as signals.
//
// All of it runs on the thread that owns the session; waits run a local event loop
// so the window stays responsive.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

#include "ethernetip/core/encap_replies.h"
#include "ethernetip/core/io_connection.h"
#include "ethernetip/core/operator_texts.h"
#include "ethernetip/core/settings.h"

class QTcpSocket;
class QUdpSocket;

namespace gristel {

// Waits and pauses; the defaults are the tool's, tests may shorten the pauses.
struct SessionTiming {
    int replyWaitMs = 99 * 20;  // AwaitReply: 99 polls of 20 ms
    int rescanPauseMs = 1000;   // after closing the old link before a new scan
    int closePauseMs = 2000;    // after closing the link at program end
    int pingTimeoutMs = 1000;
    int connectTimeoutMs = 5000;
};

struct MenuState {
    bool scan = true;
    bool settings = true;
    bool start = false;
};

class GristelSession : public QObject {
    Q_OBJECT
public:
    explicit GristelSession(QObject* parent = nullptr);
    ~GristelSession() override;

    void setTiming(const SessionTiming& t) { m_timing = t; }
    void setTexts(const OperatorTexts& t) { m_texts = t; }
    const OperatorTexts& texts() const { return m_texts; }
    // The settings Start reads (the dialog's fields) and the own address.
    void setSettings(const GristelSettings& s) { m_settings = s; }
    const GristelSettings& settings() const { return m_settings; }
    void setOwnAddress(const QString& a) { m_ownAddress = a; }
    QString deviceAddress() const;

    // Get_MulticastIP from the current device address, and the connection shape from
    // the (corrected) settings: what start-up and Settings apply.
    void applySettings();

    void scanDevice();          // "Scan Device"
    void startIo();             // "Start Class 1 Connection"
    void stopIo();              // "Remove Class 1 Connection"
    // Send: false (hint lines written) when no input frames arrive yet.
    bool sendOutput(const QByteArray& bytes);
    // Program end: Remove when inputs arrive, then close the TCP link.
    void shutdown();

    bool tcpConnected() const { return m_tcpConnected; }
    std::uint32_t sessionHandle() const { return m_sessionHandle; }
    IoConnection::State ioState() const { return m_io.state(); }
    std::uint16_t otSize() const { return m_shape.otSize; }
    std::uint32_t multicastAddress() const { return m_multicast; }
    std::uint8_t contextCounter() const { return m_context; }
    const MenuState& menus() const { return m_menus; }
    const IoConnection& io() const { return m_io; }

signals:
    void stateLine(const QString& line);         // a state-window line
    void statePanel(const QString& text);        // the status bar's state panel
    void message(const QString& text);           // a message box
    void errorRaised(const QString& text);       // an error the application shows
    void showStateWindow(int width);             // Send's hint: make it visible
    void menusChanged();
    void inputTelegram(const QByteArray& bytes); // a monitor entry
    void outputFrameSent(const QByteArray& frame);
    void ioStateChanged(IoConnection::State state);  // the class 1 connection opened, receives or ended
    // A reply was assembled and the reply flag set; ends every pending reply wait.
    void replyArrived(QPrivateSignal);

private:
    bool sendRequest(std::span<const std::uint8_t> request);  // SendB + AwaitReply
    bool awaitReply();
    void pause(int ms);
    void registerSession();
    void getAttrSingle(std::uint8_t cls, std::uint8_t instance, std::uint8_t attribute);
    void forwardOpen();
    void forwardClose();
    void closeTcp();
    void onTcpReadable();
    void onTcpClosed();
    void onUdpReadable();
    void ioTick();
    void setMenus(bool scan, bool settings, bool start);
    void both(const QString& line);  // state window and state panel

    SessionTiming m_timing;
    OperatorTexts m_texts;
    GristelSettings m_settings;
    QString m_ownAddress;
    MenuState m_menus;

    QTcpSocket* m_tcp = nullptr;
    bool m_tcpConnected = false;
    ReplyAssembler m_assembler;
    QByteArray m_rx;          // the last reply
    bool m_replyFlag = false;
    std::uint32_t m_sessionHandle = 0xFFFFFFFFu;
    std::uint8_t m_context = 0;

    QUdpSocket* m_udp = nullptr;
    QTimer m_timer2;
    IoConnection m_io;
    ConnectionShape m_shape;
    std::uint32_t m_multicast = 0;
    std::optional<std::uint32_t> m_deviceOtId;  // O->T ID named by the last Forward Open reply
    bool m_busy = false;
};

}  // namespace gristel
