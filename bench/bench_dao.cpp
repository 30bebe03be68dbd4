// The data-access layer against hand-written sqlite3 code doing the same work: a lookup by key
// (GetSqlValue, the most frequent call of the program) and a full scan of a snapshot.
#include "data/app_database.h"
#include "platform/dao/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 100000;

// One file of 100 000 rows x 10 columns, made once for all the benchmarks here.
struct BenchFile {
    // Members are destroyed in reverse order, so db releases its connection before dir deletes the
    // folder under it. Keep dir first.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<dao::Database> db;

    BenchFile()
    {
        path = QDir(dir.path()).filePath(QStringLiteral("bench.db"));
        db = dao::Database::Create(path);
        dao::TableDef t;
        t.name = QStringLiteral("SPSTUD");
        // Ten columns, a number both scans check against. ID fills itself, which is why the insert
        // below names only nine.
        t.fields = {{"ID", dao::dbLong, 4, dao::dbAutoIncrField | dao::dbFixedField},
                    {"IDG", dao::dbLong, 4, dao::dbFixedField},
                    {"NAIM", dao::dbText, 100, dao::dbVariableField},
                    {"NAIMKZ", dao::dbText, 100, dao::dbVariableField},
                    {"KURS", dao::dbInteger, 2, dao::dbFixedField},
                    {"OTL", dao::dbBoolean, 1, dao::dbFixedField},
                    {"DATER", dao::dbDate, 8, dao::dbFixedField},
                    {"BALL", dao::dbDouble, 8, dao::dbFixedField},
                    {"REGNOM", dao::dbText, 20, dao::dbVariableField},
                    {"PRIM", dao::dbMemo, 0, dao::dbVariableField}};
        db->CreateTable(t);
        // A single transaction for the whole fill, as a commit for every row would dominate the
        // preparation.
        db->BeginTrans();
        const QString insert = QStringLiteral(
            "INSERT INTO SPSTUD (IDG, NAIM, NAIMKZ, KURS, OTL, DATER, BALL, REGNOM, PRIM) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= kRows; ++i) {
            // The values follow from i. Row 7 gets IDG 8, KURS 4, OTL false, DATER 8 January 2000,
            // BALL 1.0 and REGNOM "000007". Every fifth row has a NULL in PRIM, so the scans meet
            // empty cells too.
            db->Execute(insert, {dao::FieldValue(i % 50 + 1), dao::FieldValue(QStringLiteral("Студент %1").arg(i)),
                                 dao::FieldValue(QStringLiteral("Студент KZ %1").arg(i)),
                                 dao::FieldValue(std::int16_t(i % 4 + 1)), dao::FieldValue(i % 3 == 0),
                                 dao::FieldValue(QDate(2000, 1, 1).addDays(i % 3000)), dao::FieldValue(i / 7.0),
                                 dao::FieldValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))),
                                 i % 5 ? dao::FieldValue(QStringLiteral("примечание")) : dao::FieldValue::Null()});
        }
        db->CommitTrans();
        // As the program works: the one connection holds the file exclusively.
        db->Close();
        db = dao::Database::Open(path, true);
    }
};

// Made on first use and shared from then on. The raw benchmarks take their handle from this same
// connection, because the file is held exclusively and both sides should meet the same cache.
BenchFile& File()
{
    static BenchFile f;
    return f;
}

// Scatters the lookups over the table instead of walking it in order: i = 0 gives key 1, i = 1
// gives 7920, i = 13 gives 2948. As 7919 shares no factor with 100 000, each run of 100 000 calls
// visits every key once. The product is 64-bit, since 32 bits would overflow after about 271 000
// calls.
int KeyAt(std::int64_t i) { return int((i * 7919) % kRows) + 1; }

