// TolvikSession: the DP master for one slave as the window drives it - driver
// start-up, opening and closing the slave, the 100 ms poll of inputs and diagnosis,
// writing the outputs on Send, the change of module, the GSD file and the DPV1
// services - over the driver on its own thread (DriverThread). Every step is
// narrated as a state-window line; what the window shows comes as signals. The
// session never opens a box or a dialog: the window does, between the two halves
// of a module change.
//
// Mended against the described original (each with a test):
// - the output image takes the new bytes only after the driver took them, so a
//   line whose write failed is written again when sent again;
// - a line whose length is not the output length is never written (an automatic
//   send of such a line is skipped), so no byte beyond its end goes out;
// - a slave ID that is no number at StartConn destroys the connection just created
//   instead of leaking it;
// - DPV1 slot, index and length out of their fields, and DPV1 data longer than a
//   record, are refused with a line instead of being cut.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profibus/core/bus_settings.h"
#include "profibus/core/dp_services.h"
#include "profibus/core/driver_records.h"
#include "profibus/core/gsd_device.h"
#include "profibus/core/master_schedule.h"
#include "profibus/io/driver_link.h"
#include "profibus/io/driver_thread.h"

namespace bb {
class EngineDriver;
}

namespace tolvik {

class TolvikSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxInputShown = 244;
    static constexpr const char* kParameterTail =
        ",SA1,01,00,60,09,C0,12,33,00,7D,7E,01,FA,00,04,0A,0E,0F,6A,18,B1,28,15,34,10,1D,E8,02";

    using LinkFactory = std::function<std::unique_ptr<DriverLink>(const BusSettings&)>;

    explicit TolvikSession(QObject* parent = nullptr);
    ~TolvikSession() override;

    // The back-end a start-up makes: by default the one the settings name.
    void setLinkFactory(LinkFactory factory) { m_factory = std::move(factory); }
    static std::unique_ptr<DriverLink> MakeLink(const BusSettings& settings);

    void setSettings(const BusSettings& s) { m_settings = s; }
    const BusSettings& settings() const { return m_settings; }

    // ---- the GSD file --------------------------------------------------------
    // Reads the file (empty name: forgets the lines, keeps modules and configuration),
    // lists its modules and takes the configuration of the settings' module. False
    // with the error text otherwise.
    bool SetFileName(const QString& name, QString* error);
    const QStringList& modules() const { return m_modules; }
    const GsdDevice& device() const { return m_device; }
    dp::IoLengths lengths() const { return m_io; }
    int outputLength() const { return m_io.outputs; }
    int inputLength() const { return m_io.inputs; }
    bb::ByteSpan configuration() const { return m_record.configuration(); }
    // What Set_Prm carries from the file: its Ident_Number (0: the slave's own) and
    // the user parameter data of the station and its modules.
    std::uint16_t identNumber() const { return m_device.ident.value_or(0); }
    bb::ByteSpan userParameters() const { return m_record.userPrmBytes(); }

    // ---- the master ------------------------------------------------------------
    // The first activation: apply the settings, read the GSD file, start the driver,
    // open the slave. False (and the error lines) when the settings need mending.
    bool startUp();
    void InitPB();
    void OpenSlave();
    // The driver's answer to DPCloseSlave (DP_ILL_ADDRESS when the slave ID is no number).
    std::uint32_t CloseSlave();
    // The master's waits (the poll, StopConn's give-up, the close before the driver
    // stops); tests shorten them.
    void setTiming(const MasterTiming& t) { m_schedule.setTiming(t); }
    // Module change, before the dialog: stop polling, close the slave and, once its
    // result is in (or the close wait ran out), stop the driver; moduleChoiceReady
    // follows (at once when there is no driver).
    void beginModuleChange();
    // After it: start again on the settings now in place. False on an error (nothing
    // to store then). A close still waited for is given up: the driver stops first.
    bool finishModuleChange(bool accepted);
    // Program end: stop polling, close the slave and, once its result is in (or the
    // close wait ran out), stop the driver; programEnded follows (at once when there
    // is no driver).
    void endProgram();

    bool polling() const { return m_schedule.polling(); }
    bool driverStarted() const { return m_driverStarted; }
    // Why the last start-up of the driver failed at DPInit: the DP error name and,
    // for the converter, the reason naming the port; empty when DPInit succeeded.
    const QString& startError() const { return m_startError; }

    // Send's rule, for the window and the headless run alike: a line goes out only
    // with exactly the output length, so nothing beyond its end is ever taken.
    bool sendAllowed(qsizetype byteCount) const { return byteCount == m_io.outputs; }
    // What the length check says: "data length ok" or "wrong data length (n<>m)".
    QString dataLengthText(qsizetype byteCount) const;
    enum class SendResult { Written, Unchanged, WrongLength, Failed };
    // Send: writes `bytes` when they differ from the output image.
    SendResult send(const QByteArray& bytes);
    QByteArray outputImage() const;
    // A diagnosis (the six standard octets and the extended bytes) in words, with
    // the GSD file's texts and the modules of the slots.
    QStringList diagnosisWords(const QByteArray& diagnosis) const;
    QByteArray inputImage() const;

