#include "serial/io/port_names.h"

#include <QCollator>
#include <QSerialPortInfo>

#include <algorithm>

namespace sarvik {

QStringList PlatformPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
#ifdef Q_OS_WIN
    for (int n = 1; n <= 64; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (std::any_of(infos.begin(), infos.end(), [&](const QSerialPortInfo& i) { return i.portName() == name; }))
            ports << name;
    }
#else
    for (const QSerialPortInfo& info : infos) {
        const QString name = info.portName();
        if (name.startsWith(QLatin1String("ttyS")) || name.startsWith(QLatin1String("ttyUSB")) ||
            name.startsWith(QLatin1String("ttyACM")))
            ports << info.systemLocation();
    }
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(ports.begin(), ports.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
#endif
    return ports;
}

QStringList PortListItems(const QStringList& platformPorts)
{
    return QStringList{QStringLiteral("offline")} + platformPorts;
}

std::optional<QString> ResolvePortDevice(const PortChoice& choice, const QStringList& platformPorts)
{
    switch (choice.kind) {
    case PortChoice::DevicePath:
        return QString::fromStdString(choice.path);
    case PortChoice::ComNumber:
#ifdef Q_OS_WIN
        return QStringLiteral("COM%1").arg(choice.number);
#else
        if (choice.number >= 1 && choice.number <= platformPorts.size())
            return platformPorts.at(choice.number - 1);
        return std::nullopt;
#endif
    case PortChoice::Offline:
    case PortChoice::Invalid:
        break;
    }
    return std::nullopt;
}

}  // namespace sarvik
