// The exchange window, driven offscreen through its real widgets against a real
// pseudo-terminal.
#include <QScreen>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QPixmap>

#include "common/ui/hex_box.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "pty_pair.h"
#include "common/testing/grab_compare.h"
#include "common/testing/qt_print.h"
#include "serial/io/sarvik_session.h"
#include "serial/ui/com_form.h"
#include "serial/ui/options_dialog.h"
#include "serial/ui/sarvik_window.h"

namespace {

using namespace sarvik;
using sarvik_test::PtyPair;
using sarvik_test::waitUntil;

// Every test starts from an empty settings store.
void clearStore()
{
    QFile::remove(bb::SettingsKey::userLocation(SarvikWindow::kToolKey));
}

struct WindowFixture : ::testing::Test {
    PtyPair pty;
    std::unique_ptr<SarvikWindow> w;
    QStringList messages;

    void open(WindowOptions o = {})
    {
        w = std::make_unique<SarvikWindow>(o);
        w->setMessageSink([this](const QString& m) { messages << m; });
        w->show();
        w->FormActivate();
    }
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        clearStore();
    }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
        clearStore();
    }
    void openOnPty(bool fb = false)
    {
        WindowOptions o;
        o.fieldbusBuild = fb;
        o.portOverride = pty.path();
        open(o);
        ASSERT_TRUE(w->session().port().isOpen()) << w->Memo1()->toPlainText().toStdString();
    }
    void type(const QString& text)
    {
        QLineEdit* le = w->UserData()->combo()->lineEdit();
        le->selectAll();
        QTest::keyClick(le, Qt::Key_Delete);
        QTest::keyClicks(le, text);
    }
    QString cell(bb::TelegramListModel* m, int row, int col)
    {
        m->flush();
        return m->data(m->index(row, col)).toString();
    }
};

// The settings dialog with a page of every control kind it stores.
TEST(OptionsDialog, StoresAndLoadsEveryControlKindUnderItsPageKey)
{
    const QString name = "OptionsDialogTest.1";
    QFile::remove(bb::SettingsKey::userLocation(name));
    QStringList messages;
    TOptions d;
    d.setMessageSink([&](const QString& m) { messages << m; });
    d.LoadPages();
    EXPECT_EQ(messages, QStringList{"No Fieldbusname set, can't read"});
    messages.clear();
    d.setName(name);

    auto* page = new QWidget;
    page->setObjectName("Page1");
    auto* combo = new QComboBox(page);
    combo->setObjectName("Combo");
    combo->setEditable(true);
    auto* edit = new QLineEdit(page);
    edit->setObjectName("Edit");
    auto* check = new QCheckBox(page);
    check->setObjectName("Check");
    auto* radio = new QRadioButton(page);
    radio->setObjectName("Radio");
    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName("Memo");
    auto* grid = new QTableWidget(3, 2, page);
    grid->setObjectName("Grid");
    auto* label = new QLabel("not stored", page);
    label->setObjectName("Label");
    d.AddPage(page, "Page 1");
    EXPECT_EQ(d.OptionPages()->currentWidget(), page);

    combo->setCurrentText("c");
    edit->setText("e");
    check->setChecked(true);
    radio->setChecked(true);
    memo->setPlainText("l0\nl1");
    grid->setItem(0, 0, new QTableWidgetItem("head"));
    grid->setItem(2, 1, new QTableWidgetItem("x"));
    d.StorePages();
    EXPECT_TRUE(messages.isEmpty());

    auto key = bb::SettingsKey::user(name).subKey("Page1");
    EXPECT_EQ(key.readString("Combo"), "c");
    EXPECT_EQ(key.readString("Edit"), "e");
    EXPECT_EQ(key.readInteger("Check"), 1);
    EXPECT_EQ(key.readInteger("Radio"), 1);
    EXPECT_EQ(key.readInteger("Memo"), 2);
    EXPECT_EQ(key.readString("Memo(1)"), "l1");
    EXPECT_EQ(key.readInteger("GridRows"), 3);
    EXPECT_EQ(key.readInteger("GridCols"), 2);
    EXPECT_EQ(key.readString("Grid[1:2]"), "x");
    EXPECT_FALSE(key.valueExists("Grid[0:0]"));  // row 0 holds the headings
    EXPECT_FALSE(key.valueExists("Label"));

    combo->setCurrentText("");
    edit->clear();
    check->setChecked(false);
    radio->setChecked(false);
    memo->clear();
    grid->setRowCount(1);
    d.LoadPages();
    EXPECT_EQ(combo->currentText(), "c");
    EXPECT_EQ(edit->text(), "e");
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(radio->isChecked());
    EXPECT_EQ(memo->toPlainText(), "l0\nl1");
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(2, 1)->text(), "x");
    EXPECT_TRUE(messages.isEmpty());

    // A damaged line count reads the lines that are stored, and no more.
    key.writeInteger("Memo", 2000000000);
    key.sync();
    memo->clear();
    d.LoadPages();
    EXPECT_EQ(memo->toPlainText(), "l0\nl1");

    // A text where a flag belongs is replaced by false.
    key.writeString("Check", "yes");
    key.sync();
    d.LoadPages();
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(bb::SettingsKey::user(name).subKey("Page1").readInteger("Check", -1), 0);

    // A grid without its row count stops the loading; what was filled stays.
    key = bb::SettingsKey::user(name).subKey("Page1");
    key.writeString("Edit", "e2");
    key.deleteValue("GridRows");
    key.sync();
    d.LoadPages();
    EXPECT_EQ(messages,
              QStringList{"Can not read settings from registry or read Error\n\rcontinue without default settings"});
    EXPECT_EQ(edit->text(), "e2");
    QFile::remove(bb::SettingsKey::userLocation(name));
}

