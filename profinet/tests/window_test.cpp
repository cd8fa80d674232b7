// Holvast's window offscreen, without a network: the INI texts, the length rule and
// its panel, Send while no connection runs, the data sizes' limits, the proposal
// button, and the adapter dialog at start-up when no remembered adapter exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "common/testing/qt_print.h"
#include "common/ui/hex_box.h"
#include "common/ui/operator_frame.h"
#include "common/ui/settings_store.h"
#include "common/ui/status_window.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"
#include "common/ui/user_data_line.h"
#include "profinet/core/operator_texts.h"
#include "profinet/io/holvast_session.h"
#include "profinet/ui/dialogs.h"
#include "profinet/ui/ini_texts.h"
#include "profinet/ui/gsdml_dialog.h"
#include "profinet/ui/main_window.h"
#include "profinet/ui/window_places.h"

namespace {

using namespace holvast;

struct Window {
    TStatusFenster state;
    HolvastWindow form{&state, false};
    QStringList boxes;
    explicit Window(std::vector<PcapAdapter> adapters = {})
    {
        form.listAdapters = [adapters](QString*) { return adapters; };
        form.setMessageSink([this](const QString& t) { boxes << t; });
        form.show();
        QTest::qWait(200);  // the start-up timer
    }
};

TEST(IniTexts, ReadAsPlainLinesAndUsedEvenWithAnotherPname)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("holvast.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Name]\nPname=other\n[Texte]\nits_running=Laeuft; \"ok\" , ja\nits_scan = Suche...\n");
    f.close();
    OperatorTexts t;
    EXPECT_EQ(LoadIniTexts(ini, "holvast", t), IniTextsResult::WrongName);
    EXPECT_EQ(t.running, "Laeuft; \"ok\" , ja");
    EXPECT_EQ(t.scan, "Suche...");
    EXPECT_EQ(t.alarm, "RTA-Alarm received") << "a missing key keeps its default";
    OperatorTexts same;
    EXPECT_EQ(LoadIniTexts(dir.filePath("none.ini"), "holvast", same), IniTextsResult::Missing);
    EXPECT_EQ(IniTextsPath("/opt/bb/holvast"), "/opt/bb/holvast.ini");
}

TEST(DataSizes, ClampedToOneAnd512)
{
    for (const auto& [text, want] : std::vector<std::pair<QString, int>>{
             {"0", 1}, {"600", 512}, {"8", 8}, {"512", 512}, {"x", 1}, {" 100 ", 100}, {"70000", 1}})
        EXPECT_EQ(DataSize(text), want) << text.toStdString();
}

TEST(Window, LengthPanelSendWhileIdleAndStartupWithoutAdapter)
{
    Window w;
    EXPECT_EQ(w.form.windowTitle(), "Holvast");
    EXPECT_TRUE(w.form.sendButton->isDefault());
    EXPECT_EQ(w.boxes.value(0), "Failed to get adaptor names");
    EXPECT_FALSE(w.form.scanSetDeviceAction->isEnabled()) << "no adapter, no scan";
    EXPECT_FALSE(w.form.startAction->isEnabled());
    EXPECT_FALSE(w.form.stopAction->isEnabled());

    w.form.UserData->setText("1234567");
    EXPECT_FALSE(w.form.sendButton->isEnabled());
    EXPECT_EQ(w.form.statusPanel(3)->text(), "wrong data length (7<>8)");
    w.form.UserData->setText("12345678");
    EXPECT_TRUE(w.form.sendButton->isEnabled());
    EXPECT_EQ(w.form.statusPanel(3)->text(), "data length ok");

    QTest::mouseClick(w.form.sendButton, Qt::LeftButton);
    const QStringList lines = w.state.lines();
    EXPECT_TRUE(lines.contains("Device not connected!"));
    EXPECT_TRUE(lines.contains("Please Scan first and start Connection"));
    EXPECT_TRUE(lines.contains("Menue \"Options -> Scan/Set Device\" and then \"Options -> Start\" "));
    EXPECT_TRUE(w.state.isVisible());
}

