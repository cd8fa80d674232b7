// GristelWindow and SettingsDialog offscreen: start-up dialog and stored settings, range
// corrections, the full scan/start/send/remove road against gristel-sim, closing
// while inputs arrive, Send hints and the INI texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "common/ui/hex_box.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/operator_frame.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "ethernetip/io/gristel_session.h"
#include "ethernetip/ui/gristel_settings_store.h"
#include "ethernetip/ui/ini_texts.h"
#include "ethernetip/ui/main_window.h"
#include "ethernetip/ui/eds_panel.h"
#include "ethernetip/ui/settings_dialog.h"
#include "common/testing/grab_compare.h"
#include "common/testing/sim_process.h"

using namespace gristel;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts without stored settings.
        QFile::remove(bb::SettingsKey::userLocation(kToolKey));
    }
    // A window whose modal steps are recorded instead of blocking.
    std::unique_ptr<GristelWindow> makeWindow(const CommandLineOverrides& o, std::function<void(SettingsDialog&)> atDialog = {})
    {
        auto w = std::make_unique<GristelWindow>(&dialog, &state, o);
        w->setMessageSink([this](const QString& t) { messages << t; });
        w->runDialog = [this, atDialog](QDialog&) {
            dialogShown = true;
            if (atDialog)
                atDialog(dialog);
        };
        w->session()->setTiming({99 * 20, 0, 0, 1000, 5000});
        w->show();
        (void)QTest::qWaitFor([&] { return !w->startupTimer.isActive(); }, 2000);
        return w;
    }
    QString panel(GristelWindow& w, int i) { return w.statusPanel(i)->text(); }
    // A menu command, then the event loop until the session has finished with it.
    void run(GristelWindow& w, QAction* command)
    {
        command->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.session()->busy(); }, 6000));
    }

    SettingsDialog dialog;
    TStatusFenster state;
    QStringList messages;
    bool dialogShown = false;
};

TEST_F(WindowTest, StartupShowsDialogCorrectsAndStoresSettings)
{
    auto w = makeWindow({}, [](SettingsDialog& d) {
        d.deviceAddressEdit->setText("127.0.0.2");
        d.otSizeEdit->setText("600");
        d.toSizeEdit->setText("510");
        d.configPointEdit->setText("7");
    });
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(dialog.rpiBox->currentText(), "1000");  // no Interval stored yet
    EXPECT_EQ(dialog.otSizeEdit->text(), "505");
    EXPECT_EQ(dialog.toSizeEdit->text(), "509");
    EXPECT_EQ(w->session()->otSize(), 505);
    EXPECT_EQ(panel(*w, 2), "Initializing");
    EXPECT_EQ(panel(*w, 0), "EtherNet/IP");
    EXPECT_TRUE(panel(*w, 1).startsWith(" V"));
    EXPECT_FALSE(w->startConnectionAction->isEnabled());
    EXPECT_TRUE(w->removeConnectionAction->isEnabled());

    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    EXPECT_EQ(key.readString("DAddr"), "127.0.0.2");
    EXPECT_EQ(key.readInteger("Interval", -1), 3);
    EXPECT_EQ(key.readString("ConfigPoint"), "7");

    // Settings applies at once: a point of 300 is one byte (44) and shows 100.
    dialog.otPointEdit->setText("300");
    w->SettingsClick();
    EXPECT_EQ(dialog.otPointEdit->text(), "100");
    EXPECT_EQ(bb::SettingsKey::user(kToolKey).readString("OTPoint"), "100");
    EXPECT_TRUE(state.lines().contains("Change Settings"));
    dialog.toPointEdit->setText("abc");
    w->SettingsClick();
    EXPECT_EQ(state.lines().last(), "Error changing or storing settings");
    dialog.close();
}

// Help with the page there but no program to show it (offscreen there is none).
TEST_F(WindowTest, HelpWithoutABrowserSaysWhatIsMissing)
{
    auto w = makeWindow({});
    messages.clear();
    w->helpAction->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("No web browser could be started")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("gristel.html")) << messages[0].toStdString();
}

