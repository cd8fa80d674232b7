// The shared operator frame, its repeat controller and message sink, as real
// widgets on the offscreen platform; the repeat is ticked by hand.
#include "common/ui/message_sink.h"
#include "common/ui/operator_frame.h"
#include "common/ui/repeat_controller.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace bb;

namespace {

OperatorFrameConfig withRepeat()
{
    OperatorFrameConfig c;
    RepeatControlsConfig r;
    r.rules = {{{"  20 ms", 20}, {"1000 ms", 1000}}, 1};
    c.repeat = r;
    c.panels = {{0, 1}, true};
    return c;
}

}  // namespace

TEST(OperatorFrame, EnterInTheLinePressesSendOnlyWhileItIsEnabled)
{
    OperatorFrameConfig c;
    c.line.sendRule = UserDataLineConfig::SendRule::ValidOnly;
    c.send = OperatorFrameConfig::SendPlacement::BesideLineBottom;
    c.echo = OperatorFrameConfig::EchoPlacement::LabelledRow;
    c.echoLabel = "hex";
    OperatorFrame frame(c);
    EXPECT_EQ(frame.line()->echo()->objectName(), "Edit2");
    EXPECT_EQ(frame.repeat(), nullptr);
    // The tool's rule: Send only for a valid line.
    QObject::connect(frame.line(), &UserDataLine::sendAllowedChanged, frame.sendButton(), &QPushButton::setEnabled);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The echo sits in a row of its own, right of its label.
    const auto labels = frame.line()->findChildren<QLabel*>();
    const auto hex = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "hex"; });
    ASSERT_NE(hex, labels.end());
    EXPECT_EQ((*hex)->geometry().center().y(), frame.line()->echo()->geometry().center().y());
    EXPECT_LT((*hex)->geometry().right(), frame.line()->echo()->geometry().left());
    QSignalSpy sends(&frame, &OperatorFrame::sendClicked);
    QLineEdit* edit = frame.line()->combo()->lineEdit();

    frame.line()->setText("AB");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(sends.count(), 2);
    EXPECT_EQ(frame.line()->text(), "AB");  // the combo box did not take the line as an item

    frame.line()->setText("abc\\");
    EXPECT_FALSE(frame.sendButton()->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(sends.count(), 2);
    QTest::keyClick(edit, Qt::Key_X);  // other keys still edit the line
    EXPECT_EQ(frame.line()->text(), "abc\\x");
}

TEST(OperatorFrame, RepeatSwitchesTheTimerAndWalksTheHistoryWithIncrement)
{
    OperatorFrame frame(withRepeat());
    RepeatController* repeat = frame.repeat();
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(frame.repeatInterval()->currentText(), "1000 ms");
    EXPECT_EQ(repeat->timer()->interval(), 1000);
    frame.repeatInterval()->setCurrentIndex(0);
    EXPECT_EQ(repeat->timer()->interval(), 20);

    for (const char* line : {"a", "b", "c"}) {
        frame.line()->setText(line);
        frame.line()->addToHistory();
    }
    QList<QByteArray> sent;
    QObject::connect(&frame, &OperatorFrame::repeatDue, [&](int sends) {
        EXPECT_EQ(sends, 1);
        sent << frame.line()->bytes();
    });
    repeat->tick();  // off: nothing due
    EXPECT_TRUE(sent.isEmpty());

    QTest::mouseClick(frame.repeatButton(), Qt::LeftButton);
    EXPECT_TRUE(repeat->timer()->isActive());
    EXPECT_EQ(frame.repeatLabel()->text(), "Autorepeat On");
    repeat->tick();  // without Increment the line as it stands
    frame.increment()->setChecked(true);
    for (int i = 0; i < 4; ++i)
        repeat->tick();
    EXPECT_EQ(sent, (QList<QByteArray>{"c", "a", "b", "c", "a"}));

    QTest::mouseClick(frame.repeatButton(), Qt::LeftButton);
    EXPECT_FALSE(repeat->timer()->isActive());
    EXPECT_EQ(frame.repeatLabel()->text(), "Autorepeat Off");
}

