// Runs gristel-sim as a child process for a test and collects its event lines.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

class SimProcess {
public:
    explicit SimProcess(const QStringList& args)
    {
        m_proc.setProgram(QStringLiteral(GRISTEL_SIM_PATH));
        m_proc.setArguments(args);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] {
            while (m_proc.canReadLine())
                m_lines << QString::fromUtf8(m_proc.readLine()).trimmed();
        });
        m_proc.start();
    }
    ~SimProcess()
    {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    // True when the simulator listens (it prints its "listening" line first).
    bool ready() { return waitForLine(QStringLiteral("listening;"), 5000); }
    bool waitForLine(const QString& prefix, int ms)
    {
        return QTest::qWaitFor([&] { return indexOf(prefix) >= 0; }, ms);
    }
    int indexOf(const QString& prefix, int from = 0) const
    {
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix))
                return i;
        return -1;
    }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& l : m_lines)
            n += l.startsWith(prefix);
        return n;
    }
    const QStringList& lines() const { return m_lines; }

private:
    QProcess m_proc;
    QStringList m_lines;
};
