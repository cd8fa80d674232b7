// Brisel's entry point: the window, or `--headless` for a window-less run.
// --port names the converter's port for this run only; it is never stored.
#include <QApplication>
#include <QCommandLineParser>

#include "canopen/io/brisel_headless.h"
#include "canopen/ui/brisel_window.h"
#include "common/headless/run_headless.h"
#include "common/ui/tool_font.h"

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        brisel::BriselHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName("brisel");
    QCommandLineParser p;
    p.setApplicationDescription("Brisel, the CANopen master through the RS-CAN-PC-Adapter");
    p.addHelpOption();
    p.addOption({"port", "Port of the RS-CAN-PC-Adapter for this run (COMn or a device path); not stored.", "PATH"});
    p.addOption({"headless", "Run without a window (see --headless --help)."});
    p.process(app);
    brisel::WindowOptions options;
    options.portOverride = p.value("port");
    brisel::TBrisel window(options);
    window.show();
    return app.exec();
}
