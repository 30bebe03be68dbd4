// The grade tools at scale: a 60-row curriculum copied into the final grades of 200 students for
// every family with the old rows cleared, and a grade sheet of 500 students by 30 disciplines
// imported; each against the same statements through raw sqlite3 in one transaction.
//
//   blankor_bench --benchmark_filter='CopyCurriculumToGroup|GradeSheetImport'
#include "data/app_database.h"
#include "data/create_database.h"
#include "import/curriculum_copy.h"
#include "import/grade_sheet.h"
#include "platform/dao/database.h"
#include "refbook/combo_lists.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

namespace {

// Measures two grade operations through the program's code and through prepared sqlite3
// statements, all on one generated database. GradesFile creates that database on first use, and
// File() hands the same object to the four benchmarks, which skip themselves when its ok flag is
// false. The copy pair works on the first 200 student keys and replaces their EXAM rows in each
// iteration. The import pair takes its input from Sheet, whose texts must match the names
// GradesFile stored, and empties EXAM outside the measured time.
constexpr int kStudents = 200;
constexpr int kCurriculum = 60;
constexpr int kSheetStudents = 500;
constexpr int kSheetDisciplines = 30;

// Database setup shared by the benchmarks: one group, its curriculum and its students. ok turns
// true in the last step, so an early return leaves it false. AppDatabase is used right after
// CreateNewDatabase, so the catalogue calls and inserts must stay behind that check.
struct GradesFile {
    int group = 0;
    std::vector<int> students;
    bool ok = false;

    GradesFile()
    {
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        refbook::EnsureBaseGrades();
        dao::Database& db = *AppDatabase;
        db.Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Б 31', 'Б 31')"));
        // Takes the highest IDG as the key of the group inserted just above. No other group may be
        // added between the two statements.
        group = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        // One transaction holds all 620 inserts (60 disciplines, 60 curriculum rows, 500
        // students). Without it SQLite would commit after each statement and the setup would be
        // far slower.
        db.BeginTrans();
        // The larger of the two sizes is created, max(60, 30) = 60, so the curriculum and the
        // sheet both find their disciplines by the same generated names.
        for (int i = 0; i < std::max(kCurriculum, kSheetDisciplines); ++i) {
            db.Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"),
                       {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i)), dao::FieldValue(QStringLiteral("Пән %1").arg(i))});
        }
        for (int i = 0; i < kCurriculum; ++i) {
            // The discipline's key and name are selected from SPPRED by name, so this must follow
            // the loop above; a name not found there would insert nothing. SORT runs from 1 to 60,
            // and VidDokum 0 is the value the baseline's copy filters on.
            db.Execute(QStringLiteral("INSERT INTO SPNAGR (IDG, IDD, NAIM, CH, SORT, VidDokum, OcPONagr) "
                                      "SELECT ?, IDD, NAIM, '72', ?, 0, 1 FROM SPPRED WHERE NAIM=?"),
                       {dao::FieldValue(group), dao::FieldValue(i + 1), dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i))});
        }
        // max(200, 500) = 500 students, all in the one group. The copy benchmarks use the first
        // 200 keys, the sheet names all 500.
        for (int i = 0; i < std::max(kStudents, kSheetStudents); ++i) {
            db.Execute(QStringLiteral("INSERT INTO SPSTUD (FAM, IM, OTCH, IDG, typeDoc) VALUES (?, ?, '', ?, 0)"),
                       {dao::FieldValue(QStringLiteral("Фамилия%1").arg(i)), dao::FieldValue(QStringLiteral("Имя%1").arg(i)),
                        dao::FieldValue(group)});
        }
        db.CommitTrans();
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM SPSTUD ORDER BY ID"), dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            students.push_back(int(rs->Fields(0).Value().toLong()));
        ok = true;
    }
};

