// TBrisel and TFB_RS_CAN offscreen, clicked like an operator, against can-sim on a
// pseudo-terminal. Settings go to temporary folders per test (the per-user key and
// the machine-wide section both).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "canlink/ui/bus_monitor_view.h"
#include "canlink/ui/converter_dialog.h"
#include "canlink/ui/converter_settings_store.h"
#include "canopen/core/network_lines.h"
#include "canopen/tests/brisel_fixture.h"
#include "canopen/ui/brisel_window.h"
#include "canopen/ui/sdo_dictionary.h"
#include "canopen/ui/frame_list_model.h"
#include "canopen/ui/network_log_model.h"
#include "common/ui/hex_box.h"
#include "common/ui/settings_store.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "canlink/io/can_serial_link.h"

using namespace brisel;
using namespace canlink;
using bb::test::waitUntil;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_user.path().toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_machine.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_window)
            m_window->close();
    }
    TBrisel& open(const QString& port, const QString& eds = {})
    {
        WindowOptions o;
        o.portOverride = port;
        o.edsPath = eds;
        m_window = std::make_unique<TBrisel>(o);
        m_window->setMessageSink([this](const QString& t) { messages << t; });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->FormActivate();
        return *m_window;
    }
    QString panel(int i) const { return m_window->statusPanel(i)->text(); }
    QColor textColour(QLineEdit* e) const { return e->palette().color(QPalette::Text); }
    void sdo(const QString& index, const QString& sub, QPushButton* button)
    {
        m_window->indexEdit->setText(index);
        m_window->subIndexEdit->setText(sub);
        button->click();
    }

    QTemporaryDir m_user;
    QTemporaryDir m_machine;
    std::unique_ptr<TBrisel> m_window;
    QStringList messages;
};

}  // namespace

TEST_F(WindowTest, NodeBoxDrivesSlaveIdAndCobIdAndAResizeKeepsATypedSlaveId)
{
    TBrisel& w = open("/dev/null-no-port");
    messages.clear();
    EXPECT_EQ(w.ComboBox1->count(), 0x7F);
    EXPECT_EQ(w.ComboBox1->itemText(0), "01");
    EXPECT_EQ(w.ComboBox1->itemText(0x7E), "7F");
    EXPECT_EQ(w.Edit1->text(), "201");
    EXPECT_EQ(w.slaveIdEdit->text(), "01");

    w.ComboBox1->setCurrentIndex(0x1E);
    emit w.ComboBox1->activated(0x1E);
    EXPECT_EQ(w.slaveIdEdit->text(), "1F");
    EXPECT_EQ(w.Edit1->text(), "21F");

    // A Slave ID typed by hand survives a resize of the window.
    w.slaveIdEdit->setText("05");
    w.resize(w.width() + 60, w.height() + 40);
    QTest::qWait(20);
    EXPECT_EQ(w.slaveIdEdit->text(), "05");
}

// Help with the page there but no program to show it (offscreen there is none).
TEST_F(WindowTest, HelpWithoutABrowserSaysWhatIsMissing)
{
    open("/dev/null-no-port");
    messages.clear();
    m_window->Help1->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("No web browser could be started")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("brisel.html")) << messages[0].toStdString();
}

TEST_F(WindowTest, RestoringAMinimizedWindowKeepsTheChosenNodeAndAHideAndShowResetsIt)
{
    TBrisel& w = open("/dev/null-no-port");
    w.ComboBox1->setCurrentIndex(0x1E);
    emit w.ComboBox1->activated(0x1E);
    w.Edit1->setText("3A1");

    // Minimized and restored: the window system shows it again, the operator's
    // choices stay (no show of the form in that sense).
    w.showMinimized();
    QTest::qWait(20);
    w.showNormal();
    QTest::qWait(20);
    EXPECT_EQ(w.ComboBox1->currentText(), "1F");
    EXPECT_EQ(w.slaveIdEdit->text(), "1F");
    EXPECT_EQ(w.Edit1->text(), "3A1");

    // Hidden and shown again: every show fills the node box anew at "01".
    w.hide();
    w.show();
    EXPECT_EQ(w.ComboBox1->currentText(), "01");
    EXPECT_EQ(w.slaveIdEdit->text(), "01");
    EXPECT_EQ(w.Edit1->text(), "201");
}

