// Finds the shared capture judge (pcap_judge.py, run with python3 over tshark) for
// the end-to-end tests that have a capture judged. Header-only: a test that includes
// it needs no library. Each test passes the places it looks in (its
// PCAP_JUDGE_CANDIDATES), as its build knows them.
#pragma once

#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <initializer_list>

namespace bb::test {

// Where BUSBENCH_PCAP_JUDGE points, else the first of `candidates` that exists;
// empty when there is none.
inline QString findPcapJudge(std::initializer_list<const char*> candidates)
{
    const QString env = qEnvironmentVariable("BUSBENCH_PCAP_JUDGE");
    if (!env.isEmpty())
        return env;
    for (const char* candidate : candidates)
        if (QFileInfo::exists(QString::fromUtf8(candidate)))
            return QString::fromUtf8(candidate);
    return {};
}

// Why no capture can be judged here, for the test's skip message; empty when
// `judge` now holds the script to run.
inline QString pcapJudgeMissing(std::initializer_list<const char*> candidates, QString* judge)
{
    if (QStandardPaths::findExecutable("tshark").isEmpty() || QStandardPaths::findExecutable("python3").isEmpty())
        return QStringLiteral("tshark or python3 is not installed: the capture was not judged");
    *judge = findPcapJudge(candidates);
    if (judge->isEmpty())
        return QStringLiteral("pcap_judge.py not found (set BUSBENCH_PCAP_JUDGE): the capture was not judged");
    return {};
}

}  // namespace bb::test
