// TolvikWindow offscreen on the simulated back-end, and on the serial back-end against
// tolvik-sim over a pseudo-terminal: the real widgets clicked, the real models and
// the state window read.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTableWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include "common/testing/pty_pair.h"
#include "common/testing/sim_process.h"
#include "common/testing/qt_print.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "profibus/io/tolvik_session.h"
#include "profibus/ui/bus_settings_store.h"
#include "profibus/ui/bus_settings_dialog.h"
#include "profibus/ui/tolvik_window.h"

namespace tolvik {
namespace {

using bb::test::waitUntil;

TolvikOptions simOptions(const std::string& module = "4 Byte In, 4 Byte Out")
{
    TolvikOptions o;
    o.backend = "sim";
    o.port = "SIM";
    o.gsd = TOLVIK_GSD_DIR "/QZGW2079.GSD";
    o.module = module;
    return o;
}

struct Window : ::testing::Test {
    std::unique_ptr<TolvikWindow> w;
    QStringList boxes;

    void start(const TolvikOptions& o = simOptions())
    {
        w = std::make_unique<TolvikWindow>(o);
        w->setMessageSink([this](const QString& t) { boxes << t; });
        w->show();
        ASSERT_TRUE(waitForLine("Open: OK!")) << w->stateWindow()->lines().join('\n').toStdString();
    }
    bool waitForLine(const QString& line, int ms = 5000)
    {
        return waitUntil([&] { return w->stateWindow()->lines().contains(line); }, ms);
    }
    void type(const QString& text)
    {
        w->UserData->setText(text);
        w->UserData->evaluate();
    }
};

TEST_F(Window, TheLineIsCheckedAgainstTheOutputLength)
{
    start();
    type("ABC");
    EXPECT_EQ(w->statusPanel(3)->text(), "wrong data length (3<>4)");
    EXPECT_TRUE(w->UserData->echo()->styleSheet().contains("red"));
    EXPECT_FALSE(w->SendBtn->isEnabled());
    type("ABCD");
    EXPECT_EQ(w->statusPanel(3)->text(), "data length ok");
    EXPECT_TRUE(w->SendBtn->isEnabled());
    type(QString(100, 'x'));
    EXPECT_EQ(w->UserData->echo()->text().count("78"), TolvikWindow::kEchoBytes);
}

// Help with the page there but no program to show it (offscreen there is none): the
// operator learns that a browser is missing, not that the page is.
TEST_F(Window, HelpWithoutABrowserSaysWhatIsMissing)
{
    start();
    boxes.clear();
    w->helpAction->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("No web browser could be started")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith("tolvik.html")) << boxes[0].toStdString();
}

TEST_F(Window, TheFirstActivationSetsTheListColumnsAndTheStatusPanelWidths)
{
    start();
    // TOLVIK_SCREENSHOT=<name>.png: the window on each page, and the bus settings.
    if (qEnvironmentVariableIsSet("TOLVIK_SCREENSHOT")) {
        const QString path = qEnvironmentVariable("TOLVIK_SCREENSHOT");
        for (int i = 0; i < w->pages->count(); ++i) {
            w->pages->setCurrentIndex(i);
            w->grab().save(QString(path).replace(".png", QStringLiteral("-%1.png").arg(i)));
        }
        w->pages->setCurrentIndex(0);
        w->busDialog()->adjustSize();
        w->busDialog()->grab().save(QString(path).replace(".png", "-busDialog.png"));
    }
    QHeaderView* out = w->frame()->outputView()->header();
    const int col0 = w->frame()->outputView()->fontMetrics().horizontalAdvance("-99:99.99,999-");
    EXPECT_EQ(out->sectionSize(0), col0);
    // The width the columns were cut from: column 3 is what is left of it less 4.
    const int width = out->sectionSize(0) + out->sectionSize(1) + out->sectionSize(2) + out->sectionSize(3) + 4;
    ASSERT_GT(width, col0 + 7 * 10);
    const int part = (width - col0) / 7;
    EXPECT_EQ(out->sectionSize(1), part - 1);
    EXPECT_EQ(out->sectionSize(2), 2 * part - 1);
    QHeaderView* in = w->frame()->monitorView()->header();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(in->sectionSize(c), out->sectionSize(c)) << "column " << c;

    EXPECT_EQ(w->statusPanel(0)->text(), " Profibus DP");
    EXPECT_TRUE(w->statusPanel(1)->text().startsWith(" V"));
    EXPECT_EQ(w->statusPanel(2)->text(), "SIM");
    for (int i = 0; i < 3; ++i) {
        QLabel* p = w->statusPanel(i);
        EXPECT_EQ(p->width(), p->fontMetrics().horizontalAdvance(p->text() + "mm")) << "panel " << i;
    }
}

TEST_F(Window, ClearListEmptiesWhatLastHadTheFocus)
{
    start();
    QWidget* outView = w->frame()->outputView();
    QWidget* inView = w->frame()->monitorView();
    QWidget* lineEdit = w->UserData->combo()->lineEdit();
    for (QWidget* target : {outView, inView, lineEdit})
        EXPECT_TRUE(target->actions().contains(w->clearListAction));
    EXPECT_EQ(w->clearListAction->text(), "&clear list");
    type("ABCD");
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        w->monitorModel->flush();
        return w->monitorModel->rowCount() > 0;
    }));
    w->outputModel->flush();
    ASSERT_EQ(w->outputModel->rowCount(), 1);
    ASSERT_EQ(w->UserData->combo()->count(), 1);
    const auto focus = [](QWidget* target) {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(target, &in);
    };

    focus(outView);
    w->clearListAction->trigger();
    w->outputModel->flush();
    w->monitorModel->flush();
    EXPECT_EQ(w->outputModel->rowCount(), 0);
    EXPECT_GT(w->monitorModel->rowCount(), 0);
    EXPECT_EQ(w->UserData->combo()->count(), 1);

    focus(lineEdit);
    w->clearListAction->trigger();
    EXPECT_EQ(w->UserData->combo()->count(), 0);
    w->monitorModel->flush();
    EXPECT_GT(w->monitorModel->rowCount(), 0);

    focus(inView);
    w->clearListAction->trigger();
    w->monitorModel->flush();
    EXPECT_EQ(w->monitorModel->rowCount(), 0);
}

