// Gristel without a window: `gristel --headless --device IP --own IP [--rpi MS]
// [--eds FILE [--connection N]]
// [--ot-point N --to-point N --config-point N --ot-size N --to-size N]
// [--scan-only] [--send LINE]... [--every MS --count N] [--for SECONDS]`.
// With --eds the points, sizes and RPI come from the EDS's connection (the first
// exclusive owner unless --connection names one), those given on the command line
// still winning; an RPI outside its range is a usage fault, and the scan says how
// the device's identity differs from the file's.
// It scans, opens the class 1 connection, sends lines and prints inputs, then
// closes with Forward Close. The session runs as under the window; state-window
// lines print as `state;`, boxes and raised errors as `error;`. Stored settings are
// neither read nor written.
//
// The run's steps follow each other on the session's events: open() starts the scan
// and returns; the scan's end starts the connection, and the first input frame
// releases the --send lines (the runner holds them until then). However the run
// ends, the connection is removed (Forward Close) and the link closed before it
// returns.
//
// Every step of the run is bounded, whatever the device sends. The wait for the
// first input frame ends when the watchdog ends a silent connection (six RPIs), and
// at the latest after six RPIs or `--for`, whichever is longer: frames that keep the
// watchdog fed without ever connecting (the device's, on a connection whose Forward
// Open went unanswered) cannot hold the run.
#pragma once

#include "common/headless/run_headless.h"
#include "ethernetip/core/eds_settings.h"
#include "ethernetip/core/settings.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace bb {
class StepSequencer;
}

namespace gristel {

class GristelSession;

class GristelHeadless : public bb::HeadlessTool {
public:
    GristelHeadless();
    ~GristelHeadless() override;

    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    bb::UserDataRule userDataRule() const override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    void scanEnded(bool ok);
    bool startConnection();
    void startEnded();
    void sendLine(const QByteArray& bytes);
    // Ends the run with `status`; what remains of the steps is dropped.
    void endRun(int status);
    void inputWaitEnded();
    void windDown(std::function<void()> done);
    bool readEds(const QCommandLineParser& parser, GristelSettings& s, QString* error);

    GristelSettings m_settings;
    std::optional<EdsIdentity> m_edsIdentity;
    std::optional<EdsConnectionShape> m_edsShape;
    QString m_own;
    bool m_scanOnly = false;
    double m_forSeconds = 1.0;
    std::unique_ptr<GristelSession> m_session;
    std::unique_ptr<bb::StepSequencer> m_steps;
    bb::HeadlessRunner* m_runner = nullptr;
    bool m_starting = false;        // Start is under way
    bool m_awaitingInput = false;   // the connection is open, no input frame yet
    bool m_removed = false;         // the connection was removed since Start
    QTimer m_inputBound;            // the latest end of the wait for inputs
    std::function<void()> m_woundDown;  // the runner's `done` while the end runs
};

}  // namespace gristel