TEST_F(WindowTest, SendNeedsOneToEightBytesAndTheEchoSaysSo)
{
    TBrisel& w = open("/dev/null-no-port");
    struct Case {
        QString line;
        bool enabled;
        const char* panel2;
        QString echo;
    };
    const Case cases[] = {
        {"123456789", false, "wrong data length", "31 32 33 34 35 36 37 38 39 "},
        {"12345678", true, "data length ok", "31 32 33 34 35 36 37 38 "},
        {"\\h7F\\", true, "data length ok", "7F "},
        {"", false, "wrong data length", "empty output data"},
    };
    for (const Case& c : cases) {
        w.userData()->setText(c.line);
        EXPECT_EQ(w.SendBtn->isEnabled(), c.enabled) << c.line.toStdString();
        EXPECT_EQ(panel(2), c.panel2) << c.line.toStdString();
        EXPECT_EQ(w.Edit2->text(), c.echo) << c.line.toStdString();
        EXPECT_EQ(textColour(w.Edit2), c.enabled ? QColor(Qt::black) : QColor(Qt::red)) << c.line.toStdString();
    }
    // The echo shows the first 82 bytes of a long line.
    w.userData()->setText(QString(100, 'A'));
    EXPECT_EQ(w.Edit2->text().size(), 82 * 3);

    // "&Send" is the default button: Enter in the line sends (here to a closed port).
    EXPECT_TRUE(w.SendBtn->isDefault());
    w.userData()->setText("A");
    messages.clear();
    QTest::keyClick(w.userData()->combo()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(messages, QStringList{"Port not open, can not send"});
}

TEST_F(WindowTest, NoStoredPortShowsTheDialogWithCom1And38400AndTheChoiceIsOpenedAndStored)
{
    brisel::test::Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    QString shownPort, shownBaud;
    bool baudHidden = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<canlink::ConverterDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shownPort = d->portBox->currentText();
        shownBaud = d->baudrateBox->currentText();
        baudHidden = d->baudrateBox->isHidden();
        d->portBox->setCurrentText(sim.path());
        d->okButton->click();
    });
    poll.start();
    m_window = std::make_unique<TBrisel>();
    m_window->setMessageSink([this](const QString& t) { messages << t; });
    m_window->show();
    m_window->FormActivate();
    ASSERT_TRUE(waitUntil([&] { return m_window->session().portOpen(); }, 5000));
    EXPECT_EQ(shownPort, "COM1");
    EXPECT_EQ(shownBaud, "38400");
    EXPECT_TRUE(baudHidden);
    const ConverterSettings stored = LoadConverterSettings(ConverterSettingsKey(kConverterStore), kConverterStore);
    EXPECT_EQ(stored.port, sim.path().toStdString());
    EXPECT_EQ(stored.baudrate, "38400");

    // Further activations find the port open on the stored one and leave it be.
    QSignalSpy changes(&m_window->session().link(), &canlink::TRS_CAN::OnStateChange);
    m_window->FormActivate();
    m_window->FormActivate();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(panel(0), " CANopen");
    EXPECT_TRUE(panel(1).startsWith(" V"));
    // Every activation puts " initialize " in panel 2, over the length message.
    m_window->userData()->setText("A");
    ASSERT_EQ(panel(2), "data length ok");
    m_window->FormActivate();
    EXPECT_EQ(panel(2), " initialize ");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WindowTest, AStoredPortThatCannotBeOpenedIsSaidOnceByNameAndAnotherCanBeChosen)
{
    // A plain file: it exists, but it is no serial device.
    QFile plain(m_user.filePath("not-a-tty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString bad = plain.fileName();
    bb::SettingsKey key = ConverterSettingsKey(kConverterStore);
    ASSERT_EQ(StoreConverterSettings(key, kConverterStore, {bad.toStdString(), "38400"}), "");

    m_window = std::make_unique<TBrisel>();
    m_window->setMessageSink([this](const QString& t) { messages << t; });
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    // Each box closed activates the window again, as a window manager does.
    for (int i = 0; i < 5; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(m_window.get(), &activate);
        QTest::qWait(10);
    }
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].contains(bad)) << messages[0].toStdString();
    EXPECT_FALSE(m_window->session().portOpen());

    // "Config" is reachable: the same port chosen again is tried (and said) again,
    // another one opens.
    brisel::test::Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    QString choose;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<canlink::ConverterDialog*>(QApplication::activeModalWidget())) {
            d->portBox->setCurrentText(choose);
            d->okButton->click();
        }
    });
    poll.start();
    choose = bad;
    m_window->Config1->trigger();
    ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[1].contains(bad));
    choose = sim.path();
    m_window->Config1->trigger();
    EXPECT_TRUE(m_window->session().portOpen());
    EXPECT_EQ(m_window->session().openPortText(), sim.path());
    EXPECT_EQ(LoadConverterSettings(ConverterSettingsKey(kConverterStore), kConverterStore).port, sim.path().toStdString());
    EXPECT_EQ(messages.size(), 2) << messages.join('|').toStdString();
}

namespace {

// Every file below a folder, with its contents.
QMap<QString, QByteArray> filesBelow(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), f.readAll());
    }
    return files;
}

