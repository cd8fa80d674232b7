// `tolvik --headless`: the DP master for one slave without a window.
//
//   tolvik --headless --backend sim|serial [--port PATH --baud N] [--address N]
//          [--gsd FILE --module NAME] [--dpv1-read SLOT:INDEX:LEN]...
//          [--send LINE]... [--every MS --count N] [--for SECONDS]
//
// Lines, one per event:
//   state;<line>    every state-window line (an empty one as "state;")
//   out;...         a line written to the slave's outputs (only when it changed them)
//   in;...          the inputs changed
//   diag;<hex>      a new diagnosis: the six standard octets, then the extended bytes
//   echo;, error;   as every tool prints them
// --gsd defaults to QZGW2079.GSD (looked for as the window does), --module to the file's first
// module. A line must have the module's output length (status 2 otherwise); lines
// go out as the runner hands them over. The DPV1 reads are steps of the run: once
// the slave is in data exchange, one connection, each read in turn when the one
// before has its answer, and the connection's abort; the run's final wait comes
// after them (a slave whose open fails ends them). The end of the run releases
// the slave and stops the driver before the program ends. Status 3 when the
// driver does not start, the slave never reaches data exchange within the run, or
// the port goes away (an `error;Port ... lost: ...` line; the run ends at once).
#pragma once

#include "common/headless/run_headless.h"
#include "common/headless/step_sequencer.h"

#include <QStringList>

#include <functional>
#include <memory>

#include "profibus/core/bus_settings.h"

namespace tolvik {

class TolvikSession;

class TolvikHeadless : public bb::HeadlessTool {
public:
    TolvikHeadless();
    ~TolvikHeadless() override;

    QString applicationName() const override { return QStringLiteral("tolvik"); }
    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    int finalStatus(int runnerStatus) override;
    void close() override;

private:
    struct Read {
        QString slot, index, length;
    };
    // What the DPV1 step under way waits for.
    enum class Dpv1Wait { Nothing, DataExchange, Result, StopConn };

    void connectSessionEvents();
    void printDevice();
    void addDpv1Steps();
    bool startConnection();
    bool startRead(const Read& r);
    bool stopConnection();
    void dpv1StepDone();
    void sendLine(const QByteArray& bytes);
    void windDown(std::function<void()> done);

    BusSettings m_settings;
    bool m_moduleGiven = false;
    QList<Read> m_reads;
    std::unique_ptr<TolvikSession> m_session;
    std::unique_ptr<bb::StepSequencer> m_steps;
    Dpv1Wait m_dpv1Wait = Dpv1Wait::Nothing;
    bb::HeadlessRunner* m_runner = nullptr;
    std::function<void()> m_woundDown;  // the runner's end waits for the program's end
    bool m_exchange = false;
};

}  // namespace tolvik
