#pragma once
// The baseline of the list benchmarks: a SELECT stepped through raw sqlite3, every column of every
// row read as text, as a hand-written loader would read it; its "?" placeholders bound to the
// values the program binds.
#include "platform/dao/field_value.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

// One pass: every cell of every row read as text. Returns the rows (-1 when the text does not
// prepare); bytes gets the characters read.
inline std::int64_t ScanCellsOnce(sqlite3* db, const std::string& sql, std::size_t& bytes,
                                  const std::vector<dao::FieldValue>& params = {})
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return -1;
    for (size_t i = 0; i < params.size(); ++i) {
        const dao::FieldValue& v = params[i];
        if (v.isNull()) {
            sqlite3_bind_null(st, int(i) + 1);
        } else if (v.isNumeric()) {
            sqlite3_bind_int64(st, int(i) + 1, sqlite3_int64(v.toLong()));
        } else {
            const std::string t = v.toString().toStdString();
            sqlite3_bind_text(st, int(i) + 1, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
    const int n = sqlite3_column_count(st);
    std::int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            bytes += t ? std::size_t(sqlite3_column_bytes(st, c)) : 0;
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

inline void ScanEveryCellAsText(benchmark::State& state, sqlite3* db, const std::string& sql,
                                const std::vector<dao::FieldValue>& params = {})
{
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = ScanCellsOnce(db, sql, bytes, params);
        if (rows < 0) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}
