#include "sim/can/can_sim_host.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/can/core/pcap_can.h"

namespace cansim {

namespace {
// Bytes handed to the line at once; beyond this the converter's own (bounded) queue waits.
constexpr qsizetype kLineQueue = 4096;

void makeRaw(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::tcsetattr(fd, TCSANOW, &t);
}
}  // namespace

CanSimHost::CanSimHost(HostOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_converter(m_bus, m_options.converter, [this](const std::string& line) {
          if (m_options.verbose)
              std::fprintf(stderr, "%s\n", line.c_str());
      })
{
    m_clock.start();
    m_bus.attach(m_converter);
    for (const CanopenNodeOptions& o : m_options.nodes) {
        m_nodes.push_back(std::make_unique<CanopenNode>(o));
        m_bus.attach(*m_nodes.back());
    }
    for (const DeviceNetSlaveOptions& o : m_options.devicenetSlaves) {
        m_devicenetSlaves.push_back(std::make_unique<DeviceNetSlave>(o));
        m_devicenetSlaves.back()->setMode(m_options.devicenetMode);
        m_bus.attach(*m_devicenetSlaves.back());
    }
    m_bus.setTap([this](const TCANMessage& msg, const CanStation* from, Millis) { onBusFrame(msg, from); });
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CanSimHost::service);
}

CanSimHost::~CanSimHost()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_capture)
        std::fclose(m_capture);
}

QString CanSimHost::openPseudoTerminal()
{
    char name[256] = {};
    int master = -1;
    if (::openpty(&master, &m_slave, name, nullptr, nullptr) != 0)
        return {};
    makeRaw(m_slave);
    attachLine(master);
    return QString::fromLocal8Bit(name);
}

bool CanSimHost::openDevice(const QString& path, QString* error)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    makeRaw(fd);
    attachLine(fd);
    return true;
}

void CanSimHost::attachLine(int fd)
{
    m_fd = fd;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &CanSimHost::readLine);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &CanSimHost::service);
}

bool CanSimHost::openCapture(const QString& path, QString* error)
{
    m_capture = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!m_capture) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const auto header = pcapFileHeader();
    std::fwrite(header.data(), 1, header.size(), m_capture);
    std::fflush(m_capture);
    return true;
}

void CanSimHost::start()
{
    m_bus.powerOn(now());
    service();
}

void CanSimHost::listenToStdin()
{
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this, &CanSimHost::readStdin);
}

void CanSimHost::readStdin()
{
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        m_stdinNotifier.reset();  // end of input: no more commands, and no busy loop
        return;
    }
    m_stdinLine.append(buf, static_cast<qsizetype>(n));
    for (qsizetype end; (end = m_stdinLine.indexOf('\n')) >= 0;) {
        const QByteArray command = m_stdinLine.left(end).trimmed();
        m_stdinLine.remove(0, end + 1);
        for (auto& s : m_devicenetSlaves) {
            if (command == "silent")
                s->setMode(DeviceNetSlaveMode::Silent);
            else if (command == "answer")
                s->setMode(DeviceNetSlaveMode::Answering);
            else if (command == "allocate-only")
                s->setMode(DeviceNetSlaveMode::AllocateOnly);
            else if (command == "dupmac")
                s->sendDuplicateMacCheck(m_bus, now());
        }
        if (m_options.verbose)
            std::fprintf(stderr, "command: %s\n", command.constData());
    }
    service();
}

void CanSimHost::onBusFrame(const TCANMessage& msg, const CanStation* from)
{
    if (m_capture) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const PcapRecord r = pcapRecord(msg, static_cast<std::uint64_t>(micros));
        std::fwrite(r.buffer.data(), 1, r.buffer.size(), m_capture);
        std::fflush(m_capture);  // a capture cut short by a kill is still readable
    }
    if (m_options.verbose) {
        char data[3 * canlink::kMaxCanData + 1] = {};
        int at = 0;
        for (std::uint8_t b : msg.bytes())
            at += std::snprintf(data + at, sizeof data - static_cast<std::size_t>(at), "%02X", b);
        std::fprintf(stderr, "%s %03X %d %s\n", from == &m_converter ? "tool" : "node", msg.ID,
                     static_cast<int>(msg.bytes().size()), data);
    }
}

void CanSimHost::readLine()
{
    std::array<std::uint8_t, 4096> buf;
    for (;;) {
        const ssize_t n = ::read(m_fd, buf.data(), buf.size());
        if (n > 0) {
            m_converter.onHostBytes(std::span(buf.data(), static_cast<std::size_t>(n)), now());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: drained (EIO cannot happen while the slave side is held open)
    }
    service();
}

void CanSimHost::service()
{
    const Millis t = now();
    m_bus.onTime(t);
    std::array<std::uint8_t, 1024> buf;
    while (m_outQueue.size() < kLineQueue) {
        const std::size_t n = m_converter.takeOutput(t, buf);
        if (n == 0)
            break;
        m_outQueue.append(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(n));
    }
    flushLine();
    // While the line is full the write notifier calls back; the timer then only serves the nodes.
    const auto deadline = m_bus.nextDeadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    qint64 wait = (*deadline - now()).count();
    if (!m_outQueue.isEmpty())
        wait = std::max<qint64>(wait, 10);
    m_timer.start(static_cast<int>(std::clamp<qint64>(wait, 0, 60000)));
}

void CanSimHost::flushLine()
{
    while (!m_outQueue.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, m_outQueue.constData(), static_cast<size_t>(m_outQueue.size()));
        if (n > 0) {
            m_outQueue.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_outQueue.isEmpty());
}

}  // namespace cansim
