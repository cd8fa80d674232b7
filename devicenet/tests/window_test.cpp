// TMurvane and TFeldbus offscreen, used like an operator, against can-sim's DeviceNet
// slaves on a real pseudo-terminal. Settings go to temporary user and machine
// configuration folders per test.
#include "common/ui/hex_box.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/user_data_line.h"
#include "devicenet/io/murvane_session.h"
#include "devicenet/tests/murvane_sim.h"
#include "canlink/ui/bus_monitor_view.h"
#include "canlink/ui/converter_dialog.h"
#include "canlink/ui/converter_settings_store.h"
#include "devicenet/ui/murvane_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace murvane;
using murvane::test::DnSim;

namespace {

constexpr int kWaitMs = 8000;

class MurvaneWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_user.path().toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_machine.path().toLocal8Bit());
    }
    void TearDown() override
    {
        m_window.reset();
        qunsetenv("XDG_CONFIG_DIRS");
    }

    TMurvane& open(MurvaneOptions o)
    {
        m_window = std::make_unique<TMurvane>(o);
        m_window->setMessageSink([this](const QString& t) { messages << t; });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    TMurvane& open(const DnSim& sim, int mac)
    {
        MurvaneOptions o;
        o.port = sim.path().toStdString();
        o.mac = mac;
        return open(o);
    }
    bool waitOpen() { return QTest::qWaitFor([&] { return m_window->session()->slaveOpen(); }, kWaitMs); }
    QString panel(int i) const { return m_window->statusPanel(i)->text(); }
    QStringList info() const { return m_window->infoPage->toPlainText().split('\n', Qt::SkipEmptyParts); }
    void type(const QString& text) { m_window->userData()->setText(text); }

    QTemporaryDir m_user;
    QTemporaryDir m_machine;
    std::unique_ptr<TMurvane> m_window;
    QStringList messages;
};

}  // namespace

TEST_F(MurvaneWindowTest, FirstShowSetsThePanelsTheSlaveIdsAndTheMenus)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    EXPECT_EQ(w.windowTitle(), "Murvane");
    EXPECT_EQ(panel(0), " Devicenet");
    EXPECT_TRUE(panel(1).startsWith(" V"));
    EXPECT_EQ(w.slaveIdBox->count(), 63);
    EXPECT_EQ(w.slaveIdBox->itemText(0), "1");
    EXPECT_EQ(w.slaveIdBox->itemText(62), "63");
    EXPECT_EQ(w.slaveIdBox->currentText(), "5");
    QStringList tabs;
    for (int i = 0; i < w.pages->count(); ++i)
        tabs << w.pages->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Monitor", "Data", "Info", "Network"}));
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"File", "Options", "Help"}));
    EXPECT_EQ(w.configAction->text(), "Config");
    EXPECT_EQ(w.resetAction->text(), "Reset");
    EXPECT_TRUE(w.converterDialog()->baudrateBox->isHidden());
    // Send is the form's default button; the hex echo is drawn in button face.
    EXPECT_TRUE(w.sendButton->isDefault());
    const QWidget* echo = w.findChild<QLineEdit*>("Edit1");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->palette().color(QPalette::Base), w.palette().color(QPalette::Button));
    // Before the slave is open any parsed line may go.
    EXPECT_FALSE(w.sendButton->isEnabled());  // empty line
    type("A");
    EXPECT_EQ(panel(2), "Data length unchecked");
    EXPECT_TRUE(w.sendButton->isEnabled());
    EXPECT_TRUE(info().contains("Slave 5 added to internal list"));
    EXPECT_FALSE(w.statusPanel(3)->isVisible());  // no converter bytes dropped
}

// Help with the page there but no program to show it (offscreen there is none): the
// operator learns that a browser is missing, not that the page is.
TEST_F(MurvaneWindowTest, HelpWithoutABrowserSaysWhatIsMissing)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    messages.clear();
    w.helpAction->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("No web browser could be started")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("murvane.html")) << messages[0].toStdString();
}

