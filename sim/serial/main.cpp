// sarvik-sim: a serial gateway for Sarvik to talk to.
//
//   sarvik-sim [--device PATH --baud N] [--silence-ms N] [--delay-ms N]
//              [--reply LINE] [--periodic-ms N --periodic LINE] [--quiet]
//
// Without --device it opens a pseudo-terminal pair. Its first line on stdout is the
// device path the tool should open. Replies and periodic telegrams are given in
// the user-data notation (A, \65\, \h41\, \b01000001\).
#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "common/qt/qt_bytes.h"
#include "serial_gateway_sim.h"

namespace {

bool parseLine(const QString& text, QByteArray* out)
{
    const auto r = bb::ParseUserData(text);
    if (r.code != bb::kUserDataOk)
        return false;
    *out = bb::toQByteArray(r.bytes);
    return true;
}

void onSignal(int)
{
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated serial gateway for Sarvik");
    parser.addHelpOption();
    const QCommandLineOption device("device", "Serve an existing serial device instead of a pseudo-terminal.", "PATH");
    const QCommandLineOption baud("baud", "Baud rate for --device (default 9600).", "N", "9600");
    const QCommandLineOption silence("silence-ms", "Silence that ends a received telegram (default 20).", "MS", "20");
    const QCommandLineOption delay("delay-ms", "Delay before each answer (default 10).", "MS", "10");
    const QCommandLineOption reply("reply", "Fixed answer in user-data notation (default: echo).", "LINE");
    const QCommandLineOption periodicMs("periodic-ms", "Send --periodic every MS milliseconds.", "MS", "0");
    const QCommandLineOption periodic("periodic", "Unsolicited telegram in user-data notation.", "LINE");
    const QCommandLineOption quiet("quiet", "Do not log telegrams to stderr.");
    parser.addOptions({device, baud, silence, delay, reply, periodicMs, periodic, quiet});
    parser.process(app);

    sarvik_sim::SimOptions o;
    o.silenceMs = std::max(1, parser.value(silence).toInt());
    o.replyDelayMs = std::max(0, parser.value(delay).toInt());
    o.verbose = !parser.isSet(quiet);
    if (parser.isSet(reply)) {
        o.echo = false;
        if (!parseLine(parser.value(reply), &o.reply)) {
            std::fprintf(stderr, "sarvik-sim: --reply is not a valid user-data line\n");
            return 2;
        }
    }
    o.periodicMs = std::max(0, parser.value(periodicMs).toInt());
    if (o.periodicMs > 0) {
        if (!parser.isSet(periodic) || !parseLine(parser.value(periodic), &o.periodic)) {
            std::fprintf(stderr, "sarvik-sim: --periodic-ms needs a valid --periodic line\n");
            return 2;
        }
    }

    sarvik_sim::SerialGatewaySim sim(o);
    QString path;
    if (parser.isSet(device)) {
        QString error;
        path = parser.value(device);
        if (!sim.openDevice(path, parser.value(baud).toInt(), &error)) {
            std::fprintf(stderr, "sarvik-sim: cannot open %s: %s\n", qPrintable(path), qPrintable(error));
            return 3;
        }
    } else {
        path = sim.openPseudoTerminal();
        if (path.isEmpty()) {
            std::perror("sarvik-sim: openpty");
            return 3;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    return app.exec();
}
