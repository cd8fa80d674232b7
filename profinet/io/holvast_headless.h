// Holvast without a window:
//   holvast --headless --adapter IFACE [--scan-only] [--name STATION] [--ip A.B.C.D]
//           [--in N --out N] [--module-idents INMOD/INSUB,OUTMOD/OUTSUB]
//           [--gsdml FILE [--dap ID] [--module SLOT=ID]...] [--read-im0]
//           [--set-name NAME] [--set-ip A.B.C.D/MASK/GW] [--signal]
//           [--send LINE]... [--every MS --count N] [--for SECONDS]
// It scans (one `dcp;<mac>;<name>;<ip>;<vendor id>;<device id>` line per station,
// the name's bytes outside printable ASCII, ';' and '\' written as \xhh),
// sends the Sets and Signal to the station found, starts the application relation
// and, once input frames arrive, sends the lines into the output image and prints
// inputs that change. `state;` lines are the state window's and the start-up log's.
// --in and --out outside 1..512 are raised or lowered as the window's Data Size
// fields are, with a `state;` line saying so.
// With --gsdml the relation is the file's access point (--dap, else the first) and
// the modules given per slot, every submodule with its data; in; and out; lines and
// --send carry all input / output data concatenated in slot and subslot order.
// --read-im0 reads I&M0 of the access point once the relation runs and prints
// `im0;<vendor id hex>;<order id>;<serial>;<hw rev>;<sw rev>`.
// Status 3 when the adapter cannot be opened or the relation does not reach cyclic
// exchange within --for (30 s when not given; the error says whether Start failed
// or the time ran out). Stored settings are never touched.
// The hidden --short-waits cuts the waits that only pace a person (the scan's
// collection, the Sets' full waits, Start's pauses): the tests against holvast-sim.
// The run is the session's commissioning procedure without a dialog: its steps
// follow each other on the session's events (bb::StepSequencer), and the --send
// lines are held until the device's first input frame came.
#pragma once

#include "common/headless/run_headless.h"
#include "common/headless/step_sequencer.h"
#include "profinet/core/commissioning.h"
#include "profinet/core/controller_engine.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace holvast {

class HolvastSession;

// One scan answer as its `dcp;` line.
QByteArray DcpLine(const DeviceRow& row);

class HolvastHeadless : public bb::HeadlessTool {
public:
    HolvastHeadless();
    ~HolvastHeadless() override;

    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    void connectSession();
    void addSteps();
    void scanDone(int devices, int row);
    bool setStation();
    bool signalStation();
    bool checkAddress();
    bool startConnection();
    bool readIm0();
    bool readGsdml(const QCommandLineParser& parser, ControllerSettings& s, QString* error);
    void startFailed(const QString& why);
    void endRun(int status);
    void sendLine(const QByteArray& bytes);
    QString timeRanOut() const;

    QString m_adapter;
    ControllerSettings m_settings;
    ControllerTiming m_timing;
    bool m_scanOnly = false;
    std::optional<QString> m_setName;
    std::optional<std::array<std::uint32_t, 3>> m_setIp;
    bool m_signal = false;
    bool m_readIm0 = false;
    bool m_awaitingIm0 = false;
    std::optional<std::uint32_t> m_ip;
    int m_arWaitMs = 30000;
    bool m_forGiven = false;
    QStringList m_notes;  // `state;` lines on what the command line asked for
    std::unique_ptr<HolvastSession> m_session;
    std::unique_ptr<bb::StepSequencer> m_steps;
    bb::HeadlessRunner* m_runner = nullptr;
    int m_selected = -1;           // the station the scan chose
    bool m_awaitingSignal = false;
    bool m_awaitingInput = false;  // Start runs until the first input frame
};

}  // namespace holvast
