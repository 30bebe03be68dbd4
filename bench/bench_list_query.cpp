// What the students list reads of the 100 000 students: the narrowed statement of the upper list
// read column by column as text through raw sqlite3, and the same read as field values through
// a forward-only recordset (no cell texts, no model).
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "refbook/descriptors.h"
#include "refbook/list_loading.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"

refbook::ListStatement& BenchStatement();

namespace {

refbook::ListStatement Narrowed()
{
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    return refbook::UpperListStatement(BenchStatement(), d.columns, QStringLiteral("ID"));
}

void BM_RawNarrowedStudentQuery100k(benchmark::State& state)
{
    const refbook::ListStatement s = Narrowed();
    ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(s.sql).toStdString());
}
BENCHMARK(BM_RawNarrowedStudentQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ForwardOnlyStudentQuery100k(benchmark::State& state)
{
    const refbook::ListStatement s = Narrowed();
    std::int64_t rows = 0;
    for (auto _ : state) {
        auto rs = AppDatabase->OpenRecordset(s.sql, dao::dbOpenForwardOnly, s.params);
        const int n = rs->FieldCount();
        rows = 0;
        std::int64_t nulls = 0;
        while (!rs->Eof()) {
            for (int c = 0; c < n; ++c)
                nulls += rs->Fields(c).Value().isNull();
            ++rows;
            rs->MoveNext();
        }
        benchmark::DoNotOptimize(nulls);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ForwardOnlyStudentQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
