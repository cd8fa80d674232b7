// tolvik-sim: the gateway's PROFIBUS side as a DP slave on a pseudo-terminal, for
// the serial back-end's tests and `./run.sh tolvik --demo serial`.
//
//   tolvik-sim [--address N] [--baud N --wire] [--device PATH] [--quiet] [--trace]
//              [--gsd FILE [--plug MODULE]...]
//
// The first line is the device path for the master to open. The slave accepts every
// module of the sample GSD file QZGW2079.GSD and echoes its outputs into its inputs;
// with --gsd it is the device of that file with the modules plugged into its slots
// (by default the file's first), and refuses another ident, parameter length or
// configuration in its diagnosis.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "dp_slave_host.h"
#include "profibus/core/gsd_parser.h"
#include "profibus/core/gsd_slave.h"
#include "profibus/core/serial_timing.h"
#include "profibus/io/gsd_file.h"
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
    p.addOption({"gsd", "Play the device of this GSD file.", "FILE"});
    p.addOption({"plug", "A module of the GSD file plugged into the next slot (repeatable).", "MODULE"});
    p.process(app);

    tolviksim::HostOptions o;
    bool ok = true;
    const int address = p.isSet("address") ? p.value("address").toInt(&ok) : 1;
    if (!ok || address < 0 || address > 126) {
        std::fprintf(stderr, "tolvik-sim: --address needs 0 to 126\n");
        return 64;
    }
    o.slave = tolvik::SampleSlaveSettings(std::uint8_t(address));
    if (p.isSet("gsd")) {
        const tolvik::GsdFileText file = tolvik::ReadGsdFile(p.value("gsd"));
        const tolvik::GsdRead read =
            tolvik::ReadGsd(std::string_view(file.text.constData(), std::size_t(file.text.size())));
        std::vector<std::string> plugged;
        for (const QString& m : p.values("plug"))
            plugged.push_back(m.toLatin1().toStdString());  // the file's names are ISO 8859-1
        std::string why = file.ok() ? read.error : file.error.toStdString();
        std::optional<tolvik::SlaveSettings> slave;
        if (why.empty())
            slave = tolvik::SlaveFromGsd(read.device, plugged, std::uint8_t(address), &why);
        if (!slave) {
            std::fprintf(stderr, "tolvik-sim: --gsd: %s\n", QString::fromLatin1(why).toLocal8Bit().constData());
            return 64;
        }
        o.slave = *slave;
    }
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
