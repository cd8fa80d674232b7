#include "common/ui/telegram_cell_delegate.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int x : b)
        out.append(static_cast<char>(x));
    return out;
}

TEST(TelegramListModel, CapDropsFirstOnlyPastTenThousandAndOne)
{
    bb::TelegramListModel model;
    QList<std::pair<int, int>> removed, inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { removed.append({first, last}); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
    for (int i = 0; i < 10001; ++i)
        model.append({"00:00.00,000", i, QByteArray::number(i)});
    EXPECT_EQ(model.entryCount(), 10001u);
    EXPECT_EQ(model.rowCount(), 10001);
    EXPECT_TRUE(removed.isEmpty());
    model.append({"00:00.00,000", 10001, "x"});
    EXPECT_EQ(model.entryCount(), 10001u);
    EXPECT_EQ(removed, (QList<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(model.data(model.index(0, bb::TelegramListModel::LengthColumn)).toString(), "1");
    EXPECT_EQ(model.data(model.index(10000, bb::TelegramListModel::AsciiColumn)).toString(), "x");

    // A batch at the cap reaches views as one remove and one insert, in order.
    removed.clear();
    inserted.clear();
    for (int i = 0; i < 50; ++i)
        model.append({"00:00.00,000", 20000 + i, "y"});
    EXPECT_EQ(model.rowCount(), 10001);  // not handed out yet
    model.flush();
    EXPECT_EQ(removed, (QList<std::pair<int, int>>{{0, 49}}));
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{9951, 10000}}));
    EXPECT_EQ(model.entry(0).length, 51);
    EXPECT_EQ(model.entry(10000).length, 20049);

    // More pending entries than the list holds: only the newest 10001 survive.
    for (int i = 0; i < 12000; ++i)
        model.append({"00:00.00,000", 30000 + i, "z"});
    EXPECT_EQ(model.entryCount(), 10001u);
    EXPECT_EQ(model.entry(0).length, 30000 + 12000 - 10001);
    EXPECT_EQ(model.entry(10000).length, 30000 + 11999);

    bb::TelegramListModel uncapped(0);
    for (int i = 0; i < 10005; ++i)
        uncapped.append(QByteArray("a"));
    EXPECT_EQ(uncapped.entryCount(), 10005u);
}

TEST(TelegramListModel, BatchReachesViewsWithoutBeingAsked)
{
    bb::TelegramListModel model;
    model.append(QByteArray("late"));
    EXPECT_EQ(model.rowCount(), 0);
    QElapsedTimer t;
    t.start();
    while (model.rowCount() == 0 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(model.rowCount(), 1);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.entryCount(), 0u);
}

TEST(TelegramListModel, ColumnsFollowRenderRulesAndCut)
{
    bb::TelegramListModel sent, received;
    sent.setAsciiRule(bb::AsciiRule::SentControlAsUnderscore);
    received.setAsciiRule(bb::AsciiRule::ReceivedZeroAsSpace);
    sent.setHexCut(2);
    const QByteArray data = bytes({0x41, 0x00, 0x0D, 0x7F});
    sent.append({"09:05.07,042", 4, data});
    received.append({"09:05.07,042", 4, data});
    sent.flush();
    received.flush();
    EXPECT_EQ(sent.data(sent.index(0, 2)).toString(), "41 00 ");
    // An entry may carry its own cut.
    sent.append(data, 3);
    sent.append(data, 0);
    sent.flush();
    EXPECT_EQ(sent.data(sent.index(1, 2)).toString(), "41 00 0D ");
    EXPECT_EQ(sent.data(sent.index(2, 2)).toString(), "");
    EXPECT_EQ(sent.data(sent.index(2, 3)).toString(), QString("A__\x7F"));
    EXPECT_EQ(sent.data(sent.index(0, 3)).toString(), QString("A__\x7F"));
    EXPECT_EQ(received.data(received.index(0, 3)).toString(), QString("A \r\x7F"));
    EXPECT_EQ(sent.data(sent.index(0, 1)).toString(), "4");
    EXPECT_EQ(sent.headerData(2, Qt::Horizontal).toString(), "data(hex)");
}

