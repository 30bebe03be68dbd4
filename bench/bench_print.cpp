// The blank register over 100 000 blanks (20 receipts of 3 print shops): proposing the first free
// blank of a shop, part and kind, and reserving a typed number inside a transaction that is rolled
// back, each against the same selection and numeric order by a raw prepared sqlite3 statement.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "print/blank_register.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>

#include <memory>

namespace {

// The count must share no factor with 7919, or the numbers made from it repeat. It must also stay
// below about 271 000, or i * 7919 overflows an int.
constexpr int kBlanks = 100000;
constexpr int kReceipts = 20;

struct RegisterFile {
    std::shared_ptr<dao::Database> db;
    int student = 0;
    QString typed;   // a free number of shop 1, kind 0, typed without its blank

    RegisterFile()
    {
        // A file that could not be made leaves db null and typed empty.
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        // The register keeps its own reference, since other benchmarks point AppDatabase at their
        // files.
        db = AppDatabase;
        // Shop 1 is the shop both baselines bind as ?1.
        db->Execute(QStringLiteral("UPDATE INF SET reestr = True, idt = 1"));
        db->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM) VALUES ('Б-1')"));
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (FAM, IDG) VALUES ('Иванов', 1)"));
        student = GetSqlValue(QStringLiteral("SELECT Max(ID) AS m FROM SPSTUD"), QStringLiteral("m")).toLong();
        // One transaction around all the inserts, so that SQLite commits once and not after every
        // row.
        db->BeginTrans();
        // Receipts: shops 1..3 in turn, kinds 0, 1, 2, 3 and 12 in turn, all title blanks.
        const int kinds[] = {0, 1, 2, 3, 12};
        // Shop 1 with kind 0 comes up at r = 0 and r = 15, so two receipts, 10 000 blanks, are
        // candidates for a proposal.
        for (int r = 0; r < kReceipts; ++r)
            db->Execute(QStringLiteral("INSERT INTO BLANK_DOC (idt, tipDoc, vidDoc) VALUES (?, 1, ?)"),
                        {r % 3 + 1, kinds[r % 5]});
        const QString insert = QStringLiteral("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, ?)");
        const int perReceipt = kBlanks / kReceipts;
        for (int i = 0; i < kBlanks; ++i) {
            // Receipts are counted from 1 and take 5000 blanks each: i = 4999 still goes to
            // receipt 1, i = 5000 to receipt 2.
            const int receipt = i / perReceipt + 1;
            // Numbers out of insertion order; two of three blanks already issued.
            const int number = (i * 7919) % kBlanks + 1;
            // Padding to seven digits: i = 1 gives 7920, stored as "ЖБ 0007920" and already
            // issued.
            db->Execute(insert, {receipt, QStringLiteral("ЖБ %1").arg(number, 7, 10, QLatin1Char('0')),
                                 i % 3 == 0 ? 0 : 1});
        }
        db->CommitTrans();
        // The last free blank of receipt 1 is i = 4998, whose number is 79163, so typed becomes
        // "ЖБ0079163".
        typed = GetSqlValue(QStringLiteral("SELECT nomser FROM BLANK WHERE IDBD = 1 AND status = 0 ORDER BY idbl DESC"),
                            QStringLiteral("nomser"))
                    .toString()
                    .remove(QLatin1Char(' '));
    }
};

// The register is built on the first call, ahead of the timed loops, and shared by all four
// benchmarks; they must leave its blanks as they found them.
RegisterFile& File()
{
    static RegisterFile f;
    AppDatabase = f.db;
    return f;
}

struct RawStatement {
    sqlite3_stmt* st = nullptr;
    RawStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    // A failed prepare leaves st null, and finalizing null does nothing.
    ~RawStatement() { sqlite3_finalize(st); }
};

// The number is cut out after the space and compared as a value: "ЖБ 0079163" sorts as 79163. This
// order is computed per row, so LIMIT 1 still has to look at every free candidate.
const char* const kRawFirstFree =
    "SELECT blank.idbl, blank.nomser FROM blank JOIN blank_doc ON blank.idbd = blank_doc.idbd "
    "WHERE blank_doc.idt = ?1 AND blank_doc.tipdoc = 1 AND blank_doc.viddoc = ?2 AND blank.status = 0 "
    "ORDER BY CAST(substr(blank.nomser, instr(blank.nomser, ' ') + 1) AS REAL), blank.idbl LIMIT 1";

