// A simulator (or any helper program) run as a child process for one test: its
// standard output is collected line by line while the test waits on the Qt event
// loop; it is killed when the object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bb::test {

class SimProcess {
public:
    SimProcess(const QString& program, const QStringList& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Turns the event loop until a line starting with `prefix` arrived or `ms` passed.
    bool waitForLine(const QString& prefix, int ms = 5000);
    // The first line at or after `from` that starts with `prefix`, or -1.
    int indexOf(const QString& prefix, int from = 0) const;
    int count(const QString& prefix) const;
    const QStringList& lines() const { return m_lines; }
    QProcess& process() { return m_proc; }

private:
    QProcess m_proc;
    QStringList m_lines;
};

}  // namespace bb::test
