// Vanmir's entry point: the window, or `--headless` for a window-less run.
// Command-line settings (--remote, --local-port, --protocol, --role) replace the
// stored ones for this run and are never written back.
#include "common/headless/run_headless.h"
#include "common/ui/receive_tally.h"
#include "common/ui/tool_font.h"
#include "ethernet/io/host_port.h"
#include "ethernet/io/vanmir_headless.h"
#include "ethernet/io/vanmir_session.h"
#include "ethernet/ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {

bool readOverrides(const QCommandLineParser& p, vanmir::WindowOptions& o, QString* error)
{
    vanmir::EthernetSettings s;
    bool any = false;
    if (p.isSet("remote")) {
        if (!vanmir::SplitHostPort(p.value("remote"), &s.Remote_IP, &s.Remote_Port)) {
            *error = "--remote needs HOST:PORT";
            return false;
        }
        any = true;
    }
    if (p.isSet("local-port")) {
        s.Locale_Port = p.value("local-port").toStdString();
        any = true;
    }
    if (p.isSet("protocol")) {
        const QString v = p.value("protocol").toLower();
        s.TransportProtocol = v == "udp" ? vanmir::kProtocolUdp : vanmir::kProtocolTcp;
        any = true;
    }
    if (p.isSet("role")) {
        s.Functionality = p.value("role").toLower() == "server" ? vanmir::kRoleServer : vanmir::kRoleClient;
        any = true;
    }
    vanmir::ApplyProtocolRule(s);
    if (any)
        o.overrides = s;
    o.noStore = p.isSet("no-store");
    o.startAtShow = p.isSet("start");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        vanmir::VanmirHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName("vanmir");
    QCommandLineParser p;
    p.setApplicationDescription("Vanmir, raw TCP/UDP exchange with the gateway's Ethernet side");
    p.addHelpOption();
    p.addOption({"remote", "Remote address for this run.", "HOST:PORT"});
    p.addOption({"local-port", "Local port for this run.", "PORT"});
    p.addOption({"protocol", "tcp or udp for this run.", "PROTOCOL"});
    p.addOption({"role", "client or server for this run (TCP).", "ROLE"});
    p.addOption({"start", "Start the socket once the window is up."});
    p.addOption({"no-store", "Write no settings back at all."});
    p.addOption({"headless", "Run without a window (see --headless --help)."});
    p.process(app);
    vanmir::WindowOptions options;
    QString error;
    if (!readOverrides(p, options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return bb::kExitUsage;
    }
    vanmir::VanmirWindow window(options);
    const auto tally = bb::ReceiveTally::fromEnvironment(&window);
    if (tally)
        QObject::connect(window.session(), &vanmir::VanmirSession::received, tally.get(),
                         [t = tally.get()](const QByteArray& chunk) { t->count(chunk.size()); });
    window.show();
    return app.exec();
}
