// The serial DP slave simulator's host: a pseudo-terminal (or a given serial
// device) on one side, fdl::StreamReader -> DpSlave::onRequest -> fdl::Encode on the
// other, the slave's watchdog on a timer. With `wire` set the answer leaves only
// after the time the request and the answer would take on a real line at the baud
// rate (a pseudo-terminal carries bytes at once), so a master's cycle can be held
// against the bus time.
//
// Commands on standard input, one per line: "silent" / "answer" (the slave leaves
// and rejoins the bus), "extdiag <hex>" / "cleardiag", "echo on" / "echo off",
// "inputs <hex>".
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

#include "profibus/core/dp_slave.h"
#include "profibus/core/fdl_telegram.h"

namespace tolviksim {

struct HostOptions {
    tolvik::SlaveSettings slave;
    int baud = 19200;
    bool wire = false;     // keep the line's time before answering
    bool quiet = false;    // no narration of the slave's steps
    bool trace = false;    // every telegram in and out as rx;/tx; lines
};

class DpSlaveHost : public QObject {
    Q_OBJECT
public:
    explicit DpSlaveHost(HostOptions options, QObject* parent = nullptr);
    ~DpSlaveHost() override;

    // Opens a pseudo-terminal and returns the path of its slave side; empty on failure.
    QString openPseudoTerminal();
    // Uses a serial device already there (a real adapter); false when it does not open.
    bool openDevice(const QString& path);
    void start();
    void listenToStdin();

private:
    void readLine();
    void service();
    void readStdin();
    void command(const QByteArray& line);
    void narrate();
    bb::Millis now() const { return bb::Millis(m_clock.elapsed()); }

    HostOptions m_options;
    tolvik::DpSlave m_slave;
    tolvik::fdl::StreamReader m_reader;
    int m_fd = -1;
    int m_keepOpen = -1;
    bool m_silent = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_stdinNotifier;
    QByteArray m_stdinLine;
};

}  // namespace tolviksim
