// Vanmir without a window: `vanmir --headless (--tcp-client HOST:PORT |
// --tcp-server PORT | --udp LOCALPORT --remote HOST:PORT) [--send LINE]...
// [--every MS --count N] [--for SECONDS] [--connect-timeout MS]`.
// The session runs exactly as under the window; received chunks print as `in;`,
// sends as `out;`, the "Info" log lines as `state;`, raised errors as `error;`.
#pragma once

#include "common/headless/run_headless.h"
#include "ethernet/core/ethernet_settings.h"

#include <memory>
#include <optional>

namespace vanmir {

class VanmirSession;

class VanmirHeadless : public bb::HeadlessTool {
public:
    VanmirHeadless();
    ~VanmirHeadless() override;

    QString applicationName() const override { return QStringLiteral("vanmir"); }
    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    bb::UserDataRule userDataRule() const override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    EthernetSettings m_settings;
    std::optional<int> m_connectTimeoutMs;  // none: the session's own bound
    std::unique_ptr<VanmirSession> m_session;
    bool m_started = false;
    bool m_startAnswered = false;  // the session said how its start went
    bool m_startPending = false;   // open() returned before it did
};

}  // namespace vanmir