// The command line the demo script gives Brisel, with stand-ins for the programs it
// starts: can-sim names a line and waits, brisel writes down its arguments.
QStringList demoCommandLine(const QStringList& demoArgs)
{
    QTemporaryDir bin;
    const auto script = [&](const char* name, const QByteArray& body) {
        QFile f(bin.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    script("can-sim", "echo /dev/pts/demo-stand-in\nexec sleep 20\n");
    script("brisel", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    QProcess demo;
    demo.start("bash", QStringList{BRISEL_DEMO_SCRIPT, bin.path()} + demoArgs);
    EXPECT_TRUE(demo.waitForFinished(15000));
    EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    QFile args(bin.filePath("args"));
    if (!args.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST_F(WindowTest, TheWindowDemoLeavesTheStoredSettingsAsTheyWere)
{
    // The operator's own settings, before the demo.
    bb::SettingsKey user = bb::SettingsKey::user(TBrisel::kToolKey);
    user.writeString("UserData", "mine");
    user.writeString("UserDataCount", "1");
    user.writeString("UserData0", "mine");
    ASSERT_TRUE(user.sync());
    bb::SettingsKey converter = ConverterSettingsKey(kConverterStore);
    ASSERT_EQ(StoreConverterSettings(converter, kConverterStore, {"COM3", "19200"}), "");
    const auto userBefore = filesBelow(m_user.path());
    const auto machineBefore = filesBelow(m_machine.path());
    ASSERT_FALSE(userBefore.isEmpty());
    ASSERT_FALSE(machineBefore.isEmpty());

    // A headless demo gets no window option (the headless run would refuse it).
    EXPECT_FALSE(demoCommandLine({"--headless"}).contains("--no-store"));

    // The window as the demo starts it, on a live simulator instead of the stand-in.
    const QStringList args = demoCommandLine({});
    QCommandLineParser parser;
    addWindowOptions(parser);
    ASSERT_TRUE(parser.parse(QStringList{"brisel"} + args)) << args.join(' ').toStdString();
    WindowOptions options = readWindowOptions(parser);
    ASSERT_EQ(options.portOverride, "/dev/pts/demo-stand-in") << args.join(' ').toStdString();
    brisel::test::Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    options.portOverride = sim.path();
    m_window = std::make_unique<TBrisel>(options);
    m_window->setMessageSink([this](const QString& t) { messages << t; });
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_TRUE(waitUntil([&] { return m_window->session().portOpen(); }));

    // A line sent (into the history), the window moved, "Config" confirmed, "Exit".
    m_window->userData()->setText("demo");
    m_window->SendBtn->click();
    ASSERT_TRUE(m_window->userData()->historyEntries().contains("demo"));
    m_window->move(m_window->x() + 40, m_window->y() + 30);
    m_window->resize(m_window->width() + 50, m_window->height() + 20);
    QTimer::singleShot(50, [] {
        if (auto* d = qobject_cast<canlink::ConverterDialog*>(QApplication::activeModalWidget()))
            d->okButton->click();
    });
    m_window->Config1->trigger();
    m_window->Exit1->trigger();
    m_window.reset();

    EXPECT_EQ(filesBelow(m_user.path()), userBefore);
    EXPECT_EQ(filesBelow(m_machine.path()), machineBefore);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WindowTest, ConverterSettingsMapToTheMachineWideSection)
{
    // Nothing stored: no port, the bit rate's default.
    EXPECT_EQ(LoadConverterSettings(ConverterSettingsKey(kConverterStore), kConverterStore), (ConverterSettings{"", "57600"}));
    bb::SettingsKey key = ConverterSettingsKey(kConverterStore);
    ASSERT_EQ(StoreConverterSettings(key, kConverterStore, {"COM3", "19200"}), "");
    // The values under their own names, read back without regard to case.
    bb::SettingsKey again = bb::SettingsKey::machineSection("busbench.ini", "CANopen-Busbench RS");
    EXPECT_EQ(again.readString("rscan port"), "COM3");
    EXPECT_EQ(again.readString("RSCAN Baudrate"), "19200");
    EXPECT_EQ(LoadConverterSettings(ConverterSettingsKey(kConverterStore), kConverterStore), (ConverterSettings{"COM3", "19200"}));
    // A port without a bit rate reads the dialog's default "57600".
    key.deleteValue("RSCAN Baudrate");
    ASSERT_TRUE(key.sync());
    EXPECT_EQ(LoadConverterSettings(ConverterSettingsKey(kConverterStore), kConverterStore).baudrate, "57600");
}

TEST_F(WindowTest, SdoReadShowsBlackDataAndAnAbortShowsRedDataAndItsWordsOnInfo)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "100"});
    TBrisel& w = open(sim.path());
    ASSERT_TRUE(w.session().portOpen());
    w.slaveIdEdit->setText("05");

    sdo("1018", "01", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "BB 00 00 00 "; }));
    EXPECT_EQ(textColour(w.sdoDataEdit), QColor(Qt::black));

    // Written back unchanged with "Write" after a read of 2001:00.
    w.sdoDataEdit->setText("34 12");
    sdo("2001", "00", w.sdoWriteButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "00 00 00 00 "; }));
    sdo("2001", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "34 12 "; }));
    sdo("2001", "00", w.sdoWriteButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "00 00 00 00 "; }));
    sdo("2001", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "34 12 "; }));

    sdo("3000", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "00 00 02 06 "; }));
    EXPECT_EQ(textColour(w.sdoDataEdit), QColor(Qt::red));
    EXPECT_EQ(w.Memo2->toPlainText(),
              "Error during SDO-Transfer\n"
              "Abort code 0602 0000 at 3000:00: Object does not exist in the object dictionary");
    // Heartbeats (705) go by and leave the result where it is.
    QTest::qWait(350);
    EXPECT_EQ(w.sdoDataEdit->text(), "00 00 02 06 ");

    // A Slave ID beyond 7F or a field that is not hexadecimal sends nothing.
    const std::size_t lines = w.networkModel()->lineCount();
    w.slaveIdEdit->setText("85");
    w.sdoReadButton->click();
    w.slaveIdEdit->setText("05");
    sdo("10G0", "00", w.sdoReadButton);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "'$10G0' is not a valid integer value");
    QTest::qWait(150);
    for (std::size_t i = lines; i < w.networkModel()->lineCount(); ++i)
        EXPECT_TRUE(w.networkModel()->lineText(i).startsWith(" 705")) << w.networkModel()->lineText(i).toStdString();
}