TEST(TelegramListModel, SaveWritesOneLatin1LinePerEntryWithCrLf)
{
    bb::TelegramListModel sent, received;
    sent.setAsciiRule(bb::AsciiRule::SentControlAsUnderscore);
    received.setAsciiRule(bb::AsciiRule::ReceivedZeroAsSpace);
    sent.append({"09:05.07,042", 3, "ABC"});
    received.append({"09:05.08,001", 3, bytes({0x0D, 0xE4, 0x00})});

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    ASSERT_TRUE(sent.saveToFile(dir.filePath("sent.txt"), &error)) << error.toStdString();
    ASSERT_TRUE(received.saveToFile(dir.filePath("recv.txt"), &error));
    QFile a(dir.filePath("sent.txt")), b(dir.filePath("recv.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("09:05.07,042;3;41 42 43 ;ABC\r\n"));
    EXPECT_EQ(b.readAll(), QByteArray("09:05.08,001;3;0D E4 00 ;\r\xE4 \r\n"));

    EXPECT_FALSE(sent.saveToFile(dir.filePath("no/such/dir/x.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TelegramListModel, GapColumnShowsMillisecondsToThePreviousEntryOnlyWhenAsked)
{
    bb::TelegramListModel model(2);
    std::int64_t now = 5000;
    model.setClock([&] { return now; });
    QList<std::pair<int, int>> insertedColumns;
    QObject::connect(&model, &QAbstractItemModel::columnsInserted,
                     [&](const QModelIndex&, int first, int last) { insertedColumns.append({first, last}); });
    // Off: four columns, nothing behind the ASCII text.
    model.append({"09:05.07,042", 3, "ABC"});
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_FALSE(model.headerData(4, Qt::Horizontal).isValid());
    EXPECT_EQ(model.lineText(0), "09:05.07,042;3;41 42 43 ;ABC");

    model.append(QByteArray("D"));  // in the same millisecond
    now += 250;
    model.append(QByteArray("E"));
    now += 70000;
    model.append(QByteArray("F"));  // the cap of 2 drops the first two: gaps stay
    model.setGapColumnShown(true);
    EXPECT_EQ(insertedColumns, (QList<std::pair<int, int>>{{4, 4}}));
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "gap(ms)");
    ASSERT_EQ(model.entryCount(), 3u);
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), "0");
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), "250");
    EXPECT_EQ(model.data(model.index(2, 4)).toString(), "70000");

    // After Clear the first entry has no gap: an empty field.
    model.clear();
    model.append({"10:00.00,000", 1, "x"});
    now += 5;
    model.append({"10:00.00,005", 1, "y"});
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), "");
    EXPECT_EQ(model.lineText(0), "10:00.00,000;1;78 ;x;");
    EXPECT_EQ(model.lineText(1), "10:00.00,005;1;79 ;y;5");

    model.setGapColumnShown(false);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.lineText(1), "10:00.00,005;1;79 ;y");
}

TEST(TelegramListModel, SaveWritesTheGapAsLastFieldOnlyWithTheColumn)
{
    bb::TelegramListModel model;
    std::int64_t now = 0;
    model.setClock([&] { return now; });
    model.append({"09:05.07,042", 3, "ABC"});
    now = 42;
    model.append({"09:05.07,084", 1, bytes({0x0D})});
    const auto saved = [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(model.save(buffer));
        return buffer.data();
    };
    EXPECT_EQ(saved(), QByteArray("09:05.07,042;3;41 42 43 ;ABC\r\n09:05.07,084;1;0D ;\r\r\n"));
    model.setGapColumnShown(true);
    EXPECT_EQ(saved(), QByteArray("09:05.07,042;3;41 42 43 ;ABC;\r\n09:05.07,084;1;0D ;\r;42\r\n"));
}

