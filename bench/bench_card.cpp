// The student card: its lists filled over 5 000 groups and 20 000 educational organisations (each
// list kind read once, one model per kind shared by the lists), against the same statements stepped
// through raw sqlite3; and the whole load of a student's card, offscreen.
#include "card/card_dialog.h"
#include "card/card_widgets.h"
#include "card/field_tables.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "refbook/combo_lists.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QObject>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kGroups = 5000;
constexpr int kOrganisations = 20000;

// A database of the program's schema with the groups, organisations and one student, made once.
// It is AppDatabase only while a benchmark of this file runs.
struct CardFile {
    std::shared_ptr<dao::Database> db;
    int student = 0;

    CardFile()
    {
        const auto previous = AppDatabase;
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        db = AppDatabase;
        db->BeginTrans();
        for (int i = 1; i <= kGroups; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                        {dao::FieldValue(QStringLiteral("Группа %1").arg(i, 5, 10, QLatin1Char('0'))),
                         dao::FieldValue(QStringLiteral("Топ %1").arg(i))});
        for (int i = 1; i <= kOrganisations; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPUCH (Naim, NaimKZ, Memo) VALUES (?, ?, ?)"),
                        {dao::FieldValue(QStringLiteral("Колледж №%1").arg((i * 7919) % kOrganisations)),
                         dao::FieldValue(QStringLiteral("Колледж %1").arg(i)),
                         dao::FieldValue(QStringLiteral("Полное наименование колледжа %1").arg(i))});
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMkz, FAMD, FAMDkz, pol, D_R, DocYr, "
                                   "typeDoc, PosOUDok, ZavOUDok, PosOU, ZavOU) VALUES (77, 'Иванова', 'Анна', "
                                   "'Петровна', 'Иванова', 'Ивановой', 'Ивановой', 0, #2004-05-06#, 2019, 0, 15, 16, "
                                   "17, 18)"));
        db->CommitTrans();
        student = GetSqlValue(QStringLiteral("SELECT Max(ID) AS m FROM SPSTUD"), QStringLiteral("m")).toLong();
        AppDatabase = previous;
    }
};

CardFile& File()
{
    static CardFile f;
    return f;
}

// Puts the file in as AppDatabase for one benchmark and the previous one back afterwards.
struct UseFile {
    std::shared_ptr<dao::Database> previous = AppDatabase;
    explicit UseFile(CardFile& f) { AppDatabase = f.db; }
    ~UseFile() { AppDatabase = previous; }
};

// Every list row (kinds 1 and 7) of the student card's six pages.
std::vector<int> StudentListKinds()
{
    std::vector<int> kinds;
    for (int page : card::kPageCodes)
        for (const card::FieldDef& f : card::FieldTable(card::kStudentKind, page))
            if (f.kind == card::kList || f.kind == card::kUnitList)
                kinds.push_back(f.param);
    return kinds;
}

void BM_CardListsStudent(benchmark::State& state)
{
    CardFile& f = File();
    UseFile use(f);
    const std::vector<int> kinds = StudentListKinds();
    std::vector<std::unique_ptr<QComboBox>> combos;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        combos.push_back(std::make_unique<QComboBox>());
    std::int64_t entries = 0;
    for (auto _ : state) {
        QObject owner;
        card::CardLists lists(&owner);
        entries = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            card::ListEntriesModel* model = lists.Model(kinds[i], 0);
            combos[i]->setModel(model);
            combos[i]->setCurrentIndex(-1);
            entries += model->rowCount();
        }
        for (auto& c : combos)
            c->setModel(new card::ListEntriesModel({}, c.get()));
    }
    if (entries < kGroups + 4 * kOrganisations)
        state.SkipWithError(("too few entries " + std::to_string(entries)).c_str());
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_CardListsStudent)->Unit(benchmark::kMillisecond);

// The same database statements, each once (the card reads each kind once), stepped through raw
// sqlite3 with the key and the shown text of every row read as text.
void BM_CardListsStudent_Baseline(benchmark::State& state)
{
    CardFile& f = File();
    UseFile use(f);
    std::vector<std::string> statements;
    std::set<int> seen;
    for (int kind : StudentListKinds()) {
        if (!seen.insert(kind).second)
            continue;
        const auto sql = refbook::GetSprSql(kind, 0, 0);
        if (sql && !sql->isEmpty())
            statements.push_back(f.db->TranslateSql(*sql).toStdString());
    }
    sqlite3* db = f.db->Handle();
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        std::size_t bytes = 0;
        for (const std::string& sql : statements) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                return;
            }
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < n; ++c) {
                    const unsigned char* t = sqlite3_column_text(st, c);
                    bytes += t ? std::size_t(sqlite3_column_bytes(st, c)) : 0;
                }
                ++rows;
            }
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
    state.counters["statements"] = double(statements.size());
}
BENCHMARK(BM_CardListsStudent_Baseline)->Unit(benchmark::kMillisecond);

// The whole load of a stored student's card (row, six pages, lists, defaults), offscreen.
void BM_CardOpenStudent(benchmark::State& state)
{
    CardFile& f = File();
    UseFile use(f);
    for (auto _ : state) {
        app::CurSpravKind = card::kStudentKind;
        app::CurRecordId = f.student;
        app::CopyRecordFlag = false;
        app::CurGroupListIndex = -1;
        card::CardDialog dialog;
        if (!dialog.Load()) {
            state.SkipWithError("the card did not load");
            break;
        }
        benchmark::DoNotOptimize(dialog.RecordTitle());
    }
}
BENCHMARK(BM_CardOpenStudent)->Unit(benchmark::kMillisecond);

}  // namespace
