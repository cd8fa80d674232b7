// Holvast: the PROFINET IO controller. With --headless it runs without a window;
// otherwise it creates the main window with its dialogs and the state window.
// "/D" (any case; on Linux also -D) is the diagnostic mode.
#include <QApplication>

#include "common/headless/run_headless.h"
#include "common/ui/status_window.h"
#include "common/ui/tool_font.h"
#include "profinet/io/holvast_headless.h"
#include "profinet/ui/main_window.h"

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        holvast::HolvastHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    QApplication app(argc, argv);
    bb::applyToolFont(app);
    QApplication::setApplicationName("Holvast");
    bool diagnostic = false;
    QString adapter;  // --adapter IFACE: this run only, not stored (the demo)
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        diagnostic = diagnostic || a.compare("/D", Qt::CaseInsensitive) == 0 || a == "-D";
        if (a == "--adapter" && i + 1 < argc)
            adapter = QString::fromLocal8Bit(argv[++i]);
    }
    TStatusFenster state;
    holvast::HolvastWindow form(&state, diagnostic);
    form.setAdapterOverride(adapter);
    form.show();
    return app.exec();
}