void BM_GetSqlValueByKey(benchmark::State& state)
{
    // GetSqlValue is given no database, so the global has to be set first. Resetting it afterwards
    // drops just this reference; File() still keeps the connection open.
    AppDatabase = File().db;
    const QString sql = QStringLiteral("SELECT NAIM FROM SPSTUD WHERE ID = ?");
    const QString field = QStringLiteral("NAIM");
    std::int64_t i = 0;
    for (auto _ : state) {
        dao::FieldValue v = GetSqlValue(sql, field, {dao::FieldValue(KeyAt(i++))});
        benchmark::DoNotOptimize(v);
    }
    AppDatabase.reset();
}
BENCHMARK(BM_GetSqlValueByKey);

void BM_RawSqliteLookup(benchmark::State& state)
{
    sqlite3* db = File().db->Handle();
    sqlite3_stmt* st = nullptr;
    // Prepared once outside the loop, which leaves bind, step, read and reset as the cost of a
    // lookup.
    sqlite3_prepare_v2(db, "SELECT NAIM FROM SPSTUD WHERE ID = ?", -1, &st, nullptr);
    std::int64_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, KeyAt(i++));
        if (sqlite3_step(st) == SQLITE_ROW) {
            // The pointer belongs to the statement and is valid only until the reset below, so the
            // text is used before that.
            const unsigned char* text = sqlite3_column_text(st, 0);
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(sqlite3_column_bytes(st, 0));
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_RawSqliteLookup);

// For comparison only: the key written into the text, so that every call is a new text
// (translated and prepared anew), as older call sites do it.
void BM_GetSqlValueLiteralKey(benchmark::State& state)
{
    AppDatabase = File().db;
    const QString field = QStringLiteral("NAIM");
    std::int64_t i = 0;
    for (auto _ : state) {
        // Key 7920 produces the text "... WHERE ID = 7920", different from the one before it; the
        // parameterised benchmark above passes the same text each time.
        dao::FieldValue v = GetSqlValue(QStringLiteral("SELECT NAIM FROM SPSTUD WHERE ID = %1").arg(KeyAt(i++)), field);
        benchmark::DoNotOptimize(v);
    }
    AppDatabase.reset();
}
BENCHMARK(BM_GetSqlValueLiteralKey);

void BM_SnapshotScan100k(benchmark::State& state)
{
    auto db = File().db;
    for (auto _ : state) {
        // The recordset is opened inside the timed loop, so preparing the query and any loading it
        // does count as part of the scan.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM SPSTUD"), dao::dbOpenSnapshot);
        const int n = rs->FieldCount();
        std::int64_t cells = 0;
        while (!rs->Eof()) {
            for (int c = 0; c < n; ++c) {
                dao::FieldValue v = rs->Fields(c).Value();
                benchmark::DoNotOptimize(v);
                ++cells;
            }
            rs->MoveNext();
        }
        // 100 000 rows of 10 columns must give 1 000 000 cells; a scan that stopped early would
        // otherwise look fast.
        if (cells != std::int64_t(kRows) * 10) state.SkipWithError("wrong cell count");
    }
    // An item is a row here, so the reported rate is rows per second, as in the raw scan.
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SnapshotScan100k)->Unit(benchmark::kMillisecond);

void BM_RawSqliteScan100k(benchmark::State& state)
{
    sqlite3* db = File().db->Handle();
    for (auto _ : state) {
        // Prepared and finalized in every iteration to match the recordset that the other side
        // opens each time.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM SPSTUD", -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        std::int64_t cells = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // Each cell is read in the type it is stored in, so SQLite converts nothing. A
                // NULL falls to default, where there is nothing to read, but it is still counted
                // below.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: {
                    const unsigned char* t = sqlite3_column_text(st, c);
                    benchmark::DoNotOptimize(t);
                    benchmark::DoNotOptimize(sqlite3_column_bytes(st, c));
                    break;
                }
                default: break;
                }
                ++cells;
            }
        }
        sqlite3_finalize(st);
        if (cells != std::int64_t(kRows) * 10) state.SkipWithError("wrong cell count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawSqliteScan100k)->Unit(benchmark::kMillisecond);

}  // namespace
