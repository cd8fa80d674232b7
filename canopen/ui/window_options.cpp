#include "canopen/ui/window_options.h"

#include <QCommandLineParser>

namespace brisel {

void addWindowOptions(QCommandLineParser& parser)
{
    parser.addOption({"port", "Port of the RS-CAN-PC-Adapter for this run (COMn or a device path); not stored.", "PATH"});
    parser.addOption({"no-store", "Write no settings back at all."});
    parser.addOption({"eds", "The node's EDS or DCF: the SDO page offers its objects by name.", "FILE"});
}

WindowOptions readWindowOptions(const QCommandLineParser& parser)
{
    WindowOptions o;
    o.portOverride = parser.value("port");
    o.noStore = parser.isSet("no-store");
    o.edsPath = parser.value("eds");
    return o;
}

}  // namespace brisel
