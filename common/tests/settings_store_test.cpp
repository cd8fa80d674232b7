/*
 * Tests for the settings store: values written and read back through SettingsKey, machine-wide
 * sections with their per-user fallback, and window settings that save and restore the user data
 * line's text, its history and the window's place. The fixture sends the per-user and machine-wide
 * folders to temporary ones, so each test starts with an empty store. Keys are kept only as
 * objects; each test makes a fresh key after sync to read back what was written to disk. Window
 * positions are checked both as encoded bytes and as the geometry a window receives after loading.
 */
#include "common/ui/settings_store.h"
#include "common/ui/user_data_line.h"
#include "common/ui/window_settings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <climits>

#include <gtest/gtest.h>

namespace {

// Points the per-user and machine-wide folders at temporary ones for each test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && machine.isValid());
        // Set before any key is made, so each SettingsKey in the test resolves under these
        // folders, which are deleted when the fixture goes.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_DIRS", machine.path().toUtf8());
    }
    QTemporaryDir home, machine;
};

TEST_F(SettingsTest, ValuesRoundTripWithNamesWithoutCase)
{
    {
        auto key = bb::SettingsKey::user("EtherNet/IP-Busbench.2");
        key.writeString("UserData", "A\\h41\\");
        key.writeInteger("UserDataCount", 3);
        key.writeBinary("WindowPosition", QByteArray("\x01\x02\x00\xFF", 4));
        // The sub key is written with a backslash and read at 569 with a slash, so both separate
        // levels.
        key.subKey("RSBusbench.2\\Port").writeString("Baud", "9600");
        // The scope closes this key before a new one is opened, so the reads below come from what
        // sync stored.
        ASSERT_TRUE(key.sync());
    }
    auto key = bb::SettingsKey::user("EtherNet/IP-Busbench.2");
    EXPECT_EQ(key.readString("userdata"), "A\\h41\\");
    EXPECT_EQ(key.readInteger("UserDatacount"), 3);
    EXPECT_EQ(key.readBinary("WINDOWPOSITION"), QByteArray("\x01\x02\x00\xFF", 4));
    // Value names match without regard to case, but key names do not.
    EXPECT_EQ(key.subKey("rsbusbench.2/Port").readString("baud"), "");  // key names keep their case
    EXPECT_EQ(key.subKey("RSBusbench.2/Port").readString("baud"), "9600");
    EXPECT_FALSE(key.valueExists("Missing"));
    EXPECT_EQ(key.readInteger("Missing", 7), 7);

    // Writing under another spelling replaces the value instead of adding a second one.
    key.writeInteger("userdataCOUNT", 5);
    EXPECT_EQ(key.readInteger("UserDataCount"), 5);
    // The other spelling replaced the value, so exactly one name containing "count" remains.
    EXPECT_EQ(key.valueNames().filter("count", Qt::CaseInsensitive).size(), 1);
}