// A value longer than four bytes: the device name is read in segments and shown whole,
// and a long Data text is written in segments and read back as it was typed.
TEST_F(WindowTest, LongValuesAreReadAndWrittenInSegmentsOnTheSdoPage)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path());
    ASSERT_TRUE(w.session().portOpen());
    w.slaveIdEdit->setText("05");

    sdo("1008", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text().size() == 60; }));
    EXPECT_EQ(w.sdoDataEdit->text(), "42 75 73 62 65 6E 63 68 20 43 41 4E 6F 70 65 6E 20 73 69 6D ");
    EXPECT_EQ(textColour(w.sdoDataEdit), QColor(Qt::black));

    // The name, read, written back unchanged into the DOMAIN and read from there.
    const QString name = w.sdoDataEdit->text();
    sdo("2200", "00", w.sdoWriteButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "00 00 00 00 "; }));
    sdo("2200", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == name; }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// With the node's EDS the SDO page offers its objects by index and name, shows a
// value read by its data type, writes "=VALUE" typed and refuses, before sending, a
// write to a constant object or one outside the limits.
TEST_F(WindowTest, WithAnEdsTheSdoPageOffersObjectsByNameAndChecksWrites)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path(), QStringLiteral(BRISEL_TEST_DATA "/sim_node.eds"));
    ASSERT_TRUE(w.session().portOpen());
    w.slaveIdEdit->setText("05");
    auto* objects = w.findChild<QComboBox*>("eObject");
    auto* value = w.findChild<QLineEdit*>("eValue");
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(value, nullptr);
    const int vendor = objects->findText("1018:01 Vendor-ID");
    ASSERT_GE(vendor, 0);
    objects->setCurrentIndex(vendor);
    emit objects->activated(vendor);
    EXPECT_EQ(w.indexEdit->text(), "1018");
    EXPECT_EQ(w.subIndexEdit->text(), "01");
    w.sdoReadButton->click();
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "BB 00 00 00 "; }));
    EXPECT_EQ(value->text(), "Vendor-ID = 0x000000BB");

    // A typed value goes out by its data type and reads back.
    w.sdoDataEdit->setText("=-42");
    sdo("2000", "00", w.sdoWriteButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "00 00 00 00 "; }));
    EXPECT_TRUE(value->text().isEmpty());
    sdo("2000", "00", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "D6 "; }));
    EXPECT_EQ(value->text(), "Set point = -42");

    // Refused in words; nothing goes on the line.
    const std::size_t lines = w.networkModel()->lineCount();
    w.sdoDataEdit->setText("41 42");
    sdo("1008", "00", w.sdoWriteButton);
    w.sdoDataEdit->setText("=101");
    sdo("2000", "00", w.sdoWriteButton);
    EXPECT_EQ(messages, (QStringList{"1008:00 Manufacturer device name is constant",
                                     "2000:00 Set point: 101 is above the high limit 100"}));
    QTest::qWait(100);
    EXPECT_EQ(w.networkModel()->lineCount(), lines);
}

