// The bus settings' mapping to the tool's key: defaults, the value names written,
// and values edited by hand.
#include <gtest/gtest.h>

#include "common/testing/qt_print.h"
#include "common/ui/settings_store.h"
#include "profibus/ui/bus_settings_store.h"

namespace tolvik {
namespace {

TEST(BusSettingsStore, AnEmptyKeyGivesTheDefaults)
{
    const BusSettings s = LoadBusSettings(bb::SettingsKey::user("Tolvik-empty"));
    EXPECT_EQ(s, BusSettings{});
    EXPECT_EQ(s.port, "COM1");
    EXPECT_EQ(s.slaveId, "1");
    EXPECT_EQ(s.gsdFile, "QZGW2079.GSD");
    EXPECT_EQ(s.modulName, "");
    EXPECT_EQ(s.watchdog, "5");
}

TEST(BusSettingsStore, WritesEveryFieldUnderItsControlsNameAndReadsItBack)
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    BusSettings s{"/dev/ttyUSB0", "12", "gw.gsd", "8 Byte In", "7", "sim", "187500"};
    ASSERT_TRUE(StoreBusSettings(key, s).isEmpty());
    const bb::SettingsKey again = bb::SettingsKey::user(kToolKey);
    EXPECT_EQ(again.readString("ProfibusComPort"), "/dev/ttyUSB0");
    EXPECT_EQ(again.readString("SlaveID"), "12");
    EXPECT_EQ(again.readString("GSDFile"), "gw.gsd");
    EXPECT_EQ(again.readString("ModulName"), "8 Byte In");
    EXPECT_EQ(again.readString("Watchdog"), "7");
    EXPECT_EQ(LoadBusSettings(again), s);
}

TEST(BusSettingsStore, OddValuesStayAsTypedAndMissingOnesTakeTheirDefault)
{
    bb::SettingsKey key = bb::SettingsKey::user("Tolvik-odd");
    key.writeString("slaveid", "eins");  // names compare without case
    key.writeString("Baudrate", "115200");
    ASSERT_TRUE(key.sync());
    const BusSettings s = LoadBusSettings(bb::SettingsKey::user("Tolvik-odd"));
    EXPECT_EQ(s.slaveId, "eins");
    EXPECT_EQ(s.baudrate, "115200");
    EXPECT_EQ(s.port, "COM1");
}

}  // namespace
}  // namespace tolvik