TEST_F(MurvaneWindowTest, InitializeStaysInPanel2UntilTheLineOrTheSlaveChangesIt)
{
    // A stored line is evaluated at the first show, yet " initialize " is what panel 2
    // says until the operator types or the slave opens (here it never does).
    bb::SettingsKey key = bb::SettingsKey::user(TMurvane::kToolKey);
    key.writeString("UserData", "ABCD");
    ASSERT_TRUE(key.sync());
    DnSim sim({"--dn-slave", "5:4:4", "--dn-mode", "silent"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    QTest::qWait(200);
    EXPECT_EQ(panel(2), " initialize ");
    EXPECT_TRUE(w.sendButton->isEnabled());  // the restored line is evaluated all the same
    type("A");
    EXPECT_EQ(panel(2), "Data length unchecked");
}

TEST_F(MurvaneWindowTest, TheNetworkPageKeepsItsFirstColumnsInViewUnderLongLines)
{
    // 20 output bytes and 12 input bytes: reassembled lines far wider than the page.
    DnSim sim({"--dn-slave", "5:12:20"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(waitOpen());
    type("ABCDEFGHIJKLMNOPQRST");
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.inputModel()->entryCount() >= 1; }, kWaitMs));
    QTest::qWait(2 * TMurvane::kNetworkBatchMs);
    w.flushNetwork();
    ASSERT_TRUE(w.networkPage->toPlainText().contains("reassembled from 3 fragments"));
    const auto scrolled = [&] { return w.networkPage->horizontalScrollBar()->value(); };
    EXPECT_GT(w.networkPage->horizontalScrollBar()->maximum(), 0);  // the lines are wider than the page
    EXPECT_EQ(scrolled(), 0) << "before the page is shown";
    w.pages->setCurrentWidget(w.networkPage);
    QTest::qWait(2 * TMurvane::kNetworkBatchMs);
    EXPECT_EQ(scrolled(), 0) << "when the page opens";
    QTest::qWait(700);  // more lines arrive while it is shown
    w.flushNetwork();
    EXPECT_EQ(scrolled(), 0) << "while lines arrive";
    // ... and the page still follows the newest line.
    EXPECT_EQ(w.networkPage->verticalScrollBar()->value(), w.networkPage->verticalScrollBar()->maximum());
}

TEST_F(MurvaneWindowTest, AHangUpIsOneClearTextInTheStatusPanel)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(waitOpen());
    messages.clear();
    sim.stop();  // the converter's side of the line goes away
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.session()->portOpen(); }, kWaitMs));
    const QString gone = QStringLiteral(" Port %1 is gone: the adapter hung up or was removed").arg(sim.path());
    EXPECT_EQ(panel(2), gone);
    EXPECT_TRUE(w.statusPanel(2)->styleSheet().contains("red"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // The master stopped with the line: no time-out after time-out on the Info page.
    const int lines = info().size();
    QTest::qWait(1500);
    EXPECT_EQ(info().size(), lines) << info().join('\n').toStdString();
    type("A");  // typing does not hide it
    EXPECT_EQ(panel(2), gone);
}

TEST_F(MurvaneWindowTest, LengthCheckSendMonitorDataViewAndNetworkPage)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(waitOpen());
    type("\\h01\\\\h02\\\\h03\\");
    EXPECT_EQ(panel(2), "wrong data length (3<>4)");
    EXPECT_TRUE(w.statusPanel(2)->styleSheet().contains("red"));
    EXPECT_FALSE(w.sendButton->isEnabled());
    type("\\h01\\\\h00\\\\h83\\D");
    EXPECT_EQ(panel(2), "data length ok");
    EXPECT_FALSE(w.statusPanel(2)->styleSheet().contains("red"));
    ASSERT_TRUE(w.sendButton->isEnabled());
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    w.outputModel()->flush();
    ASSERT_EQ(w.outputModel()->entryCount(), 1u);
    // Byte 0 shows as a blank, every other byte as its character.
    EXPECT_EQ(w.outputModel()->lineText(0).section(';', 1),
              QString("4;01 00 83 44 ;") + QChar(0x01) + QChar(' ') + QChar(0x83) + QChar('D'));
    EXPECT_EQ(w.userData()->historyEntries(), QStringList{"\\h01\\\\h00\\\\h83\\D"});

    // The slave echoes: one Monitor row, and the data view shows the input image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.inputModel()->entryCount() == 1; }, kWaitMs));
    EXPECT_EQ(w.inputModel()->entry(0).bytes, QByteArray("\x01\x00\x83\x44", 4));
    w.pages->setCurrentWidget(w.dataView());
    EXPECT_EQ(w.dataView()->hexBox()->block(), QByteArray("\x01\x00\x83\x44", 4));
    // Unchanged inputs add no row.
    QTest::qWait(800);
    w.inputModel()->flush();
    EXPECT_EQ(w.inputModel()->entryCount(), 1u);

    w.flushNetwork();
    const QStringList network = w.networkPage->toPlainText().split('\n');
    ASSERT_GE(network.size(), 12);
    EXPECT_EQ(network[0], "42E : 6 : 00 4B 03 01 03 00  : Allocate Predefined Master/Slave Connection Set:DeviceNet:Instance=1BOI\t");
    EXPECT_TRUE(network[1].startsWith("42B : 3 : 00 CB 00  : SlavesExplizitUnconnectedResponseMessage Slave5\t"));
    EXPECT_TRUE(network[1].section('\t', 1).toInt() >= 0 && !network[1].section('\t', 1).isEmpty());
    EXPECT_TRUE(network.contains("42D : 4 : 01 00 83 44  : Master (ID=5) poll command\t" + network.filter("42D : 4").value(0).section('\t', 1)));

    // MURVANE_GRAB_DIR: a screenshot of each page, to look at.
    if (const QString dir = qEnvironmentVariable("MURVANE_GRAB_DIR"); !dir.isEmpty()) {
        for (int i = 0; i < w.pages->count(); ++i) {
            w.pages->setCurrentIndex(i);
            w.grab().save(dir + "/murvane_" + w.pages->tabText(i).toLower() + ".png");
        }
        w.pages->setCurrentWidget(w.networkPage);
    }
    // A double click copies the whole page.
    QApplication::clipboard()->clear();
    QTest::mouseDClick(w.networkPage->viewport(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), w.networkPage->toPlainText());
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    // "clear" in the page's menu empties it.
    const QList<QAction*> menu = w.networkPage->actions();
    const auto clear = std::find_if(menu.begin(), menu.end(), [](QAction* a) { return a->objectName() == "clear1"; });
    ASSERT_NE(clear, menu.end());
    (*clear)->trigger();
    EXPECT_TRUE(w.networkPage->toPlainText().isEmpty());
    EXPECT_EQ(w.networkPage->verticalScrollBar()->maximum(), 0);
}

