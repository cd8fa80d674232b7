// BriselSession owns Brisel's bus access: the converter link (TRS_CAN) on the
// serial port, the "SetOperational" sequence and the SDO client engine with their
// deadlines run by one EngineDriver, the raw sends, and the sorting of received frames.
// The window and the headless run talk to it only; it emits what arrives, in order:
// for each received frame first its route (inputFrame, or sdoResponse when it is the
// awaited SDO answer), then frameReceived (the input image), then monitorFrame.
//
// Nothing waits: "SetOperational" sends the pre-operational command and returns;
// the start command follows from the timer. An SDO read or write goes out at once
// or queues behind the transfer under way; each ends with sdoResponse or, without
// an answer in time, sdoTimedOut. The window stays usable meanwhile and nothing is
// pumped inside a handler.
#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canopen/core/nmt_sequence.h"
#include "canopen/core/received_frames.h"
#include "canopen/core/sdo_client.h"
#include "common/io/engine_driver.h"
#include "canlink/core/can_message.h"

namespace canlink {
class TRS_CAN;
}

namespace brisel {

class BriselSession : public QObject, private CanFrameSink {
    Q_OBJECT
public:
    explicit BriselSession(QObject* parent = nullptr);
    ~BriselSession() override;

    // Opens the converter's port named by a port text ("COM3": the third of the
    // platform's ports, or a device path), closing an open one first, and resets
    // the receive parser. False with the reason, naming the port, when it cannot
    // be opened.
    bool openPort(const QString& portText, QString* error = nullptr);
    void closePort();
    bool portOpen() const;
    // The port text the open port was opened with (empty while closed).
    QString openPortText() const;

    // Brisel's send rule, the window's Send button's and the headless --send lines':
    // a process-data frame carries 1 to 8 bytes.
    static bool processDataFits(std::size_t byteCount);

    // Each returns false when nothing went out; the reason came as errorRaised.
    bool sendRaw(const canlink::TCANMessage& msg);
    // An SDO transfer goes out now, or later when one is under way; false when it
    // was to go out now and could not.
    bool sdoRead(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex);
    // `data` is the "Data" field's text; a length the write cannot size gives the
    // conversion error and nothing is sent. A text longer than four pairs is written
    // in segments.
    bool sdoWrite(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex, const QString& data);
    // A value's bytes (a typed value encoded): 1 to 4 expedited with the size stated,
    // more in segments.
    bool sdoWriteBytes(std::uint8_t node, std::uint16_t index, std::uint8_t subIndex, std::vector<std::uint8_t> bytes);
    bool sdoBusy() const { return m_sdo.busy(); }
    // NMT Enter Pre-Operational now, NMT Start Remote Node 1000 ms later.
    bool setOperational();
    bool setOperationalRunning() const { return m_nmt.running(); }

    canlink::TRS_CAN& link() { return *m_link; }

signals:
    void inputFrame(const canlink::TCANMessage& msg);                           // a row of the input list
    void sdoResponse(const canlink::TCANMessage& msg, const brisel::SdoResult& result);  // the SDO page
    void sdoTimedOut(const brisel::SdoTransfer& transfer);  // no answer in time: "SDO protocol timed out"
    void frameReceived(const canlink::TCANMessage& msg);                        // every frame: the input image
    void monitorFrame(const canlink::TCANMessage& msg, bool sent);              // a "Network" page line
    void setOperationalDone(bool started);  // the start command went out (false: it could not)
    void errorRaised(const QString& text);
    void portLost(const QString& text);  // the port went away, in words naming it

private:
    bool sendCan(const canlink::TCANMessage& msg) override { return sendRaw(msg); }
    bool submitSdo(const SdoTransfer& transfer);
    void onReceive(const canlink::TCANMessage& msg);
    void onTime(bb::Millis now);
    // Emits what the SDO engine queued (the driver's drain after every call).
    void drainSdoEvents();

    canlink::TRS_CAN* m_link;
    SetOperationalSequence m_nmt;
    SdoClient m_sdo{*this};
    bb::EngineDriver m_driver;  // the NMT sequence's and the SDO client's one deadline
    QString m_portText;
};

}  // namespace brisel