TEST_F(SettingsTest, MachineSectionStoresPerUserWhenNotWritable)
{
    // Writable machine-wide place: the value lands there.
    {
        auto s = bb::SettingsKey::machineSection("busbench.ini", "Murvane");
        s.writeString("Port", "COM2");
        ASSERT_TRUE(s.sync());
    }
    // With a writable machine folder, the file goes into the subfolder under XDG_CONFIG_DIRS.
    EXPECT_TRUE(QFile::exists(machine.path() + "/Zerrik/busbench.ini"));

    // A machine-wide place that cannot be created (its parent is a file, which
    // stops root as well): the value is kept per user instead of being lost.
    QFile blocker(machine.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file as the machine folder means no directory can be made under it.
    qputenv("XDG_CONFIG_DIRS", blocker.fileName().toUtf8());
    {
        auto s = bb::SettingsKey::machineSection("busbench.ini", "Murvane");
        s.writeString("Port", "COM5");
        // Sync still reports success because the value went to the per-user fallback instead.
        EXPECT_TRUE(s.sync());
    }
    // Section names keep their case: the lower-case spelling finds nothing.
    EXPECT_EQ(bb::SettingsKey::machineSection("busbench.ini", "murvane").readString("port"), "");
    EXPECT_EQ(bb::SettingsKey::machineSection("busbench.ini", "Murvane").readString("port"), "COM5");
    EXPECT_TRUE(QFile::exists(home.path() + "/Zerrik/machine/busbench.ini"));
}

TEST_F(SettingsTest, ReadOnlyMachineFileIsStillRead)
{
    {
        auto s = bb::SettingsKey::machineSection("busbench.ini", "Brisel");
        s.writeString("Baud", "125");
        ASSERT_TRUE(s.sync());
    }
    const QString dir = machine.path() + "/Zerrik";
    QFile::setPermissions(dir + "/busbench.ini", QFile::ReadOwner);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    // If the owner can still write after the permissions were dropped, permissions do not bind
    // this user, and the read-only branch is skipped.
    const bool ignoresPermissions = QFileInfo(dir + "/busbench.ini").isWritable();
    if (!ignoresPermissions) {
        auto s = bb::SettingsKey::machineSection("busbench.ini", "Brisel");
        EXPECT_EQ(s.readString("baud"), "125");
        s.writeString("Baud", "500");
        // Writing over a read-only machine file still syncs, and a fresh key then reads the new
        // value.
        EXPECT_TRUE(s.sync());
        EXPECT_EQ(bb::SettingsKey::machineSection("busbench.ini", "Brisel").readString("Baud"), "500");
    }
    // Write permission is restored before any skip so the temporary folder can be deleted.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (ignoresPermissions)
        GTEST_SKIP() << "file permissions do not bind this user (root)";
}

TEST_F(SettingsTest, WindowSettingsFirstRunStoreAndLoad)
{
    QWidget window;
    window.setGeometry(100, 120, 640, 480);
    bb::UserDataLine line;
    auto key = bb::SettingsKey::user("Ethernet-Busbench.2a");
    // An empty result means no error; on a first run the line and history stay empty.
    EXPECT_TRUE(bb::loadWindowSettings(key, line, window).isEmpty());
    EXPECT_TRUE(line.text().isEmpty());
    EXPECT_EQ(line.history().size(), 0u);

    line.setText("first");
    line.addToHistory();
    line.setText("second");
    line.addToHistory();
    line.setText("\\h41\\");
    window.move(33, 44);
    window.resize(500, 300);
    EXPECT_TRUE(bb::storeWindowSettings(key, line, window).isEmpty());
    // The position is 16 bytes; the count is 2 because the current text is kept apart from the
    // history.
    EXPECT_EQ(key.readBinary("WindowPosition").size(), 16);
    EXPECT_EQ(key.readInteger("UserDataCount"), 2);

    QWidget window2;
    bb::UserDataLine line2;
    auto key2 = bb::SettingsKey::user("Ethernet-Busbench.2a");
    EXPECT_TRUE(bb::loadWindowSettings(key2, line2, window2).isEmpty());
    EXPECT_EQ(line2.text(), "\\h41\\");
    EXPECT_EQ(line2.historyEntries(), (QStringList{"first", "second"}));
    // Each loaded history entry also becomes one item of the combo box.
    EXPECT_EQ(line2.combo()->count(), 2);
    EXPECT_EQ(window2.pos(), QPoint(33, 44));
    EXPECT_EQ(window2.size(), QSize(500, 300));
}

TEST_F(SettingsTest, EmptyHistoryEntriesAreSkipped)
{
    auto key = bb::SettingsKey::user("Devicenet-Busbench.2");
    // The count is found under this spelling because value names match without case.
    key.writeInteger("UserDatacount", 3);  // another spelling of the count
    key.writeString("UserData0", "one");
    key.writeString("UserData1", "");
    key.writeString("UserData2", "three");
    key.writeBinary("WindowPosition", bb::encodeWindowPosition(QRect(-10, 5, 200, 100)));
    QWidget window;
    bb::UserDataLine line;
    EXPECT_TRUE(bb::loadWindowSettings(key, line, window).isEmpty());
    // The empty second slot is skipped, so three stored slots give two entries.
    EXPECT_EQ(line.historyEntries(), (QStringList{"one", "three"}));
    EXPECT_EQ(window.pos(), QPoint(-10, 5));

    // A damaged position reports an error and keeps what was loaded before it.
    key.writeBinary("WindowPosition", QByteArray(5, 'x'));
    QWidget window3;
    bb::UserDataLine line3;
    // Five bytes cannot be a position, so the load reports an error, but the two history entries
    // loaded before it remain.
    EXPECT_FALSE(bb::loadWindowSettings(key, line3, window3).isEmpty());
    EXPECT_EQ(line3.history().size(), 2u);
}

// Texts past the bound are left out both ways: a damaged or hostile settings file
// with megabytes per value must not freeze the window at start, and a line that
// long is not written back either.
TEST_F(SettingsTest, OverlongUserDataTextsAreNeitherLoadedNorStored)
{
    // Exactly kMaxStoredText characters is accepted; one more is rejected.
    const QString longest(bb::kMaxStoredText, QChar(u'A'));
    const QString tooLong(bb::kMaxStoredText + 1, QChar(u'B'));
    auto key = bb::SettingsKey::user("Ethernet-Busbench.2");
    key.writeString("UserData", tooLong);
    key.writeInteger("UserDataCount", 3);
    key.writeString("UserData0", "one");
    key.writeString("UserData1", tooLong);
    key.writeString("UserData2", longest);
    QWidget window;
    bb::UserDataLine line;
    EXPECT_TRUE(bb::loadWindowSettings(key, line, window).isEmpty());
    // The overlong current text leaves the line empty, and the overlong history entry is dropped
    // rather than cut.
    EXPECT_TRUE(line.text().isEmpty());
    EXPECT_EQ(line.historyEntries(), (QStringList{"one", longest}));

    line.setText(tooLong);
    line.addToHistory();
    EXPECT_TRUE(bb::storeWindowSettings(key, line, window).isEmpty());
    auto stored = bb::SettingsKey::user("Ethernet-Busbench.2");
    EXPECT_TRUE(stored.readString("UserData").isEmpty());
    QStringList entries;
    for (int i = 0; i < stored.readInteger("UserDataCount", 0); ++i)
        entries << stored.readString("UserData" + QString::number(i));
    EXPECT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries.contains(longest));
    // After storing, the longest allowed entry is present and the overlong one is in no slot.
    EXPECT_FALSE(entries.contains(tooLong));
}