TEST_F(WindowTest, ScanStartSendRemoveAgainstSimulator)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--product-name", "Gateway 9"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    EXPECT_FALSE(dialogShown);

    run(*w, w->scanDeviceAction);
    EXPECT_TRUE(state.lines().contains("Gateway 9")) << state.lines().join('|').toStdString();
    EXPECT_EQ(panel(*w, 2), "Device found 127.0.0.2");
    ASSERT_TRUE(w->startConnectionAction->isEnabled());

    w->startConnectionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(*w, 2) == "connected to 127.0.0.2"; }, 3000));
    EXPECT_FALSE(w->scanDeviceAction->isEnabled() || w->settingsAction->isEnabled() || w->startConnectionAction->isEnabled());

    w->UserData->setText("ABC");
    EXPECT_FALSE(w->SendBtn->isEnabled());
    EXPECT_EQ(panel(*w, 3), "wrong data length (3<>8)");
    w->UserData->setText("Gristel!");
    ASSERT_TRUE(w->SendBtn->isEnabled());
    EXPECT_EQ(panel(*w, 3), "data length ok");
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    ASSERT_EQ(w->sentModel->entryCount(), 1u);
    EXPECT_EQ(w->sentModel->entry(0).bytes, "Gristel!");
    EXPECT_EQ(w->UserData->historyEntries(), QStringList{"Gristel!"});
    ASSERT_TRUE(sim.waitForLine("output;1;47 72 69 73 74 65 6C 21", 2000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->monitorModel->entryCount() > 0 && w->monitorModel->entry(w->monitorModel->entryCount() - 1).bytes == "Gristel!"; },
        2000));
    EXPECT_EQ(w->dataView->hexBox()->block(), "Gristel!");

    if (qEnvironmentVariableIsSet("GRISTEL_SCREENSHOT"))
        w->grab().save(qEnvironmentVariable("GRISTEL_SCREENSHOT"));

    w->removeConnectionAction->trigger();
    EXPECT_EQ(panel(*w, 2), "disconnected");
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 1000));
    EXPECT_TRUE(w->scanDeviceAction->isEnabled() && w->settingsAction->isEnabled() && w->startConnectionAction->isEnabled());
}

