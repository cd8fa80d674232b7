// Holvast's window against holvast-sim over a veth pair: the test process moves
// into the controller's namespace, the window takes the adapter there, the scan
// dialog finds the device, Set gives it its address and name, Start connects, and
// Send's bytes come back in the monitor list; the address proposal's probes,
// auto-send, the diagnostic window and factory reset against the same device.
// As root only (CI).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "common/testing/qt_print.h"
#include "common/testing/sim_process.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/operator_frame.h"
#include "common/ui/user_data_line.h"
#include "profinet/io/holvast_session.h"
#include "profinet/tests/veth_network.h"
#include "profinet/ui/dialogs.h"
#include "profinet/ui/gsdml_dialog.h"
#include "profinet/ui/main_window.h"

namespace {

using holvast::test::VethNetwork;

template <typename P>
bool WaitUntil(P done, int ms)
{
    for (int waited = 0; waited < ms && !done(); waited += 50)
        QTest::qWait(50);
    return done();
}

// HOLVAST_GRAB_DIR: a screenshot of a window at a step, to look at.
void Grab(QWidget* w, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("HOLVAST_GRAB_DIR"); !dir.isEmpty())
        w->grab().save(dir + "/holvast_" + name + ".png");
}

// The waits that only pace a person, cut short; the dots and steps stay.
holvast::WindowTiming ShortWindowWaits()
{
    holvast::WindowTiming t;
    t.probePauseMs = 100;
    return t;
}

TEST(WindowSession, ScanSetStartSendOverVeth)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << "Holvast window session skipped: " << why.toStdString();
    VethNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                           {"--interface", VethNetwork::deviceIf(), "--name",
                                                            "nexilus-pn-2", "--no-ip"}));
    ASSERT_TRUE(sim.waitForLine("ready;", 5000));
    ASSERT_TRUE(net.enterControllerNamespace());

    TStatusFenster state;
    holvast::HolvastWindow form(&state, false);
    QStringList boxes;
    form.setMessageSink([&](const QString& t) { boxes << t; });
    holvast::CommissioningTiming timing = holvast::CommissioningTiming::shortWaits();
    timing.controller.scanCollectMs = 1500;  // time to look at the dialog while answers are collected
    form.setTiming(ShortWindowWaits(), timing);
    form.setAdapterOverride(VethNetwork::controllerIf());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.scanSetDeviceAction->isEnabled(); }, 3000)) << boxes.join('\n').toStdString();
    EXPECT_EQ(form.statusPanel(2)->text(), "Init OK");

    holvast::ScanDialog* dialog = form.scanDialog();
    form.scanSetDeviceAction->trigger();
    ASSERT_TRUE(dialog->isVisible());
    // The device answered and is listed, but the collection goes on: no device is
    // shown before it ends.
    ASSERT_TRUE(WaitUntil([&] { return dialog->stationList->count() == 1; }, 3000));
    EXPECT_FALSE(form.factoryResetAction->isEnabled()) << "still collecting";
    EXPECT_EQ(dialog->statusLabel->text(), "Scanning...");
    EXPECT_EQ(dialog->macLabel->text(), "NEXILUS-MAC:");
    // About 4 s of answers, then the device found is shown and may be reset.
    ASSERT_TRUE(WaitUntil([&] { return form.factoryResetAction->isEnabled(); }, 8000)) << dialog->statusLabel->text().toStdString();
    EXPECT_EQ(dialog->statusLabel->text(), "Name: nexilus-pn-2 /  IP-Addr: 0.0.0.0");
    EXPECT_FALSE(form.startAction->isEnabled()) << "a longer name is not the wanted one";

    // Set: address (with the adapter's /24 mask), then the name; then the device
    // writes. Set right after Signal waits for Signal's answer.
    QTest::mouseClick(dialog->signalButton, Qt::LeftButton);
    QTest::mouseClick(dialog->setButton, Qt::LeftButton);
    EXPECT_TRUE(sim.waitForLine("dcp;signal", 3000));
    ASSERT_TRUE(sim.waitForLine("dcp;ip;172.16.48.233;255.255.255.0;172.16.48.233", 5000));
    ASSERT_TRUE(sim.waitForLine("dcp;name;nexilus-pn", 15000));
    ASSERT_TRUE(WaitUntil([&] { return !dialog->isVisible(); }, 10000));
    EXPECT_TRUE(state.lines().contains("Setting ok")) << state.lines().join('\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();

    // A second scan sees the new values, and Start is enabled.
    form.scanSetDeviceAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return form.startAction->isEnabled(); }, 8000));
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    EXPECT_EQ(form.statusPanel(4)->text(), "nexilus-pn");

    form.startAction->trigger();
    EXPECT_TRUE(form.stopAction->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return form.session()->connectionState() == 3 && !form.session()->starting(); }, 20000));
    EXPECT_EQ(form.statusPanel(2)->text(), "Connected - Running");
    form.UserData->setText("ABCDEFGH");
    ASSERT_TRUE(form.sendButton->isEnabled());
    QTest::mouseClick(form.sendButton, Qt::LeftButton);
    // The lists take their entries in batches on a timer.
    EXPECT_TRUE(WaitUntil([&] { return form.frame()->outputModel()->rowCount() == 1; }, 1000));
    ASSERT_TRUE(WaitUntil([&] { return form.frame()->monitorModel()->rowCount() == 1; }, 3000));
    EXPECT_EQ(form.session()->inputImage(), QByteArray("ABCDEFGH"));

    form.stopAction->trigger();
    EXPECT_EQ(form.statusPanel(2)->text(), "Bus stopped");
    EXPECT_TRUE(form.startAction->isEnabled());
    form.close();
}

