// The receipt of a blank batch: a 10 000-number range registered through the receipt's checks and
// blank rows on the sample register, against raw sqlite3 inserting the same rows with one prepared
// statement in one transaction on a copy of the file; and the overlap test over 100 000 registered
// blanks against a raw sqlite3 scan of the same rows parsed in C++.
#include "card/blank_receipt.h"
#include "card/field_tables.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "shell/app_state.h"

#include "../tests/card/fake_card.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <cstdio>
#include <cstring>

namespace {

// Compares two operations on numbered blanks with raw sqlite3 doing the same work: storing a new
// receipt of kRange numbers, and counting the registered numbers that fall in an asked range. The
// databases are built on first use by Sample() and Registered() and stay for the rest of the run.
// The receipt benchmarks write, so the baseline has its own copy of the file, and both delete
// their rows with the timer paused, which keeps the register from growing between iterations. The
// overlap benchmarks only read and share one connection.
constexpr int kRange = 10000;
// Has to be a multiple of kRange: RegisterFile makes kRegistered / kRange receipts, here 100000 /
// 10000 = 10, and the integer division would drop a remainder.
constexpr int kRegistered = 100000;

// Makes `db` the shared connection for the life of the object, then puts the previous one back.
struct UseDatabase {
    // `previous` is copied in the initialiser list, before the body overwrites the global, so the
    // destructor restores the connection that was there.
    explicit UseDatabase(std::shared_ptr<dao::Database> db) : previous(AppDatabase) { AppDatabase = std::move(db); }
    ~UseDatabase() { AppDatabase = previous; }
    std::shared_ptr<dao::Database> previous;
};

// The sample database (with its register), made once; the raw baseline works on a copy of it.
struct SampleFile {
    std::shared_ptr<dao::Database> db;
    // QTemporaryDir deletes its folder when destroyed, so it must live as long as copyPath is
    // used; as a member of the static in Sample() it lasts until the program ends.
    QTemporaryDir dir;
    std::string copyPath;