// "Read all" reads every readable object of the EDS into the inventory, one after the
// other; once all are answered it can be saved as a text file.
TEST_F(WindowTest, ReadAllFillsTheInventoryAndSaveWritesIt)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path(), QStringLiteral(BRISEL_TEST_DATA "/sim_node.eds"));
    ASSERT_TRUE(w.session().portOpen());
    w.slaveIdEdit->setText("05");
    auto* readAll = w.findChild<QPushButton*>("ReadAllButton");
    auto* save = w.findChild<QPushButton*>("SaveInventoryButton");
    auto* inventory = w.findChild<QPlainTextEdit*>("InventoryMemo");
    ASSERT_TRUE(readAll && save && inventory);
    EXPECT_FALSE(save->isEnabled());
    readAll->click();
    ASSERT_TRUE(waitUntil([&] { return save->isEnabled(); }, 10000)) << inventory->toPlainText().toStdString();
    const QStringList lines = inventory->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 35);  // every readable entry of the file, in its order
    EXPECT_EQ(lines.value(0), "1000:00 Device type = 0x00000191");
    EXPECT_TRUE(lines.contains("1008:00 Manufacturer device name = Busbench CANopen sim"));
    EXPECT_TRUE(lines.contains("1018:01 Vendor-ID = 0x000000BB"));
    // The node has no RPDO parameters: its abort, in words.
    EXPECT_TRUE(lines.contains(
        "1400:01 COB-ID used by RPDO: Abort code 0602 0000: Object does not exist in the object dictionary"));
    EXPECT_FALSE(inventory->toPlainText().contains("(not read)"));

    QTemporaryDir dir;
    QString error;
    ASSERT_NE(w.sdoDictionary(), nullptr);
    ASSERT_TRUE(w.sdoDictionary()->saveInventory(dir.filePath("inventory.txt"), &error)) << error.toStdString();
    QFile saved(dir.filePath("inventory.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts), lines);
}

// Without an EDS, or with one that cannot be read, the SDO page has none of its rows;
// a file that cannot be read is said on the Info page, naming it and the line.
TEST_F(WindowTest, WithoutAnEdsTheSdoPageIsAsBefore)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.eds");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[1000]\nParameterName=Device type\nDataType=7\nAccessType=read\n");
    f.close();
    for (const QString& eds : {QString(), broken}) {
        TBrisel& w = open(sim.path(), eds);
        EXPECT_EQ(w.findChild<QComboBox*>("eObject"), nullptr);
        EXPECT_EQ(w.findChild<QLineEdit*>("eValue"), nullptr);
        EXPECT_EQ(w.Memo2->toPlainText(),
                  eds.isEmpty() ? QString()
                                : "EDS " + broken + ": line 4: AccessType \"read\" is none of ro, wo, rw, rwr, rww, const");
        m_window->close();
        m_window.reset();
    }
}

// A node that does not answer: the SDO page says so once the wait has run out, and
// the next read, of a node that answers, is shown as before.
TEST_F(WindowTest, AnUnansweredSdoReadTimesOutInWordsOnInfoAndTheNextReadIsShown)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "100"});
    TBrisel& w = open(sim.path());
    ASSERT_TRUE(w.session().portOpen());
    w.slaveIdEdit->setText("02");
    w.sdoDataEdit->setText("11 22");
    sdo("1018", "01", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return !w.Memo2->toPlainText().isEmpty(); }, 3000));
    EXPECT_EQ(w.Memo2->toPlainText(),
              "Error during SDO-Transfer\n"
              "Abort code 0504 0000 at 1018:01: SDO protocol timed out\n"
              "No SDO response from node 02");
    EXPECT_EQ(w.sdoDataEdit->text(), "11 22");
    EXPECT_EQ(textColour(w.sdoDataEdit), QColor(Qt::red));
    EXPECT_FALSE(w.session().sdoBusy());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    w.slaveIdEdit->setText("05");
    sdo("1018", "01", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "BB 00 00 00 "; }));
    EXPECT_EQ(textColour(w.sdoDataEdit), QColor(Qt::black));
}