TEST(TelegramListView, ScrollRules)
{
    bb::TelegramListModel model;
    bb::TelegramListView into(bb::TelegramListView::Scroll::BringIntoView);
    bb::TelegramListView by24(bb::TelegramListView::Scroll::By24Pixels);
    for (auto* v : {&into, &by24}) {
        v->setModel(&model);
        v->resize(400, 200);
        v->show();
    }
    for (int i = 0; i < 200; ++i)
        model.append(QByteArray("row"));
    model.flush();
    const auto lastVisible = [&] {
        return into.viewport()->rect().contains(into.visualRect(model.index(model.rowCount() - 1, 0)));
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(lastVisible());
    EXPECT_GT(into.verticalScrollBar()->value(), 0);
    // 24 pixels per entry reaches the bottom too once the entries outnumber the view.
    EXPECT_EQ(by24.verticalScrollBar()->value(), by24.verticalScrollBar()->maximum());

    by24.verticalScrollBar()->setValue(0);
    model.append(QByteArray("one more"));
    model.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(by24.verticalScrollBar()->value(), 24);
    EXPECT_TRUE(lastVisible());

    // Control characters stay raw in the model and show as control pictures.
    model.append(QByteArray("a\r\n\x7F"));
    model.flush();
    const QModelIndex ascii = model.index(model.rowCount() - 1, bb::TelegramListModel::AsciiColumn);
    EXPECT_EQ(ascii.data().toString(), QString("a\r\n\x7F"));
    const QString shown = static_cast<QStyledItemDelegate*>(into.itemDelegate())->displayText(ascii.data(), QLocale());
    if (QFontMetrics(into.font()).inFontUcs4(0x240D))
        EXPECT_EQ(shown, QString::fromUtf16(u"a\u240D\u240A\x7F"));
    else
        EXPECT_EQ(shown, QString::fromUtf16(u"a\u00B7\u00B7\x7F"));

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(by24.editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(by24.selectionBehavior(), QAbstractItemView::SelectRows);
}

// What reaches the screen while rows arrive, painted once per frame, is what
// painting the list afresh shows: while it fills, and at its cap, in batches
// smaller and larger than the view.
// Following arriving rows moves the pixels on screen and paints only what came
// into view: the screen must show what painting the list afresh shows, while it
// fills and at its cap, under both scroll rules, with a row under the mouse and a
// focused current row that the cap drops.
TEST(TelegramListView, ScreenFollowingArrivingRowsMatchesAFreshPaint)
{
    for (auto rule : {bb::TelegramListView::Scroll::BringIntoView, bb::TelegramListView::Scroll::By24Pixels}) {
        bb::TelegramListModel model(100);
        bb::TelegramListView view(rule);
        view.setModel(&model);
        view.resize(420, 260);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        int n = 0;
        const auto add = [&](int rows) {
            for (int i = 0; i < rows; ++i, ++n) {
                const QByteArray b = QByteArray::number(n) + QByteArray(n % 30, char('a' + n % 26));
                model.append(bb::TelegramEntry{QString("10:00.%1,000").arg(n % 60, 2, 10, QChar(u'0')), int(b.size()), b});
            }
            model.flush();
        };
        const auto onScreen = [&] {
            const QPoint at = view.viewport()->mapTo(&view, QPoint(0, 0));
            const QSize size = view.viewport()->size();
            return view.screen()->grabWindow(view.winId(), at.x(), at.y(), size.width(), size.height()).toImage();
        };
        int step = 0;
        for (int rows : {5, 20, 3, 1, 1, 40, 7, 150, 2, 1, 1, 3, 60, 1}) {
            if (step == 4 || step == 9)  // the mouse comes to rest on a row
                QTest::mouseMove(view.viewport(), QPoint(60, (step - 1) * view.rowHeight() + 2));
            if (step == 11) {  // a row clicked: current, selected, focused; then the cap drops it
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(60, view.rowHeight() / 2));
                view.setCurrentIndex(model.index(0, 0));
            }
            ++step;
            add(rows);
            QTest::qWait(3 * bb::TelegramListView::kFrameMs);
            const QImage screen = onScreen().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(screen.isNull());
            EXPECT_TRUE(screen == view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
                << "after " << n << " rows, rule " << int(rule);
        }
    }
}

// Paint events a widget received, counted by an event filter.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A growing list sets its scroll range for every row; the bars repaint only when they
// look different: one appearing, a handle that moves or shrinks, not for rows that
// leave the handle where it is (each needless paint of a gradient-styled bar wakes
// the GUI thread pool).
TEST(TelegramListView, ScrollBarsRepaintOnlyWhenTheyLookDifferent)
{
    bb::TelegramListModel model(100000);
    bb::TelegramListView view;
    view.setModel(&model);
    view.resize(420, 160);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PaintCount vertical;
    PaintCount horizontal;
    view.verticalScrollBar()->installEventFilter(&vertical);
    view.horizontalScrollBar()->installEventFilter(&horizontal);
    const auto add = [&](int rows) {
        for (int i = 0; i < rows; ++i)
            model.append(bb::TelegramEntry{"10:00.00,000", 3, QByteArray("abc")});
        model.flush();
        QTest::qWait(3 * bb::TelegramListView::kFrameMs);
    };
    // The rows overflow the view: the vertical bar appears, at the end.
    add(30);
    ASSERT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // Thousands of rows later the handle is at its shortest, at the bottom.
    add(5000);
    const int paintsBefore = vertical.paints;
    const int horizontalBefore = horizontal.paints;
    for (int i = 0; i < 20; ++i)
        add(1);
    EXPECT_EQ(vertical.paints, paintsBefore) << "rows that leave the handle in place repainted the bar";
    EXPECT_EQ(horizontal.paints, horizontalBefore);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // Scrolled to the top, the handle moves: the bar shows it.
    view.verticalScrollBar()->setValue(0);
    QTest::qWait(3 * bb::TelegramListView::kFrameMs);
    EXPECT_GT(vertical.paints, paintsBefore);
}

// The quick path places a cell's glyphs from what shaping made of its characters
// and pairs before; it must draw what the style draws: kerning pairs, ligatures,
// characters of a fallback font, control pictures, Latin-1, elided or not, in
// cells from too narrow for one character to wider than the text.
TEST(TelegramCellDelegate, QuickPathDrawsWhatTheStyleDraws)
{
    const QStringList texts = {
        "AV To Wa Ty Yo LT P. F,",
        "fi ffl office fjord",
        "41 42 FA AF 7A AA 0D 0A 00 FF",
        QString("\x01\r\n control ") + QChar(0x7F),
        QString::fromLatin1("\xC4\xD6\xDC \xE4\xF6\xFC \xDF \xE9 \xFF \xA0\xAD\xB5"),
        QString::fromUtf8("mixed \u65E5\u672C \u0627\u0644 e\u0301 \U0001F600"),
        "W",
        "WW",
        "",
        "09:05.07,042",
        QString(300, QChar(u'm')),
    };
    QStandardItemModel model(texts.size(), 1);
    for (int r = 0; r < texts.size(); ++r)
        model.setItem(r, 0, new QStandardItem(texts[r]));
    for (int width : {4, 9, 13, 40, 73, 161, 420}) {
        QList<QImage> grabs;
        for (auto path : {bb::TelegramCellDelegate::DrawPath::Style, bb::TelegramCellDelegate::DrawPath::Quick}) {
            QTreeView view;
            view.setRootIsDecorated(false);
            view.header()->setStretchLastSection(false);
            view.header()->setMinimumSectionSize(1);
            view.setItemDelegate(new bb::TelegramCellDelegate(view.font(), &view, path));
            view.setModel(&model);
            view.setColumnWidth(0, width);
            view.resize(460, 300);
            grabs << view.grab().toImage();
        }
        EXPECT_TRUE(grabs[0] == grabs[1]) << "cells " << width << " pixels wide";
    }
}

// The list view replaced a QTreeView set up as a report list. Over the same model,
// at the same size and column widths, both are driven through the same steps
// (scrolling, a click, keys, scrolling the columns, the cap dropping rows) and
// must show the same pixels and the same current row after each.
struct ViewSteps {
    QList<QImage> grabs;
    QList<int> currentRows;
};

ViewSteps driveThroughSteps(QAbstractItemView& view, QHeaderView& header, bb::TelegramListModel& model)
{
    ViewSteps out;
    const auto look = [&] {
        QApplication::processEvents();
        out.grabs << view.grab().toImage();
        out.currentRows << view.currentIndex().row();
    };
    view.resize(420, 260);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    look();
    view.scrollToBottom();
    look();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(40, 50));
    look();
    for (int key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown}) {
        QTest::keyClick(&view, Qt::Key(key));
        look();
    }
    // Wider columns than the view: Right and Left scroll them.
    header.setStretchLastSection(false);
    header.resizeSection(3, 500);
    look();
    QTest::keyClick(&view, Qt::Key_Right);
    look();
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Left);
    look();
    // Out of focus: the selection in the inactive colours, no focus frame.
    view.clearFocus();
    look();
    // The cap drops rows under a focused current row while new ones come.
    view.setFocus();
    view.setCurrentIndex(model.index(2, 0));
    look();
    for (int i = 0; i < 7; ++i) {
        const QByteArray b = QByteArray("new") + QByteArray::number(i);
        model.append(bb::TelegramEntry{QString("10:00.00,00%1").arg(i), int(b.size()), b});
    }
    model.flush();
    look();
    return out;
}

