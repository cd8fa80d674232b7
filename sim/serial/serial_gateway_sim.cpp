/*
 * Acts as the far end of a serial line, cutting received bytes into telegrams and answering each
 * one. Bytes arrive either through the pseudo-terminal master (readMaster) or through the serial
 * device's dataAvailable signal, and both paths feed onBytes. onBytes buffers the bytes and
 * restarts the single-shot silence timer. When that timer fires, or the buffer reaches the cap,
 * onSilence takes the telegram and schedules the answer. sendBytes writes to the device if one is
 * open; otherwise it queues the bytes for the master, which flushMaster drains.
 */
#include "serial_gateway_sim.h"

#include <QDebug>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/core/xstrings.h"
#include "common/io/serial_port.h"
#include "common/qt/qt_bytes.h"

namespace sarvik_sim {

namespace {
// A steady stream whose gaps stay under silenceMs never goes silent, so only this cap ends its
// telegram.
constexpr int kMaxTelegram = 65536;  // answer early rather than collect without bound

QByteArray hexOf(const QByteArray& b)
{
    return QByteArray::fromStdString(bb::BytesToHex(bb::byteSpan(b), 64));
}
}  // namespace

SerialGatewaySim::SerialGatewaySim(SimOptions options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_silence.setSingleShot(true);
    m_silence.setInterval(m_options.silenceMs);
    connect(&m_silence, &QTimer::timeout, this, &SerialGatewaySim::onSilence);
    if (m_options.periodicMs > 0 && !m_options.periodic.isEmpty()) {
        m_periodic.setInterval(m_options.periodicMs);
        connect(&m_periodic, &QTimer::timeout, this, [this] { sendBytes(m_options.periodic); });
        m_periodic.start();
    }
}

SerialGatewaySim::~SerialGatewaySim()
{
    // The notifiers are dropped before their descriptor is closed so that nothing watches a closed
    // fd.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

QString SerialGatewaySim::openPseudoTerminal()
{
    termios raw{};
    // Raw mode keeps the line discipline from echoing or translating bytes, so telegrams pass
    // unchanged.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
        return {};
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &SerialGatewaySim::readMaster);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    // A writable pseudo-terminal would fire this notifier continuously, so it stays off until
    // bytes are waiting.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &SerialGatewaySim::flushMaster);
    return QString::fromLocal8Bit(name);
}

bool SerialGatewaySim::openDevice(const QString& path, int baudRate, QString* error)
{
    m_device = std::make_unique<bb::SerialPort>();
    m_device->setPortName(path);
    bb::LineParameters p;
    p.baudRate = baudRate;
    m_device->setLineParameters(p);
    if (m_device->open(error) != bb::SerialPort::OpenResult::Ok)
        return false;
    connect(m_device.get(), &bb::SerialPort::dataAvailable, this,
            [this](qint64 n) { onBytes(m_device->read(n)); });
    return true;
}

void SerialGatewaySim::readMaster()
{
    char buf[8192];
    // Reads until read returns zero or fails with anything but EINTR, so one notification empties
    // the master.
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            onBytes(QByteArray(buf, static_cast<qsizetype>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: drained
    }
}

void SerialGatewaySim::onBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_collected += bytes;
    if (m_collected.size() >= kMaxTelegram) {
        onSilence();
        return;
    }
    // Each chunk pushes the end back: with 20 ms silence, chunks at 0 and 15 ms close the telegram
    // at 35 ms.
    m_silence.start();
}

void SerialGatewaySim::onSilence()
{
    // When called from the cap path, stopping the timer prevents a later empty telegram from being
    // answered with the fixed reply.
    m_silence.stop();
    // Clearing before the delayed answer makes bytes arriving during replyDelayMs start a new
    // telegram.
    const QByteArray telegram = m_collected;
    m_collected.clear();
    if (m_options.verbose)
        std::fprintf(stderr, "rx %lld: %s\n", static_cast<long long>(telegram.size()), hexOf(telegram).constData());
    const QByteArray answer = m_options.echo ? telegram : m_options.reply;
    if (answer.isEmpty())
        return;
    QTimer::singleShot(m_options.replyDelayMs, this, [this, answer] { sendBytes(answer); });
}

void SerialGatewaySim::sendBytes(const QByteArray& bytes)
{
    if (m_options.verbose)
        std::fprintf(stderr, "tx %lld: %s\n", static_cast<long long>(bytes.size()), hexOf(bytes).constData());
    if (m_device) {
        m_device->write(bytes);
        m_device->transmitNow();
        return;
    }
    // Appending keeps new bytes behind any unsent ones, so output order holds.
    m_outQueue += bytes;
    flushMaster();
}

void SerialGatewaySim::flushMaster()
{
    while (!m_outQueue.isEmpty()) {
        const ssize_t n = ::write(m_master, m_outQueue.constData(), static_cast<size_t>(m_outQueue.size()));
        if (n > 0) {
            // A partial write removes only the accepted prefix, and the loop retries the rest.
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

}  // namespace sarvik_sim
