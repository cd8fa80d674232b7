// The simulated gateway on the far end of Sarvik's serial line.
//
// It owns one end of the line (the master side of a pseudo-terminal pair, or a
// serial device), cuts what it receives into telegrams by its own silence time and
// answers each after a delay: with the same bytes (echo) or with a fixed reply.
// Optionally it sends an unsolicited telegram periodically.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace bb {
class SerialPort;
}

namespace sarvik_sim {

struct SimOptions {
    int silenceMs = 20;          // a telegram ends after this long without a byte
    int replyDelayMs = 10;       // time between the end of a telegram and the answer
    bool echo = true;            // answer with the received bytes
    QByteArray reply;            // otherwise this fixed answer
    int periodicMs = 0;          // 0: no unsolicited telegrams
    QByteArray periodic;
    bool verbose = true;         // log telegrams to stderr
};

class SerialGatewaySim : public QObject {
    Q_OBJECT
public:
    explicit SerialGatewaySim(SimOptions options, QObject* parent = nullptr);
    ~SerialGatewaySim() override;

    // A fresh pseudo-terminal pair; returns the path the tool should open, or empty.
    QString openPseudoTerminal();
    // An existing device, opened through the tool's own serial port adapter.
    bool openDevice(const QString& path, int baudRate, QString* error);

private:
    void onBytes(const QByteArray& bytes);
    void onSilence();
    void sendBytes(const QByteArray& bytes);
    void readMaster();
    void flushMaster();

    SimOptions m_options;
    int m_master = -1;
    int m_slave = -1;  // held open so the line survives the tool closing and reopening it
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_outQueue;
    std::unique_ptr<bb::SerialPort> m_device;
    QByteArray m_collected;
    QTimer m_silence;
    QTimer m_periodic;
};

}  // namespace sarvik_sim
