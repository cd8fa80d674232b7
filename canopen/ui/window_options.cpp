#include "canopen/ui/window_options.h"

#include <QCommandLineParser>

namespace brisel {

void addWindowOptions(QCommandLineParser& parser)
{
    parser.addOption({"port", "Port of the RS-CAN-PC-Adapter for this run (COMn or a device path); not stored.", "PATH"});
    parser.addOption({"no-store", "Write no settings back at all."});
}

WindowOptions readWindowOptions(const QCommandLineParser& parser)
{
    WindowOptions o;
    o.portOverride = parser.value("port");
    o.noStore = parser.isSet("no-store");
    return o;
}

}  // namespace brisel