// Help with the page there but no program to show it (offscreen there is none).
TEST(Window, HelpWithoutABrowserSaysWhatIsMissing)
{
    Window w;
    w.boxes.clear();
    w.form.helpAction->trigger();
    ASSERT_EQ(w.boxes.size(), 1);
    EXPECT_TRUE(w.boxes[0].startsWith("No web browser could be started")) << w.boxes[0].toStdString();
    EXPECT_TRUE(w.boxes[0].endsWith("holvast.html")) << w.boxes[0].toStdString();
}

// At the default size the state window, when it opens, leaves the main window's
// status bar (with its length panel) in view, and both lists show the eight bytes
// of the default data size in hex without eliding them.
TEST(Window, StateWindowLeavesTheStatusBarFreeAndHexShowsEightBytes)
{
    Window w;
    w.form.move(0, 0);
    QTest::qWait(50);
    w.form.UserData->setText("12345678");
    QTest::mouseClick(w.form.sendButton, Qt::LeftButton);  // idle: the hints, and the state window opens
    ASSERT_TRUE(w.state.isVisible());
    QStatusBar* bar = w.form.statusBar();
    const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_FALSE(w.state.frameGeometry().intersects(barOnScreen))
        << "state window at " << w.state.frameGeometry().y() << ".." << w.state.frameGeometry().bottom()
        << ", status bar at " << barOnScreen.y() << ".." << barOnScreen.bottom();

    for (bb::TelegramListView* v : {w.form.frame()->outputView(), w.form.frame()->monitorView()}) {
        auto* model = static_cast<bb::TelegramListModel*>(v->model());
        model->append(QByteArray("ABCDEFGH"));
        model->flush();
        const QString hex = model->data(model->index(0, 2)).toString();
        ASSERT_TRUE(hex.startsWith("41 42 43 44 45 46 47 48")) << hex.toStdString();
        // The style leaves a text margin on each side of a cell.
        const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
        EXPECT_GE(v->columnWidth(2) - 2 * margin, v->fontMetrics().horizontalAdvance(hex.trimmed()))
            << v->objectName().toStdString();
    }
    QTest::qWait(50);
    if (const QString dir = qEnvironmentVariable("HOLVAST_GRAB_DIR"); !dir.isEmpty())
        w.form.grab().save(dir + "/holvast_main_default.png");
}

TEST(WindowPlaces, StateWindowGoesWhereItCoversNoStatusBar)
{
    const QRect main(0, 0, 600, 440);
    const QRect bar(0, 410, 600, 26);
    const QRect state(12, 287, 345, 140);  // over the status bar
    struct Case {
        const char* what;
        QRect state;
        QRect screen;
        QPoint want;
    };
    for (const Case& c : {Case{"clear of the bar: stays", QRect(12, 100, 345, 120), QRect(0, 0, 1280, 1024), {12, 100}},
                          Case{"below the main window", state, QRect(0, 0, 1280, 1024), {12, 440}},
                          Case{"no room below: right of it", state, QRect(0, 0, 1280, 500), {600, 287}},
                          Case{"nor right: left of it", state, QRect(-400, 0, 1000, 500), {-345, 287}},
                          Case{"nowhere beside: above the bar", state, QRect(0, 0, 700, 500), {12, 270}}}) {
        SCOPED_TRACE(c.what);
        const QPoint p = StateWindowPlace(c.state, main, bar, c.screen);
        EXPECT_EQ(p, c.want) << p.x() << "," << p.y();
        EXPECT_FALSE(QRect(p, c.state.size()).intersects(bar));
    }
}

TEST(Window, ListsBlankControlBytesAndScrollBy24Pixels)
{
    Window w;
    for (bb::TelegramListModel* m : {w.form.frame()->outputModel(), w.form.frame()->monitorModel()}) {
        m->append(QByteArray("\x01" "A\x1F" "B\x7F", 5));
        m->flush();
        EXPECT_EQ(m->data(m->index(0, bb::TelegramListModel::AsciiColumn)).toString(), QString(" A B") + QChar(0x7F));
    }
    for (bb::TelegramListView* v : {w.form.frame()->outputView(), w.form.frame()->monitorView()})
        EXPECT_EQ(v->scrollRule(), bb::TelegramListView::Scroll::By24Pixels);
}

