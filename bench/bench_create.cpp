// Creating and seeding a new database file (what every start does) against replaying the same
// file's SQL dump through sqlite3 in one transaction.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <string>

namespace {

// Closes and releases the global connection before deleting the file, because some platforms
// refuse to remove a file that is still open. The check allows for a global that is already empty.
void Forget(const QString& path) {
    if (AppDatabase) AppDatabase->Close();
    AppDatabase.reset();
    QFile::remove(path);
}

// The full sample set: create mode, check mode, opening, seeding. The counters split each run at
// the first seed row: the schema passes and the open before it, the seeding after it.
void BM_CreateNewDatabase(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point firstRow;
    // The hook captures firstRow by reference and notes the time only at step 1, row 0; calls for
    // other rows leave it alone. It is installed once and serves every iteration.
    create_database_testing::SetRowHook([&](int step, int row) {
        if (step == 1 && row == 0) firstRow = Clock::now();
    });
    double schemaMs = 0, seedMs = 0;
    for (auto _ : state) {
        QString path;
        const Clock::time_point start = Clock::now();
        if (!CreateNewDatabase(path, 0)) {
            state.SkipWithError("CreateNewDatabase failed");
            break;
        }
        const Clock::time_point end = Clock::now();
        // The two parts meet at firstRow and add up to the whole run: if the first row comes 30 ms
        // after start and the end at 100 ms, schema gets 30 and seed 70.
        schemaMs += std::chrono::duration<double, std::milli>(firstRow - start).count();
        seedMs += std::chrono::duration<double, std::milli>(end - firstRow).count();
        // Removing the file is housekeeping between runs, so the clock stands still for it.
        state.PauseTiming();
        Forget(path);
        state.ResumeTiming();
    }
    // The hook must go before the function returns, since it refers to a local variable.
    create_database_testing::SetRowHook({});
    // The sums become averages per run; the check avoids dividing by zero when no iteration was
    // counted.
    if (state.iterations() > 0) {
        state.counters["schema_ms"] = schemaMs / double(state.iterations());
        state.counters["seed_ms"] = seedMs / double(state.iterations());
    }
}
BENCHMARK(BM_CreateNewDatabase)->Unit(benchmark::kMillisecond);

// Compares the common length byte by byte, then lets the shorter text come first: "ab" against
// "abc" gives 2 - 3 = -1.
int TextCompare(void*, int n1, const void* s1, int n2, const void* s2) {
    const int c = memcmp(s1, s2, size_t(std::min(n1, n2)));
    return c != 0 ? c : n1 - n2;
}

// Collations belong to a connection, not to the file, so each raw connection has to register this
// one before it runs SQL that names it. The caller closes the handle.
sqlite3* OpenRaw(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The file's text columns name the program's collation; the replay only needs it to exist.
    sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr, TextCompare);
    return db;
}

// Like the sqlite3 shell's .dump: every schema object's SQL, then one INSERT per row.
std::string Dump(const std::string& path) {
    sqlite3* db = OpenRaw(path);
    std::string out;
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<std::string> others;
    sqlite3_stmt* st = nullptr;
    // Automatic indexes have no SQL, and names beginning with sqlite_ are reserved, so neither
    // could be created by a replayed statement. Rowid order lists the objects as the schema table
    // holds them.
    sqlite3_prepare_v2(db,
                       "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        // Tables keep their names because their rows are read next. Everything else waits until
        // the rows are in, so indexes are built over full tables and a trigger would not fire
        // during the replay.
        if (type == "table")
            tables.emplace_back(name, sql);
        else
            others.push_back(sql);
    }
    sqlite3_finalize(st);
    for (const auto& [name, sql] : tables) {
        out += sql + ";\n";
        // Builds a query whose result is itself SQL. For a table T with columns A and B it reads:
        // SELECT 'INSERT INTO "T" VALUES(' || quote("A") || ',' || quote("B") || ');' FROM "T"
        // ORDER BY rowid. The function quote writes NULL as a word and doubles apostrophes inside
        // texts.
        std::string select = "SELECT 'INSERT INTO \"" + name + "\" VALUES(' || ";
        sqlite3_stmt* cols = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + name + "\")").c_str(), -1, &cols, nullptr);
        bool first = true;
        while (sqlite3_step(cols) == SQLITE_ROW) {
            const std::string col = reinterpret_cast<const char*>(sqlite3_column_text(cols, 1));
            if (!first) select += " || ',' || ";
            select += "quote(\"" + col + "\")";
            first = false;
        }
        sqlite3_finalize(cols);
        select += " || ');' FROM \"" + name + "\" ORDER BY rowid";
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, select.c_str(), -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW)
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))) + "\n";
        sqlite3_finalize(rows);
    }
    // AUTOINCREMENT counters.
    sqlite3_stmt* seq = nullptr;
    // The sqlite_sequence table exists only once an AUTOINCREMENT table has been created. Without
    // it the prepare fails, seq stays null and the finalize below does nothing.
    if (sqlite3_prepare_v2(db, "SELECT 'INSERT INTO sqlite_sequence VALUES(' || quote(name) || ',' || seq || ');' "
                               "FROM sqlite_sequence",
                           -1, &seq, nullptr) == SQLITE_OK) {
        while (sqlite3_step(seq) == SQLITE_ROW)
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(seq, 0))) + "\n";
    }
    sqlite3_finalize(seq);
    for (const std::string& sql : others) out += sql + ";\n";
    sqlite3_close(db);
    return out;
}

// The same file rebuilt from its dump: one transaction, the statements run as they stand.
void BM_ReplayDump(benchmark::State& state) {
    QString source;
    if (!CreateNewDatabase(source, 0)) {
        state.SkipWithError("CreateNewDatabase failed");
        return;
    }
    // The program's connection is closed first, so that Dump opens a file nobody else holds.
    AppDatabase->Close();
    AppDatabase.reset();
    const std::string dump = Dump(source.toStdString());
    QFile::remove(source);
    const std::string target = QDir(platform::ProgramFolder()).filePath("replay.mdb").toStdString();
    for (auto _ : state) {
        // Opening, replaying and closing are all timed.
        sqlite3* db = OpenRaw(target);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, ("BEGIN;\n" + dump + "COMMIT;\n").c_str(), nullptr, nullptr, &error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) {
            // SQLite allocates the error text and the caller frees it, after the message has been
            // passed on. The fallback covers a failure that leaves no text.
            state.SkipWithError(error ? error : "replay failed");
            sqlite3_free(error);
            return;
        }
        state.PauseTiming();
        // The next round needs an empty target: on a file left behind, the first CREATE TABLE
        // would fail.
        QFile::remove(QString::fromStdString(target));
        state.ResumeTiming();
    }
    state.counters["dump_bytes"] = double(dump.size());
}
BENCHMARK(BM_ReplayDump)->Unit(benchmark::kMillisecond);

}  // namespace
