#include "devicenet/io/devicenet_log_file.h"

#include <QDir>
#include <QStandardPaths>
#include <QTime>

namespace murvane {

QString DeviceNetLogFile::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/busbench";
}

bool DeviceNetLogFile::open(const QString& name, QString* error)
{
    close();
    const QString dir = folder();
    QDir().mkpath(dir);
    m_file.setFileName(dir + "/" + name);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    return true;
}

bool DeviceNetLogFile::line(std::string_view text)
{
    if (!m_file.isOpen())
        return false;
    QByteArray l = QTime::currentTime().toString("HH:mm:ss").toLatin1();
    l += '\t';
    l.append(text.data(), static_cast<qsizetype>(text.size()));
    l += '\n';
    return m_file.write(l) == l.size();
}

void DeviceNetLogFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

}  // namespace murvane