TEST(Window, InputsReachTheDataViewAlsoWhileItsTabIsHidden)
{
    Window w;
    ASSERT_NE(w.form.frame()->pages()->currentWidget(), w.form.frame()->dataView()) << "Monitor is shown first";
    emit w.form.session()->inputTelegram(QByteArray("\x01\x02\x03", 3));
    w.form.frame()->pages()->setCurrentWidget(w.form.frame()->dataView());
    EXPECT_EQ(w.form.frame()->dataView()->hexBox()->block(), QByteArray("\x01\x02\x03", 3));
}

TEST(Window, RememberedAdapterOutOfRangeShowsTheDialog)
{
    {
        bb::SettingsKey key = bb::SettingsKey::user(kToolKey);
        StoreActiveCard(key, 5);
    }
    PcapAdapter a;
    a.name = "nosuch0";
    a.description = "Test adapter";
    a.ip = 0;  // no address: no proposal
    Window w({a});
    EXPECT_TRUE(w.form.adapterDialog()->isVisible()) << "start-up waits for a choice it shows";
    EXPECT_EQ(w.form.adapterDialog()->adapterList->count(), 1);
    w.form.adapterDialog()->adapterList->setCurrentIndex(0);
    EXPECT_EQ(w.form.adapterDialog()->chosenDescription->text(), "Test adapter");
    EXPECT_EQ(w.form.adapterDialog()->chosenAddress->text(), "0.0.0.0");
    EXPECT_TRUE(w.form.adapterDialog()->okButton->isEnabled());
    QTest::mouseClick(w.form.adapterDialog()->okButton, Qt::LeftButton);
    ASSERT_FALSE(w.boxes.isEmpty());
    EXPECT_TRUE(w.boxes.last().startsWith("Cannot Open Adapter \"nosuch0\"")) << w.boxes.last().toStdString();
    EXPECT_EQ(bb::SettingsKey::user(kToolKey).readInteger("activecard"), 0) << "the choice is remembered";
}

TEST(ScanDialog, ProposalButtonTakesOnlyAnAddress)
{
    ScanDialog d;
    EXPECT_EQ(d.stationName->text(), "nexilus-pn");
    EXPECT_EQ(d.deviceAddress->text(), "172.16.48.233");
    QTest::mouseClick(d.proposalButton, Qt::LeftButton);
    EXPECT_EQ(d.deviceAddress->text(), "172.16.48.233") << "xx.xx.xx.xx is no address";
    d.setProposal("172.16.48.2");
    QTest::mouseClick(d.proposalButton, Qt::LeftButton);
    EXPECT_EQ(d.deviceAddress->text(), "172.16.48.2");
}

TEST(ScanDialog, ModuleIdentsNotUnderstoodShowRed)
{
    ScanDialog d;
    for (const auto& [text, red] : std::vector<std::pair<QString, bool>>{
             {"30/130,31/131", false}, {"zz", true}, {"30/130", true}, {"", false}, {"0x30/0x130,31/131,A0000000/0", false}}) {
        d.moduleIdents->setText(text);
        EXPECT_EQ(d.moduleIdents->palette().color(QPalette::Text) == QColor(Qt::red), red) << text.toStdString();
    }
}

}  // namespace