// With the simulator's EDS: the dialog offers the connections by name; one Gristel
// cannot open says why and fills nothing; the exclusive owner fills the points,
// sizes and RPI; an RPI outside its range keeps OK from closing the dialog and says
// why. Scan then names the identity difference (the file's major revision is 3,
// the simulator's 1), Start connects with the file's values (the simulator takes
// no others), and the choice is stored.
TEST_F(WindowTest, EdsConnectionFillsTheDialogAndScanComparesTheIdentity)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {"--ot-point", "150", "--to-point", "120", "--ot-size", "16",
                                                "--to-size", "12"});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    const QString eds = GRISTEL_TEST_DATA "/gristel_sim.eds";
    auto w = makeWindow({}, [&eds](SettingsDialog& d) {
        d.deviceAddressEdit->setText("127.0.0.2");
        d.setOwnAddress("127.0.0.1");
        ASSERT_TRUE(d.edsPanel->loadEds(eds)) << d.edsPanel->note().toStdString();
        QComboBox* connections = d.edsPanel->connectionBox;
        ASSERT_EQ(connections->count(), 3);
        EXPECT_EQ(connections->itemText(1), "Connection1: Exclusive Owner (exclusive owner)");
        EXPECT_EQ(connections->itemText(2), "Connection2: Input Only (input only)");

        connections->setCurrentIndex(2);
        emit connections->activated(2);
        EXPECT_EQ(d.edsPanel->note(), "Connection2 has no O->T data (input only or listen only): Gristel's connection sends 1 "
                                 "to 505 bytes");
        EXPECT_EQ(d.otPointEdit->text(), "100");

        connections->setCurrentIndex(1);
        emit connections->activated(1);
        EXPECT_EQ(d.configPointEdit->text(), "1");
        EXPECT_EQ(d.otPointEdit->text(), "150");
        EXPECT_EQ(d.toPointEdit->text(), "120");
        EXPECT_EQ(d.otSizeEdit->text(), "16");
        EXPECT_EQ(d.toSizeEdit->text(), "12");
        EXPECT_EQ(d.rpiBox->currentText(), "500");
        EXPECT_EQ(d.edsPanel->note(), "RPI 200 to 1000 ms");

        QSignalSpy ok(&d, &SettingsDialog::okClicked);
        d.rpiBox->setCurrentIndex(0);
        EXPECT_EQ(d.edsPanel->note(), "RPI 100 ms is outside the range of Connection1 in the EDS (RPI 200 to 1000 ms)");
        d.okButton->click();
        EXPECT_EQ(ok.count(), 0);
        d.rpiBox->setCurrentIndex(2);
        EXPECT_EQ(d.edsPanel->note(), "RPI 200 to 1000 ms");
        if (qEnvironmentVariableIsSet("GRISTEL_DIALOG_SCREENSHOT"))
            d.grab().save(qEnvironmentVariable("GRISTEL_DIALOG_SCREENSHOT"));
    });
    ASSERT_TRUE(dialogShown);

    const QString difference = "The device differs from its EDS: major revision 1 (EDS 3)";
    run(*w, w->scanDeviceAction);
    EXPECT_TRUE(state.lines().contains(difference)) << state.lines().join('|').toStdString();
    EXPECT_TRUE(messages.contains(difference));
    EXPECT_EQ(panel(*w, 2), "Device found 127.0.0.2");
    w->startConnectionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(*w, 2) == "connected to 127.0.0.2"; }, 3000))
        << sim.lines().join('|').toStdString();
    EXPECT_EQ(w->session()->otSize(), 16);
    ASSERT_TRUE(sim.waitForLine("forward_open;ok", 1000));
    EXPECT_TRUE(sim.lines().filter("forward_open;ok").value(0).endsWith(" rpi=500"));
    w->removeConnectionAction->trigger();
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 2000));

    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    EXPECT_EQ(key.readString("EDSFile"), eds);
    EXPECT_EQ(key.readInteger("EDSConnection", 0), 1);
    EXPECT_EQ(key.readString("OTPoint"), "150");
    // The stored choice comes back with the file, without filling the fields again.
    SettingsDialog again;
    GristelSettings stored = LoadGristelSettings(key);
    stored.otLen = "9";
    again.setSettings(stored);
    EXPECT_EQ(again.edsPanel->connectionNumber(), 1);
    EXPECT_EQ(again.otSizeEdit->text(), "9");
    EXPECT_EQ(again.settings().edsFile, eds.toStdString());
}

TEST_F(WindowTest, ClosingWhileInputsArriveSendsForwardCloseFirst)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    run(*w, w->scanDeviceAction);
    w->startConnectionAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->session()->ioState() == IoConnection::kReceiving; }, 3000));
    w->close();
    // The window goes once the Forward Close is answered and the link closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 3000));
    EXPECT_TRUE(messages.contains("Class 1 Connection removed"));
    EXPECT_TRUE(state.lines().contains("TCP-Connection closed"));
    ASSERT_TRUE(sim.waitForLine("tcp;closed", 2000));
    const int fc = sim.indexOf("connection;closed forward close");
    ASSERT_GE(fc, 0);
    EXPECT_LT(fc, sim.indexOf("tcp;closed"));
    // Command-line values are not written back.
    EXPECT_FALSE(bb::SettingsKey::user(kToolKey).valueExists("DAddr"));
}

