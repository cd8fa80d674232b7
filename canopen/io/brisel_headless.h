// `brisel --headless`: the CANopen master without a window.
//
//   brisel --headless --port PATH [--node HEX] [--eds FILE] [--nmt-start]
//          [--sdo-read INDEX:SUB]... [--sdo-write INDEX:SUB:DATA|INDEX:SUB:=VALUE]...
//          [--cob-id HEX] [--send LINE]... [--every MS --count N] [--for SECONDS]
//
// The actions run one after the other in the order given: --nmt-start ends when the
// start command has gone out 1000 ms after the pre-operational one; an SDO action
// ends with the node's answer or when the SDO client's wait for it runs out
// (SdoClient::kResponseTimeout, 1000 ms, for each segment of a long value); a --send
// line goes to the COB-ID (default 200 + node) at once. Repeats (--every) follow the
// actions.
//
// With --eds (an EDS or DCF of the node) each sdo line gains a fourth field,
// "<ParameterName> = <value>" decoded by the object's data type (the value read, or
// the value written; "(aborted)" for an abort; empty for an object the file does not
// hold), and --sdo-write INDEX:SUB:=VALUE writes a value typed by the object's data
// type; a typed write the file refuses (read only, constant, out of its limits, not a
// value of the type) ends the run before anything is sent, with status 64.
// Lines printed:
//   in;<time>;<id>;<len>;<hex>            an input-list row (frames below 500)
//   out;<time>;<len>;<hex>                a frame sent from a --send line
//   frame;tx|rx;<time>;<id>;<len>;<hex>   every "Network" page line
//   sdo;<data field text>;ok|abort[;<ParameterName> = <value>]
//                                         the SDO page's "Data" field written
//   state;<line>                          an "Info" page line
//   error;<text>                          a failure in the window's words
#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canopen/core/eds_file.h"
#include "canopen/core/headless_actions.h"
#include "common/headless/run_headless.h"
#include "common/headless/step_sequencer.h"
#include "canlink/core/can_message.h"

namespace brisel {

class BriselSession;
struct SdoResult;

class BriselHeadless : public bb::HeadlessTool {
public:
    BriselHeadless();
    ~BriselHeadless() override;

    QString applicationName() const override { return QStringLiteral("brisel"); }
    QString description() const override;
    void addOptions(QCommandLineParser& parser) override;
    bool readOptions(const QCommandLineParser& parser, QString* error) override;
    bb::UserDataRule userDataRule() const override;
    std::optional<int> open(bb::HeadlessRunner& runner) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    bool readEdsOption(const QCommandLineParser& parser, QString* error);
    bool encodeTypedWrites(QString* error);
    bool startAction(const HeadlessAction& action);
    // The fourth field of an sdo line: the object's name and value by the EDS.
    std::string valueField(const SdoResult& result) const;
    void sendLine(const QByteArray& bytes);

    QString m_port;
    std::uint8_t m_node = 1;
    std::uint16_t m_cobId = 0x201;
    std::vector<HeadlessAction> m_actions;
    std::optional<EdsFile> m_eds;
    std::optional<HeadlessAction> m_current;  // the SDO action under way
    bool m_awaitingSdo = false;  // the action under way is an SDO transfer
    bb::HeadlessRunner* m_runner = nullptr;
    std::unique_ptr<BriselSession> m_session;
    std::unique_ptr<bb::StepSequencer> m_steps;
};

}  // namespace brisel
