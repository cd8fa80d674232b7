// The window-less mode every tool offers: `<tool> --headless [transport options]
// [--send LINE]... [--every MS --count N] [--for SECONDS]`.
//
// The tool opens its transport and runs its core as the window would; this unit
// parses the common options, prints one line per event on standard output and runs
// the send schedule:
//   out;<time>;<length>;<hex>   a telegram sent
//   in;<time>;<length>;<hex>    a telegram received
//   echo;<text>                 the hex echo of each evaluated line
//   state;<line>                a state-window line
//   error;<text>                a failure, in the tool's own words
// Exit status: 0 done, 2 a line the window would not send, 3 transport not opened.
// Headless runs never read or write the stored settings.
#pragma once

#include "common/qt/user_data_echo.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <limits>

class QCommandLineParser;
class QTimer;

namespace bb {

inline constexpr int kExitOk = 0;
inline constexpr int kExitLineRejected = 2;
inline constexpr int kExitTransport = 3;
inline constexpr int kExitUsage = 64;

// True for --headless, and for --version, which RunHeadless answers without a window.
bool headlessRequested(int argc, char** argv);

// The longest wait a command line may ask for: a timer counts whole milliseconds
// in an int, which ends a little above 2147 s.
inline constexpr int kMaxForSeconds = 2147;
inline constexpr int kMaxWaitMs = kMaxForSeconds * 1000;

struct HeadlessOptions {
    QStringList sends;
    int everyMs = 0;
    int count = 0;
    double forSeconds = 1.0;  // keep running this long after the last send
};

void addHeadlessOptions(QCommandLineParser& parser);
bool readHeadlessOptions(const QCommandLineParser& parser, HeadlessOptions& options, QString* error);

class HeadlessPrinter {
public:
    static void out(const QByteArray& telegram);
    static void in(const QByteArray& telegram);
    static void echo(const QString& text);
    static void state(const QString& line);
    static void error(const QString& text);
    // A line of a tool's own kind ("frame;..."), as it stands.
    static void line(const QByteArray& line);
    // The time field of a list line (TimeStampText).
    static QByteArray timeStamp();
    // Where the lines go; standard output unless a test redirects it.
    static void setSink(std::function<void(const QByteArray& line)> sink);

private:
    static void emitLine(const QByteArray& line);
};

// How a tool's window treats a line: the echo it shows and whether Send is allowed.
struct UserDataRule {
    std::size_t echoCut = std::numeric_limits<std::size_t>::max();
    UserDataMessageFn message;  // empty: UserDataMessage
    std::function<bool(int code)> sendAllowed;  // empty: code == 0
};

class HeadlessRunner : public QObject {
    Q_OBJECT
public:
    using SendFn = std::function<void(const QByteArray& bytes)>;

    HeadlessRunner(HeadlessOptions options, UserDataRule rule, SendFn send, QObject* parent = nullptr);

    // Runs the schedule in the application's event loop and returns the exit status.
    int run();
    // Ends the run early with `status` (a tool calls this on a fatal transport error).
    void finish(int status);
    // While held, the run does not start its final --for wait: a tool whose own
    // actions take time (a sequence, a wait for an answer) holds it until they are
    // done. Releasing starts the wait if the sends have already ended.
    void holdLinger(bool hold);
    // While held, the sends do not begin: a tool whose opening takes time (a scan, a
    // connection to set up) holds them from open() on and releases them once it is
    // ready, so lines are evaluated and sent only then.
    void holdSends(bool hold);
    // A tool whose end takes time (a connection to close with the peer's answer) sets
    // this in open(): when the run ends, for whatever reason, `windDown` starts that
    // end and run() returns once it has called `done`.
    using WindDownFn = std::function<void(std::function<void()> done)>;
    void setWindDown(WindDownFn windDown) { m_windDown = std::move(windDown); }

    // The echo text of a line under this rule (also what `echo;` prints).
    QString echoOf(const QString& line, int* code = nullptr, QByteArray* bytes = nullptr) const;

signals:
    void finished(int status);

private:
    bool sendLine(const QString& line);
    void beginSends();
    void repeatTick();
    void startLinger();

    HeadlessOptions m_options;
    UserDataRule m_rule;
    SendFn m_send;
    QTimer* m_repeat = nullptr;
    int m_repeatsDone = 0;
    int m_status = kExitOk;
    bool m_done = false;
    bool m_finished = false;  // `finished` has been emitted
    bool m_running = false;   // run() has begun
    bool m_sendsHeld = false;
    bool m_sendsBegun = false;
    WindDownFn m_windDown;
    bool m_lingerHeld = false;
    bool m_lingerDue = false;
};

}  // namespace bb
