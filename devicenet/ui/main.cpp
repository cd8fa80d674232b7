// Murvane's entry point: the window, or `--headless` for a window-less run.
// --port and --mac choose the converter port and the slave for this run only; they
// are never written back.
#include "common/headless/run_headless.h"
#include "common/ui/tool_font.h"
#include "devicenet/io/murvane_headless.h"
#include "devicenet/ui/murvane_window.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        murvane::MurvaneHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName("murvane");
    QCommandLineParser p;
    p.setApplicationDescription("Murvane, the DeviceNet master for one slave through an RS-CAN-PC-Adapter");
    p.addHelpOption();
    p.addOption({"port", "Port of the RS-CAN-PC-Adapter for this run (COMn or a device path).", "PATH"});
    p.addOption({"mac", "MAC ID of the slave selected at start (1 to 63).", "N"});
    p.addOption({"log", "Write the state texts to DNLOG.TXT as well."});
    p.addOption({"no-store", "Write no settings back at all."});
    p.addOption({"headless", "Run without a window (see --headless --help)."});
    // A fault of the command line ends with the usage status, as in the headless run
    // (the parser's own handling would end with 1).
    if (!p.parse(QApplication::arguments())) {
        std::fprintf(stderr, "murvane: %s\n", qPrintable(p.errorText()));
        return bb::kExitUsage;
    }
    if (p.isSet("help"))
        p.showHelp(0);

    murvane::MurvaneOptions options;
    if (p.isSet("port"))
        options.port = p.value("port").toStdString();
    if (p.isSet("mac")) {
        bool ok = false;
        const int mac = p.value("mac").toInt(&ok);
        if (!ok || mac < 1 || mac > 63) {
            std::fprintf(stderr, "--mac needs a MAC ID from 1 to 63\n");
            return bb::kExitUsage;
        }
        options.mac = mac;
    }
    options.log = p.isSet("log");
    options.noStore = p.isSet("no-store");
    murvane::TMurvane window(options);
    window.show();
    return app.exec();
}
