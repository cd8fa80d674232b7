// Which serial ports the platform has, which device a port text names, and
// whether a port is there at all.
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

#include "common/core/port_text.h"

namespace bb {

// The platform's ports in list order (Linux: device paths; Windows: COM names).
QStringList PlatformPorts();

// The device to open for a port text; nullopt for "offline" and for texts that
// name no port.
std::optional<QString> ResolvePortDevice(const PortChoice& choice, const QStringList& platformPorts);

// The port names a settings dialog offers when only existing ports may be chosen
// among COM1..COM<maxComNumber>: on Windows those COM names that exist; on Linux
// the platform's device list as it stands (the n-th entry is what COMn names).
QStringList ExistingPorts(const QStringList& platformPorts, int maxComNumber);

// True when the port text names a port that is there now: a COMn that names one of
// the platform's ports (n at most maxComNumber), or a typed path of a character
// device (a serial device or a pseudo-terminal).
bool PortExists(const QString& portText, const QStringList& platformPorts, int maxComNumber);

// A port for texts: as the operator named it, followed by the device it stands for in
// brackets when that differs ("COM3 (/dev/ttyUSB2)"), so that a failure names both.
QString PortLabel(const QString& portText, const QString& device);

}  // namespace bb
