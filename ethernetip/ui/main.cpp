// gristel: the EtherNet/IP scanner. With --headless it runs without a window;
// otherwise it creates the main window, the settings dialog and the state window.
#include <QApplication>
#include <QCommandLineParser>

#include "common/headless/run_headless.h"
#include "common/ui/status_window.h"
#include "common/ui/tool_font.h"
#include "ethernetip/core/settings.h"
#include "ethernetip/io/gristel_headless.h"
#include "ethernetip/ui/main_window.h"
#include "ethernetip/ui/settings_dialog.h"

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        gristel::GristelHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }

    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName("Gristel");
    QCommandLineParser p;
    p.setApplicationDescription("Gristel, the EtherNet/IP scanner");
    p.addHelpOption();
    const QCommandLineOption device("device", "Device IP address (not stored).", "IP");
    const QCommandLineOption own("own", "Own IP address (not stored).", "IP");
    const QCommandLineOption rpi("rpi", "Requested packet interval 100, 200, 500 or 1000 ms (not stored).", "MS");
    const QCommandLineOption connectNow("connect", "Scan the device and start the class 1 connection at once.");
    p.addOptions({device, own, rpi, connectNow});
    p.process(app);

    gristel::CommandLineOverrides o;
    o.device = p.value(device);
    o.own = p.value(own);
    o.connect = p.isSet(connectNow);
    if (p.isSet(rpi))
        o.rpiIndex = gristel::RpiIndexOf(p.value(rpi).toInt()).value_or(3);

    gristel::SettingsDialog settings;
    TStatusFenster state;
    gristel::GristelWindow form(&settings, &state, o);
    form.show();
    return app.exec();
}
