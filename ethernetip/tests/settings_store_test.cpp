// Gristel's settings in the per-user store: value names, defaults for what is
// missing, texts taken as stored, the Interval index kept to the RPIs offered, and
// a store that cannot be written. Each test has a configuration folder of its own.
#include "common/ui/settings_store.h"
#include "ethernetip/ui/gristel_settings_store.h"

#include "common/testing/user_store_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gristel;

namespace {

using SettingsStoreTest = bb::test::UserStoreFixture;

TEST_F(SettingsStoreTest, AnEmptyStoreGivesTheDefaultsAndLoadingWritesNothing)
{
    const GristelSettings s = LoadGristelSettings(bb::SettingsKey::user(kToolKey));
    EXPECT_EQ(s.deviceAddress, "DAddr");
    EXPECT_EQ(s.intervalIndex, 3);  // 1000 ms
    EXPECT_EQ(s.otPoint, "100");
    EXPECT_EQ(s.toPoint, "101");
    EXPECT_EQ(s.otLen, "8");
    EXPECT_EQ(s.toLen, "8");
    EXPECT_EQ(s.configPoint, "1");
    EXPECT_TRUE(bb::SettingsKey::user(kToolKey).valueNames().isEmpty());
}

TEST_F(SettingsStoreTest, StoreWritesSevenValuesAndLoadReadsThemBack)
{
    GristelSettings s;
    s.deviceAddress = "192.168.2.1";
    s.intervalIndex = 1;
    s.otPoint = " 300";  // texts are kept as typed, corrected only when applied
    s.toPoint = "x";
    s.otLen = "600";
    s.toLen = "";
    s.configPoint = "151";
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    ASSERT_EQ(StoreGristelSettings(key, s), "");

    const bb::SettingsKey again = bb::SettingsKey::user(kToolKey);
    QStringList names = again.valueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"ConfigPoint", "DAddr", "Interval", "OTLen", "OTPoint", "TOLen", "TOPoint"}));
    EXPECT_EQ(again.readString("DAddr"), "192.168.2.1");
    EXPECT_EQ(again.readString("Interval"), "1");  // the item index, as an integer
    EXPECT_EQ(again.readString("OTPoint"), " 300");
    EXPECT_EQ(again.readString("TOLen", "unset"), "");
    EXPECT_EQ(LoadGristelSettings(again), s);
}

// An EDS chosen adds its file and connection; settings without one remove them again.
TEST_F(SettingsStoreTest, AnEdsChoiceIsStoredOnlyWhileThereIsOne)
{
    GristelSettings s;
    s.edsFile = "/home/eng/adapter.eds";
    s.edsConnection = 2;
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    ASSERT_EQ(StoreGristelSettings(key, s), "");
    EXPECT_EQ(bb::SettingsKey::user(kToolKey).readString("EDSFile"), "/home/eng/adapter.eds");
    EXPECT_EQ(LoadGristelSettings(bb::SettingsKey::user(kToolKey)), s);

    s.edsFile.clear();
    s.edsConnection = 0;
    ASSERT_EQ(StoreGristelSettings(key, s), "");
    const QStringList names = bb::SettingsKey::user(kToolKey).valueNames();
    EXPECT_FALSE(names.contains("EDSFile") || names.contains("EDSConnection")) << names.join(',').toStdString();
    EXPECT_EQ(LoadGristelSettings(bb::SettingsKey::user(kToolKey)), s);
}

// What an edited or foreign file gives, value by value: a missing value its
// default, a text as it stands (names compare without case), an Interval that is
// no number or no item of the list its default, and a value the file format reads
// as a list an empty text.
TEST_F(SettingsStoreTest, EditedValuesAndADamagedInterval)
{
    struct Case { QByteArray file; GristelSettings expected; };
    const auto with = [](auto change) {
        GristelSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"[General]\ndaddr=10.0.0.9\nINTERVAL=0\n",
         with([](GristelSettings& s) { s.deviceAddress = "10.0.0.9"; s.intervalIndex = 0; })},
        {"[General]\nInterval=4\n", GristelSettings{}},
        {"[General]\nInterval=-1\n", GristelSettings{}},
        {"[General]\nInterval=fast\n", GristelSettings{}},
        {"[General]\nOTLen=abc\nTOPoint=999\nConfigPoint=\n",
         with([](GristelSettings& s) { s.otLen = "abc"; s.toPoint = "999"; s.configPoint = ""; })},
        {"[General]\nDAddr=1.2.3.4, 5.6.7.8\n", with([](GristelSettings& s) { s.deviceAddress = ""; })},
        {"[General]\nUnrelated=1\n", GristelSettings{}},
    };
    for (const Case& c : cases) {
        writeStoreFile(kToolKey, c.file);
        EXPECT_EQ(LoadGristelSettings(bb::SettingsKey::user(kToolKey)), c.expected) << c.file.toStdString();
    }
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenSaysWhy)
{
    blockStores();
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    const QString error = StoreGristelSettings(key, GristelSettings{});
    EXPECT_TRUE(error.startsWith("Cannot write the settings to ")) << error.toStdString();
}

}  // namespace
