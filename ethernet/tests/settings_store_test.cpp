// Vanmir's settings in the per-user store: value names, defaults for what is
// missing, texts taken as stored, and a store that cannot be written. Each test
// has a configuration folder of its own.
#include "common/ui/settings_store.h"
#include "ethernet/ui/ethernet_settings_store.h"

#include "common/testing/user_store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vanmir;

namespace {

constexpr const char* kKey = "Busbench ENa";

using SettingsStoreTest = bb::test::UserStoreFixture;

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
        writeStoreFile(kKey, c.file);
        EXPECT_EQ(LoadEthernetSettings(bb::SettingsKey::user(kKey)), c.expected) << c.file.toStdString();
    }
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenSaysWhy)
{
    blockStores();
    bb::SettingsKey key = bb::SettingsKey::user(kKey);
    const QString error = StoreEthernetSettings(key, EthernetSettings{});
    EXPECT_TRUE(error.startsWith("Cannot write the settings to ")) << error.toStdString();
}

}  // namespace
