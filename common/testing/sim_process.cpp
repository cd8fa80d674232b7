/*
 * Starts a child program at construction and collects its standard output as trimmed lines through
 * readyReadStandardOutput, which only fires while the event loop turns; waitForLine drives that
 * loop through QTest::qWaitFor.
 */
#include "common/testing/sim_process.h"

#include <QTest>

namespace bb::test {

SimProcess::SimProcess(const QString& program, const QStringList& args)
{
    m_proc.setProgram(program);
    m_proc.setArguments(args);
    // The simulator's complaints show in the test log; its event lines are ours.
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] {
        while (m_proc.canReadLine())
            m_lines << QString::fromUtf8(m_proc.readLine()).trimmed();
    });
    m_proc.start();
}

SimProcess::~SimProcess()
{
    // Kills the child and waits up to two seconds, so it is reaped before the object goes.
    m_proc.kill();
    m_proc.waitForFinished(2000);
}

bool SimProcess::waitForLine(const QString& prefix, int ms)
{
    return QTest::qWaitFor([&] { return indexOf(prefix) >= 0; }, ms);
}

int SimProcess::indexOf(const QString& prefix, int from) const
{
    for (int i = from; i < m_lines.size(); ++i)
        if (m_lines[i].startsWith(prefix))
            return i;
    return -1;
}

int SimProcess::count(const QString& prefix) const
{
    int n = 0;
    for (const QString& l : m_lines)
        n += l.startsWith(prefix);
    return n;
}

}  // namespace bb::test
