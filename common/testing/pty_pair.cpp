/*
 * Opens a raw-mode pseudo-terminal pair and gives the test byte I/O with a deadline on the
 * non-blocking master end. Whenever a call makes no progress, the Qt event loop turns briefly, so
 * a QSerialPort in the same process can keep reading or writing. When openpty fails, both
 * descriptors stay -1 and the path stays empty.
 */
#include "common/testing/pty_pair.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace bb::test {

PtyPair::PtyPair()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    // cfmakeraw sets the slave to raw mode from the start, so no byte is translated or taken as a
    // control character.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) {
        m_path = QString::fromLocal8Bit(name);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // Programs the test starts later must not hold either end: a master end held
        // by a child would keep the line up after closeMaster().
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    }
}

PtyPair::~PtyPair()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPair::write(const QByteArray& bytes, int timeoutMs)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // A false result means the deadline passed with bytes still unwritten; an empty array returns
    // true at once.
    return done == bytes.size();
}

QByteArray PtyPair::read(qsizetype count, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    char buf[4096];
    while (out.size() < count && !deadline.hasExpired()) {
        // Each read takes up to a whole 4096-byte chunk, so the result can be longer than count
        // when more was waiting.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return out;
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}  // namespace bb::test
