// Tolvik's entry point: the window, or `--headless` for a window-less run.
// --backend, --port, --baud, --address, --gsd and --module replace the stored bus
// settings for this run only (nothing of them is stored). A last parameter "/D"
// (any case; on Linux also "-D") shows the firmware-download button.
#include "common/headless/run_headless.h"
#include "common/ui/tool_font.h"
#include "profibus/io/tolvik_headless.h"
#include "profibus/ui/tolvik_window.h"

#include <QApplication>
#include <QCommandLineParser>

#include <vector>

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        tolvik::TolvikHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    tolvik::TolvikOptions options;
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 1) {
        const QByteArray last = QByteArray(args.back()).toUpper();
        if (last == "/D" || last == "-D") {
            options.firmwareButton = true;
            args.pop_back();
        }
    }
    int count = int(args.size());
    QApplication app(count, args.data());
    bb::applyToolFont(app);
    QApplication::setApplicationName("tolvik");
    QCommandLineParser p;
    p.setApplicationDescription("Tolvik, the PROFIBUS-DP master for one slave");
    p.addHelpOption();
    p.addOption({"backend", "The bus for this run: serial (an RS-485 adapter) or sim (a simulated slave).", "NAME"});
    p.addOption({"port", "Port of the RS-485 adapter for this run (COMn or a device path).", "PATH"});
    p.addOption({"baud", "Baud rate of the bus for this run.", "N"});
    p.addOption({"address", "Slave address for this run.", "N"});
    p.addOption({"gsd", "GSD file for this run.", "FILE"});
    p.addOption({"module", "Module of the GSD file for this run.", "NAME"});
    p.addOption({"no-store", "Write no settings back at all."});
    p.addOption({"headless", "Run without a window (see --headless --help)."});
    p.process(app);
    const auto take = [&p](const char* name, std::optional<std::string>& to) {
        if (p.isSet(name))
            to = p.value(name).toStdString();
    };
    take("backend", options.backend);
    take("port", options.port);
    take("baud", options.baud);
    take("address", options.address);
    take("gsd", options.gsd);
    take("module", options.module);
    options.noStore = p.isSet("no-store");
    tolvik::TolvikWindow window(options);
    window.show();
    return app.exec();
}
