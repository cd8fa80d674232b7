// Another program's serial lock file for a test: written for a device in the first
// lock directory this process may write, dated ten minutes back (a terminal that
// has held its port for a while), and removed at the end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/io/serial_port_lock.h"

namespace bb::test {

class ForeignLock {
public:
    ForeignLock(const QString& device, const QByteArray& content)
    {
        for (const std::string& dir : SerialLockDirectories()) {
            if (::access(dir.c_str(), W_OK) != 0)
                continue;
            const std::string path = dir + '/' + SerialLockFileName(device.toStdString());
            QFile f(QString::fromStdString(path));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
                continue;
            f.close();
            timeval old[2]{};
            ::gettimeofday(&old[0], nullptr);
            old[0].tv_sec -= 600;
            old[1] = old[0];
            ::utimes(path.c_str(), old);
            m_path = QString::fromStdString(path);
            break;
        }
    }
    ~ForeignLock()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    // The file's content now; empty when it is gone.
    QByteArray content() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The HDB/UUCP form: "%10d\n".
    static QByteArray hdb(long pid)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%10ld\n", pid);
        return QByteArray(buf);
    }
    // The binary form: the pid as a native int.
    static QByteArray binary(long pid)
    {
        const int p = static_cast<int>(pid);
        return QByteArray(reinterpret_cast<const char*>(&p), sizeof p);
    }

private:
    QString m_path;
};

}  // namespace bb::test
