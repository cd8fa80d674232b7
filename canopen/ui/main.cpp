// Brisel's entry point: the window, or `--headless` for a window-less run.
// --port names the converter's port for this run only; it is never stored.
// --no-store writes nothing back (the demo).
#include <QApplication>
#include <QCommandLineParser>

#include "canopen/io/brisel_headless.h"
#include "canopen/ui/brisel_window.h"
#include "canopen/ui/window_options.h"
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
    brisel::addWindowOptions(p);
    p.addOption({"headless", "Run without a window (see --headless --help)."});
    p.process(app);
    brisel::TBrisel window(brisel::readWindowOptions(p));
    window.show();
    return app.exec();
}