TEST_F(MurvaneWindowTest, ActivatingTheWindowAgainKeepsTheExchangeAndTheMacSelection)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(waitOpen());
    w.slaveIdBox->setCurrentText("9");
    const int added = info().count("Slave 5 added to internal list");
    for (int i = 0; i < 3; ++i) {
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&w, &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        w.hide();
        w.show();
    }
    QTest::qWait(100);
    EXPECT_TRUE(w.session()->slaveOpen());
    EXPECT_EQ(w.session()->slave().MACID, 5);
    EXPECT_EQ(w.slaveIdBox->currentText(), "9");
    EXPECT_EQ(info().count("Slave 5 added to internal list"), added);
    EXPECT_FALSE(info().contains("Deinitialization"));
}

TEST_F(MurvaneWindowTest, ResetOpensTheSlaveAtTheSelectedMacId)
{
    DnSim sim({"--dn-slave", "5:4:4", "--dn-slave", "7:2:6"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(waitOpen());
    w.slaveIdBox->setCurrentText("7");
    w.resetAction->trigger();
    EXPECT_TRUE(info().contains("Slave 7 added to internal list"));
    ASSERT_TRUE(waitOpen());
    EXPECT_EQ(w.session()->slave().MACID, 7);
    w.flushNetwork();
    EXPECT_TRUE(w.networkPage->toPlainText().contains("\n43E : 6 : 00 4B 03 01 03 00  : Allocate"));
    // The length check follows the new slave's consumed size.
    type("ABC");
    EXPECT_EQ(panel(2), "wrong data length (3<>6)");
}

TEST_F(MurvaneWindowTest, ConfigStoresTheMachineSectionAndRestartsOnItsPortKeepingTheMac)
{
    DnSim sim({"--dn-slave", "3:4:4"});
    ASSERT_TRUE(sim.ok());
    MurvaneOptions o;
    o.mac = 3;
    TMurvane& w = open(o);  // the stored port: COM2 by default, which this machine lacks
    EXPECT_FALSE(w.session()->portOpen());
    EXPECT_TRUE(info().filter("Init Error").size() + info().filter("Operation only").size() == 1) << info().join('\n').toStdString();
    EXPECT_TRUE(info().filter("Hardware COM").isEmpty());

    w.converterDialog()->setSettings({sim.path().toStdString(), "38400"});
    w.applyConfig();
    ASSERT_TRUE(waitOpen());
    EXPECT_EQ(w.slaveIdBox->currentText(), "3");
    EXPECT_EQ(w.session()->slave().MACID, 3);
    EXPECT_EQ(canlink::LoadConverterSettings(canlink::ConverterSettingsKey(kFeldbusStore), kFeldbusStore).port, sim.path().toStdString());

    // The next start reads the stored port.
    m_window.reset();
    MurvaneOptions again;
    again.mac = 3;
    open(again);
    ASSERT_TRUE(waitOpen());
}

TEST_F(MurvaneWindowTest, DroppedConverterBytesAreShownAndTheExchangeGoesOn)
{
    DnSim sim({"--dn-slave", "5:4:4", "--corrupt-every", "3"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel(3).isEmpty(); }, kWaitMs));
    EXPECT_TRUE(panel(3).startsWith("RS side: ")) << panel(3).toStdString();
    EXPECT_TRUE(w.statusPanel(3)->isVisible());
    EXPECT_TRUE(panel(3).contains("bytes dropped"));
    EXPECT_FALSE(info().filter("Corrupted Can-Message on RS Side.").isEmpty());
    // An answer of the opening lost with a corrupted read leaves the slave not existing
    // until Reset, as the operator would do.
    int resets = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (w.session()->slave().SlaveState == DnSlaveState::NotExisting && resets < 5) {
                ++resets;
                w.resetAction->trigger();
            }
            return w.session()->slaveOpen();
        },
        3 * kWaitMs));
}

