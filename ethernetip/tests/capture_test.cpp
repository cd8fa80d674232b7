// tshark as an independent judge of the frames Gristel puts on the wire: a capture
// of a whole scan / Forward Open / cyclic I/O / Forward Close road on the private
// loopback, decoded by tshark, must hold no malformed frame and no expert warning,
// and carry the Forward Open fields and I/O frames the tool means to send.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ethernetip/io/gristel_session.h"
#include "common/testing/private_network.h"
#include "common/testing/sim_process.h"

using namespace gristel;

namespace {

QStringList tsharkFields(const QString& pcap, const QString& filter, const QStringList& fields)
{
    QStringList args = {"-r", pcap, "-Y", filter, "-T", "fields", "-E", "separator=;", "-E", "occurrence=a",
                        "-E", "aggregator=,"};
    for (const QString& f : fields)
        args << "-e" << f;
    QProcess p;
    p.start("tshark", args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(Capture, TsharkAcceptsTheWholeConnection)
{
    if (QStandardPaths::findExecutable("dumpcap").isEmpty() || QStandardPaths::findExecutable("tshark").isEmpty())
        GTEST_SKIP() << "tshark/dumpcap not installed";
    if (!bb::test::inPrivateNetwork())
        GTEST_SKIP() << "capturing needs the private network namespace (run as root)";
    QTemporaryDir dir;
    const QString pcap = dir.filePath("enip.pcap");
    QProcess dumpcap;
    dumpcap.setProcessChannelMode(QProcess::MergedChannels);
    dumpcap.start("dumpcap", {"-i", "lo", "-q", "-f", "tcp port 44818 or udp port 2222", "-w", pcap});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dumpcap.readAll().contains("Capturing") || QFile::exists(pcap); }, 10000));
    QTest::qWait(300);

    {
        bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
        ASSERT_TRUE(sim.waitForLine("listening;"));
        GristelSession session;
        session.setTiming({99 * 20, 0, 0, 1000, 5000});
        GristelSettings s;
        s.deviceAddress = "127.0.0.2";
        s.intervalIndex = 0;
        session.setSettings(s);
        session.setOwnAddress("127.0.0.1");
        session.applySettings();
        session.scanDevice();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 6000));
        session.startIo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.ioState() == IoConnection::kReceiving; }, 3000));
        session.sendOutput("ABCDEFGH");
        QTest::qWait(350);
        session.stopIo();
        session.shutdown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session.busy(); }, 6000));
    }
    QTest::qWait(300);
    dumpcap.terminate();
    ASSERT_TRUE(dumpcap.waitForFinished(5000));

    const QStringList bad = tsharkFields(pcap, "_ws.malformed || _ws.expert.severity >= 6291456",
                                         {"frame.number", "_ws.col.Info"});
    EXPECT_TRUE(bad.isEmpty()) << bad.join('\n').toStdString();

    const QStringList fo = tsharkFields(pcap, "cip.service == 0x54",
                                        {"cip.cm.ot_net_params", "cip.cm.to_net_params", "cip.cm.otrpi",
                                         "cip.cm.transport_type_trigger", "cip.cm.orig_serial_num"});
    ASSERT_EQ(fo.size(), 1);
    EXPECT_EQ(fo.first(), "0x480e;0x280a;100000;0x01;0x504d4153");
    EXPECT_EQ(tsharkFields(pcap, "cip.service == 0x4e", {"frame.number"}).size(), 1);
    EXPECT_EQ(tsharkFields(pcap, "cip.service == 0x0e", {"frame.number"}).size(), 4);
    // I/O frames are taken as CIP I/O in both directions (tshark pairs them with the Forward Open).
    EXPECT_GE(tsharkFields(pcap, "cipio && ip.dst == 127.0.0.2", {"frame.number"}).size(), 3);
    EXPECT_GE(tsharkFields(pcap, "cipio && ip.dst == 239.192.1.64", {"frame.number"}).size(), 3);
    // O->T connected data: 8 bytes + sequence count + run/idle header.
    EXPECT_GE(tsharkFields(pcap, "cipio && ip.dst == 127.0.0.2 && enip.cpf.length == 14", {"frame.number"}).size(), 3);
}

}  // namespace