// The address proposal steps over an address that answers the echo; the diagnostic
// window gets the devices and the frames; auto-send takes the history in turn and
// stops with the connection; factory reset is judged by the device's answer.
TEST(WindowSession, ProposalDiagnosticsAutoSendFactoryReset)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << "Holvast window session skipped: " << why.toStdString();
    VethNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    // 172.16.48.2 answers pings: the proposal must go on to .3.
    ASSERT_EQ(QProcess::execute("ip", {"-n", net.deviceNs(), "addr", "add", "172.16.48.2/24", "dev", VethNetwork::deviceIf()}), 0);
    bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                           {"--interface", VethNetwork::deviceIf(), "--ip",
                                                            "172.16.48.233/255.255.255.0"}));
    ASSERT_TRUE(sim.waitForLine("ready;", 5000));
    const QString simMac = sim.lines().first().section(';', 2, 2);
    ASSERT_TRUE(net.enterControllerNamespace());

    TStatusFenster state;
    holvast::HolvastWindow form(&state, true);  // "/D"
    QStringList boxes;
    form.setMessageSink([&](const QString& t) { boxes << t; });
    form.setTiming(ShortWindowWaits(), holvast::CommissioningTiming::shortWaits());
    form.setAdapterOverride(VethNetwork::controllerIf());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.scanSetDeviceAction->isEnabled(); }, 3000)) << boxes.join('\n').toStdString();
    holvast::ScanDialog* dialog = form.scanDialog();
    // The probes show in the scan dialog; status panel 4 is the station name's.
    ASSERT_TRUE(WaitUntil([&] { return dialog->probeLabel->text().startsWith("probing 172.16.48."); }, 3000));
    EXPECT_EQ(form.statusPanel(4)->text(), "");
    ASSERT_TRUE(WaitUntil([&] { return dialog->proposalButton->text() != "xx.xx.xx.xx"; }, 6000));
    EXPECT_EQ(dialog->proposalButton->text(), "172.16.48.3");
    EXPECT_EQ(dialog->probeLabel->text(), "");

    // The scan shows the diagnostic window with the device's MAC and the frames.
    holvast::DiagnosticWindow* diag = form.diagnosticWindow();
    form.scanSetDeviceAction->trigger();
    EXPECT_TRUE(diag->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return form.startAction->isEnabled(); }, 5000)) << dialog->statusLabel->text().toStdString();
    const QStringList diagLines = diag->memo->toPlainText().split(u'\n');
    Grab(dialog, "scan_dialog");
    Grab(diag, "diagnostic");
    EXPECT_TRUE(diagLines.contains(":" + simMac)) << diagLines.join('\n').toStdString();
    EXPECT_TRUE(diagLines.contains(" Received:   "));
    EXPECT_FALSE(diagLines.filter("88 92 FE FF 05 01 ").isEmpty()) << "the identify response's dump";
    QTest::mouseClick(dialog->signalButton, Qt::LeftButton);  // Signal
    EXPECT_TRUE(sim.waitForLine("dcp;signal", 3000));
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);

    // Auto-send: the two history lines in turn every 200 ms, echoed into the monitor.
    form.startAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return form.session()->connectionState() == 3 && !form.session()->starting(); }, 10000))
        << state.lines().join('\n').toStdString() << sim.lines().join('\n').toStdString();
    for (const char* line : {"AAAAAAAA", "BBBBBBBB"}) {
        form.UserData->setText(line);
        QTest::mouseClick(form.sendButton, Qt::LeftButton);
    }
    form.autoSendInterval->setCurrentIndex(0);
    emit form.autoSendInterval->activated(0);
    form.autoSendCheck->click();
    EXPECT_EQ(form.autoSendCheck->text(), "Autosend On");
    auto* monitor = form.frame()->monitorModel();
    ASSERT_TRUE(WaitUntil([&] { return monitor->rowCount() >= 5; }, 5000)) << monitor->rowCount();
    EXPECT_GE(form.frame()->outputModel()->rowCount(), 5);
    Grab(&form, "autosend");
    Grab(&state, "state");

    // Stop ends it: the next tick sees no connection and stops the timer.
    form.stopAction->trigger();
    QTest::qWait(500);
    const int sent = form.frame()->outputModel()->rowCount();
    QTest::qWait(600);
    EXPECT_EQ(form.frame()->outputModel()->rowCount(), sent);
    EXPECT_FALSE(form.autoSendTimer.isActive());

    // A scan unticks auto-send and selects 1000 ms. FactoryReset (still enabled
    // from Stop) chosen while the scan collects answers follows when it is through.
    form.scanSetDeviceAction->trigger();
    EXPECT_FALSE(form.autoSendCheck->isChecked());
    EXPECT_EQ(form.autoSendCheck->text(), "Autosend Off");
    EXPECT_EQ(form.autoSendInterval->currentText(), "1000 ms");
    ASSERT_TRUE(form.factoryResetAction->isEnabled());
    form.factoryResetAction->trigger();
    EXPECT_EQ(form.statusPanel(2)->text(), "Factory-Reset");
    EXPECT_TRUE(sim.waitForLine("dcp;factory-reset", 3000)) << state.lines().join('\n').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return form.statusPanel(2)->text() == "Factory-Reset-OK"; }, 3000))
        << form.statusPanel(2)->text().toStdString();
    EXPECT_TRUE(state.lines().contains("Factory-Reset-OK"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    form.close();
}

// A station that answers without a DeviceID block is "No device found" for Set, but
// once the dialog is closed it may be reset, and started with the wanted name and address.
TEST(WindowSession, StationWithoutDeviceIdMayBeResetAndStarted)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << "Holvast window session skipped: " << why.toStdString();
    VethNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                           {"--interface", VethNetwork::deviceIf(), "--no-device-id"}));
    ASSERT_TRUE(sim.waitForLine("ready;", 5000));
    ASSERT_TRUE(net.enterControllerNamespace());

    TStatusFenster state;
    holvast::HolvastWindow form(&state, false);
    form.setMessageSink([](const QString&) {});
    form.setTiming(ShortWindowWaits(), holvast::CommissioningTiming::shortWaits());
    form.setAdapterOverride(VethNetwork::controllerIf());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.scanSetDeviceAction->isEnabled(); }, 3000));
    holvast::ScanDialog* dialog = form.scanDialog();
    form.scanSetDeviceAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dialog->statusLabel->text() == "No device found" && dialog->stationList->count() == 1; }, 5000))
        << dialog->statusLabel->text().toStdString();
    EXPECT_FALSE(dialog->setButton->isEnabled()) << "no Set without a DeviceID";
    EXPECT_TRUE(dialog->isVisible()) << "the dialog waits for the operator";
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);
    EXPECT_TRUE(form.factoryResetAction->isEnabled());
    EXPECT_TRUE(form.startAction->isEnabled());
    EXPECT_FALSE(state.lines().contains("Show Values Set"));
    form.close();
}

}  // namespace