TEST(Feldbus, TheGsdFileDialogStartsInTheDocumentsFolder)
{
    // The documents folder as the desktop names it, in the test's private config.
    QTemporaryDir docs;
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + docs.path().toUtf8() + "\"\n");
    dirs.close();
    BusSettingsDialog busDialog;
    const std::unique_ptr<QFileDialog> d = busDialog.makeGsdFileDialog();
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(docs.path()).canonicalPath());
    EXPECT_EQ(d->windowTitle(), "GSD Datei suchen");
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d->defaultSuffix(), "GSD");
    EXPECT_TRUE(d->nameFilters().first().startsWith("GSD-Datei (*.GSD"));
    dirs.remove();
}

TEST_F(Window, SendListsOnceAndTheEchoedInputsReachTheMonitorAndDiagnose)
{
    start();
    type("ABCD");
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    w->outputModel->flush();
    EXPECT_EQ(w->outputModel->rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] {
        w->monitorModel->flush();
        return w->monitorModel->rowCount() > 0 &&
               w->monitorModel->data(w->monitorModel->index(w->monitorModel->rowCount() - 1, 2)).toString().startsWith("41 42 43 44");
    }));
    EXPECT_EQ(w->lSlaveInfo->text(), "Slave 1: 4 Byte In, 4 Byte Out");
    EXPECT_EQ(w->eNormDiag->text(), "00 0C 00 00 20 79 ");
}

TEST_F(Window, TheDiagnosePageSaysTheDiagnosisInWordsBelowItsHexLines)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return w->eNormDiag->text() == "00 0C 00 00 20 79 "; }));
    const auto* words = w->findChild<QPlainTextEdit*>("eDiagWords");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->toPlainText(), "watchdog on\nmaster 0\nident 0x2079 (the file's)");
}

