// sarvik / fbsarvik: the serial-side tool. `--headless` runs without a window;
// `--port PATH` opens PATH for this run instead of the stored port.
#include <QApplication>
#include <QCommandLineParser>

#include "common/headless/run_headless.h"
#include "common/ui/receive_tally.h"
#include "common/ui/tool_font.h"
#include "serial/io/sarvik_headless.h"
#include "serial/io/sarvik_session.h"
#include "serial/ui/sarvik_window.h"

#ifndef SARVIK_FIELDBUS_BUILD
#define SARVIK_FIELDBUS_BUILD 0
#endif

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        sarvik::SarvikHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }

    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName(SARVIK_FIELDBUS_BUILD ? "FBSarvik" : "Sarvik");
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "Open this port (a device path or COMn) for this run; the stored port is kept.", "PATH"});
    parser.process(app);

    sarvik::WindowOptions options;
    options.fieldbusBuild = SARVIK_FIELDBUS_BUILD != 0;
    options.portOverride = parser.value("port");
    sarvik::SarvikWindow window(options);
    const auto tally = bb::ReceiveTally::fromEnvironment(&window);
    if (tally)
        QObject::connect(&window.session(), &sarvik::SarvikSession::telegramReceived, tally.get(),
                         [t = tally.get()](const sarvik::Telegram& telegram) { t->count(telegram.bytes.size()); });
    window.show();
    return app.exec();
}
