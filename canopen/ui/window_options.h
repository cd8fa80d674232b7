// The window's command line: what a run may choose for itself without changing the
// stored settings. The demo starts the window with these too.
#pragma once

#include <QString>

class QCommandLineParser;

namespace brisel {

struct WindowOptions {
    // A port for this run instead of the stored one; nothing converter-wise is stored.
    QString portOverride;
    // Nothing is written back: neither the user-data line, its history and the
    // window place, nor the converter settings (a demo leaves the operator's own).
    bool noStore = false;
    // The node's EDS or DCF: the SDO page offers its objects and checks writes by it.
    QString edsPath;
};

void addWindowOptions(QCommandLineParser& parser);
WindowOptions readWindowOptions(const QCommandLineParser& parser);

}  // namespace brisel