void BM_ProposeFreeBlank(benchmark::State& state)
{
    RegisterFile& f = File();
    print::BlankBoxes boxes;
    for (auto _ : state) {
        print::LoadBlankNumbers(0, {f.student, false}, boxes);
        benchmark::DoNotOptimize(boxes.text[0]);
    }
    state.counters["proposed"] = boxes.text[0].isEmpty() ? 0 : 1;
}
BENCHMARK(BM_ProposeFreeBlank)->Unit(benchmark::kMillisecond);

void BM_ProposeFreeBlank_Baseline(benchmark::State& state)
{
    RegisterFile& f = File();
    RawStatement q(f.db->Handle(), kRawFirstFree);
    int found = 0;
    for (auto _ : state) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(q.st);
        sqlite3_bind_int(q.st, 1, 1);
        sqlite3_bind_int(q.st, 2, 0);
        found = sqlite3_step(q.st) == SQLITE_ROW;
        benchmark::DoNotOptimize(sqlite3_column_text(q.st, 1));
    }
    state.counters["proposed"] = found;
}
BENCHMARK(BM_ProposeFreeBlank_Baseline)->Unit(benchmark::kMillisecond);

void BM_ReserveTyped(benchmark::State& state)
{
    RegisterFile& f = File();
    print::BlankBoxes boxes;
    bool ok = false;
    for (auto _ : state) {
        // The box is filled again on each pass, so a pass does not depend on what the last call
        // left there.
        boxes.text[0] = f.typed;
        f.db->BeginTrans();
        ok = print::ReserveBlanks(0, {f.student, false}, boxes);
        // Undoing the reservation keeps the number free for the next pass.
        f.db->Rollback();
    }
    state.counters["reserved"] = ok;
}
BENCHMARK(BM_ReserveTyped)->Unit(benchmark::kMillisecond);

void BM_ReserveTyped_Baseline(benchmark::State& state)
{
    RegisterFile& f = File();
    sqlite3* h = f.db->Handle();
    // Spaces are stripped from the stored number to match the typed one. Free blanks sort first,
    // so the first row alone tells whether a free one exists.
    RawStatement find(h,
                      "SELECT blank.idbl, blank.nomser, blank.status FROM blank WHERE blank.idbd IN (SELECT idbd FROM "
                      "blank_doc WHERE idt = ?1 AND tipdoc = 1 AND viddoc = ?2) AND replace(blank.nomser, ' ', '') "
                      "COLLATE RUNOCASE = ?3 ORDER BY blank.status, blank.idbl");
    RawStatement mark(h, "UPDATE blank SET status = 1, dateVid = date('now') WHERE idbl = ?1 AND status = 0");
    RawStatement held(h, "SELECT DIPL FROM spstud WHERE id = ?1");
    const QByteArray typed = f.typed.toUtf8();
    bool ok = false;
    for (auto _ : state) {
        sqlite3_exec(h, "SAVEPOINT bench", nullptr, nullptr, nullptr);
        sqlite3_reset(find.st);
        sqlite3_bind_int(find.st, 1, 1);
        sqlite3_bind_int(find.st, 2, 0);
        sqlite3_bind_text(find.st, 3, typed.constData(), int(typed.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(find.st) == SQLITE_ROW && sqlite3_column_int(find.st, 2) == 0;
        // The id is read before the reset, which ends access to the row.
        const int idbl = ok ? sqlite3_column_int(find.st, 0) : 0;
        sqlite3_reset(find.st);
        sqlite3_reset(mark.st);
        sqlite3_bind_int(mark.st, 1, idbl);
        sqlite3_step(mark.st);
        sqlite3_reset(held.st);
        sqlite3_bind_int(held.st, 1, f.student);
        sqlite3_step(held.st);
        // ROLLBACK TO undoes the update but keeps the savepoint open; RELEASE then closes it, so
        // the savepoints do not pile up.
        sqlite3_exec(h, "ROLLBACK TO bench; RELEASE bench", nullptr, nullptr, nullptr);
    }
    state.counters["reserved"] = ok;
}
BENCHMARK(BM_ReserveTyped_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
