// Grid over 100,000 rows: showing the table, refreshing after a change, following moves.
// Run: cmake -B build -DLARKDEX_BENCH=ON && cmake --build build && QT_QPA_PLATFORM=offscreen build/bench/bench_tablegrid
#include "platform/TableGrid.h"
#include "store/ClientTable.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Names carry descending numbers (rows - i) and cities cycle through 97 values, so the Name index
// and the City order both differ from insertion order; fields 1 to 3 follow the defs order, ID
// being filled by AutoInc.
std::unique_ptr<TClientTable> BigTable(const QString &folder, int rows)
{
    FieldDefList defs;
    defs.append({QStringLiteral("ID"), FieldType::AutoInc, 0, false, true});
    defs.append({QStringLiteral("Name"), FieldType::Text, 50});
    defs.append({QStringLiteral("City"), FieldType::Text, 50});
    defs.append({QStringLiteral("Note"), FieldType::Memo});
    auto t = std::make_unique<TClientTable>(defs);
    t->SetFileName(folder + QStringLiteral("/Big.cds"));
    t->CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        t->Append();
        t->Fields(1).SetAsString(QStringLiteral("Name %1").arg(rows - i));
        t->Fields(2).SetAsString(QStringLiteral("City %1").arg(i % 97));
        t->Fields(3).SetAsString(QStringLiteral("line\nmore"));
        t->Post();
    }
    t->SetIndexFieldNames(QStringLiteral("Name"));
    t->First();
    return t;
}

struct Setup {
    QTemporaryDir dir;
    // dir is declared first so its path exists when BigTable runs; members are destroyed in
    // reverse, so the grid goes before the table it shows, and the table before its folder is
    // removed.
    std::unique_ptr<TClientTable> table = BigTable(dir.path(), 100000);
    TableGrid grid;
    Setup()
    {
        grid.resize(800, 600);
        grid.show();
        grid.SetTable(table.get());
    }
};

// Created in main after the QApplication and deleted before it ends, since the grid is a widget.
Setup *gSetup = nullptr;   // made and destroyed while the application lives

Setup &Shared() { return *gSetup; }

void BM_SetTable(benchmark::State &state)
{
    Setup &s = Shared();
    for (auto _ : state) {
        s.grid.SetTable(s.table.get());
        // Processing events makes the grid's queued updates and paints part of the timed work.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SetTable)->Unit(benchmark::kMillisecond);

void BM_ReorderRefresh(benchmark::State &state)
{
    Setup &s = Shared();
    bool byCity = false;
    for (auto _ : state) {
        s.table->SetIndexFieldNames(byCity ? QStringLiteral("City") : QStringLiteral("Name"));
        byCity = !byCity;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ReorderRefresh)->Unit(benchmark::kMillisecond);

void BM_FollowMoves(benchmark::State &state)
{
    Setup &s = Shared();
    for (auto _ : state) {
        // state.iterations() grows by one each pass and the 7919 stride spreads the positions over
        // 1..100000; iteration 1 moves to 7920.
        s.table->SetRecNo(1 + (state.iterations() * 7919) % 100000);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_FollowMoves)->Unit(benchmark::kMicrosecond);

}   // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, so the platform applies even with no display and
    // overrides any value in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gSetup = new Setup;
    benchmark::RunSpecifiedBenchmarks();
    delete gSetup;
    benchmark::Shutdown();
    return 0;
}
