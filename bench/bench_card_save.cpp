// The record card's save: renaming a group among 10 000 (the row read for editing, two uniqueness
// queries, the update, one transaction) and adding a student among 100 000 (the insert in one
// transaction), each against the same statements run through raw sqlite3.
#include "card/card_fields.h"
#include "card/card_save.h"
#include "../tests/card/fake_card.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

namespace {

using namespace card;

using BenchCard = card::test::FakeCard;

// The position in this array is the field index the benchmark passes to SetText on page 0: 0
// writes NAIM, 1 writes NAIMKZ. Reordering the rows would swap the two names without any compile
// error.
const FieldDef kGroupPage[] = {
    {"! Наименование (рус.)", kText, "NAIM", 100, 2, 2, 0},
    {"! Наименование (каз.)", kText, "NAIMKZ", 100, 2, 2, 0},
};
// Page 0 of the new student. BM_CardSaveNewStudent fills it by position: entry 0 through SetList,
// entries 1 to 3 through SetText, so a field inserted in the middle shifts those calls.
const FieldDef kStudentPage[] = {
    {"! Группа", kList, "IDG", 4, 2, 1, 0},
    {"! Фамилия (рус.)", kText, "FAM", 100, 2, 1, 0},
    {"Имя", kText, "IM", 100, 2, 0, 0},
    {"Отчество", kText, "OTCH", 100, 2, 0, 0},
};
// Registered as page 2 of the student's card, so REGNOM is addressed there as SetText(2, 1, ...).
const FieldDef kStudentDocument[] = {
    {"Тип документа", kList, "typeDoc", 0, 2, 0, 0},
    {"Регистрационный номер", kText, "REGNOM", 30, 2, 0, 0},
};

constexpr int kGroups = 10000;
constexpr int kStudents = 100000;

// The filled database that all four benchmarks here work on. It holds its own reference to the
// connection, so the file stays open when the global AppDatabase is pointed elsewhere. The member
// group is the smallest IDG, from which the other keys are counted.
struct SaveFile {
    std::shared_ptr<dao::Database> db;
    int group = 0;