TEST(RepeatController, ExternalTickKeepsItsOwnTimerOffAndAsksTheConditions)
{
    RepeatRules rules{{{"25 ms", 50, 1, 2}}, 0, true, true, true};
    RepeatController repeat(rules);
    repeat.setExternalTick(true);
    RepeatConditions now{true, false, 1};
    repeat.setConditions([&] { return now; });
    QSignalSpy due(&repeat, &RepeatController::due);
    repeat.setOn(true);
    EXPECT_FALSE(repeat.timer()->isActive());
    repeat.tick();  // output queue not empty
    now.outputQueueEmpty = true;
    repeat.tick();
    ASSERT_EQ(due.count(), 1);
    EXPECT_EQ(due.at(0).at(0).toInt(), 2);
}

TEST(OperatorFrame, GapColumnIsOffByDefaultTogglesBothListsAndIsRemembered)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    OperatorFrame frame(withRepeat());
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.sizeOutputColumns();
    EXPECT_EQ(frame.outputModel()->columnCount(), 4);
    EXPECT_EQ(frame.outputView()->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(frame.outputView()->actions().contains(frame.gapToggle()));
    EXPECT_TRUE(frame.monitorView()->actions().contains(frame.gapToggle()));
    const int asciiBefore = frame.outputView()->columnWidth(TelegramListModel::AsciiColumn);

    frame.gapToggle()->trigger();
    EXPECT_TRUE(frame.gapColumnShown());
    for (TelegramListModel* m : {frame.outputModel(), frame.monitorModel()})
        EXPECT_EQ(m->columnCount(), 5);
    // The sent list's columns fill its width: the gap column takes its room from ASCII.
    const int gap = frame.outputView()->columnWidth(TelegramListModel::GapColumn);
    EXPECT_GT(gap, 0);
    EXPECT_EQ(frame.outputView()->columnWidth(TelegramListModel::AsciiColumn), asciiBefore - gap);

    SettingsKey key = SettingsKey::user("Frame-Test.1");
    frame.storeFrameSettings(key);
    key.sync();
    frame.gapToggle()->trigger();
    EXPECT_EQ(frame.monitorModel()->columnCount(), 4);
    EXPECT_EQ(frame.outputView()->columnWidth(TelegramListModel::AsciiColumn), asciiBefore);

    OperatorFrame next(withRepeat());
    EXPECT_FALSE(next.gapColumnShown());
    next.loadFrameSettings(SettingsKey::user("Frame-Test.1"));
    EXPECT_TRUE(next.gapColumnShown());
    EXPECT_TRUE(next.gapToggle()->isChecked());
    EXPECT_EQ(next.outputModel()->columnCount(), 5);
    EXPECT_EQ(next.statusPanels().size(), 0);  // until added to a status bar
}