TEST_F(WindowFixture, FirstStartWithoutStoredValuesStaysOnTheLog)
{
    open();
    const QStringList log = w->Memo1()->toPlainText().split('\n');
    EXPECT_EQ(log, (QStringList{"Open Registry", "Load General Settings     done",
                                "Apply Window Position and Size    failed", "Load Option Pages     done",
                                "Apply COM Settings    failed", "Close Registry"}));
    EXPECT_EQ(w->pages()->currentWidget(), w->TabSheet2());
    EXPECT_TRUE(messages.isEmpty());
    // The start created the tool's key with its two page keys, before anything is closed.
    ASSERT_TRUE(QFile::exists(bb::SettingsKey::userLocation(SarvikWindow::kToolKey)));
    const auto tool = bb::SettingsKey::user(SarvikWindow::kToolKey);
    EXPECT_EQ(tool.subKey("SerialOptions").valueNames(), QStringList{"PortNumber"});
    QStringList more = tool.subKey("MoreOptions").valueNames();
    more.sort();
    EXPECT_EQ(more, (QStringList{"Baudrate", "Datenbits", "Parity", "Startbits", "StopBits"}));
    EXPECT_EQ(tool.subKey("SerialOptions").readString("PortNumber", "missing"), "");
    QTest::mouseClick(w->TabSheet2()->findChild<QPushButton*>("CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(w->pages()->currentWidget(), w->TabSheet1());
    EXPECT_EQ(w->windowTitle(), "Sarvik");
    EXPECT_EQ(w->statusPanel(0)->text().left(11), "Sarvik   V ");

    // Send on a closed port: listed, then the error, and no history entry.
    type("A");
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(w->outputModel()->entryCount(), 1u);
    EXPECT_EQ(messages, QStringList{"Port not open"});
    EXPECT_EQ(w->UserData()->history().size(), 0u);
}

// Help with no program to show the page (offscreen there is none): the operator is
// told that a browser is missing, not left without an answer.
TEST_F(WindowFixture, HelpWithoutABrowserSaysWhatIsMissing)
{
    openOnPty();
    auto* help = w->findChild<QAction*>("Help2");
    ASSERT_NE(help, nullptr);
    help->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("No web browser could be started")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("sarvik.html")) << messages[0].toStdString();
}

TEST_F(WindowFixture, TypedLinesLeaveAsExactBytes)
{
    openOnPty();
    const QStringList log = w->Memo1()->toPlainText().split('\n');
    EXPECT_TRUE(log.contains("Apply COM Settings     done"));
    EXPECT_TRUE(log.contains("Open Com Port     done"));
    EXPECT_EQ(w->pages()->currentWidget(), w->TabSheet1());

    struct Case { QString line; QString echo; bool enabled; QString length; };
    const Case cases[] = {
        {"abc\\", "Error in user data", false, "Senddatalength: 3"},
        {"\\256\\", "", false, "Senddatalength: 0"},
        {"", "", false, "Senddatalength: 0"},
        {"A\\65\\\\h41\\\\b01000001\\\\h00\\", "41 41 41 41 00 ", true, "Senddatalength: 5"},
    };
    for (const Case& c : cases) {
        type(c.line);
        EXPECT_EQ(w->Edit2()->text(), c.echo) << c.line.toStdString();
        EXPECT_EQ(w->BitBtn1()->isEnabled(), c.enabled) << c.line.toStdString();
        EXPECT_EQ(w->statusPanel(1)->text(), c.length) << c.line.toStdString();
    }
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(pty.read(5), QByteArray("AAAA\0", 5));
    ASSERT_EQ(w->outputModel()->entryCount(), 1u);
    EXPECT_EQ(cell(w->outputModel(), 0, 1), "5");
    EXPECT_EQ(cell(w->outputModel(), 0, 2), "41 41 41 41 00 ");
    EXPECT_EQ(cell(w->outputModel(), 0, 3), "AAAA_");
    EXPECT_EQ(w->UserData()->historyEntries(), QStringList{"A\\65\\\\h41\\\\b01000001\\\\h00\\"});

    // Enter in the line is Send. The key goes where the application delivers it: to
    // the focus widget, which for an editable combo box is the combo box itself.
    type("xy");
    w->UserData()->combo()->setFocus();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(pty.read(2), QByteArray("xy"));
    EXPECT_EQ(w->UserData()->history().size(), 2u);
    type("kp");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(pty.read(2), QByteArray("kp"));
}

TEST_F(WindowFixture, ReceivedBytesBecomeMonitorEntriesAndTheDataView)
{
    openOnPty();
    ASSERT_TRUE(pty.write(QByteArray("AB\0\r", 4)));
    ASSERT_TRUE(waitUntil([&] { return w->monitorModel()->entryCount() == 1; }));
    EXPECT_EQ(cell(w->monitorModel(), 0, 1), "4");
    EXPECT_EQ(cell(w->monitorModel(), 0, 3), QString("AB \r"));
    w->bottomTabs()->setCurrentWidget(w->dataView());
    EXPECT_EQ(w->dataView()->hexBox()->block(), QByteArray("AB\0\r", 4));

    // "Receive Delay 00  ms": one read is one telegram, hex column cut to 256 bytes.
    w->ComboBox1()->setCurrentIndex(0);
    EXPECT_EQ(w->ComboBox1()->currentText(), "Receive Delay 00  ms");
    w->session().pause();  // let all 300 bytes wait, so they are read at once
    ASSERT_TRUE(pty.write(QByteArray(300, 'z')));
    ASSERT_TRUE(waitUntil([&] { return w->session().port().bytesAvailable() == 300; }));
    w->session().resume();
    ASSERT_EQ(w->monitorModel()->entryCount(), 2u);
    EXPECT_EQ(cell(w->monitorModel(), 1, 1), "300");
    EXPECT_EQ(cell(w->monitorModel(), 1, 2).size(), 256 * 3);
    EXPECT_EQ(w->monitorModel()->lineText(1).section(';', 2, 2).size(), 256 * 3);
    EXPECT_EQ(w->dataView()->hexBox()->block().size(), 300);
}

TEST_F(WindowFixture, RepeatWithIncrementWalksTheHistory)
{
    openOnPty();
    w->session().stopTimer();  // the test plays the 50 ms timer
    for (const char* line : {"one", "two", "three"}) {
        type(line);
        QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    }
    EXPECT_EQ(pty.read(11), QByteArray("onetwothree"));
    type("typed");
    w->ComboBox2()->setCurrentText("50 ms");
    w->Increment1()->setChecked(true);
    QTest::mouseClick(w->Button1(), Qt::LeftButton);
    EXPECT_EQ(w->Label2()->text(), "Autorepeat On");
    const std::size_t before = w->outputModel()->entryCount();
    QByteArray expected;
    for (int tick = 0; tick < 4; ++tick) {
        ASSERT_TRUE(waitUntil([&] { return w->session().port().outputQueued() == 0; }));
        w->Timer1Timer();
        expected += QByteArray(std::vector<const char*>{"one", "two", "three", "one"}[tick]);
    }
    EXPECT_EQ(pty.read(expected.size()), expected);
    EXPECT_EQ(w->outputModel()->entryCount(), before + 4);
    EXPECT_EQ(w->UserData()->history().size(), 3u);  // the repeat leaves the history alone

    // "25 ms": two sends per tick, one list entry.
    w->Increment1()->setChecked(false);
    w->ComboBox2()->setCurrentText("25 ms");
    type("Q");
    w->Timer1Timer();
    EXPECT_EQ(pty.read(2), QByteArray("QQ"));
    EXPECT_EQ(w->outputModel()->entryCount(), before + 5);

    QTest::mouseClick(w->Button1(), Qt::LeftButton);
    EXPECT_EQ(w->Label2()->text(), "Autorepeat Off");
    w->Timer1Timer();
    EXPECT_TRUE(pty.read(1, 200).isEmpty());
}

TEST_F(WindowFixture, RepeatWithAnEmptyHistorySendsNothing)
{
    openOnPty();
    w->session().stopTimer();
    type("data");
    w->ComboBox2()->setCurrentText("50 ms");
    QTest::mouseClick(w->Button1(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        w->Timer1Timer();
    EXPECT_TRUE(pty.read(1, 200).isEmpty());
    EXPECT_EQ(w->outputModel()->entryCount(), 0u);
}

TEST_F(WindowFixture, ClearListAndSaveKeepThePortOpenAndLoseNoByte)
{
    openOnPty();
    ASSERT_TRUE(pty.write("first"));
    ASSERT_TRUE(waitUntil([&] { return w->monitorModel()->entryCount() == 1; }));

    // Save while the gateway keeps sending: the bytes wait and arrive afterwards.
    QTemporaryDir dir;
    const QString file = dir.filePath("monitor");
    w->ListView2()->setFocus();
    QApplication::processEvents();
    w->setSaveFileChooser([&] {
        pty.write("during");
        waitUntil([&] { return w->session().port().bytesAvailable() == 6; });
        return file;
    });
    w->Save1Click();
    EXPECT_TRUE(w->session().port().isOpen());
    EXPECT_TRUE(w->session().timerActive());
    QFile f(file + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    EXPECT_TRUE(saved.endsWith(";5;66 69 72 73 74 ;first\r\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("\r\n"), 1);
    ASSERT_TRUE(waitUntil([&] { return w->monitorModel()->entryCount() == 2; }));
    EXPECT_EQ(cell(w->monitorModel(), 1, 3), "during");

    // Cancelling the dialog writes nothing.
    w->setSaveFileChooser([] { return QString(); });
    w->Save1Click();
    EXPECT_TRUE(w->session().port().isOpen());
    EXPECT_TRUE(w->session().timerActive());

    // Clear List on the monitor.
    w->session().pause();
    pty.write("x");
    waitUntil([&] { return w->session().port().bytesAvailable() == 1; });
    w->session().resume();
    w->ClearList1Click();
    EXPECT_TRUE(w->session().port().isOpen());
    EXPECT_TRUE(waitUntil([&] { return w->monitorModel()->entryCount() <= 1; }));

    // Clear List on the user-data line empties its history.
    type("h");
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(w->UserData()->history().size(), 1u);
    w->UserData()->combo()->setFocus();
    QApplication::processEvents();
    w->ClearList1Click();
    EXPECT_EQ(w->UserData()->history().size(), 0u);
    EXPECT_EQ(w->outputModel()->entryCount(), 1u);
}

TEST_F(WindowFixture, TheRightClickedListIsTheOneThePopupActsOn)
{
    openOnPty();
    type("h");
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    ASSERT_TRUE(pty.write("first"));
    ASSERT_TRUE(waitUntil([&] { return w->monitorModel()->entryCount() == 1; }));
    w->UserData()->combo()->setFocus();
    QApplication::processEvents();

    // The context menu request alone, as a window that is not active gets it.
    QWidget* viewport = w->ListView2()->viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &menuEvent);
    ASSERT_TRUE(w->PopupMenu1()->isVisible());
    w->PopupMenu1()->findChild<QAction*>("ClearList1")->trigger();
    w->PopupMenu1()->hide();
    EXPECT_EQ(w->monitorModel()->entryCount(), 0u);
    EXPECT_EQ(w->UserData()->history().size(), 1u);
    EXPECT_EQ(w->outputModel()->entryCount(), 1u);
}

TEST_F(WindowFixture, IncrementContinuesAfterTheEntryPickedFromTheList)
{
    openOnPty();
    w->session().stopTimer();
    for (const char* line : {"one", "two", "three"}) {
        type(line);
        QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    }
    EXPECT_EQ(pty.read(11), QByteArray("onetwothree"));
    QComboBox* combo = w->UserData()->combo();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w->UserData()->text(), "two");
    EXPECT_EQ(w->selectedHistoryIndex(), 1);
    w->ComboBox2()->setCurrentText("50 ms");
    w->Increment1()->setChecked(true);
    QTest::mouseClick(w->Button1(), Qt::LeftButton);
    w->Timer1Timer();
    EXPECT_EQ(pty.read(5), QByteArray("three"));

    // Typing forgets the picked entry: the walk starts again at the first.
    type("typed");
    ASSERT_TRUE(waitUntil([&] { return w->session().port().outputQueued() == 0; }));
    w->Timer1Timer();
    EXPECT_EQ(pty.read(3), QByteArray("one"));
    QTest::mouseClick(w->Button1(), Qt::LeftButton);
}

TEST_F(WindowFixture, PopupMenuTogglesTheGapColumnOfBothListsAndTheNextStartKeepsIt)
{
    openOnPty();
    QAction* gap = nullptr;
    for (QAction* a : w->PopupMenu1()->actions())
        if (a->objectName() == "GapColumn1")
            gap = a;
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->text(), "Gap to previous (ms)");
    EXPECT_FALSE(gap->isChecked());
    for (QWidget* list : {static_cast<QWidget*>(w->ListView1()), static_cast<QWidget*>(w->ListView2())})
        EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(w->outputModel()->columnCount(), 4);

    gap->trigger();
    EXPECT_EQ(w->outputModel()->columnCount(), 5);
    EXPECT_EQ(w->monitorModel()->columnCount(), 5);
    for (const char* line : {"A", "B"}) {
        type(line);
        QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    }
    EXPECT_EQ(pty.read(2), QByteArray("AB"));
    // Save writes the gap as a last field: none for the first entry, milliseconds after.
    EXPECT_EQ(w->outputModel()->lineText(0).count(';'), 4);
    EXPECT_TRUE(w->outputModel()->lineText(0).endsWith(';'));
    bool number = false;
    w->outputModel()->lineText(1).section(';', 4).toInt(&number);
    EXPECT_TRUE(number) << w->outputModel()->lineText(1).toStdString();
    w->close();
    EXPECT_EQ(bb::SettingsKey::user(SarvikWindow::kToolKey).readInteger("GapColumn"), 1);

    w.reset();
    openOnPty();
    EXPECT_TRUE(w->frame()->gapColumnShown());
    EXPECT_EQ(w->outputModel()->columnCount(), 5);
    EXPECT_EQ(w->monitorModel()->columnCount(), 5);
    // The monitor's headings come from the output list, the gap's included.
    EXPECT_EQ(w->monitorModel()->headerData(1, Qt::Horizontal).toString(), "length");
    EXPECT_EQ(w->monitorModel()->headerData(4, Qt::Horizontal).toString(), "gap(ms)");
}

TEST_F(WindowFixture, ALineErrorDuringItsOwnBoxOpensNoSecondBox)
{
    openOnPty();
    w->setMessageSink({});  // real modal boxes
    int boxesOpen = -1;
    const auto visibleBoxes = [] {
        QList<QMessageBox*> boxes;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                boxes << box;
        return boxes;
    };
    QTimer::singleShot(0, [&] {
        // Count and close every box once the second error has been handled.
        QTimer::singleShot(0, [&] {
            const auto boxes = visibleBoxes();
            boxesOpen = static_cast<int>(boxes.size());
            for (QMessageBox* box : boxes)
                box->button(QMessageBox::Ok)->click();
        });
        emit w->session().port().lineError();
    });
    emit w->session().port().lineError();
    EXPECT_EQ(boxesOpen, 1);
    EXPECT_TRUE(visibleBoxes().isEmpty());
}

TEST_F(WindowFixture, SettingsDialogStoresOnOkAppliesOnEscAndKeepsTheStoredPort)
{
    bb::SettingsKey::user(SarvikWindow::kToolKey).subKey("SerialOptions").writeString("PortNumber", "COM7");
    bb::SettingsKey::user(SarvikWindow::kToolKey).subKey("SerialOptions").sync();
    openOnPty();
    TCOM& com = w->com();
    EXPECT_EQ(com.PortNumber()->currentText(), pty.path());

    // Esc: nothing stored, the shown values still applied.
    QTimer::singleShot(50, [&] {
        com.Baudrate()->setCurrentText("19200");
        QTest::keyClick(com.Baudrate(), Qt::Key_Escape);
    });
    w->Einstellungen1Click();
    EXPECT_TRUE(w->session().port().isOpen());
    EXPECT_EQ(w->session().port().lineParameters().baudRate, 19200);
    auto more = bb::SettingsKey::user(SarvikWindow::kToolKey).subKey("MoreOptions");
    EXPECT_NE(more.readString("Baudrate"), "19200");

    // OK: every control of both pages stored; the override port is not.
    QTimer::singleShot(50, [&] {
        EXPECT_EQ(com.Baudrate()->currentText(), "19200");  // showing the page shows the port's rate
        com.Parity()->setCurrentText("Even");
        QTest::mouseClick(w->options().OKBtn(), Qt::LeftButton);
    });
    w->Einstellungen1Click();
    more = bb::SettingsKey::user(SarvikWindow::kToolKey).subKey("MoreOptions");
    EXPECT_EQ(more.readString("Baudrate"), "19200");
    EXPECT_EQ(more.readString("Parity"), "Even");
    EXPECT_EQ(more.readString("Startbits"), "1");
    EXPECT_EQ(w->session().port().lineParameters().parity, Parity::Even);
    EXPECT_EQ(bb::SettingsKey::user(SarvikWindow::kToolKey).subKey("SerialOptions").readString("PortNumber"), "COM7");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(WindowFixture, AStoreThatCannotBeOpenedIsToldOnLoadingAndStoring)
{
    const QString location = bb::SettingsKey::userLocation(SarvikWindow::kToolKey);
    ASSERT_TRUE(QDir().mkpath(location));  // a folder where the settings file belongs
    open();
    EXPECT_EQ(messages, QStringList(2, " Fehler beim zugriff auf die Registry"));
    EXPECT_TRUE(w->Memo1()->toPlainText().contains("Load Option Pages     done"));
    messages.clear();
    QTimer::singleShot(50, [&] { QTest::mouseClick(w->options().OKBtn(), Qt::LeftButton); });
    w->Einstellungen1Click();
    // Showing the dialog loads the pages again; OK stores them; the empty port fails.
    EXPECT_EQ(messages, (QStringList{" Fehler beim zugriff auf die Registry", " Fehler beim zugriff auf die Registry",
                                     " Fehler beim Zugriff auf die Registry", "Can not store settings in Registry!",
                                     "Error setting Port Options: no port chosen"}));
    w->close();
    w.reset();
    EXPECT_TRUE(QDir(location).removeRecursively());
}

TEST_F(WindowFixture, SettingsWithABadPortLeaveItClosedAndOfflineReopensTheFormerPort)
{
    openOnPty();
    TCOM& com = w->com();
    auto settings = [&](const QString& port) {
        QTimer::singleShot(50, [&com, port] {
            com.PortNumber()->setCurrentText(port);
            QTest::keyClick(com.PortNumber(), Qt::Key_Escape);
        });
        w->Einstellungen1Click();
    };
    settings("COM");
    EXPECT_EQ(messages, QStringList{"Error setting Port Options: COM: no such serial port"});
    EXPECT_FALSE(w->session().port().isOpen());

    // "offline" leaves the port's parameters alone, and the command opens it again.
    settings(pty.path());
    ASSERT_TRUE(w->session().port().isOpen());
    settings("offline");
    EXPECT_TRUE(w->session().port().isOpen());
    EXPECT_EQ(w->session().port().portName(), pty.path());
    EXPECT_EQ(messages.size(), 1);

    // Events of the port reach the operator as boxes.
    emit w->session().port().lineError();
    EXPECT_EQ(messages.last(), "Line Error");
}

TEST_F(WindowFixture, AHungUpLineIsReportedOnceAndThePortClosed)
{
    openOnPty();
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }, 2000)) << "the hang-up went unnoticed";
    EXPECT_EQ(messages, QStringList{"The port hung up or failed to read"});
    EXPECT_FALSE(w->session().portOpen());
    type("A");
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(messages.last(), "Port not open");
}

TEST_F(WindowFixture, ClosingStoresLineHistoryAndPositionForTheNextStart)
{
    openOnPty();
    for (const char* line : {"l1", "l2"}) {
        type(line);
        QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    }
    type("current");
    w->resize(500, 400);
    w->close();
    auto key = bb::SettingsKey::user(SarvikWindow::kToolKey);
    EXPECT_EQ(key.readString("UserData"), "current");
    EXPECT_EQ(key.readString("UserData0"), "l1");
    EXPECT_EQ(key.readString("UserData1"), "l2");
    EXPECT_TRUE(key.valueExists("UserData19"));
    EXPECT_EQ(key.readString("RS232WindowPosition").section(',', 2), "500,400");
    // The port given for this run never reaches the store, not even when the key was new.
    EXPECT_EQ(key.subKey("SerialOptions").readString("PortNumber", "missing"), "");

    w.reset();
    openOnPty();
    EXPECT_EQ(w->UserData()->text(), "current");
    EXPECT_EQ(w->UserData()->historyEntries(), (QStringList{"l1", "l2"}));
    EXPECT_EQ(w->size(), QSize(500, 400));
    EXPECT_TRUE(w->Memo1()->toPlainText().contains("Apply Window Position and Size     done"));
}

TEST_F(WindowFixture, AStoredPositionThatIsNoNumberFailsItsStepOnly)
{
    for (const char* stored : {"10,20,abc,400", "10,20,500"}) {
        auto key = bb::SettingsKey::user(SarvikWindow::kToolKey);
        key.writeString("RS232WindowPosition", stored);
        key.sync();
        openOnPty();
        const QStringList log = w->Memo1()->toPlainText().split('\n');
        EXPECT_TRUE(log.contains("Apply Window Position and Size    failed")) << stored;
        EXPECT_TRUE(log.contains("Open Com Port     done")) << stored;
        EXPECT_NE(w->width(), 500) << stored;
        w->close();
        w.reset();
    }
}

TEST_F(WindowFixture, AStoredPlaceOffTheScreenOrTooLargeIsNotTaken)
{
    // A window of 99999 x 99999 took gigabytes; one at (-100, -100) hid its menu bar.
    for (const char* stored : {"10,20,99999,99999", "-100,-100,500,400", "2147483647,2147483647,500,400"}) {
        auto key = bb::SettingsKey::user(SarvikWindow::kToolKey);
        key.writeString("RS232WindowPosition", stored);
        key.sync();
        openOnPty();
        const QRect screen = w->screen()->availableGeometry();
        EXPECT_LE(w->width(), screen.width()) << stored;
        EXPECT_LE(w->height(), screen.height()) << stored;
        EXPECT_GE(w->y(), screen.top()) << stored;
        EXPECT_LT(w->x(), screen.right()) << stored;
        w->close();
        w.reset();
    }
}

TEST_F(WindowFixture, SecondBuildDifferences)
{
    openOnPty(true);
    EXPECT_EQ(w->windowTitle(), "FBSarvik");
    EXPECT_EQ(w->ComboBox2()->count(), 5);
    EXPECT_EQ(w->ComboBox2()->itemText(0), "50 ms");
    EXPECT_EQ(w->ComboBox2()->currentText(), "1000 ms");
    type("\\h00\\");
    QString line;
    for (int i = 0; i < 300; ++i)
        line += "\\h5A\\";
    type(line);
    QTest::mouseClick(w->BitBtn1(), Qt::LeftButton);
    EXPECT_EQ(pty.read(300).size(), 300);
    EXPECT_EQ(cell(w->outputModel(), 0, 2).size(), 256 * 3);
    EXPECT_EQ(cell(w->outputModel(), 0, 1), "300");
}

// ---- screenshots ---------------------------------------------------------

// Grabs the main window of both builds in a few states, with fixed list entries so
// no clock shows. With SARVIK_GRAB_DIR set it writes <build>_<state>.png there;
// with SARVIK_GRAB_REFERENCE set as well it compares every grab pixel by pixel
// with the PNG of the same name there. Used to check that a change of the window's
// construction leaves it looking exactly as before.
TEST_F(WindowFixture, GrabsMatchTheReferenceImages)
{
    const QString outDir = qEnvironmentVariable("SARVIK_GRAB_DIR");
    if (outDir.isEmpty())
        GTEST_SKIP() << "set SARVIK_GRAB_DIR (and SARVIK_GRAB_REFERENCE to compare)";
    bb::test::GrabComparer grabs(outDir, qEnvironmentVariable("SARVIK_GRAB_REFERENCE"));
    const auto grab = [&](const QString& name) { grabs.grab(*w, name); };

    for (const bool fb : {false, true}) {
        const QString build = fb ? "fbsarvik_" : "sarvik_";
        // Without a port the start stays on its log.
        open(WindowOptions{fb, {}});
        grab(build + "log");
        w->close();
        w.reset();
        clearStore();

        openOnPty(fb);
        grab(build + "idle");

        type("\\h41\\\\h42\\ abc");
        for (int i = 0; i < 3; ++i) {
            const QByteArray b = QByteArray("AB\x01\x7F\0", 5).repeated(i + 1);
            w->outputModel()->append(bb::TelegramEntry{"09:05.07,04" + QString::number(i), int(b.size()), b});
            w->monitorModel()->append(bb::TelegramEntry{"09:05.08,04" + QString::number(i), int(b.size()), b});
        }
        w->outputModel()->flush();
        w->monitorModel()->flush();
        grab(build + "lists");

        type("abc\\");  // an error in the echo, Send disabled
        w->Increment1()->setChecked(true);
        w->ComboBox2()->setCurrentIndex(1);
        QTest::mouseClick(w->Button1(), Qt::LeftButton);  // "Autorepeat On"
        grab(build + "error_repeat");
        QTest::mouseClick(w->Button1(), Qt::LeftButton);

        w->bottomTabs()->setCurrentWidget(w->dataView());
        w->dataView()->showBlock(QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\x01\x02", 38));
        grab(build + "data");
        w->close();
        w.reset();
        clearStore();
    }
    EXPECT_TRUE(grabs.differing().isEmpty()) << grabs.differing().join(", ").toStdString();
}

}  // namespace