// --connect (the demo): Start follows the scan once it has succeeded.
TEST_F(WindowTest, ConnectOptionScansThenStarts)
{
    bb::test::SimProcess sim(GRISTEL_SIM_PATH, {});
    ASSERT_TRUE(sim.waitForLine("listening;"));
    CommandLineOverrides o{"127.0.0.2", "127.0.0.1", 0};
    o.connect = true;
    auto w = makeWindow(o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel(*w, 2) == "connected to 127.0.0.2"; }, 5000))
        << state.lines().join('|').toStdString();
    EXPECT_LT(state.lines().indexOf("Device found 127.0.0.2"), state.lines().indexOf("Start Class 1 Connection"));
    w->removeConnectionAction->trigger();
    EXPECT_TRUE(sim.waitForLine("connection;closed forward close", 2000));
}

TEST_F(WindowTest, SendWithoutConnectionShowsHints)
{
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    w->UserData->setText("12345678");
    ASSERT_TRUE(w->SendBtn->isEnabled());
    w->SendBtnClick();
    EXPECT_EQ(w->sentModel->entryCount(), 0u);
    EXPECT_TRUE(state.isVisible());
    EXPECT_EQ(state.width(), 400);
    EXPECT_EQ(state.lines().mid(state.lines().size() - 4),
              (QStringList{"Device not connected!", "Do before transmitting data :",
                           "1. Scan device (Menu:Options->Scan Device)",
                           "2. Start class 1 connection (Menu:Options->Start Class 1 Connection)"}));
    state.hide();
}

// Settings applies and stores at once; a store that cannot be written says so.
TEST_F(WindowTest, SettingsThatCannotBeStoredSayIt)
{
    auto w = makeWindow({});
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    const QString blocker = dir.filePath("not-a-folder");  // no store below a plain file
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    w->SettingsClick();
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(state.lines().last(), "Error changing or storing settings");
    EXPECT_TRUE(state.isVisible());
    state.hide();
    dialog.close();
}

// Enter in the user-data line presses Send while Send is enabled (here: the hints,
// since no connection is up), and does nothing while the length is wrong.
TEST_F(WindowTest, EnterInTheLinePressesSend)
{
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    QLineEdit* edit = w->UserData->combo()->lineEdit();
    w->UserData->setText("ABC");
    const int before = state.lines().size();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(state.lines().size(), before);
    EXPECT_FALSE(state.isVisible());
    w->UserData->setText("12345678");
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_TRUE(state.isVisible());
    EXPECT_EQ(state.lines().last(), "2. Start class 1 connection (Menu:Options->Start Class 1 Connection)");
    state.hide();
}

// Both lists show every byte as its character; the time column is as wide as a
// stamp, and the rest of each list's width goes 1/7 to the length, 2/7 to the hex
// and the remainder to the ASCII column.
TEST_F(WindowTest, ListsShowBytesAsCharactersInColumnsSplitInSevenths)
{
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    const QByteArray bytes("A\0\x01\x7F\xE4", 5);
    const QString chars = QString::fromLatin1(bytes);
    for (bb::TelegramListModel* m : {w->sentModel, w->monitorModel}) {
        m->append(bytes);
        EXPECT_EQ(m->asciiText(m->entry(0)), chars);
    }
    for (bb::TelegramListView* v : {w->sentView, w->monitorView}) {
        const int width = v->viewport()->width();
        const int time = v->fontMetrics().horizontalAdvance("-99:99.99,999-");
        const int part = (width - time) / 7;
        ASSERT_GT(part, 20) << v->objectName().toStdString();
        EXPECT_EQ(v->columnWidth(0), time);
        EXPECT_EQ(v->columnWidth(1), part);
        EXPECT_EQ(v->columnWidth(2), 2 * part);
        EXPECT_EQ(v->columnWidth(3), width - time - 3 * part);
    }
}