// The GSDML dialog offers per slot only what the access point allows there, keeps a
// fixed module in its slot, and its choice sets the data lengths Send checks
// against; the state window says where each module's data sits. "No GSDML" goes
// back to the scan dialog's data sizes.
TEST(Window, GsdmlChoiceSetsTheRelationsData)
{
    Window w;
    GsdmlDialog& d = *w.form.gsdmlDialog();
    QString error;
    ASSERT_TRUE(d.load(HOLVAST_SIM_GSDML, &error)) << error.toStdString();
    EXPECT_TRUE(d.deviceLabel->text().contains("Holvast Sim I/O (VendorID 0x002A, DeviceID 0x0101)"))
        << d.deviceLabel->text().toStdString();
    ASSERT_EQ(d.slotTable->rowCount(), 4);  // slots 1..4 of DAP_1
    EXPECT_EQ(d.slotModules(0), (QStringList{"IDM_30", "IDM_31", "IDM_50"}));
    EXPECT_EQ(d.slotModules(1), (QStringList{"IDM_30", "IDM_31", "IDM_40"}));
    EXPECT_FALSE(d.chooseModule(1, "IDM_40")) << "not allowed in slot 1";
    ASSERT_TRUE(d.chooseModule(2, "IDM_31"));
    ASSERT_TRUE(d.chooseModule(3, "IDM_40"));
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(w.form.session()->settings().outputLength, 5);
    EXPECT_EQ(w.form.session()->settings().inputLength, 4);
    const QStringList lines = w.state.lines();
    EXPECT_TRUE(lines.contains("slot 2 subslot 1 'DO 8xLogicLevel': output bytes 0-0")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("slot 3 subslot 2 'AO 2x16bit': output bytes 1-4"));
    EXPECT_TRUE(lines.contains("slot 3 subslot 1 'AI 2x16bit': input bytes 0-3"));
    w.form.UserData->setText("12345");
    EXPECT_TRUE(w.form.sendButton->isEnabled());
    EXPECT_EQ(w.form.statusPanel(3)->text(), "data length ok");

    // The second access point fixes DI 8 in slot 1.
    ASSERT_TRUE(d.chooseDap("DAP_2"));
    ASSERT_EQ(d.slotTable->rowCount(), 2);
    EXPECT_FALSE(d.chooseModule(1, "IDM_30")) << "a fixed module stays";
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(w.form.session()->settings().inputLength, 1);
    EXPECT_EQ(w.form.session()->settings().outputLength, 0);

    // The choice is kept for the next run.
    {
        Window next;
        ASSERT_TRUE(next.form.session()->settings().layout) << next.state.lines().join('\n').toStdString();
        EXPECT_EQ(next.form.gsdmlDialog()->dapId(), "DAP_2");
        EXPECT_EQ(next.form.session()->settings().inputLength, 1);
    }

    QTest::mouseClick(d.clearButton, Qt::LeftButton);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(w.form.session()->settings().outputLength, 8) << "the data sizes again";
    EXPECT_FALSE(w.form.session()->settings().layout);
    Window after;
    EXPECT_FALSE(after.form.session()->settings().layout) << "no GSDML is kept too";
}

