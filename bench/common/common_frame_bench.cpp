// Throughput of the user-data evaluation and the hex echo, and the cost of one
// append to a telegram list that is at its cap (model alone, and with a view).
#include "common/core/xstrings.h"
#include "common/ui/telegram_list_model.h"
#include "common/ui/telegram_list_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// A realistic line: plain text mixed with each kind of escape.
std::u16string makeLine(std::size_t bytes)
{
    static const std::u16string pieces[] = {u"Hello", u"\\h0D\\", u"\\10\\", u"\\b01010101\\", u"\\\\", u"xyz"};
    std::u16string line;
    std::size_t produced = 0;
    for (std::size_t i = 0; produced < bytes; ++i) {
        const auto& p = pieces[i % 6];
        line += p;
        produced += (p[0] == u'\\' ? 1 : p.size());
    }
    return line;
}

void BM_ParseUserData(benchmark::State& state)
{
    const std::u16string line = makeLine(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto r = bb::ParseUserData(line);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size() * 2));
}
BENCHMARK(BM_ParseUserData)->Arg(1024)->Arg(64 * 1024);

void BM_BytesToHex(benchmark::State& state)
{
    bb::Bytes bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) {
        auto s = bb::BytesToHex(bytes);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BytesToHex)->Arg(1024)->Arg(64 * 1024);

// One append at the cap: the first row goes, the new one comes.
void BM_ListAppendAtCap(benchmark::State& state)
{
    bb::TelegramListModel model;
    const QByteArray telegram(static_cast<qsizetype>(state.range(0)), 'x');
    for (int i = 0; i < 10001; ++i)
        model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
    for (auto _ : state)
        model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
    state.counters["rows"] = static_cast<double>(model.entryCount());
}
BENCHMARK(BM_ListAppendAtCap)->Arg(16)->Arg(1504);

// A list at its cap, shown in a window below a line, as in a tool's window; the
// focus in the line.
struct ListInWindow {
    bb::TelegramListModel model;
    QWidget window;
    QLineEdit* line = new QLineEdit(&window);
    bb::TelegramListView* view = new bb::TelegramListView;

    explicit ListInWindow(const QByteArray& telegram)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(line);
        layout->addWidget(view);
        view->setModel(&model);
        window.resize(600, 430);
        window.show();
        line->setFocus();
        for (int i = 0; i < 10001; ++i)
            model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
        model.flush();
        QApplication::processEvents();
    }
};

// The same with a list view attached. Entries reach the view in batches (a batch of
// 100 is what 25 ms of a 4000-telegram/s flood gives); the cost per append includes
// the view's share of each batch and of the frames painted meanwhile. /0: the focus
// is in a line beside the list, as in a tool's window; /1: the focus is in the list,
// whose current row the cap drops with every batch (the view then follows the
// current row to the top and the new rows back to the bottom).
void BM_ListAppendAtCapWithView(benchmark::State& state)
{
    const QByteArray telegram(64, 'x');
    ListInWindow list(telegram);
    bb::TelegramListModel& model = list.model;
    if (state.range(0) == 1) {
        list.view->setFocus();
        list.view->setCurrentIndex(model.index(0, 0));
    }
    int n = 0;
    for (auto _ : state) {
        model.append({"00:00.00,000", 64, telegram});
        if (++n % 100 == 0) {
            model.flush();
            QApplication::processEvents();
        }
    }
    state.counters["rows"] = static_cast<double>(model.entryCount());
}
BENCHMARK(BM_ListAppendAtCapWithView)->Arg(0)->Arg(1);

// A flood of 4000 telegrams/s in the clock's time: batches of 100, one per 25 ms
// (the model's batch time), each followed and painted as on screen. The CPU time
// per append is the list's whole cost per telegram at that rate, its share of a
// frame of new rows included (and of the waits for the next batch: a few µs).
void BM_ListFloodPerTelegram(benchmark::State& state)
{
    const QByteArray telegram(64, 'x');
    ListInWindow list(telegram);
    bb::TelegramListModel& model = list.model;
    int n = 0;
    for (auto _ : state) {
        model.append({"00:00.00,000", 64, telegram});
        if (++n % 100 == 0) {
            QEventLoop batch;  // the model hands the batch over; the view follows and paints
            QTimer::singleShot(bb::TelegramListModel::kBatchMs + 2, &batch, &QEventLoop::quit);
            batch.exec();
        }
    }
}
BENCHMARK(BM_ListFloodPerTelegram)->Iterations(20000);

// One frame of a list at its cap in a flood: every row in view is new, so each is
// drawn (its texts shaped) once. This is the cost a list pays per frame of the
// screen, however many telegrams arrived in that frame.
void BM_ListFrameOfNewRows(benchmark::State& state)
{
    bb::TelegramListModel model;
    bb::TelegramListView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QByteArray telegram(static_cast<qsizetype>(state.range(0)), 'x');
    for (int i = 0; i < 10001; ++i)
        model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
    model.flush();
    QApplication::processEvents();
    const int rowsInView = view.viewport()->height() / std::max(1, view.rowHeight()) + 1;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < rowsInView; ++i) {
            telegram[0] = static_cast<char>('A' + n++ % 26);
            model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
        }
        model.flush();
        QApplication::processEvents();
        view.viewport()->repaint();
    }
    state.counters["rows_in_view"] = rowsInView;
}
BENCHMARK(BM_ListFrameOfNewRows)->Arg(16)->Arg(1504)->Unit(benchmark::kMicrosecond);

// A paced load: one telegram arrives, the list follows it and shows it. What the
// list costs per telegram when telegrams come fewer than one per frame (-1: none
// arrives, the cost of waiting for the frame alone).
void BM_ListOneNewRowShown(benchmark::State& state)
{
    QByteArray telegram(static_cast<qsizetype>(std::max<std::int64_t>(state.range(0), 0)), 'x');
    ListInWindow list(telegram);
    bb::TelegramListModel& model = list.model;
    int n = 0;
    for (auto _ : state) {
        if (state.range(0) >= 0) {
            telegram[0] = static_cast<char>('A' + n++ % 26);
            model.append({"00:00.00,000", static_cast<int>(telegram.size()), telegram});
            model.flush();
        }
        // The list follows and paints within a frame; the CPU column is what counts.
        QEventLoop frame;
        QTimer::singleShot(2 * bb::TelegramListView::kFrameMs, &frame, &QEventLoop::quit);
        frame.exec();
    }
}
BENCHMARK(BM_ListOneNewRowShown)->Arg(-1)->Arg(300)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
