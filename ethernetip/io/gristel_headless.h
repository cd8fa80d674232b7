// Gristel without a window: `gristel --headless --device IP --own IP [--rpi MS]
// [--ot-point N --to-point N --config-point N --ot-size N --to-size N]
// [--scan-only] [--send LINE]... [--every MS --count N] [--for SECONDS]`.
// It scans, opens the class 1 connection, sends lines and prints inputs, then
// closes with Forward Close. The session runs as under the window; state-window
// lines print as `state;`, boxes and raised errors as `error;`. Stored settings are
// neither read nor written.
#pragma once

#include "common/headless/run_headless.h"
#include "ethernetip/core/settings.h"

#include <QString>

#include <memory>
#include <optional>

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
    GristelSettings m_settings;
    QString m_own;
    bool m_scanOnly = false;
    std::unique_ptr<GristelSession> m_session;
    bb::HeadlessRunner* m_runner = nullptr;
};

}  // namespace gristel
