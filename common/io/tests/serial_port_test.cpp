// The serial port adapter and the port list against real pseudo-terminals.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryFile>

#include <vector>

#include "common/io/port_names.h"
#include "common/io/serial_port.h"
#include "common/testing/pty_pair.h"
#include "common/testing/qt_print.h"

namespace {

using bb::test::PtyPair;
using bb::test::waitUntil;

QByteArray pattern(int size)
{
    QByteArray b;
    for (int i = 0; i < size; ++i)
        b.append(static_cast<char>(i * 7 + 3));
    return b;
}

// A port on the slave side of a fresh pty whose handler reads what each
// notification offers.
struct ChunkFixture : ::testing::Test {
    PtyPair pty;
    bb::SerialPort port;
    std::vector<qint64> offered;
    QByteArray received;

    void open(qint64 chunk)
    {
        ASSERT_TRUE(pty.ok());
        port.setPortName(pty.path());
        port.setReadChunk(chunk);
        QString error;
        ASSERT_EQ(port.open(&error), bb::SerialPort::OpenResult::Ok) << error.toStdString();
    }
    void readEachOffer()
    {
        QObject::connect(&port, &bb::SerialPort::dataAvailable, [this](qint64 n) {
            offered.push_back(n);
            received += port.read(n);
        });
    }
};

TEST_F(ChunkFixture, ReadChunkOffersTheRestOnTheNextNotifications)
{
    open(100);
    readEachOffer();
    const QByteArray sent = pattern(250);
    ASSERT_TRUE(pty.write(sent));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 250; }));
    EXPECT_EQ(offered, (std::vector<qint64>{100, 100, 50}));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(port.bytesAvailable(), 0);
}

TEST_F(ChunkFixture, WithoutAChunkOneNotificationOffersAll)
{
    open(0);
    readEachOffer();
    const QByteArray sent = pattern(250);
    ASSERT_TRUE(pty.write(sent));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 250; }));
    EXPECT_EQ(offered, (std::vector<qint64>{250}));
    EXPECT_EQ(received, sent);
}

TEST_F(ChunkFixture, AHandlerThatReadsNothingIsNotOfferedTheSameBytesAgainUntilMoreArrive)
{
    open(100);
    bool reading = false;
    QObject::connect(&port, &bb::SerialPort::dataAvailable, [&](qint64 n) {
        offered.push_back(n);
        if (reading)
            received += port.read(n);
    });
    ASSERT_TRUE(pty.write(pattern(250)));
    ASSERT_TRUE(waitUntil([&] { return !offered.empty(); }));
    // No offer while nothing is taken: the loop stays idle instead of spinning.
    QElapsedTimer idle;
    idle.start();
    waitUntil([&] { return offered.size() > 1 || idle.elapsed() > 100; });
    EXPECT_EQ(offered.size(), 1u);

    reading = true;
    ASSERT_TRUE(pty.write("x"));
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 251; }));
    EXPECT_EQ(offered, (std::vector<qint64>{100, 100, 100, 51}));
}

// The other end of the line closing (a pty's master, an adapter gone without a
// resource error) hangs the port up: reads give end of file for ever after.
TEST(SerialPortHangUp, TheOtherEndClosingLosesThePortOnce)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    bb::SerialPort port;
    port.setPortName(pty.path());
    ASSERT_EQ(port.open(), bb::SerialPort::OpenResult::Ok);
    QStringList reasons;
    QObject::connect(&port, &bb::SerialPort::portLost, [&](const QString& r) { reasons << r; });
    QByteArray received;
    QObject::connect(&port, &bb::SerialPort::dataAvailable, [&](qint64 n) { received += port.read(n); });
    ASSERT_TRUE(pty.write("last words"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 10; }));

    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }, 2000)) << "the hang-up went unnoticed";
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(reasons.first().isEmpty());
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > 100; });
    EXPECT_EQ(reasons.size(), 1) << reasons.join(" | ").toStdString();
    EXPECT_EQ(received, QByteArray("last words"));
}

TEST(PortNames, ComTextsNameTheNthPlatformPort)
{
    const QStringList ports{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0"};
    struct Case { const char* text; std::optional<QString> device; };
    const Case cases[] = {
        {"COM1", QStringLiteral("/dev/ttyS0")}, {"COM3", QStringLiteral("/dev/ttyUSB0")}, {"COM4", std::nullopt},
        {"/dev/pts/7", QStringLiteral("/dev/pts/7")}, {"offline", std::nullopt}, {"COM", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bb::ResolvePortDevice(bb::ParsePortText(c.text), ports), c.device) << c.text;
    for (const QString& p : bb::PlatformPorts())
        EXPECT_TRUE(p.startsWith("/dev/ttyS") || p.startsWith("/dev/ttyUSB") || p.startsWith("/dev/ttyACM")) << p.toStdString();
}

TEST(PortNames, OnlyPortsThatAreThereExist)
{
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok());
    const QString device = pty->path();
    QStringList ports;
    for (int i = 0; i < 32; ++i)
        ports << device;  // COM1..COM32 all name the pseudo-terminal
    ports << QStringLiteral("/dev/sarvik-no-such-device");
    QTemporaryFile plainFile;
    ASSERT_TRUE(plainFile.open());

    struct Case { QString text; bool exists; };
    const Case cases[] = {
        {device, true},          // a typed device path that is there
        {"COM1", true},
        {"COM32", true},
        {"COM33", false},        // beyond COM32, though the list is longer
        {"COM99", false},
        {"COM", false},
        {"offline", false},
        {"", false},
        {"/dev/sarvik-no-such-device", false},
        {"/dev/null", true},     // a character device; whether it takes line settings is open()'s question
        {plainFile.fileName(), false},  // a plain file is no port
        {"/dev", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bb::PortExists(c.text, ports, 32), c.exists) << c.text.toStdString();
    EXPECT_EQ(bb::ExistingPorts(ports, 32), ports);  // Linux: the same list Sarvik shows

    pty.reset();  // the pseudo-terminal goes away with its last descriptor
    EXPECT_FALSE(bb::PortExists(device, {}, 32));
}

}  // namespace
