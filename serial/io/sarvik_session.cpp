#include "serial/io/sarvik_session.h"

#include "common/io/port_names.h"
#include "common/qt/qt_bytes.h"

namespace sarvik {

SarvikSession::SarvikSession(QObject* parent)
    : QObject(parent),
      m_framer([this](const Telegram& t) { emit telegramReceived(t); }),
      m_driver({.nextDeadline = [this] { return m_nextTick.at(); },
                .onTime = [this](bb::Millis now) { onTime(now); },
                .drain = {}},
               this)
{
    connect(&m_port, &bb::SerialPort::dataAvailable, this, [this](qint64) { takeWaitingBytes(); });
    connect(&m_port, &bb::SerialPort::lineError, this, &SarvikSession::lineError);
    connect(&m_port, &bb::SerialPort::portLost, this, &SarvikSession::portLost);
}

namespace {

const QString kOptionsError = QStringLiteral("Error setting Port Options");

// The options error with the port that could not be opened and why, so that the
// operator sees which port the stored or typed text named.
QString portOpenError(const QString& shownName, const QString& reason)
{
    if (shownName.trimmed().isEmpty())
        return kOptionsError + QStringLiteral(": no port chosen");
    return kOptionsError + QStringLiteral(": %1: %2").arg(shownName.trimmed(), reason);
}

}  // namespace

QString SarvikSession::applySettings(const PortTexts& texts)
{
    m_port.close();
    const PortChoice choice = ParsePortText(texts.portNumber);
    if (choice.kind == PortChoice::Offline)
        return {};
    // Only a COMn choice needs the platform's port list (enumerating it queries the system).
    const auto device =
        bb::ResolvePortDevice(choice, choice.kind == PortChoice::ComNumber ? bb::PlatformPorts() : QStringList());
    if (!device)
        return portOpenError(QString::fromStdString(texts.portNumber), QStringLiteral("no such serial port"));
    const auto params = ParseLineParameters(texts);
    if (!params)
        return kOptionsError;
    m_port.setPortName(*device);
    m_port.setLineParameters(*params);
    return openWithLines(QString::fromStdString(texts.portNumber), false);
}

QString SarvikSession::openPort()
{
    // An open port only has its lines set again: open() of an open port succeeds.
    // (With no port chosen the lines stay as they are: DTR on, RTS off, the only
    // values the session ever sets.)
    if (!m_port.isOpen() && m_port.portName().isEmpty())
        return QStringLiteral("No port chosen");
    return openWithLines(m_port.portName(), true);
}

QString SarvikSession::openWithLines(const QString& shownName, bool portErrorText)
{
    m_port.setDtr(true);
    m_port.setRts(false);
    QString error;
    switch (m_port.open(&error)) {
    case bb::SerialPort::OpenResult::Ok:
        return {};
    case bb::SerialPort::OpenResult::InUse:
        return QStringLiteral("Port %1 is still in use by another application!").arg(shownName);
    case bb::SerialPort::OpenResult::Failed:
        break;
    }
    if (error.isEmpty())
        error = QStringLiteral("cannot be opened");
    return portErrorText ? QStringLiteral("%1: %2").arg(shownName, error) : portOpenError(shownName, error);
}

void SarvikSession::closePort()
{
    m_port.close();
}

void SarvikSession::startTimer()
{
    m_timerOn = true;
    m_gridOrigin = bb::EngineDriver::now();
    m_nextTick.clear();
    armTimer();
}

void SarvikSession::stopTimer()
{
    m_timerOn = false;
    m_nextTick.clear();
    m_driver.settle();
}

void SarvikSession::setTicksWanted(bool wanted)
{
    m_ticksWanted = wanted;
    armTimer();
}

void SarvikSession::armTimer()
{
    const bool needed = m_ticksWanted || (m_framer.pendingCount() > 0 && m_framer.delayIndex() > 0);
    if (!m_timerOn || m_paused || !needed) {
        m_nextTick.clear();
    } else if (!m_nextTick.armed()) {
        // The first grid point after now.
        const auto sinceOrigin = (bb::EngineDriver::now() - m_gridOrigin).count();
        m_nextTick.arm(m_gridOrigin + bb::Millis((sinceOrigin / kTickMs + 1) * kTickMs));
    }
    m_driver.settle();
}

void SarvikSession::pause()
{
    m_paused = true;
    m_nextTick.clear();
    m_driver.settle();
}

void SarvikSession::resume()
{
    m_paused = false;
    if (m_timerOn) {
        m_gridOrigin = bb::EngineDriver::now();  // a stopped and started timer begins a new grid
        m_nextTick.clear();
    }
    armTimer();
    takeWaitingBytes();
}

void SarvikSession::onTime(bb::Millis now)
{
    if (!m_nextTick.due(now))
        return;
    m_nextTick.clear();
    tickNow();
}

void SarvikSession::tickNow()
{
    m_framer.onTick();
    emit tick();
    armTimer();
}

void SarvikSession::flushReceived()
{
    takeWaitingBytes();
    m_framer.closePending();
}

void SarvikSession::takeWaitingBytes()
{
    if (m_paused)
        return;
    // Each read is one data-available event of at most the input buffer's size.
    while (m_port.bytesAvailable() > 0) {
        const QByteArray chunk = m_port.read(kInputBufferSize);
        if (chunk.isEmpty())
            break;
        m_framer.onChunk(bb::byteSpan(chunk));
    }
    armTimer();
}

}  // namespace sarvik