TEST_F(Window, AutosendStepsThroughTheHistoryAndSkipsALineOfAnotherLength)
{
    start();
    for (const QString& l : {"AAAA", "BBB", "CCCC"})
        w->UserData->restoreHistoryEntry(l);
    w->UserData->combo()->setCurrentIndex(-1);
    w->autosendCheck->setChecked(true);
    EXPECT_EQ(w->autosendCheck->text(), "Autosend On");
    for (int i = 0; i < 3; ++i)
        w->autosendTick();
    w->outputModel->flush();
    ASSERT_EQ(w->outputModel->rowCount(), 2);
    EXPECT_EQ(w->session()->outputImage(), QByteArray("CCCC"));
    // Activating the window again switches it off.
    w->FormActivate();
    EXPECT_FALSE(w->autosendCheck->isChecked());
    EXPECT_EQ(w->autosendInterval->currentText(), "1000 ms");
}

TEST_F(Window, Dpv1TabReadsARecordAndStopConnKeepsTheWindowWorking)
{
    start();
    EXPECT_TRUE(w->startConnButton->isEnabled());
    EXPECT_FALSE(w->readButton->isEnabled());
    QTest::mouseClick(w->startConnButton, Qt::LeftButton);
    EXPECT_TRUE(w->readButton->isEnabled());
    ASSERT_TRUE(waitForLine("DPE Initiate confirmation positive!"));
    w->lengthEdit->setText("4");
    QTest::mouseClick(w->readButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w->dpv1InLine->text() == " 2A 00 20 79"; }));
    w->dpv1OutLine->setText("AB");
    EXPECT_EQ(w->dpv1OutEcho->text(), "41 42 ");
    EXPECT_EQ(w->session()->dpv1Out(), QByteArray("AB"));
    QTest::mouseClick(w->stopConnButton, Qt::LeftButton);
    EXPECT_TRUE(w->startConnButton->isEnabled());
    EXPECT_FALSE(w->transferButton->isEnabled());
    ASSERT_TRUE(waitForLine("DPE connection has been destroyed! Ref: 1"));
}

TEST_F(Window, TheModuleChangeRestartsOnTheModuleChosenAndStoresTheSettings)
{
    TolvikOptions o = simOptions();
    start(o);
    // A run with settings from the command line stores none: start one without.
    w->close();
    w.reset();
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    BusSettings stored;
    stored.backend = "sim";
    stored.gsdFile = TOLVIK_GSD_DIR "/QZGW2079.GSD";
    stored.modulName = "4 Byte In, 4 Byte Out";
    ASSERT_TRUE(StoreBusSettings(key, stored).isEmpty());
    start(TolvikOptions{});
    w->runDialog = [](BusSettingsDialog& d) {
        EXPECT_GT(d.ModulName->count(), 10);
        d.ModulName->setCurrentText("8 Byte In, 8 Byte Out");
        return int(QDialog::Accepted);
    };
    const int from = int(w->stateWindow()->lines().size());
    w->changeModule();
    // The dialog comes once the old driver has stopped.
    ASSERT_TRUE(waitForLine("  module: store new module in registry"))
        << w->stateWindow()->lines().mid(from).join('\n').toStdString();
    const QStringList after = w->stateWindow()->lines().mid(from);
    EXPECT_EQ(after.mid(0, 3), (QStringList{"CHANGE MODULE", "  module: Close Slave", "  module: select module"}));
    // The slave is released before the dialog, not told to a stopped driver after it.
    const int closed = int(after.indexOf("Close: OK!"));
    ASSERT_GE(closed, 3) << after.join('\n').toStdString();
    EXPECT_GT(after.indexOf("  module: store new module in registry"), closed);
    EXPECT_FALSE(after.contains("DP_NOT_OPEN"));
    ASSERT_TRUE(waitUntil([&] { return w->lSlaveInfo->text() == "Slave 1: 8 Byte In, 8 Byte Out"; }));
    EXPECT_EQ(LoadBusSettings(bb::SettingsKey::user(kToolKey)).modulName, "8 Byte In, 8 Byte Out");
    type("ABCDEFGH");
    EXPECT_TRUE(w->SendBtn->isEnabled());
}