// The grid panel: the line over two rows, Send right of its combo box, the echo
// behind its label under both, the repeat controls at the right; a row of the
// tool's under the pages; list widths and panel widths as configured.
TEST(OperatorFrame, PanelGridFooterAndConfiguredWidths)
{
    OperatorFrameConfig c = withRepeat();
    c.echo = OperatorFrameConfig::EchoPlacement::PanelGrid;
    c.echoLabel = "hex data";
    c.topPanelHeight = 97;
    c.pagesFooter = true;
    c.output.caption = "Data output";
    c.output.captionName = "Label3";
    c.output.columnWidths = {80, -1, 100, 100};
    c.monitor.headers = {"time", "len", "data(hex)", "data(ASCII)"};
    c.monitor.columnWidths = {-1, -1, 75, 75};
    c.panels = {{0, 1}, false, {130, 50}};
    QWidget window;
    auto* v = new QVBoxLayout(&window);
    auto* frame = new OperatorFrame(c);
    v->addWidget(frame);
    auto* footer = new QComboBox;
    frame->addBelowPages(footer, Qt::AlignRight);
    QStatusBar bar;
    frame->addStatusPanels(&bar);
    window.resize(640, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto at = [&](QWidget* w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
    QWidget* panel = frame->findChild<QWidget*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 97);
    const auto labels = panel->findChildren<QLabel*>();
    const auto echoLabel = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "hex data"; });
    ASSERT_NE(echoLabel, labels.end());
    const QRect echo = at(frame->line()->echo());
    const QRect send = at(frame->sendButton());
    const QRect combo = at(frame->line()->combo());
    EXPECT_EQ(frame->line()->echo()->parentWidget(), panel);  // out of the line's column
    EXPECT_EQ(at(*echoLabel).center().y(), echo.center().y());
    EXPECT_LT(at(*echoLabel).right(), echo.left());
    EXPECT_GT(echo.top(), send.bottom());
    EXPECT_GT(echo.right(), send.left());  // the echo reaches under Send
    EXPECT_GT(send.left(), combo.right());
    EXPECT_TRUE(send.top() <= combo.center().y() && combo.center().y() <= send.bottom());
    EXPECT_GT(at(frame->repeatButton()).left(), send.right());
    EXPECT_EQ(at(frame->repeatInterval()).center().y(), echo.center().y());
    EXPECT_GT(at(frame->increment()).left(), at(frame->repeatInterval()).right());
    EXPECT_GE(at(footer).top(), at(frame->pages()).bottom());
    EXPECT_EQ(at(footer).right(), at(frame->pages()).right());

    EXPECT_EQ(frame->outputCaption()->objectName(), "Label3");
    EXPECT_TRUE(frame->outputBox()->isAncestorOf(frame->outputView()));
    EXPECT_EQ(frame->outputView()->columnWidth(0), 80);
    EXPECT_EQ(frame->outputView()->columnWidth(2), 100);
    EXPECT_EQ(frame->monitorView()->columnWidth(2), 75);
    ASSERT_EQ(frame->statusPanels().size(), 2);
    EXPECT_EQ(frame->statusPanels()[0]->minimumWidth(), 130);
    EXPECT_EQ(frame->statusPanels()[1]->minimumWidth(), 50);

    // The monitor takes the output list's headings and widths; the gap keeps its own.
    frame->setGapColumnShown(true);
    frame->copyOutputColumnsToMonitor();
    EXPECT_EQ(frame->monitorModel()->headerData(1, Qt::Horizontal).toString(), "length");
    EXPECT_EQ(frame->monitorModel()->headerData(TelegramListModel::GapColumn, Qt::Horizontal).toString(), "gap(ms)");
    for (int col : {0, 2})
        EXPECT_EQ(frame->monitorView()->columnWidth(col), frame->outputView()->columnWidth(col)) << col;
}

// The line in the splitter's upper pane, over the output list, with the splitter's
// first sizes given: the whole height the two panes share goes to the given sizes.
TEST(OperatorFrame, LineInTheSplitterOverTheOutputListWithGivenSizes)
{
    OperatorFrameConfig c;
    c.send = OperatorFrameConfig::SendPlacement::BesideLineBottom;
    c.lineInSplitter = true;
    c.margin = 0;
    c.outputStretch = -1;
    c.pagesStretch = -1;
    c.splitterSizes = {165, 228};
    OperatorFrame frame(c);
    frame.resize(592, 165 + 228 + frame.splitter()->handleWidth());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    QWidget* upper = frame.splitter()->widget(0);
    EXPECT_TRUE(upper->isAncestorOf(frame.line()));
    EXPECT_TRUE(upper->isAncestorOf(frame.sendButton()));
    EXPECT_TRUE(upper->isAncestorOf(frame.outputView()));
    EXPECT_FALSE(upper->isAncestorOf(frame.pages()));
    EXPECT_EQ(frame.splitter()->geometry(), frame.rect());  // no margin around it
    EXPECT_EQ(frame.splitter()->sizes(), (QList<int>{165, 228}));
    const auto at = [&](QWidget* w) { return QRect(w->mapTo(&frame, QPoint(0, 0)), w->size()); };
    EXPECT_GT(at(frame.outputView()).top(), at(frame.line()).bottom());
    EXPECT_EQ(at(frame.sendButton()).bottom(), at(frame.line()).bottom());  // level with the echo
}