TEST(TelegramListView, LooksAndMovesAsTheTreeViewItReplaced)
{
    const auto fill = [](bb::TelegramListModel& model) {
        model.setAsciiRule(bb::AsciiRule::ReceivedZeroAsSpace);
        for (int i = 0; i < 120; ++i) {
            const QByteArray b = QByteArray::number(i) + QByteArray("\0\r\nAV", 5) + QByteArray(i % 40, char('A' + i % 26));
            model.append(bb::TelegramEntry{QString("09:05.%1,042").arg(i % 60, 2, 10, QChar(u'0')), int(b.size()), b});
        }
        model.flush();
    };
    // A cap of 100, so the list drops rows as in a flood.
    bb::TelegramListModel listModel(100);
    bb::TelegramListModel treeModel(100);
    fill(listModel);
    fill(treeModel);
    bb::TelegramListView list;
    list.setModel(&listModel);
    QTreeView tree;  // set up as the list view was when it was a tree view
    tree.setRootIsDecorated(false);
    tree.setItemsExpandable(false);
    tree.setUniformRowHeights(true);
    tree.setAllColumnsShowFocus(true);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.header()->setSectionsClickable(false);
    tree.header()->setSectionsMovable(false);
    tree.header()->setStretchLastSection(true);
    // Its cells drawn by the style, as they were.
    tree.setItemDelegate(new bb::TelegramCellDelegate(tree.font(), &tree, bb::TelegramCellDelegate::DrawPath::Style));
    tree.setModel(&treeModel);
    // and it brought new rows into view once the event loop came round.
    QObject::connect(&treeModel, &QAbstractItemModel::rowsInserted, &tree,
                     [&] { QTimer::singleShot(0, &tree, [&] { tree.scrollToBottom(); }); });
    for (int c = 0; c < 3; ++c)
        tree.setColumnWidth(c, list.columnWidth(c));

    const ViewSteps expected = driveThroughSteps(tree, *tree.header(), treeModel);
    const ViewSteps actual = driveThroughSteps(list, *list.header(), listModel);
    ASSERT_EQ(actual.grabs.size(), expected.grabs.size());
    for (qsizetype i = 0; i < expected.grabs.size(); ++i) {
        EXPECT_EQ(actual.currentRows[i], expected.currentRows[i]) << "step " << i;
        EXPECT_TRUE(actual.grabs[i] == expected.grabs[i]) << "step " << i;
    }

}

}  // namespace