// A modular device's file: the dialog shows the device, a module per further slot
// and the parameters with the file's texts; what is chosen goes into Chk_Cfg and
// Set_Prm and is stored with the file's name.
TEST_F(Window, TheBusDialogChoosesTheSlotsAndParametersOfAGsdFile)
{
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    BusSettings stored;
    stored.backend = "sim";
    stored.gsdFile = TOLVIK_TEST_GSD_DIR "/remote_io.gsd";
    stored.modulName = "DI 8x24V";
    ASSERT_TRUE(StoreBusSettings(key, stored).isEmpty());
    // The simulated slave is the gateway: it refuses this device's open.
    w = std::make_unique<TolvikWindow>(TolvikOptions{});
    w->setMessageSink([this](const QString& t) { boxes << t; });
    w->show();
    ASSERT_TRUE(waitForLine("  init: open slave"));
    w->runDialog = [](BusSettingsDialog& d) {
        EXPECT_EQ(d.GsdDeviceLabel->text(), "Halvor Automation RIO-8 Kopfstation, ident 0x0B5A");
        EXPECT_EQ(d.GsdSlots->rowCount(), 3);  // Max_Module 4: slots 2 to 4
        auto* slot2 = qobject_cast<QComboBox*>(d.GsdSlots->cellWidget(0, 0));
        auto* slot3 = qobject_cast<QComboBox*>(d.GsdSlots->cellWidget(1, 0));
        EXPECT_TRUE(slot2 && slot3);
        if (!slot2 || !slot3)
            return int(QDialog::Rejected);
        slot2->setCurrentText("DO 8x24V \u00BDA");
        slot3->setCurrentText("AI 2x Strom \u00DC");
        EXPECT_EQ(d.GsdParameters->rowCount(), 4);
        for (int row = 0; row < d.GsdParameters->rowCount(); ++row) {
            auto* value = qobject_cast<QComboBox*>(d.GsdParameters->cellWidget(row, 1));
            const QString name = d.GsdParameters->item(row, 0)->text();
            if (name == "Netzfrequenz") {
                EXPECT_EQ(value->itemText(1), "60 Hz");  // its PrmText
                value->setCurrentIndex(0);               // 50 Hz: 0
            } else if (name == "Filterzeit") {
                value->setCurrentText("1000");
            }
        }
        return int(QDialog::Accepted);
    };
    w->changeModule();
    ASSERT_TRUE(waitForLine("  module: store new module in registry"));
    const BusSettings now = LoadBusSettings(bb::SettingsKey::user(kToolKey));
    EXPECT_EQ(now.moreModules, (std::vector<std::string>{"DO 8x24V \u00BDA", "AI 2x Strom \u00DC"}));
    EXPECT_EQ(now.parameters, (std::vector<std::string>{"Netzfrequenz=0", "Filterzeit=1000"}));
    const bb::ByteSpan cfg = w->session()->configuration();
    EXPECT_EQ(bb::Bytes(cfg.begin(), cfg.end()), (bb::Bytes{0x10, 0x20, 0x51}));
    const bb::ByteSpan prm = w->session()->userParameters();
    // Station 80 00 00 01 (Netzfrequenz bits 4-5 now 0), DO 00, AI 15 03 E8.
    EXPECT_EQ(bb::Bytes(prm.begin(), prm.end()), (bb::Bytes{0x80, 0x00, 0x00, 0x01, 0x00, 0x15, 0x03, 0xE8}));
    // Another file: the choices stored with the first do not count for it.
    bb::SettingsKey other = bb::SettingsKey::user(kToolKey);
    other.writeString("GSDFile", TOLVIK_GSD_DIR "/QZGW2079.GSD");
    EXPECT_TRUE(LoadBusSettings(other).moreModules.empty());
}

TEST_F(Window, TheFirmwareButtonShowsOnlyWhenAskedForAndDeliversEveryByte)
{
    start();
    EXPECT_TRUE(w->firmwareButton->isHidden());
    w.reset();
    TolvikOptions o = simOptions();
    o.firmwareButton = true;
    start(o);
    EXPECT_FALSE(w->firmwareButton->isHidden());
    QTemporaryDir dir;
    QFile hex(dir.filePath("fw.hex"));
    ASSERT_TRUE(hex.open(QIODevice::WriteOnly));
    hex.write(":11223344\n:this line is far too long to be taken\n:A5\n");
    hex.close();
    w->pickFirmwareFile = [&] { return hex.fileName(); };
    QTest::mouseClick(w->firmwareButton, Qt::LeftButton);
    EXPECT_FALSE(w->SendBtn->isEnabled());
    w->firmwareTick();
    // All four bytes of the line, the first one included, went to the slave.
    EXPECT_EQ(w->session()->outputImage(), QByteArray("\x11\x22\x33\x44", 4));
    w->firmwareTick();  // too long: skipped
    w->firmwareTick();
    EXPECT_EQ(w->session()->outputImage(), QByteArray("\xA5\x22\x33\x44", 4));
    w->firmwareTick();  // end of file
    EXPECT_FALSE(w->firmwareTimer.isActive());
    type("ABCD");
    EXPECT_TRUE(w->SendBtn->isEnabled());
}

