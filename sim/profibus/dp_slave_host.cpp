#include "dp_slave_host.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/core/xstrings.h"
#include "profibus/core/serial_timing.h"

namespace tolviksim {

namespace {

void makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARODD);
    t.c_cflag |= CLOCAL | CREAD | CS8 | PARENB;  // 8E1
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::tcsetattr(fd, TCSANOW, &t);
}

bb::Bytes fromHex(const QByteArray& text)
{
    bb::Bytes out;
    for (const QByteArray& pair : text.simplified().split(' ')) {
        bool ok = false;
        const int v = pair.toInt(&ok, 16);
        if (ok && v >= 0 && v <= 0xFF)
            out.push_back(std::uint8_t(v));
    }
    return out;
}

void writeAll(int fd, tolvik::fdl::Frame const& f)
{
    std::size_t done = 0;
    for (int tries = 0; done < f.size && tries < 1000; ++tries) {
        const ssize_t n = ::write(fd, f.bytes.data() + done, f.size - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

DpSlaveHost::DpSlaveHost(HostOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_slave(m_options.slave)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DpSlaveHost::service);
}

DpSlaveHost::~DpSlaveHost()
{
    m_readNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_keepOpen >= 0)
        ::close(m_keepOpen);
}

QString DpSlaveHost::openPseudoTerminal()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {};
    makeRaw(master);
    makeRaw(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_fd = master;
    m_keepOpen = slave;  // the line stays up while the master side reopens it
    return QString::fromLocal8Bit(name);
}

bool DpSlaveHost::openDevice(const QString& path)
{
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    makeRaw(m_fd);
    return true;
}

void DpSlaveHost::start()
{
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &DpSlaveHost::readLine);
    service();
}

void DpSlaveHost::readLine()
{
    std::uint8_t buf[512];
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n <= 0)
        return;
    const bb::Millis t = now();
    m_reader.feed(bb::ByteSpan(buf, std::size_t(n)), [&](const tolvik::fdl::Telegram& rq) {
        if (m_options.trace) {
            const tolvik::fdl::Frame f = tolvik::fdl::Encode(rq);
            std::printf("rx;%s\n", bb::BytesToHex(f.span()).c_str());
        }
        if (m_silent)
            return;
        const std::optional<tolvik::fdl::Telegram> answer = m_slave.onRequest(rq, t);
        if (!answer)
            return;
        const tolvik::fdl::Frame f = tolvik::fdl::Encode(*answer);
        if (m_options.wire) {
            // The request's and the answer's time on the line, and the slave's
            // reaction (11 bit times, the least a slave may wait).
            const tolvik::fdl::Frame in = tolvik::fdl::Encode(rq);
            const double us = tolvik::TelegramTimeUs(in.size + f.size, m_options.baud) +
                              tolvik::BitTimeUs(11, m_options.baud);
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(us)));
        }
        writeAll(m_fd, f);
        if (m_options.trace)
            std::printf("tx;%s\n", bb::BytesToHex(f.span()).c_str());
    });
    narrate();
    service();
}

void DpSlaveHost::service()
{
    m_slave.onTime(now());
    narrate();
    if (const std::optional<bb::Millis> next = m_slave.nextDeadline())
        m_timer.start(int(std::max<bb::Millis::rep>(0, (*next - now()).count())));
    else
        m_timer.stop();
}

void DpSlaveHost::narrate()
{
    while (const std::optional<std::string> line = m_slave.takeLine()) {
        if (!m_options.quiet)
            std::printf("slave;%s\n", line->c_str());
    }
    std::fflush(stdout);
}

void DpSlaveHost::listenToStdin()
{
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this, &DpSlaveHost::readStdin);
}

void DpSlaveHost::readStdin()
{
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        m_stdinNotifier.reset();  // end of input: no more commands, and no busy loop
        return;
    }
    m_stdinLine.append(buf, qsizetype(n));
    for (qsizetype end; (end = m_stdinLine.indexOf('\n')) >= 0;) {
        const QByteArray line = m_stdinLine.left(end).trimmed();
        m_stdinLine.remove(0, end + 1);
        command(line);
    }
}

void DpSlaveHost::command(const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
    bool done = true;
    if (word == "silent") {
        m_silent = true;
    } else if (word == "answer") {
        m_silent = false;
    } else if (word == "extdiag") {
        const bb::Bytes b = fromHex(rest);
        m_slave.setExtDiag(b);
    } else if (word == "cleardiag") {
        m_slave.clearExtDiag();
    } else if (word == "echo") {
        m_slave.setEcho(rest == "on");
    } else if (word == "inputs") {
        done = m_slave.setInputs(fromHex(rest));
    } else {
        done = false;
    }
    std::printf("%s;%s\n", done ? "ok" : "refused", line.constData());
    std::fflush(stdout);
}

}  // namespace tolviksim
