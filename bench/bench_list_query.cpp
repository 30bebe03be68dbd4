// What the students list reads of the 100 000 (and 1 000 000) students: the narrowed statement of
// the upper list read column by column as text through raw sqlite3, and the same read as field
// values through a forward-only recordset (no cell texts, no model).
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "refbook/descriptors.h"
#include "refbook/list_read.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"

#include <optional>

// The list source of that many students, its file made current (bench_refbook.cpp); null when
// the file could not be made.
const refbook::ListStatement* BenchStatement(int students);

namespace {

std::optional<refbook::ListStatement> Narrowed(benchmark::State& state, int students)
{
    const refbook::ListStatement* source = BenchStatement(students);
    if (!source) {
        state.SkipWithError("the students file could not be made");
        return std::nullopt;
    }
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    return refbook::UpperListStatement(*source, d.columns, QStringLiteral("ID"));
}

void RawNarrowedStudentQuery(benchmark::State& state, int students)
{
    if (const auto s = Narrowed(state, students))
        ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(s->sql).toStdString(), s->params);
}

void BM_RawNarrowedStudentQuery100k(benchmark::State& state) { RawNarrowedStudentQuery(state, 100000); }
BENCHMARK(BM_RawNarrowedStudentQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawNarrowedStudentQuery1M(benchmark::State& state) { RawNarrowedStudentQuery(state, 1000000); }
BENCHMARK(BM_RawNarrowedStudentQuery1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ForwardOnlyStudentQuery100k(benchmark::State& state)
{
    const auto narrowed = Narrowed(state, 100000);
    if (!narrowed)
        return;
    const refbook::ListStatement& s = *narrowed;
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