TEST_F(Window, AFirmwareFileThatDoesNotOpenGivesTheSystemsErrorNumber)
{
    TolvikOptions o = simOptions();
    o.firmwareButton = true;
    start(o);
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain.hex"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QList<QPair<QString, int>> cases{
        {dir.filePath("missing.hex"), ENOENT},
        {plain.fileName() + "/below-a-file.hex", ENOTDIR},
    };
    for (const auto& [path, errorNumber] : cases) {
        boxes.clear();
        w->pickFirmwareFile = [path = path] { return path; };
        QTest::mouseClick(w->firmwareButton, Qt::LeftButton);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Error opening Hex-File, ErrNo:%1").arg(errorNumber)});
        EXPECT_FALSE(w->firmwareTimer.isActive());
    }
}

TEST_F(Window, OnTheSerialBackEndDataGoesBothWaysDpv1ReadsAndTheModuleChanges)
{
    bb::test::SimProcess sim(TOLVIK_SIM_PATH, {"--trace"});
    ASSERT_TRUE(sim.waitForLine("/dev/")) << sim.lines().join('\n').toStdString();
    TolvikOptions o = simOptions();
    o.backend = "serial";
    o.port = sim.lines().first().toStdString();
    o.baud = "187500";
    start(o);
    EXPECT_EQ(w->statusPanel(2)->text(), QString::fromStdString(*o.port));

    type("\\h11\\\\h22\\\\h33\\\\h44\\");
    ASSERT_TRUE(w->SendBtn->isEnabled()) << w->UserData->echo()->text().toStdString();
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        w->monitorModel->flush();
        const int n = w->monitorModel->rowCount();
        return n > 0 && w->monitorModel->data(w->monitorModel->index(n - 1, 2)).toString().startsWith("11 22 33 44");
    }));
    // Data_Exchange on the line: SD2 to station 1 carrying the four output bytes.
    EXPECT_GE(sim.indexOf("rx;68 07 07 68 01 00"), 0);
    EXPECT_TRUE(waitUntil([&] { return w->eNormDiag->text() == "00 0C 00 00 20 79 "; }));
    EXPECT_EQ(w->lSlaveInfo->text(), "Slave 1: 4 Byte In, 4 Byte Out");

    QTest::mouseClick(w->startConnButton, Qt::LeftButton);
    ASSERT_TRUE(waitForLine("DPE Initiate confirmation positive!"));
    w->indexEdit->setText("1");
    w->lengthEdit->setText("4");
    QTest::mouseClick(w->readButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w->dpv1InLine->text() == " 4E 45 58 49"; })) << w->dpv1InLine->text().toStdString();
    QTest::mouseClick(w->stopConnButton, Qt::LeftButton);
    ASSERT_TRUE(waitForLine("DPE connection has been destroyed! Ref: 1"));

    w->runDialog = [](BusSettingsDialog& d) {
        EXPECT_EQ(d.Backend->currentData().toString(), "serial");
        EXPECT_EQ(d.Baudrate->currentText(), "187500");
        d.ModulName->setCurrentText("8 Byte In, 8 Byte Out");
        return int(QDialog::Accepted);
    };
    w->changeModule();
    ASSERT_TRUE(waitUntil([&] { return w->lSlaveInfo->text() == "Slave 1: 8 Byte In, 8 Byte Out"; }))
        << w->stateWindow()->lines().join('\n').toStdString();
    type("ABCDEFGH");
    QTest::mouseClick(w->SendBtn, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        w->monitorModel->flush();
        const int n = w->monitorModel->rowCount();
        return n > 0 && w->monitorModel->data(w->monitorModel->index(n - 1, 3)).toString() == "ABCDEFGH";
    }));
    w->close();
    EXPECT_FALSE(w->session()->polling());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Window, AHungUpPortIsShownInTheStatusBarAndInABoxNamingThePort)
{
    auto sim = std::make_unique<bb::test::SimProcess>(TOLVIK_SIM_PATH, QStringList{"--quiet"});
    ASSERT_TRUE(sim->waitForLine("/dev/"));
    const QString port = sim->lines().first();
    TolvikOptions o = simOptions();
    o.backend = "serial";
    o.port = port.toStdString();
    o.baud = "187500";
    start(o);
    sim.reset();
    ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); })) << w->stateWindow()->lines().join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Port " + port + " lost: ")) << boxes[0].toStdString();
    EXPECT_EQ(w->statusPanel(2)->text(), port + " lost");
    EXPECT_TRUE(w->stateWindow()->lines().contains(boxes[0]));
    EXPECT_FALSE(w->session()->polling());
}