    // ---- DPV1 ------------------------------------------------------------------
    // Each true when its request went to the driver, so that a result will follow.
    bool StartConn();
    bool ReadRecord(const QString& slot, const QString& index, const QString& length);
    void Transfer(const QString& slot, const QString& index);
    void StopConn();
    void setDpv1Out(const QByteArray& bytes) { m_dpv1Out = bytes; }
    QByteArray dpv1Out() const { return m_dpv1Out; }
    bool stopConnWaiting() const { return m_schedule.stopConnWaiting(); }
    std::uint32_t dpeReference() const { return m_dpeRef; }

    // The driver's notices (what the driver thread delivers): a job finished, a
    // DPV1 result waiting, a message of no known kind.
    void onJobFinished(quint32 jobId);
    void onDpv1ResultWaiting();
    void onUnknownNotice();
    void GetAnswer();
    void ReadSlave();

    DriverThread* driver() const { return m_driver.get(); }

signals:
    void stateLine(const QString& line);
    void showStateWindow();
    // The Diagnose tab: lSlaveInfo, eNormDiag, eExtDiag.
    void diagnosisShown(const QString& slaveInfo, const QString& norm, const QString& ext);
    // Inputs changed (DPReceive): the first min(input length, 244) bytes of the image.
    void inputReceived(const QByteArray& inputs);
    // The Diagnose tab below the hex lines: the diagnosis polled, in words.
    void diagnosisInWords(const QStringList& words);
    void modulesRead(const QStringList& modules);
    void pollingChanged(bool on);
    // The open's result came: the slave is open (polling starts) or it failed.
    void openEnded(bool ok);
    // The slave's diagnosis changed: the six standard octets and the extended bytes.
    void newDiagnosis(const QByteArray& diagnosis);
    // A poll found the slave in data exchange for the first time since it was opened.
    void dataExchangeReached();
    // DPV1: the buttons follow the requests accepted (true: connection requested).
    void dpv1ConnectionChanged(bool requested);
    void dpv1In(const QString& text);
    // Every DPV1 result fetched, by type, after its lines.
    void dpeResult(quint32 type);
    void stopConnFinished();
    // The module change's close is over and the driver stopped: the module may be
    // chosen, then finishModuleChange().
    void moduleChoiceReady();
    // The program end is over: the DP error name of a failing stop, or empty.
    void programEnded(const QString& error);
    // A failure the window shows in a box.
    void message(const QString& text);
    // The serial back-end's port went away while the driver ran: polling has
    // stopped and the driver refuses the bus calls until the next start-up. The
    // text names the port and the reason (also said as a state line).
    void portLost(const QString& text);

private:
    enum class AfterClose { Nothing, ModuleChange, ProgramEnd };

    std::optional<int> slaveAddress() const;
    // The station the settings choose (modules per slot, parameter values) from the file.
    bool Config(QString* error);
    void noteNewDiagnosis(const TDPSlave& rec);
    void sayRefusal(const TDPAsyncResult& r);
    void DPEGetAnswer();
    void DPEDestroyConnectionStart();
    // Where a record request points: the slot and index as typed, each said on the
    // state lines; nothing (and why) when one of them is no number.
    struct RecordAddress {
        long long slot;
        long long index;
    };
    std::optional<RecordAddress> recordAddress(const QString& slotText, const QString& indexText);
    // False when there is no driver or it did not take the request.
    bool sendDpeRequest(const TDPERequest& request);
    void say(const QString& line) { emit stateLine(line); }
    void setPolling(bool on);
    void initError(const QString& why);
    void onLinkLost(const QString& reason);
    // The line's health: garbled answers since the last look, as a state line.
    void watchLine();
    // A poll saw the slave leave or come back to data exchange.
    void noteExchange(int address, const TDPSlave& rec);
    // After a DPCloseSlave: when it queued the close, the driver stops once the
    // close's result has been fetched and narrated (or the wait ran out), so the
    // release reaches the bus and its message does not arrive at a stopped driver;
    // otherwise at once.
    void stopAfterClose(std::uint32_t queued, AfterClose then);
    void closeEnded();
    // Acts on what the schedule says is due (the schedule driver's drain).
    void actOnSchedule();

    LinkFactory m_factory;
    BusSettings m_settings;
    std::unique_ptr<DriverThread> m_driver;
    bool m_driverStarted = false;
    QString m_startError;

    GsdDevice m_device;
    QStringList m_modules;
    TDPSlave m_record;
    dp::IoLengths m_io;

    std::array<std::uint8_t, TDPSlave::kDataField> m_out{};
    std::array<std::uint8_t, TDPSlave::kDataField> m_in{};
    std::array<std::uint8_t, TDPSlave::kDataField> m_inPrev{};
    bool m_exchangeSeen = false;
    bool m_exchangeLost = false;  // said that the slave left data exchange
    int m_badSaid = 0;
    MasterSchedule m_schedule;
    std::unique_ptr<bb::EngineDriver> m_scheduleDriver;  // runs the schedule's time
    AfterClose m_afterClose = AfterClose::Nothing;

    std::uint32_t m_dpeRef = 0;
    QByteArray m_dpv1Out = "000";
    bool m_closed = false;
    std::uint32_t m_closingRef = 0;
};

}  // namespace tolvik