TEST_F(SettingsTest, StoredPlaceIsFittedToTheScreen)
{
    // The offscreen platform's one screen; a window designed at (100, 120) 640x480.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 300);
    const auto loadInto = [](const QByteArray& stored, QWidget& window) {
        auto key = bb::SettingsKey::user("Ethernet-Busbench.2a");
        key.writeBinary("WindowPosition", stored);
        bb::UserDataLine line;
        return bb::loadWindowSettings(key, line, window);
    };
    // Builds the 16 bytes by hand as four little-endian 32-bit fields, left, top, right and
    // bottom, so values that encodeWindowPosition would not produce can be stored.
    const auto raw = [](qint32 l, qint32 t, qint32 r, qint32 b) {
        QByteArray v(16, '\0');
        const qint32 f[4] = {l, t, r, b};
        for (int i = 0; i < 4; ++i)
            qToLittleEndian<qint32>(f[i], v.data() + 4 * i);
        return v;
    };
    struct Case {
        const char* what;
        QByteArray stored;
        QPoint pos;
        QSize size;
    };
    const Case cases[] = {
        {"extremes that overflow int", raw(INT_MIN, INT_MIN, INT_MAX, INT_MAX), {100, 120}, {640, 480}},
        {"a window of 32767 x 32767", raw(0, 0, 32767, 32767), {0, 0}, {640, 480}},
        {"menu bar above the screen", raw(-100, -100, 100, 50), {100, 120}, {200, 150}},
        {"fits", raw(20, 30, 220, 130), {20, 30}, {200, 100}},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.setGeometry(100, 120, 640, 480);
        EXPECT_TRUE(loadInto(c.stored, window).isEmpty()) << c.what;
        EXPECT_EQ(window.pos(), c.pos) << c.what;
        EXPECT_EQ(window.size(), c.size) << c.what;
    }
}

TEST(WindowPosition, LittleEndianLeftTopRightBottom)
{
    const QByteArray v = bb::encodeWindowPosition(QRect(1, -2, 100, 50));
    EXPECT_EQ(v, QByteArray("\x01\0\0\0\xFE\xFF\xFF\xFF\x65\0\0\0\x30\0\0\0", 16));
    QRect r;
    // Decoding reports success, and a rectangle with a negative top comes back unchanged.
    ASSERT_TRUE(bb::decodeWindowPosition(v, &r));
    EXPECT_EQ(r, QRect(1, -2, 100, 50));
}

}  // namespace