TEST_F(Window, TheFirstStartAsksForThePortAndPutsNothingOnALineNotChosen)
{
    // Fresh settings: nothing stored under the tool key.
    bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
    for (const QString& name : key.valueNames())
        key.deleteValue(name);
    ASSERT_TRUE(key.sync());
    int asked = 0;
    const auto startAnswering = [&](int answer, const std::string& backend) {
        w = std::make_unique<TolvikWindow>(TolvikOptions{});
        w->setMessageSink([this](const QString& t) { boxes << t; });
        w->runDialog = [&, answer, backend](BusSettingsDialog& d) {
            ++asked;
            EXPECT_EQ(d.ProfibusComPort->currentText(), "COM1");
            EXPECT_GT(d.ModulName->count(), 10) << "the modules of the sample file";
            EXPECT_EQ(d.ModulName->currentText(), d.ModulName->itemText(0)) << "no module stored: the first offered";
            d.Backend->setCurrentIndex(d.Backend->findData(QString::fromStdString(backend)));
            d.ModulName->setCurrentText("4 Byte In, 4 Byte Out");
            return answer;
        };
        w->show();
    };
    // Cancelled: the driver is not started, so no port is opened.
    startAnswering(QDialog::Rejected, "serial");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w->session()->driverStarted());
    EXPECT_FALSE(w->stateWindow()->lines().contains("Initializing...!"));
    EXPECT_TRUE(w->stateWindow()->lines().contains(
        "  init: no port chosen; choose the adapter's port under Options > Module"));
    EXPECT_FALSE(BusPortStored(bb::SettingsKey::user(kToolKey)));
    w->close();
    w.reset();
    // Asked again at the next start; confirmed, the choice is used and stored.
    startAnswering(QDialog::Accepted, "sim");
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(waitForLine("Open: OK!")) << w->stateWindow()->lines().join('\n').toStdString();
    EXPECT_EQ(LoadBusSettings(bb::SettingsKey::user(kToolKey)).backend, "sim");
    w->close();
    w.reset();
    // Settings stored: no question.
    startAnswering(QDialog::Rejected, "serial");
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(waitForLine("Open: OK!"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Window, ClosingReleasesTheSlaveBeforeTheWindowGoes)
{
    start();
    const int from = int(w->stateWindow()->lines().size());
    w->close();
    EXPECT_FALSE(w->session()->polling());
    ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); })) << w->stateWindow()->lines().join('\n').toStdString();
    const QStringList after = w->stateWindow()->lines().mid(from);
    EXPECT_EQ(after.mid(0, 1), QStringList{"Command = close"});
    EXPECT_TRUE(after.contains("Close: OK!")) << after.join('\n').toStdString();
    EXPECT_EQ(w->session()->driver(), nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Window, ResetOnlyNarratesAndCloseStoresTheLineUnderTheToolKey)
{
    start();
    w->resetAction->trigger();
    EXPECT_EQ(w->stateWindow()->lines().last(), "RESET Profibus DP");
    type("WXYZ");
    w->close();
    EXPECT_EQ(bb::SettingsKey::user(kToolKey).readString("UserData"), "WXYZ");
    EXPECT_FALSE(w->session()->polling());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

}  // namespace
}  // namespace tolvik
