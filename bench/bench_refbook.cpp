// The students window over 100 000 students of one group: the list reload (query, cell texts,
// model fill, sort; no painting) against the same SELECT read column by column as text through
// raw sqlite3, and the time until the window is shown offscreen.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "refbook/descriptors.h"
#include "refbook/list_loading.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "refbook/spr_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDate>

namespace {

constexpr int kStudents = 100000;

// A new database of the program's schema with one group of 100 000 students, made once.
struct StudentsFile {
    int group = 0;
    QString path;
    refbook::ListStatement statement;

    StudentsFile()
    {
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                             {dao::FieldValue(QStringLiteral("ААА-100к")), dao::FieldValue(QStringLiteral("ААА-100к"))});
        group = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        AppDatabase->BeginTrans();
        const QString insert = QStringLiteral(
            "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, IMKZ, OTCHKZ, D_R, M_R, REGNOM, DIPL, typeDoc, OTL, pol, "
            "DocYr, MEMO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= kStudents; ++i) {
            AppDatabase->Execute(
                insert, {dao::FieldValue(group), dao::FieldValue(QStringLiteral("Фамилия%1").arg((i * 7919) % kStudents)),
                         dao::FieldValue(QStringLiteral("Имя%1").arg(i % 300)),
                         dao::FieldValue(QStringLiteral("Отчество%1").arg(i % 200)),
                         dao::FieldValue(QStringLiteral("Тегі%1").arg(i)), dao::FieldValue(QStringLiteral("Аты%1").arg(i % 300)),
                         dao::FieldValue(QStringLiteral("Әкесі%1").arg(i % 200)),
                         dao::FieldValue(QDate(1990, 1, 1).addDays(i % 5000)), dao::FieldValue(QStringLiteral("г. Алматы")),
                         dao::FieldValue(QString::number(i)), dao::FieldValue(QStringLiteral("ЖБ %1").arg(i, 7, 10, QLatin1Char('0'))),
                         dao::FieldValue(i % 5), dao::FieldValue(i % 10 == 0), dao::FieldValue(i % 2 == 0),
                         dao::FieldValue(2010 + i % 10), dao::FieldValue(QStringLiteral("примечание\r\nвторая строка"))});
        }
        AppDatabase->CommitTrans();
        const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
        statement = refbook::WorkingStatement({d.listSource, {}}, true, group);
    }
};

StudentsFile& File()
{
    static StudentsFile f;
    return f;
}

void BM_LoadStudentList100k(benchmark::State& state)
{
    StudentsFile& f = File();
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    refbook::ListModel model;
    model.SetColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    for (auto _ : state) {
        refbook::LoadUpperList(model, d.columns, QStringLiteral("ID"), f.statement);
        model.SortByColumn(d.sortColumn, false, d.columns[size_t(d.sortColumn - 1)].sortKind);
        if (model.Count() != kStudents)
            state.SkipWithError(("wrong row count " + std::to_string(model.Count())).c_str());
    }
    state.counters["rows"] = model.Count();
}
BENCHMARK(BM_LoadStudentList100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows read by hand: the loader's own narrowed statement (the same columns, the same
// ORDER BY), every cell read as text through raw sqlite3.
void BM_LoadStudentList100k_Baseline(benchmark::State& state)
{
    StudentsFile& f = File();
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    const refbook::ListStatement narrowed = refbook::UpperListStatement(f.statement, d.columns, QStringLiteral("ID"));
    if (!narrowed.params.empty()) {
        state.SkipWithError("the narrowed statement has parameters");
        return;
    }
    ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(narrowed.sql).toStdString());
}
BENCHMARK(BM_LoadStudentList100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// A copy of the 100 000-student file that other connections can open.
const QString& StudentsCopy()
{
    static const struct Copy {
        QString path;
        Copy()
        {
            File();
            path = QDir(QDir::tempPath())
                       .filePath(QStringLiteral("blankor-bench-100k-%1.mdb").arg(QCoreApplication::applicationPid()));
            QFile::remove(path);
            dao::CopyDatabase(*AppDatabase, path);
        }
        ~Copy() { QFile::remove(path); }
    } copy;
    return copy.path;
}

// Opening the 100 000-student file exclusively for work, with the checks every open makes (the
// quick_check of the file and the write test).
void BM_OpenStudentsFile100k(benchmark::State& state)
{
    const QString& path = StudentsCopy();
    for (auto _ : state) {
        auto db = dao::Database::Open(path, true);
        db->Close();
    }
}
BENCHMARK(BM_OpenStudentsFile100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The open-time check alone on the same file, on a read-only connection as the open runs it.
void BM_OpenTimeCheck100k(benchmark::State& state)
{
    auto db = dao::Database::Open(StudentsCopy(), true, true);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->Handle(), "PRAGMA quick_check(1)", -1, &st, nullptr);
        const bool ok = sqlite3_step(st) == SQLITE_ROW &&
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        if (!ok)
            state.SkipWithError("quick_check failed");
    }
}
BENCHMARK(BM_OpenTimeCheck100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A click on a column header of the loaded list: the 100 000 rows sorted by the Kazakh surname, in turn
// ascending and descending (a real sort each time).
void BM_SortStudentsByColumn100k(benchmark::State& state)
{
    StudentsFile& f = File();
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    refbook::ListModel model;
    model.SetColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    refbook::LoadUpperList(model, d.columns, QStringLiteral("ID"), f.statement);
    bool descending = false;
    for (auto _ : state) {
        model.SortByColumn(5, descending, d.columns[4].sortKind);
        descending = !descending;
    }
    state.counters["rows"] = model.Count();
}
BENCHMARK(BM_SortStudentsByColumn100k)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_RawStudentQuery100k(benchmark::State& state)
{
    StudentsFile& f = File();
    ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(f.statement.sql).toStdString());
}
BENCHMARK(BM_RawStudentQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the opener's call to the window shown with its 100 000 rows (filter restored, list
// loaded, sorted, laid out and painted once offscreen).
void BM_ShowStudentsWindow100k(benchmark::State& state)
{
    StudentsFile& f = File();
    app::ComboAutoComplete = true;
    for (auto _ : state) {
        // The big group is the first of the list (its name sorts first): position 0.
        platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QStringLiteral("0"));
        app::CurSpravKind = 3;
        auto* w = new refbook::SpravWindow;
        w->resize(1200, 700);
        w->show();
        QApplication::processEvents();
        w->grab();
        const int rows = w->Спр->Count();
        state.PauseTiming();
        if (rows != kStudents || w->Cm1[0]->currentData().toInt() != f.group)
            state.SkipWithError("the window did not show the group of 100 000 students");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowStudentsWindow100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

refbook::ListStatement& BenchStatement() { return File().statement; }

// The group of the 100 000 students, for the benchmarks of other files: the file is made on first
// use and opened as AppDatabase again when another benchmark has opened a file of its own since.
int BenchStudentsGroup()
{
    StudentsFile& f = File();
    if (!AppDatabase || AppDatabase->Name() != f.path) {
        CloseDatabase();
        AppDatabase = dao::Database::Open(f.path, true);
    }
    return f.group;
}
