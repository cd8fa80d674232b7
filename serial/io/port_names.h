// Which serial ports the platform has, and which device a port text names.
//
// On Windows the port list is "COM1".."COM64" as far as they exist and a COM text
// names that port. On Linux the list holds the serial devices that exist
// (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*), a typed device path (a pseudo-terminal
// such as /dev/pts/5) is taken as it stands, and a typed COMn names the n-th port
// of the list.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "serial/core/port_texts.h"

namespace sarvik {

// The platform's ports in list order (Linux: device paths; Windows: COM names).
QStringList PlatformPorts();

// The items of the port combo box: "offline", then the platform's ports.
QStringList PortListItems(const QStringList& platformPorts);

// The device to open for a port text; nullopt for "offline" and for texts that
// name no port.
std::optional<QString> ResolvePortDevice(const PortChoice& choice, const QStringList& platformPorts);

}  // namespace sarvik
