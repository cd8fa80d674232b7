#include "common/io/port_names.h"

#include <QCollator>
#include <QSerialPortInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace bb {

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

QStringList ExistingPorts(const QStringList& platformPorts, int maxComNumber)
{
#ifdef Q_OS_WIN
    QStringList ports;
    for (const QString& name : platformPorts) {
        const PortChoice c = ParsePortText(name.toStdString());
        if (c.kind == PortChoice::ComNumber && c.number <= maxComNumber)
            ports << name;
    }
    return ports;
#else
    Q_UNUSED(maxComNumber);
    return platformPorts;
#endif
}

bool PortExists(const QString& portText, const QStringList& platformPorts, int maxComNumber)
{
    const PortChoice choice = ParsePortText(portText.toStdString());
    switch (choice.kind) {
    case PortChoice::ComNumber:
        if (choice.number > maxComNumber)
            return false;
#ifdef Q_OS_WIN
        return platformPorts.contains(QStringLiteral("COM%1").arg(choice.number));
#else
        return ResolvePortDevice(choice, platformPorts).has_value();
#endif
    case PortChoice::DevicePath: {
#ifdef Q_OS_WIN
        return false;
#else
        struct stat st {};
        return ::stat(choice.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
#endif
    }
    case PortChoice::Offline:
    case PortChoice::Invalid:
        break;
    }
    return false;
}

QString PortLabel(const QString& portText, const QString& device)
{
    return device == portText ? portText : QStringLiteral("%1 (%2)").arg(portText, device);
}

}  // namespace bb