    SampleFile()
    {
        const auto before = AppDatabase;
        QString path;
        // CreateNewDatabase leaves the new connection in AppDatabase, so it is picked up from
        // there and the saved one is put back whether or not the creation worked. On failure `db`
        // stays null and copyPath empty, which the benchmarks test for.
        if (CreateNewDatabase(path, 0))
            db = AppDatabase;
        AppDatabase = before;
        if (db) {
            const QString copy = QDir(dir.path()).filePath(QStringLiteral("copy.mdb"));
            dao::CopyDatabase(*db, copy);
            copyPath = copy.toStdString();
        }
    }
};

SampleFile& Sample()
{
    static SampleFile f;
    return f;
}

card::test::FakeCard NewReceipt(const QString& series, int first, int last)
{
    card::test::FakeCard c(21, {{0, card::FieldTable(21, 0)}});
    c.SetDate(0, 0, QDate(2026, 3, 14));
    c.SetText(0, 1, QStringLiteral("Н-1"));
    // The single entries of the two lists carry 1 and 0, the same values the benchmark stores in
    // idt and vidDoc, so the checked card and the written receipt agree.
    c.SetList(0, 3, {{QStringLiteral("Типография"), 1}}, 0);
    c.SetList(0, 4, {{QStringLiteral("Диплом"), 0}}, 0);
    c.SetText(0, 6, series);
    c.SetText(0, 7, card::BlankNumberText(first, 7));
    c.SetText(0, 8, card::BlankNumberText(last, 7));
    return c;
}

// Removes what an iteration stored (outside the timed part).
void RemoveReceipt(dao::Database& db, int firstNewReceipt)
{
    // Deletes from this id upwards, which relies on new receipts getting higher ids than those of
    // the sample. The blanks go first, so none is left pointing at a deleted receipt.
    db.Execute(QStringLiteral("DELETE * FROM BLANK WHERE IDBD>=?"), {dao::FieldValue(firstNewReceipt)});
    db.Execute(QStringLiteral("DELETE * FROM BLANK_DOC WHERE IDBD>=?"), {dao::FieldValue(firstNewReceipt)});
}

void BM_ReceiveBlanks10k(benchmark::State& state)
{
    SampleFile& f = Sample();
    if (!f.db) {
        state.SkipWithError("no sample database");
        return;
    }
    // ValidateBlankBatch gets only the card, so a lookup in the register has to go through the
    // shared connection.
    UseDatabase use(f.db);
    dao::Database& db = *f.db;
    for (auto _ : state) {
        card::test::FakeCard card = NewReceipt(QStringLiteral("ББ"), 1, kRange);
        if (!card::ValidateBlankBatch(card)) {
            state.SkipWithError("the range was refused");
            break;
        }
        db.BeginTrans();
        // The recordset serves only to add a row; the condition IDBD=0 keeps the stored receipts
        // from being loaded.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM BLANK_DOC WHERE IDBD=0"), dao::dbOpenDynaset);
        rs->AddNew();
        // Dereferenced without a test because NewReceipt always sets this date.
        rs->Fields(QStringLiteral("dateDoc")).SetValue(dao::FieldValue(*card.Date(0, 0)));
        rs->Fields(QStringLiteral("nom_doc")).SetValue(dao::FieldValue(card.Text(0, 1)));
        rs->Fields(QStringLiteral("idt")).SetValue(dao::FieldValue(1));
        rs->Fields(QStringLiteral("vidDoc")).SetValue(dao::FieldValue(0));
        card::SetBatchPart(card, *rs);
        // Read between AddNew and Update, while the new row is still the one being edited; in DAO,
        // Update does not leave the added row current.
        const int id = rs->Fields(QStringLiteral("IDBD")).Value().toLong();
        rs->Update();
        rs.reset();
        card::CreateBatchBlanks(card, db, id);
        db.CommitTrans();

        // Without the removal the next iteration would ask for numbers that this one has just
        // registered.
        state.PauseTiming();
        RemoveReceipt(db, id);
        state.ResumeTiming();
    }
    state.counters["blanks"] = kRange;
}

void BM_ReceiveBlanks10k_Baseline(benchmark::State& state)
{
    SampleFile& f = Sample();
    sqlite3* raw = nullptr;
    if (f.copyPath.empty() || sqlite3_open(f.copyPath.c_str(), &raw) != SQLITE_OK) {
        state.SkipWithError("no copy of the sample database");
        // sqlite3_open can hand back a handle even when it fails, and closing a null one does
        // nothing, so this call covers both reasons for getting here.
        sqlite3_close(raw);
        return;
    }
    for (auto _ : state) {
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(raw, "INSERT INTO BLANK_DOC (dateDoc, nom_doc, idt, vidDoc, tipDoc) VALUES ('2026-03-14', 'Н-1', 1, 0, 1)",
                     nullptr, nullptr, nullptr);
        // Taken before the blanks are inserted, since each of those inserts changes the last
        // rowid.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(raw);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)", -1, &st, nullptr);
        char text[32];
        for (int n = 1; n <= kRange; ++n) {
            // In UTF-8 "ББ 0000001" takes 4 + 1 + 7 = 12 bytes, well within the buffer, and the
            // returned length is in bytes, as the bind below expects.
            const int len = std::snprintf(text, sizeof text, "ББ %07d", n);
            sqlite3_bind_int64(st, 1, id);
            // SQLITE_STATIC makes sqlite keep the pointer instead of copying, so `text` may change
            // only after the step; the next number is written after the reset.
            sqlite3_bind_text(st, 2, text, len, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(raw));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        const std::string cleanup = "DELETE FROM BLANK WHERE IDBD>=" + std::to_string(id) +
                                    "; DELETE FROM BLANK_DOC WHERE IDBD>=" + std::to_string(id) + ";";
        sqlite3_exec(raw, cleanup.c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(raw);
    state.counters["blanks"] = kRange;
}

// A register of 100 000 blanks: ten receipts of 10 000 numbers in ten series.
struct RegisterFile {
    std::shared_ptr<dao::Database> db;
    RegisterFile()
    {
        const auto before = AppDatabase;
        QString path;
        if (CreateNewDatabase(path, 1))
            db = AppDatabase;
        AppDatabase = before;
        if (!db)
            return;
        // One transaction for all the inserts; otherwise each of the 100 000 rows would be
        // committed on its own.
        db->BeginTrans();
        for (int r = 0; r < kRegistered / kRange; ++r) {
            db->Execute(QStringLiteral("INSERT INTO BLANK_DOC (idt, vidDoc, tipDoc) VALUES (1, 0, 1)"));
            // Ids grow and nothing else writes here, so the highest one belongs to the receipt
            // just inserted.
            const int id = db->FirstRowValue(QStringLiteral("SELECT Max(IDBD) AS m FROM BLANK_DOC"), QStringLiteral("m"))
                               ->toLong();
            // Gives АБ0 to АБ9, one series per receipt; the overlap benchmarks ask for АБ5.
            const QString series = QStringLiteral("АБ%1").arg(r);
            for (int n = 1; n <= kRange; ++n)
                db->Execute(QStringLiteral("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)"),
                            {dao::FieldValue(id), dao::FieldValue(series + QLatin1Char(' ') + card::BlankNumberText(n, 7))});
        }
        db->CommitTrans();
    }
};

RegisterFile& Registered()
{
    // The benchmark library may call a function several times while it settles the iteration
    // count; the static keeps the register from being built again.
    static RegisterFile f;
    return f;
}

// The series asked for holds 10 000 of the 100 000 blanks; the range lies above them.
constexpr std::int64_t kAskFirst = 10001, kAskLast = 20000;

void BM_BlankOverlap100k(benchmark::State& state)
{
    RegisterFile& f = Registered();
    if (!f.db) {
        state.SkipWithError("no database");
        return;
    }
    std::int64_t found = 0;
    // The arguments 1, 0, 1 are the values RegisterFile wrote to idt, vidDoc and tipDoc, and the
    // ones the baseline binds.
    for (auto _ : state)
        found = card::CountRegisteredBlanks(*f.db, 1, 0, 1, QStringLiteral("АБ5"), kAskFirst, kAskLast);
    state.counters["found"] = double(found);
}

void BM_BlankOverlap100k_Baseline(benchmark::State& state)
{
    RegisterFile& f = Registered();
    if (!f.db) {
        state.SkipWithError("no database");
        return;
    }
    // The handle belongs to f.db, so it is not closed here.
    sqlite3* raw = f.db->Handle();
    const std::string series = "АБ5";
    std::int64_t found = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT blank.nomser FROM blank JOIN blank_doc ON blank.idbd = blank_doc.idbd "
                           "WHERE blank_doc.idt = ?1 AND blank_doc.viddoc = ?2 AND blank_doc.tipdoc = ?3",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, 1);
        sqlite3_bind_int(st, 2, 0);
        sqlite3_bind_int(st, 3, 1);
        found = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const int len = sqlite3_column_bytes(st, 0);
            if (!text)
                continue;
            // The series ends at the first space. Comparing lengths before bytes rejects a longer
            // series with the same beginning and keeps memcmp inside the text; "АБ5" is 5 bytes.
            const char* blank = static_cast<const char*>(std::memchr(text, ' ', std::size_t(len)));
            if (!blank || std::size_t(blank - text) != series.size() || std::memcmp(text, series.data(), series.size()) != 0)
                continue;
            // Leading zeros add nothing, so "0000123" gives 123. Reading stops at the first
            // non-digit, and a text without digits gives 0, which lies below kAskFirst.
            std::int64_t n = 0;
            for (const char* p = blank + 1; p < text + len && *p >= '0' && *p <= '9'; ++p)
                n = n * 10 + (*p - '0');
            if (n >= kAskFirst && n <= kAskLast)
                ++found;
        }
        sqlite3_finalize(st);
    }
    state.counters["found"] = double(found);
}

}  // namespace

BENCHMARK(BM_ReceiveBlanks10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveBlanks10k_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankOverlap100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlankOverlap100k_Baseline)->Unit(benchmark::kMillisecond);