TEST_F(WindowTest, SetOperationalBringsTheTpdoIntoTheInputListAndEveryFrameOntoNetwork)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "200"});
    TBrisel& w = open(sim.path());
    w.SetOperational1->trigger();
    FrameListModel& in = *w.inputModel();
    ASSERT_TRUE(waitUntil([&] { return in.entryCount() > 0; }, 4000));
    EXPECT_EQ(in.text(in.entry(0), FrameListModel::IdColumn), "185");
    EXPECT_EQ(in.text(in.entry(0), FrameListModel::LenColumn), "8");

    // Send to the node's RPDO1: listed as sent, and the inputs come back in its TPDO.
    w.ComboBox1->setCurrentIndex(4);
    emit w.ComboBox1->activated(4);
    ASSERT_EQ(w.Edit1->text(), "205");
    w.userData()->setText("\\h41\\\\h42\\");
    ASSERT_TRUE(w.SendBtn->isEnabled());
    w.SendBtn->click();
    ASSERT_EQ(w.outputModel()->entryCount(), 1u);
    EXPECT_EQ(w.outputModel()->lineText(0).section(';', 1), "2;41 42 ;AB");
    ASSERT_TRUE(waitUntil([&] {
        const FrameRow& last = in.entry(in.entryCount() - 1);
        return last.msg.ID == 0x185 && in.text(last, FrameListModel::HexColumn) == "41 42 00 00 00 00 00 00 ";
    }));
    EXPECT_EQ(in.text(in.entry(in.entryCount() - 1), FrameListModel::AsciiColumn), QString("AB") + QString(6, QChar(0)));

    // The data view shows the last frame's bytes (the TPDO, or a heartbeat after it).
    w.PageControl1->setCurrentWidget(w.dataView());
    EXPECT_TRUE(w.inputImage() == QByteArray("AB\0\0\0\0\0\0", 8) || w.inputImage() == QByteArray(1, 0x05));
    EXPECT_EQ(w.dataView()->hexBox()->block(), w.inputImage());

    // The Network page: NMT both ways described, the heartbeat turned operational.
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < w.networkModel()->lineCount(); ++i)
            if (w.networkModel()->lineText(i).endsWith("Heartbeat node 05: Operational"))
                return true;
        return false;
    }, 3000));
    QStringList lines;
    for (std::size_t i = 0; i < w.networkModel()->lineCount(); ++i)
        lines << w.networkModel()->lineText(i);
    EXPECT_TRUE(lines.contains(" 000         2         8000  NMT Enter Pre-Operational all nodes"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(" 000         2         0100  NMT Start all nodes")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(" 205         2         4142  RPDO1 node 05")) << lines.join('\n').toStdString();

    // Pictures of the pages to look at, when asked for.
    const QString grabs = qEnvironmentVariable("BRISEL_GRAB_DIR");
    if (!grabs.isEmpty()) {
        w.indexEdit->setText("1018");
        w.subIndexEdit->setText("01");
        w.sdoReadButton->click();
        waitUntil([&] { return w.sdoDataEdit->text() == "BB 00 00 00 "; });
        for (int page = 0; page < w.PageControl1->count(); ++page) {
            w.PageControl1->setCurrentIndex(page);
            QTest::qWait(120);
            w.grab().save(QStringLiteral("%1/brisel_page%2.png").arg(grabs).arg(page));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WindowTest, WithAnEdsTheNetworkPageDecodesPdosByTheNodesMapping)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path(), QStringLiteral(BRISEL_TEST_DATA "/pdo_node.eds"));
    EXPECT_TRUE(w.Memo2->toPlainText().isEmpty()) << w.Memo2->toPlainText().toStdString();
    w.ComboBox1->setCurrentIndex(4);
    emit w.ComboBox1->activated(4);
    w.SetOperational1->trigger();
    NetworkLogModel& net = *w.networkModel();
    const auto lineWith = [&](const QString& start) -> QString {
        for (std::size_t i = net.lineCount(); i-- > 0;)
            if (net.lineText(i).startsWith(start))
                return net.lineText(i);
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !lineWith(" 185").isEmpty(); }, 4000));

    // RPDO1 to the node, whose inputs follow its outputs into TPDO1: 12, a spare byte,
    // 23.5 as REAL32 (41 BC 00 00 little-endian), -2 as INTEGER16.
    w.userData()->setText("\\h12\\\\hAA\\\\h00\\\\h00\\\\hBC\\\\h41\\\\hFE\\\\hFF\\");
    ASSERT_TRUE(w.SendBtn->isEnabled()) << w.Edit2->text().toStdString();
    w.SendBtn->click();
    const QString tpdo = " 185         8         12AA0000BC41FEFF  TPDO1 node 05: Digital input 1 = 0x12, "
                         "Temperature = 23.5, Analog input 1 = -2";
    ASSERT_TRUE(waitUntil([&] { return lineWith(" 185") == tpdo; }, 4000)) << lineWith(" 185").toStdString();
    EXPECT_EQ(lineWith(" 205"), " 205         8         12AA0000BC41FEFF  RPDO1 node 05: Digital output 1 = 0x12, "
                                "Digital output 2 = 0xAA; 6 bytes beyond the mapping");
    // The page's view shows the decoded text once the batch is handed to it.
    EXPECT_TRUE(waitUntil([&] { return w.Memo1->toPlainText().contains(tpdo); }, 2000));

    // The file's $NODEID is the node chosen: for node 06 the COB-IDs are 186 and 206,
    // and the lines of node 05 read as without an EDS.
    w.ComboBox1->setCurrentIndex(5);
    emit w.ComboBox1->activated(5);
    EXPECT_EQ(lineWith(" 185"), " 185         8         12AA0000BC41FEFF  TPDO1 node 05");
    ASSERT_TRUE(net.pdoMap());
    EXPECT_TRUE(net.pdoMap()->find(0x186));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A DCF is made for one node: its node-ID is the one PDOs are decoded for, whatever