// Increment in the SelectedEntry style steps on from the entry last picked from
// the list, whatever the combo box shows meanwhile; typing forgets the entry.
TEST(OperatorFrame, IncrementFollowsThePickedHistoryEntry)
{
    OperatorFrameConfig c = withRepeat();
    c.repeat->increment = RepeatControlsConfig::Increment::SelectedEntry;
    OperatorFrame frame(c);
    for (const char* line : {"a", "b", "c", "d"}) {
        frame.line()->setText(line);
        frame.line()->addToHistory();
    }
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QComboBox* combo = frame.line()->combo();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(frame.line()->text(), "b");
    EXPECT_EQ(frame.selectedHistoryIndex(), 1);
    // A new history entry resets the combo box's index, not the picked entry.
    frame.line()->setText("e");
    frame.line()->addToHistory();
    EXPECT_EQ(combo->currentIndex(), -1);

    RepeatController* repeat = frame.repeat();
    repeat->setExternalTick(true);
    QList<QByteArray> sent;
    QObject::connect(&frame, &OperatorFrame::repeatDue, [&] { sent << frame.line()->bytes(); });
    frame.increment()->setChecked(true);
    repeat->setOn(true);
    repeat->tick();
    repeat->tick();
    EXPECT_EQ(sent, (QList<QByteArray>{"c", "d"}));
    EXPECT_EQ(frame.line()->echo()->text(), "64 ");  // the line was evaluated

    QTest::keyClicks(combo->lineEdit(), "x");
    EXPECT_EQ(frame.selectedHistoryIndex(), -1);
    repeat->tick();
    EXPECT_EQ(sent.last(), "a");
    frame.clearLineHistory();
    EXPECT_EQ(frame.selectedHistoryIndex(), -1);
    EXPECT_EQ(frame.line()->history().size(), 0u);
    repeat->tick();  // no history: the line as it stands
    EXPECT_EQ(sent.last(), "a");
}

TEST(MessageSink, BoxesStateLinesAndPanels)
{
    QWidget owner;
    owner.setWindowTitle("Tool");
    TStatusFenster state;
    QLabel a, b;
    MessageSink sink(&owner, MessageSink::BoxStyle::OpenWarningOncePerText);
    sink.setStateWindow(&state);
    sink.setStatusPanels({&a, &b});

    // One box per text while it is open, without blocking.
    for (int i = 0; i < 3; ++i)
        sink.message("Too many open files");
    sink.message("other");
    QStringList shown;
    for (const QMessageBox* box : owner.findChildren<QMessageBox*>())
        if (box->isVisible())
            shown << box->text();
    EXPECT_EQ(shown, (QStringList{"Too many open files", "other"}));

    QStringList hooked;
    sink.setHook([&](const QString& t) { hooked << t; });
    sink.message("m");
    sink.inform("Stop Server");  // the modal information box goes to the hook too
    EXPECT_EQ(hooked, (QStringList{"m", "Stop Server"}));

    sink.stateLine("Change Settings");
    EXPECT_FALSE(state.isVisible());
    sink.stateLine("Error changing or storing settings", true);
    EXPECT_TRUE(state.isVisible());
    EXPECT_EQ(state.lines(), (QStringList{"Change Settings", "Error changing or storing settings"}));

    sink.status(1, "Conn.");
    sink.status(2, "no such panel");
    EXPECT_EQ(b.text(), "Conn.");
    EXPECT_EQ(a.text(), "");
}
