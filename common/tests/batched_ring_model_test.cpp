#include "common/ui/batched_ring_model.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A page of numbers on the shared model part; it records the turns it is told of.
class NumberPage : public bb::BatchedRingModel<int, QAbstractListModel> {
public:
    NumberPage(std::size_t cap, int batchMs, bb::HandOverTimer::Pacing pacing, bool turns)
        : BatchedRingModel(cap, batchMs, pacing, nullptr)
    {
        setTurnsWhenFull(turns);
    }
    void append(int n) { appendEntry(n); }
    void clear() { clearEntries(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole && isShownRow(index) ? QVariant(shownEntry(index.row())) : QVariant();
    }
    std::vector<int> turns;

protected:
    void pageTurned(int count) override { turns.push_back(count); }
};

constexpr auto kFromFirst = bb::HandOverTimer::Pacing::FromFirstEntry;
constexpr auto kSinceLast = bb::HandOverTimer::Pacing::SinceLastHandOver;
constexpr int kLongBatchMs = 60 * 1000;  // never runs out within a test

TEST(BatchedRingModel, ABatchReachesTheViewsAsOneRemoveAndOneInsert)
{
    NumberPage page(4, kLongBatchMs, kFromFirst, false);  // holds 5
    QSignalSpy removed(&page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&page, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 4; ++i)
        page.append(i);
    EXPECT_EQ(page.rowCount(), 0);  // nothing inside append
    EXPECT_EQ(page.entryCount(), 4u);
    page.flush();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    for (int i = 4; i < 7; ++i)
        page.append(i);
    page.flush();
    ASSERT_EQ(removed.count(), 1);  // the two oldest, at once
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 1);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 2);
    EXPECT_EQ(inserted[1][2].toInt(), 4);
    EXPECT_EQ(page.data(page.index(0), Qt::DisplayRole).toInt(), 2);
    EXPECT_EQ(page.data(page.index(4), Qt::DisplayRole).toInt(), 6);
    page.flush();  // nothing waiting: no signal
    EXPECT_EQ(inserted.count(), 2);
}

TEST(BatchedRingModel, AFullPageThatTurnsKeepsItsRowsAndSaysByHowMany)
{
    NumberPage page(2, kLongBatchMs, kFromFirst, true);  // holds 3
    for (int i = 0; i < 2; ++i)
        page.append(i);
    page.flush();
    QSignalSpy removed(&page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&page, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&page, &QAbstractItemModel::dataChanged);
    page.append(2);  // fills the page: rows still grow
    page.flush();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_TRUE(page.turns.empty());
    page.append(3);
    page.append(4);
    page.flush();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    EXPECT_EQ(page.turns, std::vector<int>{2});
    EXPECT_EQ(page.data(page.index(0), Qt::DisplayRole).toInt(), 2);
    EXPECT_EQ(page.data(page.index(2), Qt::DisplayRole).toInt(), 4);

    QSignalSpy reset(&page, &QAbstractItemModel::modelReset);
    page.append(5);
    page.clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_EQ(page.entryCount(), 0u);
}

// A batch timed from its first entry waits the batch time; one timed from the last
// hand-over goes at the next turn of the event loop once that time has passed (and
// it has: there was none yet), then waits the batch time again.
TEST(BatchedRingModel, PacingDecidesWhetherAnEntryWaitsForTheBatchTime)
{
    NumberPage fromFirst(10, kLongBatchMs, kFromFirst, false);
    NumberPage sinceLast(10, kLongBatchMs, kSinceLast, false);
    fromFirst.append(1);
    sinceLast.append(1);
    EXPECT_EQ(sinceLast.rowCount(), 0);  // not inside append
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(fromFirst.rowCount(), 0);
    EXPECT_EQ(sinceLast.rowCount(), 1);
    sinceLast.append(2);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(sinceLast.rowCount(), 1);  // within a batch time of the last hand-over
    EXPECT_EQ(sinceLast.entryCount(), 2u);
}

}  // namespace
