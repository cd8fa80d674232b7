// tolvik-sim: the gateway's PROFIBUS side as a DP slave on a pseudo-terminal, for
// the serial back-end's tests and `./run.sh tolvik --demo serial`.
//
//   tolvik-sim [--address N] [--baud N --wire] [--device PATH] [--quiet] [--trace]
//
// The first line is the device path for the master to open. The slave accepts every
// module of the sample GSD file QZGW2079.GSD and echoes its outputs into its inputs.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "dp_slave_host.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/simulated_link.h"

namespace {
void onSignal(int)
{
    QCoreApplication::quit();
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("tolvik-sim: a PROFIBUS DP slave on a pseudo-terminal");
    p.addHelpOption();
    p.addOption({"address", "Station address of the slave (default 1).", "N"});
    p.addOption({"baud", "Baud rate the line stands for (default 19200).", "N"});
    p.addOption({"wire", "Answer only after the time the telegrams take on a real line at --baud."});
    p.addOption({"device", "Use this serial device instead of a new pseudo-terminal.", "PATH"});
    p.addOption({"quiet", "Do not narrate the slave's steps."});
    p.addOption({"trace", "Print every telegram in (rx;) and out (tx;)."});
    p.process(app);

    tolviksim::HostOptions o;
    bool ok = true;
    const int address = p.isSet("address") ? p.value("address").toInt(&ok) : 1;
    if (!ok || address < 0 || address > 126) {
        std::fprintf(stderr, "tolvik-sim: --address needs 0 to 126\n");
        return 64;
    }
    o.slave = tolvik::SampleSlaveSettings(std::uint8_t(address));
    if (p.isSet("baud")) {
        const std::optional<int> baud = tolvik::ParseBaudRate(p.value("baud").toStdString());
        if (!baud) {
            std::fprintf(stderr, "tolvik-sim: --baud needs a PROFIBUS baud rate\n");
            return 64;
        }
        o.baud = *baud;
    }
    o.wire = p.isSet("wire");
    o.quiet = p.isSet("quiet");
    o.trace = p.isSet("trace");

    tolviksim::DpSlaveHost host(o);
    QString path = p.value("device");
    if (!path.isEmpty()) {
        if (!host.openDevice(path)) {
            std::perror("tolvik-sim: open");
            return 3;
        }
    } else {
        path = host.openPseudoTerminal();
        if (path.isEmpty()) {
            std::perror("tolvik-sim: openpty");
            return 3;
        }
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    host.start();
    host.listenToStdin();
    return app.exec();
}
