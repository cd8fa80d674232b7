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
// module. A line must have the module's output length (status 2 otherwise). The
// DPV1 reads run once the slave is in data exchange, on one connection that is
// aborted after the last answer. Status 3 when the driver does not start, the
// slave never reaches data exchange within the run, or the port goes away (an
// `error;Port ... lost: ...` line; the run ends at once).
#pragma once

#include "common/headless/run_headless.h"

#include <QStringList>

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
    void nextDpv1Step();

    BusSettings m_settings;
    bool m_moduleGiven = false;
    struct Read {
        QString slot, index, length;
    };
    QList<Read> m_reads;
    int m_readsDone = 0;
    bool m_dpv1Started = false;
    bool m_dpv1Stopping = false;
    std::unique_ptr<TolvikSession> m_session;
    bb::HeadlessRunner* m_runner = nullptr;
    bool m_exchange = false;
};

}  // namespace tolvik
