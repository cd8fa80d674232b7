#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTemporaryDir>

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
    int removed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        ++removed;
    });
    for (int i = 0; i < 10001; ++i)
        model.append({"00:00.00,000", i, QByteArray::number(i)});
    EXPECT_EQ(model.rowCount(), 10001);
    EXPECT_EQ(removed, 0);
    model.append({"00:00.00,000", 10001, "x"});
    EXPECT_EQ(model.rowCount(), 10001);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(model.data(model.index(0, bb::TelegramListModel::LengthColumn)).toString(), "1");
    EXPECT_EQ(model.data(model.index(10000, bb::TelegramListModel::AsciiColumn)).toString(), "x");

    bb::TelegramListModel uncapped(0);
    for (int i = 0; i < 10005; ++i)
        uncapped.append(QByteArray("a"));
    EXPECT_EQ(uncapped.rowCount(), 10005);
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
    EXPECT_EQ(sent.data(sent.index(0, 2)).toString(), "41 00 ");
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
    QCoreApplication::processEvents();
    EXPECT_EQ(by24.verticalScrollBar()->value(), 24);
    EXPECT_TRUE(lastVisible());

    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(by24.editTriggers() == QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(by24.selectionBehavior(), QAbstractItemView::SelectRows);
}

}  // namespace