// The session handles the adapter's frames on its own thread as they arrive and
// keeps the output period with its timer: a whole relation, Send's bytes echoed
// back into the monitor, and no thread started for it.
TEST(WindowSession, SessionStartsNoThreadOfItsOwn)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << "Holvast session skipped: " << why.toStdString();
    VethNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                           {"--interface", VethNetwork::deviceIf()}));
    ASSERT_TRUE(sim.waitForLine("ready;", 5000));
    ASSERT_TRUE(net.enterControllerNamespace());
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const auto before = threads();

    holvast::HolvastSession session;
    session.setTiming(holvast::ControllerTiming::shortWaits());
    QList<QByteArray> inputs;
    QObject::connect(&session, &holvast::HolvastSession::inputTelegram, [&](const QByteArray& b) {
        EXPECT_EQ(QThread::currentThread(), session.thread());
        inputs << b;
    });
    ASSERT_FALSE(session.openAdapter(VethNetwork::controllerIf()).has_value());
    ASSERT_TRUE(session.startConnection());
    ASSERT_TRUE(WaitUntil([&] { return session.connectionState() == 3 && !session.starting(); }, 20000));
    ASSERT_TRUE(session.sendOutput("ABCDEFGH"));
    EXPECT_TRUE(WaitUntil([&] { return inputs.contains("ABCDEFGH"); }, 5000)) << "the device's echo never came";
    EXPECT_EQ(threads(), before) << "the session started a thread";
    session.stopConnection();
}

