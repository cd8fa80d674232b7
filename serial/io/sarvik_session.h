// One Sarvik session: the serial port, the receive framing and the 50 ms timer.
//
// The exchange window and the headless mode reach the port only through this
// class, so both cut received telegrams the same way. The session reads every
// data-available notification in chunks of at most the port's input buffer size
// (32768 bytes) and feeds them to the framer; the timer drives the framer's
// silence close and, through tick(), the window's repeat.
//
// The timer counts as running from startTimer() to stopTimer(), ticking every 50 ms
// on a grid laid from startTimer(). It wakes the program only while a tick can
// change something: a telegram is under assembly (its silence close) or ticks were
// asked for (the window's repeat, setTicksWanted). A tick that could change nothing
// is skipped; the ticks that do come fall where a timer that never slept would put
// them. So an idle tool does not wake twenty times a second.
//
// While a list operation runs (Clear List, Save) the session is paused: the port
// stays open and the bytes wait in the port's buffer; resume() takes them.
#pragma once

#include <QObject>
#include <QString>

#include "serial/core/port_texts.h"
#include "serial/core/receive_framer.h"
#include "common/core/engine.h"
#include "common/io/engine_driver.h"
#include "common/io/serial_port.h"

namespace sarvik {

class SarvikSession : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kInputBufferSize = 32768;
    static constexpr int kTickMs = 50;

    explicit SarvikSession(QObject* parent = nullptr);

    ReceiveFramer& framer() { return m_framer; }
    // The port itself, for tests and benchmarks that look beneath the session.
    bb::SerialPort& port() { return m_port; }

    // Turns the option-page texts into port parameters and opens the port. Returns
    // an empty text on success (also for "offline", which leaves the port closed)
    // or the error text to show.
    QString applySettings(const PortTexts& texts);
    // DTR on, RTS off, and open the port if it is not open. Empty text on success.
    QString openPort();
    void closePort();

    bool portOpen() const { return m_port.isOpen(); }
    // The device of the last applied settings; empty before any.
    QString portName() const { return m_port.portName(); }
    const LineParameters& lineParameters() const { return m_port.lineParameters(); }

    // Queues the bytes for the line; false when the port is not open.
    bool write(const QByteArray& bytes) { return m_port.write(bytes); }
    // Pushes queued output to the driver now.
    void transmitNow() { m_port.transmitNow(); }
    // Bytes not yet on the line.
    qint64 outputQueued() const { return m_port.outputQueued(); }

    void setDelayIndex(int d)
    {
        m_framer.setDelayIndex(d);
        armTimer();
    }

    void startTimer();
    void stopTimer();
    bool timerActive() const { return m_timerOn; }
    // Ticks are needed besides the framing's (the repeat is on).
    void setTicksWanted(bool wanted);

    void pause();
    void resume();
    bool paused() const { return m_paused; }

    // One tick of the timer, as the timer does it (tests and benchmarks call it).
    void tickNow();

    // End of a run: takes the bytes the port holds and closes the telegram under
    // assembly, so bytes that came in the last silence time are not lost.
    void flushReceived();

signals:
    void telegramReceived(const sarvik::Telegram& telegram);
    void tick();
    void lineError();
    void portLost(const QString& reason);

private:
    void onTime(bb::Millis now);
    // DTR on, RTS off, open; the error text to show, naming the port as `shownName`.
    // `portErrorText`: a failure shows the port's own error text where it has one.
    QString openWithLines(const QString& shownName, bool portErrorText);
    void takeWaitingBytes();
    // Wakes at the next tick of the grid when a tick is needed, else sleeps.
    void armTimer();

    bb::SerialPort m_port;
    ReceiveFramer m_framer;
    bb::Deadline m_nextTick;  // the next tick needed, on the grid
    bb::Millis m_gridOrigin{0};  // startTimer(): where the ticks fall
    bb::EngineDriver m_driver;
    bool m_timerOn = false;
    bool m_ticksWanted = false;
    bool m_paused = false;
};

}  // namespace sarvik