// Each list's menu holds "clear list" beside the gap toggle; the gap column is
// remembered under the tool's key.
TEST_F(WindowTest, ClearListAndTheRememberedGapColumn)
{
    auto w = makeWindow({});
    for (auto [view, model] : {std::pair{w->sentView, w->sentModel}, std::pair{w->monitorView, w->monitorModel}}) {
        const QList<QAction*> actions = view->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), "&clear list");
        EXPECT_EQ(actions[1], w->frame()->gapToggle());
        model->append(QByteArray("ABC"));
        actions[0]->trigger();
        EXPECT_EQ(model->entryCount(), 0u);
    }
    EXPECT_FALSE(w->frame()->gapColumnShown());
    w->frame()->gapToggle()->trigger();
    EXPECT_TRUE(w->monitorModel->gapColumnShown());
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 3000));
    EXPECT_EQ(bb::SettingsKey::user(kToolKey).readInteger("GapColumn", -1), 1);
    w.reset();
    auto again = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    EXPECT_TRUE(again->frame()->gapColumnShown());
    EXPECT_TRUE(again->sentModel->gapColumnShown());
}

// Grabs the main window in a few states, with fixed list entries so no clock
// shows. With GRISTEL_GRAB_DIR set it writes <state>.png there; with
// GRISTEL_GRAB_REFERENCE set as well it compares every grab pixel by pixel with the
// PNG of the same name there. Used to check that a change of the window's
// construction leaves it looking exactly as before.
TEST_F(WindowTest, GrabsMatchTheReferenceImages)
{
    const QString outDir = qEnvironmentVariable("GRISTEL_GRAB_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "set GRISTEL_GRAB_DIR (and GRISTEL_GRAB_REFERENCE to compare)";
    bb::test::GrabComparer grabs(outDir, qEnvironmentVariable("GRISTEL_GRAB_REFERENCE"));
    auto w = makeWindow({"127.0.0.2", "127.0.0.1", 0});
    const auto grab = [&](const QString& name) { grabs.grab(*w, name); };
    grab("idle");

    w->UserData->setText("\\h41\\\\h42\\ abcde");  // 8 bytes: Send enabled, black echo
    for (int i = 0; i < 3; ++i) {
        const QByteArray b = QByteArray("AB\x01\x7F\0\xE4", 6).repeated(i + 1);
        w->sentModel->append(bb::TelegramEntry{"09:05.07,04" + QString::number(i), int(b.size()), b});
        w->monitorModel->append(bb::TelegramEntry{"09:05.08,04" + QString::number(i), int(b.size()), b});
    }
    w->sentModel->flush();
    w->monitorModel->flush();
    grab("lists");

    w->UserData->setText("ABC");  // wrong length: red echo, Send disabled
    grab("wrong_length");

    w->dataView->showBlock(QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\x01\x02", 38));
    w->pages->setCurrentWidget(w->dataView);
    grab("data");
    EXPECT_TRUE(grabs.differing().isEmpty()) << grabs.differing().join(", ").toStdString();
}

TEST(IniTexts, ReplacesTextsOnlyWithMatchingProgramName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gristel.ini");
    {
        // As an operator writes it.
        QFile ini(path);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Name]\r\nPname=gristel\r\n[Texte]\r\nits_progstat_4=verbunden mit\r\n"
                  "its_progstat_2=Suche, bitte warten\r\n");
    }
    EXPECT_EQ(IniTextsPath("/opt/bb/gristel"), "/opt/bb/gristel.ini");
    OperatorTexts t;
    ASSERT_TRUE(ReadIniTexts(path, "gristel", t));
    EXPECT_EQ(t.connectedTo, "verbunden mit");
    EXPECT_EQ(t.scanning, "Suche, bitte warten");
    EXPECT_EQ(t.deviceFound, "Device found");  // missing keys keep their default
    OperatorTexts other;
    EXPECT_FALSE(ReadIniTexts(path, "holvast", other));
    EXPECT_EQ(other.connectedTo, "connected to");
    EXPECT_FALSE(ReadIniTexts(dir.filePath("missing.ini"), "gristel", other));
}

}  // namespace