// the node box says; a mapping it cannot use is said on the Info page.
TEST_F(WindowTest, ADcfDecodesItsOwnNodesPdosAndSaysAMappingItCannotUse)
{
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0"});
    QTemporaryDir dir;
    const QString dcf = dir.filePath("node5.dcf");
    QFile eds(QStringLiteral(BRISEL_TEST_DATA "/pdo_node.eds"));
    QFile f(dcf);
    ASSERT_TRUE(eds.open(QIODevice::ReadOnly) && f.open(QIODevice::WriteOnly));
    f.write(eds.readAll() + "\n[DeviceComissioning]\nNodeID=0x05\n"
            "[1A01]\nParameterName=TPDO2 mapping parameter\nObjectType=0x9\n"
            "[1A01sub0]\nParameterName=Number of mapped objects\nDataType=0x0005\nAccessType=rw\nDefaultValue=1\n");
    f.close();
    TBrisel& w = open(sim.path(), dcf);
    ASSERT_EQ(w.ComboBox1->currentText(), "01");
    EXPECT_EQ(w.Memo2->toPlainText(), "TPDO2: 1A01:01 maps no object (an index, sub-index and length in bits) "
                                      "(not decoded on the Network page)");
    w.SetOperational1->trigger();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (std::size_t i = 0; i < w.networkModel()->lineCount(); ++i)
                if (w.networkModel()->lineText(i) == " 185         8         0000000000000000  TPDO1 node 05: Digital "
                                                     "input 1 = 0x00, Temperature = 0, Analog input 1 = 0")
                    return true;
            return false;
        },
        4000));
}

// The node's own mapping, read on the SDO page, decodes its PDOs in place of the file's.
TEST_F(WindowTest, AMappingReadFromTheNodeDecodesItsPdos)
{
    QTemporaryDir dir;
    QFile eds(QStringLiteral(BRISEL_TEST_DATA "/pdo_node.eds"));
    ASSERT_TRUE(eds.open(QIODevice::ReadOnly));
    QByteArray node = eds.readAll();
    // The node maps its second input first.
    ASSERT_TRUE(node.contains("DefaultValue=0x60000108"));
    node.replace("DefaultValue=0x60000108", "DefaultValue=0x60000208");
    QFile f(dir.filePath("node.eds"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(node) == node.size());
    f.close();
    brisel::test::Sim sim({"--node", "5", "--heartbeat-ms", "0", "--eds", f.fileName()});
    TBrisel& w = open(sim.path(), QStringLiteral(BRISEL_TEST_DATA "/pdo_node.eds"));
    w.ComboBox1->setCurrentIndex(4);
    emit w.ComboBox1->activated(4);
    w.SetOperational1->trigger();
    NetworkLogModel& net = *w.networkModel();
    const auto tpdo = [&] {
        for (std::size_t i = net.lineCount(); i-- > 0;)
            if (net.lineText(i).startsWith(" 185"))
                return net.lineText(i);
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return tpdo().contains("Digital input 1 = 0x00"); }, 4000)) << tpdo().toStdString();

    sdo("1A00", "01", w.sdoReadButton);
    ASSERT_TRUE(waitUntil([&] { return w.sdoDataEdit->text() == "08 02 00 60 "; }));
    EXPECT_EQ(tpdo(), " 185         8         0000000000000000  TPDO1 node 05: Digital input2 = 0x00, "
                      "Temperature = 0, Analog input 1 = 0");
    // What is read from node 05 is node 05's: node 06 is decoded by the file.
    w.ComboBox1->setCurrentIndex(5);
    emit w.ComboBox1->activated(5);
    EXPECT_EQ(describedMonitorLine(canlink::makeMessage(0x186, {0x07}), &*net.pdoMap()),
              " 186         1         07  TPDO1 node 06: Digital input 1 = 0x07; only 1 of 8 bytes, no Temperature, "
              "Analog input 1");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WindowTest, RefusedSendsAreNotListedAsSent)
{
    brisel::test::Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path());
    w.userData()->setText("A");

    // An identifier above 7FF is refused, not masked to 11 bits.
    w.Edit1->setText("1201");
    w.SendBtn->click();
    EXPECT_EQ(w.outputModel()->entryCount(), 0u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(messages[0].indexOf("7FF"), -1) << messages[0].toStdString();

    // A closed port: the link's error, no row, no history entry.
    w.Edit1->setText("201");
    w.session().closePort();
    w.SendBtn->click();
    EXPECT_EQ(w.outputModel()->entryCount(), 0u);
    EXPECT_EQ(messages.value(1), "Port not open, can not send");
    EXPECT_TRUE(w.userData()->historyEntries().isEmpty());

    // The next activation opens it again.
    w.FormActivate();
    ASSERT_TRUE(w.session().portOpen());
    w.SendBtn->click();
    EXPECT_EQ(w.outputModel()->entryCount(), 1u);
    EXPECT_EQ(w.userData()->historyEntries(), QStringList{"A"});
}

