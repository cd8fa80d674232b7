// TFeldbus's converter settings in the machine-wide section "Devicenet-Busbench.2":
// defaults for what is missing, the two value names, texts taken as stored. Each
// test has machine and user configuration folders of its own.
#include "common/ui/settings_store.h"
#include "canlink/ui/converter_settings_store.h"
#include "devicenet/core/feldbus_settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace murvane;
using namespace canlink;

namespace {

class FeldbusStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_user.isValid());
        ASSERT_TRUE(m_machine.isValid());
        qputenv("XDG_CONFIG_HOME", m_user.path().toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_machine.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_DIRS"); }
    QString machineFile() const { return m_machine.path() + "/Zerrik/busbench.ini"; }

    QTemporaryDir m_user;
    QTemporaryDir m_machine;
};

}  // namespace

TEST_F(FeldbusStoreTest, AnEmptySectionGivesCom2And38400)
{
    const ConverterSettings s = LoadConverterSettings(ConverterSettingsKey(kFeldbusStore), kFeldbusStore);
    EXPECT_EQ(s.port, "COM2");
    EXPECT_EQ(s.baudrate, "38400");
    EXPECT_FALSE(QFile::exists(machineFile()));
}

TEST_F(FeldbusStoreTest, StoreWritesBothValuesIntoTheMachineSectionAndLoadReadsThemBack)
{
    bb::SettingsKey key = ConverterSettingsKey(kFeldbusStore);
    const ConverterSettings stored{"/dev/ttyUSB1", "57600"};
    ASSERT_EQ(StoreConverterSettings(key, kFeldbusStore, stored), "");
    ASSERT_TRUE(QFile::exists(machineFile()));
    QSettings file(machineFile(), QSettings::IniFormat);
    file.beginGroup(kFeldbusStore.section);
    QStringList names = file.childKeys();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"RS Baudrate for DN", "RS Port for DN"}));
    EXPECT_EQ(file.value("RS Port for DN").toString(), "/dev/ttyUSB1");
    EXPECT_EQ(LoadConverterSettings(ConverterSettingsKey(kFeldbusStore), kFeldbusStore), stored);
}

TEST_F(FeldbusStoreTest, StoredTextsAreTakenAsTheyStandAndNamesIgnoreCase)
{
    QDir().mkpath(m_machine.path() + "/Zerrik");
    QFile f(machineFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Devicenet-Busbench.2]\nrs port for dn=COM7\nRS BAUDRATE FOR DN=fast\n");
    f.close();
    const ConverterSettings s = LoadConverterSettings(ConverterSettingsKey(kFeldbusStore), kFeldbusStore);
    EXPECT_EQ(s.port, "COM7");
    EXPECT_EQ(s.baudrate, "fast");  // stored only, never applied: kept as it stands
}