// With the device's GSDML loaded: the scan names the station's product, Start
// connects the modules chosen in the GSDML dialog, their data goes both ways, and
// Read I&M0 shows the identification in the state window.
TEST(WindowSession, GsdmlModulesAndIm0OverVeth)
{
    const QString why = VethNetwork::unavailableReason();
    if (!why.isEmpty())
        GTEST_SKIP() << "Holvast window session skipped: " << why.toStdString();
    VethNetwork net;
    ASSERT_TRUE(net.ok()) << net.error().toStdString();
    bb::test::SimProcess sim("ip", VethNetwork::inNamespace(net.deviceNs(), HOLVAST_SIM_PATH,
                                                           {"--interface", VethNetwork::deviceIf(), "--gsdml",
                                                            HOLVAST_SIM_GSDML}));
    ASSERT_TRUE(sim.waitForLine("ready;", 5000));
    ASSERT_TRUE(net.enterControllerNamespace());

    TStatusFenster state;
    holvast::HolvastWindow form(&state, false);
    QStringList boxes;
    form.setMessageSink([&](const QString& t) { boxes << t; });
    form.setTiming(ShortWindowWaits(), holvast::CommissioningTiming::shortWaits());
    form.setAdapterOverride(VethNetwork::controllerIf());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.scanSetDeviceAction->isEnabled(); }, 3000)) << boxes.join('\n').toStdString();

    holvast::GsdmlDialog& gsdml = *form.gsdmlDialog();
    QString error;
    ASSERT_TRUE(gsdml.load(HOLVAST_SIM_GSDML, &error)) << error.toStdString();
    ASSERT_TRUE(gsdml.chooseModule(1, "IDM_30"));
    ASSERT_TRUE(gsdml.chooseModule(2, "IDM_31"));
    gsdml.show();
    Grab(&gsdml, "gsdml_dialog");
    QTest::mouseClick(gsdml.okButton, Qt::LeftButton);

    holvast::ScanDialog* dialog = form.scanDialog();
    form.scanSetDeviceAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return form.startAction->isEnabled(); }, 8000)) << dialog->statusLabel->text().toStdString();
    EXPECT_EQ(dialog->statusLabel->text(), "Name: nexilus-pn /  IP-Addr: 172.16.48.233 /  Holvast Sim I/O");
    QTest::mouseClick(dialog->closeButton, Qt::LeftButton);

    form.startAction->trigger();
    ASSERT_TRUE(WaitUntil([&] { return form.session()->connectionState() == 3 && !form.session()->starting(); }, 20000));
    form.UserData->setText("Z");  // DO 8 in slot 2, echoed into DI 8 in slot 1
    ASSERT_TRUE(form.sendButton->isEnabled());
    QTest::mouseClick(form.sendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.session()->inputImage() == QByteArray("Z"); }, 3000));
    // Each way the bytes by slot: DO 8 of slot 2 sent, DI 8 of slot 1 back, in the
    // lists and on the Data page.
    bb::TelegramListModel* sent = form.frame()->outputModel();
    bb::TelegramListModel* monitor = form.frame()->monitorModel();
    const auto hex = [](bb::TelegramListModel* m, int row) {
        return m->data(m->index(row, bb::TelegramListModel::HexColumn)).toString();
    };
    ASSERT_TRUE(WaitUntil([&] { return sent->rowCount() == 1; }, 1000));
    EXPECT_EQ(hex(sent, 0), "2.1: 5A");
    ASSERT_TRUE(WaitUntil([&] { return monitor->rowCount() > 0 && hex(monitor, monitor->rowCount() - 1) == "1.1: 5A"; }, 3000))
        << hex(monitor, monitor->rowCount() - 1).toStdString();
    const holvast::SlotDataView* view = form.slotDataView();
    ASSERT_TRUE(view->row(1, 1) && view->row(2, 1));
    EXPECT_EQ(view->row(1, 1)->text(holvast::SlotDataView::InputColumn), "5A");
    EXPECT_EQ(view->row(2, 1)->text(holvast::SlotDataView::OutputColumn), "5A");
    EXPECT_EQ(view->row(2, 1)->text(holvast::SlotDataView::InputColumn), "");

    form.readIm0Action->trigger();
    const QString im0 = "I&M0: vendor 0x002A, order ID BB-PN-SIM-1, serial number SIM-0001, hardware revision 1, "
                        "software revision V1.0.0";
    ASSERT_TRUE(WaitUntil([&] { return state.lines().contains(im0); }, 3000)) << state.lines().join('\n').toStdString();
    form.stopAction->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}