TEST_F(MurvaneWindowTest, NoStoreLeavesEveryStoredSettingAsItWas)
{
    // What the demo runs: --no-store. A line sent, another typed, Config accepted, the
    // window closed: the settings folders hold the same files with the same bytes.
    bb::SettingsKey key = bb::SettingsKey::user(TMurvane::kToolKey);
    key.writeString("UserData", "kept");
    ASSERT_TRUE(key.sync());
    const auto snapshot = [](const QString& dir) {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            files << f.fileName() + ":" + (f.open(QIODevice::ReadOnly) ? f.readAll().toHex() : QByteArray("?"));
        }
        files.sort();
        return files;
    };
    const QStringList user = snapshot(m_user.path());
    const QStringList machine = snapshot(m_machine.path());
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    MurvaneOptions o;
    o.port = sim.path().toStdString();
    o.noStore = true;
    TMurvane& w = open(o);
    EXPECT_EQ(w.userData()->text(), "kept");
    type("ABCD");
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    type("WXYZ");
    w.applyConfig();
    w.move(w.pos() + QPoint(17, 9));
    w.close();
    m_window.reset();
    EXPECT_EQ(snapshot(m_user.path()), user);
    EXPECT_EQ(snapshot(m_machine.path()), machine);
}

TEST_F(MurvaneWindowTest, ClosingStoresTheLineAndItsHistoryPerUser)
{
    DnSim sim({"--dn-slave", "5:4:4"});
    ASSERT_TRUE(sim.ok());
    TMurvane& w = open(sim, 5);
    type("ABCD");
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    // Murvane's history compares without regard to case: "abcd" is already there.
    type("abcd");
    QTest::mouseClick(w.sendButton, Qt::LeftButton);
    EXPECT_EQ(w.userData()->historyEntries(), QStringList{"ABCD"});
    type("WXYZ");
    w.close();
    const bb::SettingsKey key = bb::SettingsKey::user(TMurvane::kToolKey);
    EXPECT_EQ(key.readString("UserData"), "WXYZ");
    EXPECT_EQ(key.readInteger("UserDataCount"), 1);
    EXPECT_EQ(key.readString("UserData0"), "ABCD");
    EXPECT_EQ(key.readBinary("WindowPosition").size(), 16);
    m_window.reset();
    MurvaneOptions o;
    o.port = sim.path().toStdString();
    TMurvane& back = open(o);
    EXPECT_EQ(back.userData()->text(), "WXYZ");
    EXPECT_EQ(back.userData()->historyEntries(), QStringList{"ABCD"});
    EXPECT_EQ(back.slaveIdBox->currentText(), "1");
}