    SaveFile()
    {
        // Switched before the database is made and before any save, since a benchmark run has
        // nobody to answer a dialog.
        ui::Dialogs::SetScripted(true);
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        db = AppDatabase;
        // One transaction around all 110 000 inserts; without it SQLite would commit each row on
        // its own and the preparation would take far longer.
        db->BeginTrans();
        for (int i = 1; i <= kGroups; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                        {dao::FieldValue(QStringLiteral("Группа %1").arg(i)), dao::FieldValue(QStringLiteral("Топ %1").arg(i))});
        // The smallest key is read back instead of being taken as 1. The same connection sees its
        // own uncommitted rows, so this works before CommitTrans.
        group = GetSqlValue(QStringLiteral("SELECT Min(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        // Students are spread over 50 consecutive group keys, 2000 in each: student 1 goes to
        // group + 1, student 50 to group + 0, student 51 to group + 1 again. REGNOM is the plain
        // number i, so no two of these rows share one.
        for (int i = 1; i <= kStudents; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM, REGNOM, typeDoc) VALUES (?, ?, ?, ?, 0)"),
                        {dao::FieldValue(group + i % 50), dao::FieldValue(QStringLiteral("Фамилия%1").arg(i)),
                         dao::FieldValue(QStringLiteral("Имя%1").arg(i % 300)), dao::FieldValue(QString::number(i))});
        db->CommitTrans();
    }
};

// Builds the file on the first call and returns the same one afterwards. The benchmarks call it
// ahead of their timing loops, which keeps the long fill out of the measurement.
SaveFile& File()
{
    static SaveFile f;
    // Set on every call, not just the first: SaveCard receives no database argument, and another
    // benchmark may have changed or reset the global in between.
    AppDatabase = f.db;
    return f;
}

void BM_CardSaveGroup(benchmark::State& state)
{
    SaveFile& f = File();
    BenchCard card(4, {{0, PageTable(kGroupPage)}});
    // A group from the middle of the key range: group + 5000.
    card.recordId = f.group + kGroups / 2;
    CardSaveState s;
    std::int64_t n = 0;
    for (auto _ : state) {
        // The suffix alternates 0, 1, 0, 1, so consecutive saves write different names and each
        // has a real change to store. Neither name matches the "Группа N" and "Топ N" rows of the
        // fill, so the uniqueness queries find no rival.
        card.SetText(0, 0, QStringLiteral("Переименована %1").arg(n % 2));
        card.SetText(0, 1, QStringLiteral("Атауы %1").arg(n % 2));
        ++n;
        // Raised anew before each save, so that no round depends on what the previous save left in
        // the state.
        s.modified = true;
        if (SaveCard(card, s) != SaveOutcome::Saved) {
            state.SkipWithError("not saved");
            break;
        }
    }
}

// Raw sqlite3, prepared once: BEGIN, the row read, two uniqueness SELECTs, UPDATE, COMMIT.
void BM_CardSaveGroup_Baseline(benchmark::State& state)
{
    SaveFile& f = File();
    sqlite3* db = f.db->Handle();
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept and reused many
    // times. Preparing happens once, before the loop, so the timed part holds only binding,
    // stepping and resetting.
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        return st;
    };
    sqlite3_stmt* begin = prepare("BEGIN");
    sqlite3_stmt* commit = prepare("COMMIT");
    sqlite3_stmt* row = prepare("SELECT * FROM SPGRUP WHERE IDG = ?1");
    sqlite3_stmt* uniqueRu = prepare("SELECT * FROM SPGRUP WHERE NAIM = ?1 AND IDG <> ?2");
    sqlite3_stmt* uniqueKz = prepare("SELECT * FROM SPGRUP WHERE NAIMKZ = ?1 AND IDG <> ?2");
    sqlite3_stmt* update = prepare("UPDATE SPGRUP SET NAIM = ?1, NAIMKZ = ?2 WHERE IDG = ?3");
    const int id = f.group + kGroups / 2;
    // Steps a statement to its end and counts the cells that are not NULL, which makes it look at
    // every column of every row. BEGIN, UPDATE and COMMIT give no rows, so for them the loop ends
    // at the first step and the count is 0. The reset is required before parameters can be bound
    // again.
    auto run = [](sqlite3_stmt* st) {
        int cells = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells += sqlite3_column_type(st, c) != SQLITE_NULL;
        sqlite3_reset(st);
        return cells;
    };
    std::int64_t n = 0;
    for (auto _ : state) {
        // The texts are built inside the loop because the card's side builds its texts there too.
        const QByteArray ru = QStringLiteral("Переименована %1").arg(n % 2).toUtf8();
        const QByteArray kz = QStringLiteral("Атауы %1").arg(n % 2).toUtf8();
        ++n;
        run(begin);
        sqlite3_bind_int(row, 1, id);
        benchmark::DoNotOptimize(run(row));
        // ru and kz die with the iteration while a reset leaves bindings in place;
        // SQLITE_TRANSIENT makes SQLite keep its own copy.
        sqlite3_bind_text(uniqueRu, 1, ru.constData(), int(ru.size()), SQLITE_TRANSIENT);
        // The row being renamed is excluded by its key, otherwise its own stored name could be
        // reported as a duplicate.
        sqlite3_bind_int(uniqueRu, 2, id);
        benchmark::DoNotOptimize(run(uniqueRu));
        sqlite3_bind_text(uniqueKz, 1, kz.constData(), int(kz.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(uniqueKz, 2, id);
        benchmark::DoNotOptimize(run(uniqueKz));
        sqlite3_bind_text(update, 1, ru.constData(), int(ru.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, kz.constData(), int(kz.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(update, 3, id);
        run(update);
        run(commit);
    }
    // Each statement must be finalized by hand, since an unfinalized one keeps sqlite3_close from
    // closing the connection.
    for (sqlite3_stmt* st : {begin, commit, row, uniqueRu, uniqueKz, update})
        sqlite3_finalize(st);
}

void BM_CardSaveNewStudent(benchmark::State& state)
{
    SaveFile& f = File();
    BenchCard card(3, {{0, PageTable(kStudentPage)}, {2, PageTable(kStudentDocument)}});
    // The list gets a single entry that pairs the caption with the key f.group, the same key the
    // baseline binds as IDG.
    card.SetList(0, 0, {{QStringLiteral("Группа 1"), f.group}}, 0);
    card.SetText(0, 1, QStringLiteral("Новиков"));
    card.SetText(0, 2, QStringLiteral("Иван"));
    card.SetText(0, 3, QStringLiteral("Петрович"));
    card.SetList(2, 0, {{QStringLiteral("Диплом"), 0}}, 0);
    card.SetText(2, 1, QStringLiteral("АБ 00123"));
    CardSaveState s;
    for (auto _ : state) {
        s.modified = true;
        if (SaveCard(card, s) != SaveOutcome::Saved) {
            state.SkipWithError("not saved");
            break;
        }
    }
}

// Raw sqlite3, prepared once: BEGIN, the new key, INSERT, COMMIT.
void BM_CardSaveNewStudent_Baseline(benchmark::State& state)
{
    SaveFile& f = File();
    sqlite3* db = f.db->Handle();
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        return st;
    };
    sqlite3_stmt* begin = prepare("BEGIN");
    sqlite3_stmt* commit = prepare("COMMIT");
    // The next key is one above the larger of the greatest rowid and the AUTOINCREMENT counter, so
    // keys of deleted rows are not reused: with rowid 100000 and counter 100003 it gives 100004.
    // Each coalesce turns a missing value into 0, because the two-argument max returns NULL if
    // either side is NULL.
    sqlite3_stmt* key = prepare("SELECT max(coalesce((SELECT max(rowid) FROM SPSTUD), 0), "
                                "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'SPSTUD'), 0)) + 1");
    sqlite3_stmt* insert = prepare("INSERT INTO SPSTUD (ID, IDG, FAM, IM, OTCH, typeDoc, REGNOM, REGNOMMEDF, REGNOMF) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // These arrays outlive the whole loop, which is what allows SQLITE_STATIC below: SQLite keeps
    // only the pointers and copies nothing.
    const QByteArray fam = QStringLiteral("Новиков").toUtf8(), im = QStringLiteral("Иван").toUtf8(),
                     otch = QStringLiteral("Петрович").toUtf8(), reg = QStringLiteral("АБ 00123").toUtf8();
    for (auto _ : state) {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        // One step is enough, as the query gives exactly one row. The value has to be read before
        // the reset, which discards that row.
        sqlite3_step(key);
        const sqlite3_int64 id = sqlite3_column_int64(key, 0);
        sqlite3_reset(key);
        sqlite3_bind_int64(insert, 1, id);
        sqlite3_bind_int(insert, 2, f.group);
        sqlite3_bind_text(insert, 3, fam.constData(), int(fam.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, im.constData(), int(im.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, otch.constData(), int(otch.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, 0);
        sqlite3_bind_text(insert, 7, reg.constData(), int(reg.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, "0", 1, SQLITE_STATIC);
        // The digits that end "АБ 00123", stored as text with their leading zeros.
        sqlite3_bind_text(insert, 9, "00123", 5, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(insert);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
    for (sqlite3_stmt* st : {begin, commit, key, insert})
        sqlite3_finalize(st);
}

BENCHMARK(BM_CardSaveGroup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardSaveGroup_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardSaveNewStudent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardSaveNewStudent_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
