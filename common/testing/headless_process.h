// Runs a tool's headless mode as a real process and collects its event lines, for
// the tools' end-to-end tests. Header-only: a test that includes it needs no library.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bb::test {

struct HeadlessRun {
    int status = -1;  // -1: the run did not end in time and was killed
    QStringList lines;

    // The lines of one kind ("in", "out", "echo", "state", "error").
    QStringList kind(const QString& k) const
    {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(k + u';'))
                out << l;
        return out;
    }
};

// `program --headless args...`, bounded by `timeoutMs`.
inline HeadlessRun runHeadless(const QString& program, const QStringList& args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(program, QStringList{"--headless"} + args);
    HeadlessRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return r;
}

}  // namespace bb::test
