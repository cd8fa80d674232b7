// `murvane --headless`: the master and its one slave without a window.
//
//   murvane --headless --port PATH --mac N [--log] [--send LINE]...
//           [--every MS --count N] [--for SECONDS]
//
// Lines, one per event:
//   state;<text>                                         an "Info" text of the master
//   frame;tx|rx;<time>;<id>;<len>;<hex>;<description>    a "Network" line (also the
//                                                        reassembled message after its fragments)
//   out;<time>;<len>;<hex>                               a line handed to the slave's outputs
//   in;<time>;<len>;<hex>                                the inputs changed ("Monitor" row)
//   echo;<text>, error;<text>                            as every tool prints them
// Sends before the slave is open go out unchecked, as in the window; once it is open
// a line must have the slave's consumed size (status 2 otherwise). Status 3 when the
// port does not open, when the slave never reached Open within the run, or when --log
// was asked for and the log file could not be written (an error line says so once).
#pragma once

#include "common/headless/run_headless.h"

#include <memory>

namespace murvane {

class MurvaneSession;
struct NetworkLine;

class MurvaneHeadless : public bb::HeadlessTool {
public:
    MurvaneHeadless();
    ~MurvaneHeadless() override;

    QString applicationName() const override { return QStringLiteral("murvane"); }
    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    bb::UserDataRule userDataRule() const override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    int finalStatus(int runnerStatus) override;
    void close() override;

    // The `frame;` line of a Network line (without the time stamp's variability in tests).
    static QByteArray frameLine(const NetworkLine& line, const QByteArray& time);

private:
    QString m_port;
    int m_mac = 1;
    bool m_log = false;
    std::unique_ptr<MurvaneSession> m_session;
    bb::HeadlessRunner* m_runner = nullptr;
    bool m_everOpen = false;
    bool m_logFailed = false;
};

}  // namespace murvane
