// A TolvikSession on the simulated back-end (or a link a test makes), with every
// state-window line and signal collected, and waits that turn the event loop.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include "common/testing/pty_pair.h"
#include "common/testing/qt_print.h"
#include "profibus/io/tolvik_session.h"

namespace tolvik::test {

inline QString sampleGsdPath()
{
    return QStringLiteral(TOLVIK_GSD_DIR "/QZGW2079.GSD");
}

struct SessionFixture : ::testing::Test {
    TolvikSession session;
    QStringList lines;
    QList<QByteArray> inputs;
    QTemporaryDir dir;

    SessionFixture()
    {
        QObject::connect(&session, &TolvikSession::stateLine, [this](const QString& l) { lines << l; });
        QObject::connect(&session, &TolvikSession::inputReceived, [this](const QByteArray& in) { inputs << in; });
    }

    BusSettings simSettings(const std::string& module)
    {
        BusSettings s;
        s.backend = kBackendSimulated;
        s.port = "SIM";
        s.gsdFile = sampleGsdPath().toStdString();
        s.modulName = module;
        return s;
    }

    // A GSD file of the test's own in the temporary folder.
    std::string writeGsd(const QByteArray& text)
    {
        QFile f(dir.filePath("test.gsd"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName().toStdString();
    }

    bool waitForLine(const QString& line, int from = 0, int ms = 5000)
    {
        return bb::test::waitUntil([&] { return lines.indexOf(line, from) >= 0; }, ms);
    }
    bool waitForInput(const QByteArray& in, int ms = 5000)
    {
        return bb::test::waitUntil([&] { return !inputs.isEmpty() && inputs.last() == in; }, ms);
    }
    // Lines from `from` on that start with `prefix`.
    int count(const QString& prefix, int from = 0) const
    {
        int n = 0;
        for (int i = from; i < lines.size(); ++i)
            n += lines[i].startsWith(prefix);
        return n;
    }
};

}  // namespace tolvik::test