// The static is built at the first call. The benchmarks call this before their timing loops, so
// the setup cost stays out of the results.
GradesFile& File()
{
    static GradesFile f;
    return f;
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void BM_CopyCurriculumToGroup(benchmark::State& state)
{
    GradesFile& f = File();
    if (!f.ok) {
        state.SkipWithError("no database");
        return;
    }
    dao::Database& db = *AppDatabase;
    for (auto _ : state) {
        // One transaction covers all 200 students, matching the BEGIN and COMMIT of the baseline.
        db.BeginTrans();
        for (int i = 0; i < kStudents; ++i)
            import::CopyCurriculumRows(db, f.students[size_t(i)], f.group, 0, {false, 0});
        db.CommitTrans();
    }
}
BENCHMARK(BM_CopyCurriculumToGroup)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyCurriculumToGroup_Baseline(benchmark::State& state)
{
    GradesFile& f = File();
    if (!f.ok) {
        state.SkipWithError("no database");
        return;
    }
    sqlite3* db = AppDatabase->Handle();
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* renumber = nullptr;
    // The three statements are prepared once before the loop, so parsing SQL is not part of the
    // baseline's time.
    sqlite3_prepare_v2(db, "DELETE FROM EXAM WHERE ID=? AND VidDokum=?", -1, &del, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO EXAM (IDD, ID, CH, CHKZ, NAIM, NAIMKZ, IDZ, kursovaya, VidDokum, OcPO) "
                       "SELECT SPNAGR.IDD, SPSTUD.ID, SPNAGR.CH, SPNAGR.CHKZ, SPNAGR.NAIM, SPNAGR.NAIMKZ, SPNAGR.IDZ, "
                       "SPNAGR.kursovaya, ?, SPNAGR.OcPONagr FROM (SPGRUP INNER JOIN SPNAGR ON SPGRUP.IDG = SPNAGR.IDG) "
                       "INNER JOIN SPSTUD ON SPGRUP.IDG = SPSTUD.IDG WHERE SPSTUD.ID=? AND SPNAGR.VidDokum=0 ORDER BY SPNAGR.SORT",
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "UPDATE EXAM SET SORT = IDE WHERE SORT=0 OR SORT IS NULL", -1, &renumber, nullptr);
    for (auto _ : state) {
        Exec(db, "BEGIN");
        for (int i = 0; i < kStudents; ++i) {
            const int id = f.students[size_t(i)];
            // Clears the student's rows for VidDokum 0, 1 and 2 before they are written again.
            // This keeps EXAM from growing between iterations: each one ends with the same 200 x 3
            // x 60 = 36000 copied rows.
            for (int family = 0; family < 3; ++family) {
                sqlite3_bind_int(del, 1, id);
                sqlite3_bind_int(del, 2, family);
                sqlite3_step(del);
                sqlite3_reset(del);
            }
            for (int family = 0; family < 3; ++family) {
                // Parameters are numbered by their place in the SQL text: the VidDokum in the
                // select list comes first, the student's key in the WHERE clause second.
                sqlite3_bind_int(ins, 1, family);
                sqlite3_bind_int(ins, 2, id);
                sqlite3_step(ins);
                // A stepped statement has to be reset before it can be bound again for the next
                // family.
                sqlite3_reset(ins);
            }
            // The insert gives no SORT, so rows where it is 0 or null take their own IDE. This
            // runs once per student, 200 times in an iteration.
            sqlite3_step(renumber);
            sqlite3_reset(renumber);
        }
        Exec(db, "COMMIT");
    }
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_finalize(renumber);
}
BENCHMARK(BM_CopyCurriculumToGroup_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// The sheet as the loader leaves it: group, names, then one grade per discipline.
struct Sheet {
    import::ImportContext ctx;
    QVector<import::ImportListRow> rows;

    Sheet()
    {
        ctx.code = 100;
        ctx.set = import::BuildImportColumnSet(100);
        for (int d = 0; d < kSheetDisciplines; ++d) {
            // The UTF-8 bytes are kept in a named variable because ImportColumn receives a bare
            // pointer, which must stay valid through the Append call.
            const QByteArray caption = QStringLiteral("Дисциплина %1").arg(d).toUtf8();
            ctx.set.Append(import::ImportColumn{caption.constData(), 2, 4, "idb", "ocen", "SPBALL", 0, 0}, QStringLiteral("72"));
        }
        for (int s = 0; s < kSheetStudents; ++s) {
            import::ImportListRow row;
            // These four cells come before the grades, so the first discipline stands at index 4.
            // Group and names repeat the texts GradesFile inserted, or the lookups would find no
            // student.
            row.cells << QStringLiteral("Б 31") << QStringLiteral("Фамилия%1").arg(s) << QStringLiteral("Имя%1").arg(s) << QString();
            // Grades cycle through 3, 4 and 5: student 1 in discipline 1 gets 3 + 2 % 3 = 5, in
            // discipline 2 gets 3 + 3 % 3 = 3.
            for (int d = 0; d < kSheetDisciplines; ++d)
                row.cells << QString::number(3 + (s + d) % 3);
            rows.push_back(row);
        }
    }
};

void BM_GradeSheetImport(benchmark::State& state)
{
    GradesFile& f = File();
    if (!f.ok) {
        state.SkipWithError("no database");
        return;
    }
    Sheet sheet;
    const import::GradeSheetLayout layout;
    for (auto _ : state) {
        // A copy per iteration keeps the source rows unchanged whatever the pass writes into them.
        QVector<import::ImportListRow> rows = sheet.rows;
        const import::PassResult r = import::GradeSheetPass(*AppDatabase, sheet.ctx, rows, layout, false);
        // 500 x 30 = 15000 grades must be reported; with fewer, the time would describe a partial
        // import.
        if (r.count != kSheetStudents * kSheetDisciplines)
            state.SkipWithError("wrong count");
        // Emptying EXAM is left out of the time, and the next iteration again inserts into an
        // empty table.
        state.PauseTiming();
        AppDatabase->Execute(QStringLiteral("DELETE FROM EXAM"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GradeSheetImport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GradeSheetImport_Baseline(benchmark::State& state)
{
    GradesFile& f = File();
    if (!f.ok) {
        state.SkipWithError("no database");
        return;
    }
    Sheet sheet;
    sqlite3* db = AppDatabase->Handle();
    sqlite3_stmt *group = nullptr, *student = nullptr, *discipline = nullptr, *grade = nullptr, *insert = nullptr;
    sqlite3_prepare_v2(db, "SELECT IDG FROM SPGRUP WHERE NAIM=?", -1, &group, nullptr);
    sqlite3_prepare_v2(db, "SELECT ID FROM SPSTUD WHERE IFNULL(FAM,'')=? AND IFNULL(IM,'')=? AND IFNULL(OTCH,'')=? AND IDG=?", -1,
                       &student, nullptr);
    sqlite3_prepare_v2(db, "SELECT IDD FROM SPPRED WHERE NAIM=?", -1, &discipline, nullptr);
    sqlite3_prepare_v2(db, "SELECT IDB FROM SPBALL WHERE UPPER(OCEN)=? OR UPPER(NAIM)=?", -1, &grade, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO EXAM (ID, IDD, IDB, VidDokum, CH, kursovaya) VALUES (?, ?, ?, 0, ?, 0)", -1, &insert, nullptr);
    auto bindText = [](sqlite3_stmt* st, int i, const QString& s) {
        const QByteArray b = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since b is destroyed when the
        // lambda returns.
        sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
    };
    // Runs a lookup and returns the first column of its first row, or 0 when there is no row. The
    // reset makes the statement ready for the next binding.
    auto first = [](sqlite3_stmt* st) {
        const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        return v;
    };
    for (auto _ : state) {
        Exec(db, "BEGIN");
        for (const import::ImportListRow& row : sheet.rows) {
            bindText(group, 1, row.cells[0]);
            const qint64 g = first(group);
            for (int i = 0; i < 3; ++i)
                bindText(student, i + 1, row.cells[1 + i]);
            // The student is searched within the group found just before, so the group lookup has
            // to come first.
            sqlite3_bind_int64(student, 4, g);
            const qint64 s = first(student);
            // Starts at 4 to pass over the group and name columns. The index serves both the
            // captions in the set and the cells of the row, so the two must keep the same order.
            // The discipline and grade are looked up again for each cell, 15000 times in all.
            for (int p = 4; p < sheet.ctx.set.size(); ++p) {
                bindText(discipline, 1, sheet.ctx.set.ImportCaptions[p]);
                const qint64 d = first(discipline);
                bindText(grade, 1, row.cells[p]);
                bindText(grade, 2, row.cells[p]);
                const qint64 b = first(grade);
                sqlite3_bind_int64(insert, 1, s);
                sqlite3_bind_int64(insert, 2, d);
                sqlite3_bind_int64(insert, 3, b);
                bindText(insert, 4, sheet.ctx.set.ImportHours[p]);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        // One statement numbers the whole table at the end, inside the same transaction as the
        // inserts.
        Exec(db, "UPDATE EXAM SET SORT = IDE");
        Exec(db, "COMMIT");
        state.PauseTiming();
        Exec(db, "DELETE FROM EXAM");
        state.ResumeTiming();
    }
    for (sqlite3_stmt* st : {group, student, discipline, grade, insert})
        sqlite3_finalize(st);
}
BENCHMARK(BM_GradeSheetImport_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
