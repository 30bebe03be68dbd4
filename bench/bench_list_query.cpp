// What the students list reads of the 100 000 students: the narrowed statement of the upper list
// read column by column as text through raw sqlite3, and the same read as field values through
// a forward-only recordset (no cell texts, no model).
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "refbook/descriptors.h"
#include "refbook/list_loading.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
    const std::string sql = AppDatabase->TranslateSql(s.sql).toStdString();
    sqlite3* db = AppDatabase->Handle();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        const int n = sqlite3_column_count(st);
        rows = 0;
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                bytes += t ? std::size_t(sqlite3_column_bytes(st, c)) : 0;
            }
            ++rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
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