TEST_F(WindowTest, AHangUpIsOneClearTextInTheStatusPanel)
{
    brisel::test::Sim sim({"--node", "1", "--heartbeat-ms", "0"});
    TBrisel& w = open(sim.path());
    ASSERT_TRUE(w.session().portOpen());
    messages.clear();
    sim.stop();  // the converter's side of the line goes away
    ASSERT_TRUE(waitUntil([&] { return !w.session().portOpen(); }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(panel(2), QStringLiteral(" Port %1 is gone: the adapter hung up or was removed").arg(sim.path()));
}

TEST_F(WindowTest, ClearListClearsTheControlThatLastHadTheFocus)
{
    TBrisel& w = open("/dev/null-no-port");
    w.inputModel()->append(canlink::makeMessage(0x181, {1}));
    w.inputModel()->flush();
    w.outputModel()->appendSent("x", {});
    w.userData()->setText("abc");
    w.userData()->addToHistory();

    QFocusEvent focus(QEvent::FocusIn);
    QApplication::sendEvent(w.ListView2, &focus);
    w.clear1->trigger();
    EXPECT_EQ(w.inputModel()->entryCount(), 0u);
    EXPECT_EQ(w.outputModel()->entryCount(), 1u);
    QApplication::sendEvent(w.userData()->combo()->lineEdit(), &focus);
    w.clear1->trigger();
    EXPECT_TRUE(w.userData()->historyEntries().isEmpty());
    EXPECT_EQ(w.outputModel()->entryCount(), 1u);
    QApplication::sendEvent(w.ListView1, &focus);
    w.clear1->trigger();
    EXPECT_EQ(w.outputModel()->entryCount(), 0u);
}

TEST(NetworkPage, KeepsTheNewestLinesAtItsCap)
{
    NetworkLogModel m;
    const std::size_t total = NetworkLogModel::kCap + 5;
    for (std::size_t i = 0; i < total; ++i)
        m.append(canlink::makeMessage(std::uint16_t(i % 0x800), {std::uint8_t(i)}), false);
    EXPECT_EQ(m.lineCount(), NetworkLogModel::kCap);
    m.flush();
    EXPECT_EQ(std::size_t(m.rowCount()), NetworkLogModel::kCap);
    // The first five are gone; the newest is last.
    EXPECT_TRUE(m.lineText(0).startsWith(" 005         1         05")) << m.lineText(0).toStdString();
    const std::size_t last = total - 1;
    char expect[64];
    std::snprintf(expect, sizeof expect, " %3.3zx         1         %02zX", last % 0x800, last & 0xFF);
    EXPECT_TRUE(m.lineText(m.lineCount() - 1).startsWith(expect)) << m.lineText(m.lineCount() - 1).toStdString();
    // One more after a flush drops exactly one.
    m.append(canlink::makeMessage(0x181, {}), true);
    m.flush();
    EXPECT_EQ(std::size_t(m.rowCount()), NetworkLogModel::kCap);
    EXPECT_TRUE(m.lineText(0).startsWith(" 006")) << m.lineText(0).toStdString();
}

TEST(InputList, HoldsAtMost10001RowsAndDropsTheOldestFirst)
{
    FrameListModel m;
    for (std::size_t i = 0; i < FrameListModel::kCap + 1; ++i)
        m.append(canlink::makeMessage(0x181, {std::uint8_t(i)}));
    m.flush();
    EXPECT_EQ(m.entryCount(), FrameListModel::kCap + 1);
    m.append(canlink::makeMessage(0x182, {0xEE}));
    EXPECT_EQ(m.entryCount(), FrameListModel::kCap + 1);
    EXPECT_EQ(m.entry(0).msg.Data[0], 1);  // the row of frame 0 went first
    m.flush();
    EXPECT_EQ(std::size_t(m.rowCount()), FrameListModel::kCap + 1);
    EXPECT_EQ(m.text(m.entry(m.entryCount() - 1), FrameListModel::IdColumn), "182");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "ID");
}

TEST(NetworkPage, ViewFollowsTheNewestLineOrKeepsAReadersLinesAndCopiesASelection)
{
    NetworkLogModel m;
    BusMonitorView view(&m);
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto add = [&](int n, std::uint16_t id) {
        for (int i = 0; i < n; ++i)
            m.append(canlink::makeMessage(id, {std::uint8_t(i)}), false);
        m.flush();
    };
    add(int(NetworkLogModel::kCap) - 10, 0x181);
    EXPECT_TRUE(view.following());
    EXPECT_EQ(view.firstVisibleLine() + view.visibleLines(), m.rowCount());

    // A reader scrolled up to line 500 keeps those lines in sight as the page fills and turns.
    view.verticalScrollBar()->setValue(500);
    const QString shown = m.lineText(500);
    view.selectLines(500, 501);
    add(40, 0x182);  // 10 fill the page, 30 turn it
    EXPECT_FALSE(view.following());
    EXPECT_EQ(view.firstVisibleLine(), 470);
    EXPECT_EQ(m.lineText(std::size_t(view.firstVisibleLine())), shown);
    EXPECT_EQ(view.selectedText(), shown + '\n' + m.lineText(471));

    // Back at the bottom it follows again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    add(5, 0x183);
    EXPECT_TRUE(view.following());
    EXPECT_TRUE(m.lineText(m.lineCount() - 1).startsWith(" 183"));
}
