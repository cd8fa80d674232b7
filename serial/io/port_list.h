// The items of Sarvik's port combo box: "offline", then the platform's ports
// (common/io/port_names.h).
#pragma once

#include <QString>
#include <QStringList>

namespace sarvik {

inline QStringList PortListItems(const QStringList& platformPorts)
{
    return QStringList{QStringLiteral("offline")} + platformPorts;
}

}  // namespace sarvik
