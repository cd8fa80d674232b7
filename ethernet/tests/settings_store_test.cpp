// Vanmir's settings in the per-user store: value names, defaults for what is
// missing, texts taken as stored, and a store that cannot be written. Each test
// has a configuration folder of its own.
#include "common/ui/settings_store.h"
#include "ethernet/ui/ethernet_settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vanmir;

namespace {

constexpr const char* kKey = "Busbench ENa";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }
    // Writes the tool's store as an operator's editor would leave it.
    void writeFile(const QByteArray& text)
    {
        const QString path = bb::SettingsKey::userLocation(kKey);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir m_config;
};

TEST_F(SettingsStoreTest, AnEmptyStoreGivesTheDefaultsAndLoadingWritesNothing)
{
    const bb::SettingsKey key = bb::SettingsKey::user(kKey);
    const EthernetSettings s = LoadEthernetSettings(key);
    EXPECT_EQ(s.Remote_IP, "127.0.0.1");
    EXPECT_EQ(s.Locale_Port, "2000");
    EXPECT_EQ(s.Remote_Port, "2000");
    EXPECT_EQ(s.TransportProtocol, "TCP/IP");
    EXPECT_EQ(s.Functionality, "Client");
    EXPECT_TRUE(bb::SettingsKey::user(kKey).valueNames().isEmpty());
}

TEST_F(SettingsStoreTest, StoreWritesFiveStringsNamedLikeTheControlsAndLoadReadsThemBack)
{
    EthernetSettings s;
    s.Remote_IP = "gateway";  // texts are kept as typed, checked only when used
    s.Locale_Port = " 2100";
    s.Remote_Port = "x";
    s.TransportProtocol = "UDP";
    s.Functionality = "";
    bb::SettingsKey key = bb::SettingsKey::user(kKey);
    ASSERT_EQ(StoreEthernetSettings(key, s), "");

    const bb::SettingsKey again = bb::SettingsKey::user(kKey);
    QStringList names = again.valueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"Functionality", "Locale_Port", "Remote_IP", "Remote_Port", "TransportProtocol"}));
    EXPECT_EQ(again.readString("Remote_IP"), "gateway");
    EXPECT_EQ(again.readString("Locale_Port"), " 2100");
    EXPECT_EQ(again.readString("Functionality", "unset"), "");
    EXPECT_EQ(LoadEthernetSettings(again), s);
}

// What an edited or foreign file gives, value by value: a missing value its
// default, any other value its text (names compare without case); an empty text
// stays empty, and a value the file format reads as a list gives an empty text.
TEST_F(SettingsStoreTest, StoredTextsAreTakenAsTheyStand)
{
    struct Case { QByteArray file; EthernetSettings expected; };
    const auto with = [](auto change) {
        EthernetSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"[General]\nremote_ip=10.0.0.9\n", with([](EthernetSettings& s) { s.Remote_IP = "10.0.0.9"; })},
        {"[General]\nTRANSPORTPROTOCOL=IPX\nFunctionality=\n",
         with([](EthernetSettings& s) { s.TransportProtocol = "IPX"; s.Functionality = ""; })},
        {"[General]\nRemote_Port=70000\nLocale_Port=abc\n",
         with([](EthernetSettings& s) { s.Remote_Port = "70000"; s.Locale_Port = "abc"; })},
        {"[General]\nRemote_IP=1.2.3.4, 5.6.7.8\n", with([](EthernetSettings& s) { s.Remote_IP = ""; })},
        {"[General]\nUnrelated=1\n", EthernetSettings{}},
    };
    for (const Case& c : cases) {
        writeFile(c.file);
        EXPECT_EQ(LoadEthernetSettings(bb::SettingsKey::user(kKey)), c.expected) << c.file.toStdString();
    }
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenSaysWhy)
{
    // The configuration folder is a plain file: no store can be made below it
    // (also for root, whom permissions would not stop).
    const QString blocker = m_config.filePath("not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    bb::SettingsKey key = bb::SettingsKey::user(kKey);
    const QString error = StoreEthernetSettings(key, EthernetSettings{});
    EXPECT_TRUE(error.startsWith("Cannot write the settings to ")) << error.toStdString();
}

}  // namespace
