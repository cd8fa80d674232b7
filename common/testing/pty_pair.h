// A pseudo-terminal pair for tests: the test plays the gateway on the master side,
// the code under test opens the slave path. The slave is held open here too, so the
// line survives the code under test closing and reopening it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace bb::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    int slaveFd() const { return m_slave; }
    // The gateway's end goes away: the slave side is hung up for everyone.
    void closeMaster();

    // Writes all of `bytes` to the master, keeping the event loop turning while the
    // line is full; false when the time is up first.
    bool write(const QByteArray& bytes, int timeoutMs = 5000);
    // Reads from the master until `count` bytes arrived or the time is up, keeping
    // the Qt event loop turning (the writer may be a QSerialPort in this process).
    QByteArray read(qsizetype count, int timeoutMs = 5000);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// Turns the event loop until pred() holds or the time is up.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

}  // namespace bb::test
