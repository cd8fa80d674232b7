// The one entry point of every tool's window-less mode. A tool describes itself as
// a HeadlessTool (its options, how it opens its transport, sends a line's bytes and
// closes); RunHeadless does the rest the same way for all of them: the application
// object, the command line with the common options (headless.h), the usage errors,
// the send schedule and the exit status.
//
//   int main(int argc, char** argv)
//   {
//       if (bb::headlessRequested(argc, argv)) {
//           mytool::MyToolHeadless tool;
//           return bb::RunHeadless(argc, argv, tool);
//       }
//       ... the window ...
//   }
#pragma once

#include "common/headless/headless.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QCommandLineParser;

namespace bb {

class HeadlessTool {
public:
    virtual ~HeadlessTool() = default;

    // The application name for this run; empty keeps the program's file name.
    virtual QString applicationName() const { return {}; }
    // The first line of --help.
    virtual QString description() const = 0;
    // The tool's own options, beside --send, --every, --count and --for.
    virtual void addOptions(QCommandLineParser& parser) = 0;
    // Reads them after the common options were read without fault. False with
    // *error: the run ends with `error;<text>` and kExitUsage, nothing opened.
    virtual bool readOptions(const QCommandLineParser& parser, QString* error) = 0;
    // How the tool's window treats a line (echo cut, error texts, when Send is allowed).
    virtual UserDataRule userDataRule() const { return {}; }

    // Opens the transport and connects the tool's events to HeadlessPrinter. nullopt:
    // open, the sends run; a status: the run ends with it (the tool printed why).
    // `runner` stays valid until close(); a tool ends the run early with runner.finish().
    virtual std::optional<int> open(HeadlessRunner& runner) = 0;
    // The status of a run that was not ended early by open(): the runner's, or one the
    // tool decides at the end (a peer that never answered).
    virtual int finalStatus(int runnerStatus) { return runnerStatus; }
    // Sends the bytes of one line the rule allowed, printing what went out.
    virtual void send(const QByteArray& bytes) = 0;
    // Called once after open(), whatever it returned. It also frees what open() made:
    // the application object RunHeadless created ends right after it.
    virtual void close() = 0;
};

// Creates the QCoreApplication unless one exists, runs the tool and returns the
// process exit status (headless.h lists them).
int RunHeadless(int argc, char** argv, HeadlessTool& tool);

}  // namespace bb