// With a GSDML the Data page is a tree of the chosen slots, each headed by its
// module's name with a row per submodule and its bytes in the page's mode, and the
// monitor list marks each submodule's bytes by its slot. No GSDML: the hex box and
// plain hex again.
TEST(Window, GsdmlDataShownSlotBySlot)
{
    Window w;
    GsdmlDialog& d = *w.form.gsdmlDialog();
    QString error;
    ASSERT_TRUE(d.load(HOLVAST_SIM_GSDML, &error)) << error.toStdString();
    ASSERT_TRUE(d.chooseModule(1, "IDM_30"));
    ASSERT_TRUE(d.chooseModule(2, "IDM_31"));
    ASSERT_TRUE(d.chooseModule(3, "IDM_40"));
    QTest::mouseClick(d.okButton, Qt::LeftButton);

    bb::DataViewPanel* page = w.form.frame()->dataView();
    w.form.frame()->pages()->setCurrentWidget(page);
    SlotDataView* view = w.form.slotDataView();
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(page->hexBox()->isVisible());
    // Slot 0 (the access point, its interface and ports) carries no data and is left out.
    const std::vector<std::pair<QString, QString>> shown = {
        {"1", "DI 8xLogicLevel"}, {"2", "DO 8xLogicLevel"}, {"3", "AI 2x16bit & AO 2x16bit"}};
    ASSERT_EQ(view->topLevelItemCount(), int(shown.size()));
    for (int i = 0; i < int(shown.size()); ++i) {
        EXPECT_EQ(view->topLevelItem(i)->text(SlotDataView::PlaceColumn), shown[i].first);
        EXPECT_EQ(view->topLevelItem(i)->text(SlotDataView::NameColumn), shown[i].second);
    }
    ASSERT_EQ(view->topLevelItem(2)->childCount(), 2);
    EXPECT_EQ(view->topLevelItem(2)->child(0)->text(SlotDataView::PlaceColumn), "3.1");
    EXPECT_EQ(view->topLevelItem(2)->child(0)->text(SlotDataView::NameColumn), "AI 2x16bit");
    EXPECT_EQ(view->topLevelItem(2)->child(1)->text(SlotDataView::NameColumn), "AO 2x16bit");

    // The input image: DI 8 of slot 1, then AI 2x16bit of slot 3 subslot 1.
    emit w.form.session()->inputTelegram(QByteArray("\x5A\x00\x0A\xFF\xEC", 5));
    ASSERT_TRUE(view->row(1, 1) && view->row(3, 1) && view->row(3, 2) && view->row(2, 1));
    EXPECT_EQ(view->row(1, 1)->text(SlotDataView::InputColumn), "5A");
    EXPECT_EQ(view->row(3, 1)->text(SlotDataView::InputColumn), "00 0A FF EC");
    EXPECT_EQ(view->row(3, 2)->text(SlotDataView::InputColumn), "") << "an output submodule has no input";
    EXPECT_EQ(view->row(2, 1)->text(SlotDataView::OutputColumn), "") << "nothing sent yet";
    page->rbDez()->click();
    EXPECT_EQ(view->row(1, 1)->text(SlotDataView::InputColumn), "090");
    EXPECT_EQ(view->row(3, 1)->text(SlotDataView::InputColumn), "000 010 255 236");
    page->rbASCII()->click();
    EXPECT_EQ(view->row(1, 1)->text(SlotDataView::InputColumn), "Z");
    page->rbHex()->click();
    EXPECT_EQ(view->row(1, 1)->text(SlotDataView::InputColumn), "5A");
    if (const QString dir = qEnvironmentVariable("HOLVAST_GRAB_DIR"); !dir.isEmpty())
        w.form.grab().save(dir + "/holvast_data_by_slot.png");

    bb::TelegramListModel* monitor = w.form.frame()->monitorModel();
    monitor->flush();
    ASSERT_EQ(monitor->rowCount(), 1);
    EXPECT_EQ(monitor->data(monitor->index(0, bb::TelegramListModel::HexColumn)).toString(), "1.1: 5A | 3.1: 00 0A FF EC");
    EXPECT_EQ(monitor->data(monitor->index(0, bb::TelegramListModel::LengthColumn)).toString(), "5");

    QTest::mouseClick(d.clearButton, Qt::LeftButton);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(page->hexBox()->isVisible());
    emit w.form.session()->inputTelegram(QByteArray("\x5A\x00", 2));
    monitor->flush();
    ASSERT_EQ(monitor->rowCount(), 2);
    EXPECT_TRUE(monitor->data(monitor->index(1, bb::TelegramListModel::HexColumn)).toString().startsWith("5A 00"));
}

// A list entry's hex by part: a part cut short by the image, bytes beyond the parts.
TEST(SlotData, MarkedHexFollowsTheParts)
{
    const std::vector<SlotDataPart> parts = {{1, 1, 0, 1, {}, {}}, {3, 2, 1, 2, {}, {}}};
    for (const auto& [image, want] : std::vector<std::pair<QByteArray, QString>>{
             {QByteArray("\x01\x02\x03", 3), "1.1: 01 | 3.2: 02 03"},
             {QByteArray("\x01\x02", 2), "1.1: 01 | 3.2: 02"},
             {QByteArray("\x01", 1), "1.1: 01"},
             {QByteArray("\x01\x02\x03\x04", 4), "1.1: 01 | 3.2: 02 03 | 04"},
             {QByteArray(), ""}})
        EXPECT_EQ(SlotMarkedHex(image, parts), want) << image.toHex().toStdString();
}
