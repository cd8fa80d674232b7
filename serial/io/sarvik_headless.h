// `sarvik --headless`: the session without a window, driven from the command line.
//
//   sarvik --headless --port NAME [--baud N] [--databits 7|8] [--stopbits 1|2]
//          [--parity none|even|odd|mark|space] [--delay-index 0..5]
//          [--send LINE]... [--every MS --count N] [--for SECONDS]
//
// Received telegrams are cut by the same framing as in the window and print as
// `in;`, sends as `out;`, a line error and a lost port as `error;`. Nothing is read
// from or written to the stored settings.
#pragma once

#include "common/headless/run_headless.h"
#include "serial/core/port_texts.h"

#include <memory>

namespace sarvik {

class SarvikSession;

class SarvikHeadless : public bb::HeadlessTool {
public:
    SarvikHeadless();
    ~SarvikHeadless() override;

    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    bb::UserDataRule userDataRule() const override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    PortTexts m_texts;
    int m_delayIndex = 1;
    std::unique_ptr<SarvikSession> m_session;
    bool m_opened = false;
};

}  // namespace sarvik
