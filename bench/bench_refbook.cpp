// The students window over one group of 100 000 and of 1 000 000 students: the list reload (its
// first screen and its row count, no painting) against the same reads by hand through raw sqlite3, and the time until the window shows its first screen of rows offscreen.
// Every benchmark makes the file it names the current one first: the benchmarks of other files
// open files of their own in between.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>

#include <optional>
#include <string>
#include <utility>

namespace {

// A new database of the program's schema with one group of `count` students, made on first use.
class StudentsFile {
public:
    explicit StudentsFile(int count) : count_(count)
    {
        // BLANKOR_BENCH_FILES names a folder where the file is kept from one run to the next: a
        // run that finds it there uses it as it is.
        const QString folder = qEnvironmentVariable("BLANKOR_BENCH_FILES");
        const QString kept = folder.isEmpty() ? QString()
                                              : QDir(folder).filePath(QStringLiteral("students-%1.mdb").arg(count));
        if (!kept.isEmpty() && QFile::exists(kept)) {
            app::BuildAllCatalogues();
            path_ = kept;
            db_ = dao::Database::Open(path_, true);
            AppDatabase = db_;
            group_ = GetSqlValue(QStringLiteral("SELECT IDG FROM SPGRUP WHERE NAIM = 'ААА-студенты'"), QStringLiteral("IDG")).toLong();
            smallGroup_ = GetSqlValue(QStringLiteral("SELECT IDG FROM SPGRUP WHERE NAIM = 'ББ-малая'"), QStringLiteral("IDG")).toLong();
            const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
            statement_ = refbook::WorkingStatement({d.listSource, {}}, true, group_);
            return;
        }
        if (!CreateNewDatabase(path_, 1))
            return;
        app::BuildAllCatalogues();
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                             {dao::FieldValue(QStringLiteral("ААА-студенты")), dao::FieldValue(QStringLiteral("ААА-студенты"))});
        group_ = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        // A small group beside it, named to sort after it, for a switch of the filter to the big one.
        AppDatabase->Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"),
                             {dao::FieldValue(QStringLiteral("ББ-малая")), dao::FieldValue(QStringLiteral("ББ-малая"))});
        smallGroup_ = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        for (int i = 0; i < kSmallGroup; ++i)
            AppDatabase->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM) VALUES (?, ?, ?)"),
                                 {dao::FieldValue(smallGroup_), dao::FieldValue(QStringLiteral("Малый%1").arg(i)),
                                  dao::FieldValue(QStringLiteral("Имя%1").arg(i))});
        Fill();
        const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
        statement_ = refbook::WorkingStatement({d.listSource, {}}, true, group_);
        if (!kept.isEmpty() && QDir().mkpath(folder)) {
            AppDatabase->Close();
            AppDatabase.reset();
            if (QFile::rename(path_, kept))
                path_ = kept;
            AppDatabase = dao::Database::Open(path_, true);
        }
        db_ = AppDatabase;
    }


    // Makes the file AppDatabase (opened again when another benchmark closed it); false when it
    // could not be made.
    bool Use()
    {
        if (path_.isEmpty() || group_ == 0)
            return false;
        if (!db_ || !db_->IsOpen())
            db_ = dao::Database::Open(path_, true);
        AppDatabase = db_;
        return true;
    }

    int Count() const { return count_; }
    int Group() const { return group_; }
    int SmallGroup() const { return smallGroup_; }
    static constexpr int kSmallGroup = 20;
    const QString& Path() const { return path_; }
    const refbook::ListStatement& Statement() const { return statement_; }

private:
    // The students in one transaction through one prepared statement, written as the program
    // stores them (dates as ISO text, Yes/No as -1/0).
    void Fill()
    {
        sqlite3* db = AppDatabase->Handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, IMKZ, OTCHKZ, D_R, M_R, REGNOM, DIPL, typeDoc, "
                           "OTL, pol, DocYr, MEMO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr);
        auto text = [st](int i, const QString& t) {
            const QByteArray u = t.toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        };
        for (int i = 1; i <= count_; ++i) {
            sqlite3_bind_int(st, 1, group_);
            // Every surname differs: i * 7919 runs through every number below the count.
            text(2, QStringLiteral("Фамилия%1").arg((qint64(i) * 7919) % count_));
            text(3, QStringLiteral("Имя%1").arg(i % 300));
            text(4, QStringLiteral("Отчество%1").arg(i % 200));
            text(5, QStringLiteral("Тегі%1").arg(i));
            text(6, QStringLiteral("Аты%1").arg(i % 300));
            text(7, QStringLiteral("Әкесі%1").arg(i % 200));
            text(8, QDate(1990, 1, 1).addDays(i % 5000).toString(Qt::ISODate));
            text(9, QStringLiteral("г. Алматы"));
            text(10, QString::number(i));
            text(11, QStringLiteral("ЖБ %1").arg(i, 7, 10, QLatin1Char('0')));
            sqlite3_bind_int(st, 12, i % 5);
            sqlite3_bind_int(st, 13, i % 10 == 0 ? -1 : 0);
            sqlite3_bind_int(st, 14, i % 2 == 0 ? -1 : 0);
            sqlite3_bind_int(st, 15, 2010 + i % 10);
            text(16, QStringLiteral("примечание\r\nвторая строка"));
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    int count_;
    int group_ = 0;
    int smallGroup_ = 0;
    QString path_;
    std::shared_ptr<dao::Database> db_;
    refbook::ListStatement statement_;
};

StudentsFile& Students100k()
{
    static StudentsFile f(100000);
    return f;
}

StudentsFile& Students1M()
{
    static StudentsFile f(1000000);
    return f;
}

StudentsFile& Students10k()
{
    static StudentsFile f(10000);
    return f;
}

// The file of a benchmark made current, or the benchmark skipped with the reason.
bool UseFile(benchmark::State& state, StudentsFile& f)
{
    if (f.Use())
        return true;
    state.SkipWithError("the students file could not be made");
    return false;
}

refbook::ListSort StudentsSort(const refbook::TableDescriptor& d)
{
    return {d.sortColumn, d.sortDescending, d.columns[size_t(d.sortColumn - 1)].sortKind};
}

// A reload of the list as a save or a print reloads it, until the list stands with its first
// screen of rows and its row count (the rest of the keys are read as the list needs them), no
// painting.
void LoadStudentList(benchmark::State& state, StudentsFile& f)
{
    if (!UseFile(state, f))
        return;
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    refbook::ListModel model;
    model.SetColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    int rows = 0;
    for (auto _ : state) {
        refbook::LoadUpperList(model, d.columns, QStringLiteral("ID"), f.Statement(), StudentsSort(d));
        rows = model.Count();
        if (rows != f.Count()) {
            state.SkipWithError(("wrong row count " + std::to_string(rows)).c_str());
            break;
        }
    }
    state.counters["rows"] = rows;
}

void BM_LoadStudentList100k(benchmark::State& state) { LoadStudentList(state, Students100k()); }
BENCHMARK(BM_LoadStudentList100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same work by hand: what a reload reads before the list stands (its first screen of rows with
// one more, every cell as text, through the loader's own narrowed statement, and the group's row
// count), through raw sqlite3. The rest of the keys are read later, as the list is scrolled, on
// both sides.
void BM_LoadStudentList100k_Baseline(benchmark::State& state)
{
    StudentsFile& f = Students100k();
    if (!UseFile(state, f))
        return;
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    const refbook::ListStatement narrowed = refbook::UpperListStatement(f.Statement(), d.columns, QStringLiteral("ID"));
    const std::string first =
        AppDatabase->TranslateSql(QStringLiteral("SELECT TOP ") + QString::number(refbook::ListFirstRows() + 1) +
                                  narrowed.sql.mid(6))
            .toStdString();
    sqlite3* db = AppDatabase->Handle();
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM SPSTUD WHERE IDG = ?", -1, &count, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        if (ScanCellsOnce(db, first, bytes, narrowed.params) < 0) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_bind_int(count, 1, f.Group());
        rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_reset(count);
        benchmark::DoNotOptimize(bytes);
        if (rows != f.Count()) {
            state.SkipWithError(("wrong row count " + std::to_string(rows)).c_str());
            break;
        }
    }
    sqlite3_finalize(count);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LoadStudentList100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);

// A copy of the 100 000-student file that other connections can open.
const QString& StudentsCopy()
{
    static const struct Copy {
        QString path;
        Copy()
        {
            if (!Students100k().Use())
                return;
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
        if (!ok) {
            state.SkipWithError("quick_check failed");
            break;
        }
    }
}
BENCHMARK(BM_OpenTimeCheck100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A click on a column header of the loaded list: the 100 000 rows sorted by the Kazakh surname, in turn
// ascending and descending (a real sort each time), until the list stands in the new order. The
// sort of a list read by parts runs off the window's thread and ends in the window's event loop.
void BM_SortStudentsByColumn100k(benchmark::State& state)
{
    StudentsFile& f = Students100k();
    if (!UseFile(state, f))
        return;
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    refbook::ListModel model;
    model.SetColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
    refbook::LoadUpperList(model, d.columns, QStringLiteral("ID"), f.Statement());
    bool descending = false;
    bool busy = false;
    std::optional<std::pair<int, bool>> sorted;
    QString failure;
    QObject::connect(&model, &refbook::ListModel::busyChanged, [&busy](bool on) { busy = on; });
    QObject::connect(&model, &refbook::ListModel::sortedBy, [&sorted](int column, bool down) { sorted = {column, down}; });
    QObject::connect(&model, &refbook::ListModel::readFailed, [&failure](const QString& message) { failure = message; });
    for (auto _ : state) {
        sorted.reset();
        model.SortByColumn(5, descending, d.columns[4].sortKind);
        QElapsedTimer waited;
        waited.start();
        while ((busy || !sorted) && failure.isEmpty() && waited.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!failure.isEmpty() || sorted != std::pair<int, bool>(4, descending)) {
            state.SkipWithError(("the list was not sorted: " + failure.toStdString()).c_str());
            break;
        }
        descending = !descending;
    }
    state.counters["rows"] = model.Count();
}
BENCHMARK(BM_SortStudentsByColumn100k)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_RawStudentQuery100k(benchmark::State& state)
{
    StudentsFile& f = Students100k();
    if (!UseFile(state, f))
        return;
    ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(f.Statement().sql).toStdString(),
                        f.Statement().params);
}
BENCHMARK(BM_RawStudentQuery100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The students window as the opener shows it, the big group chosen (its name sorts first, so it
// is position 0 of the group filter), laid out and given its first events.
refbook::ReferenceWindow* NewStudentsWindow()
{
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QStringLiteral("0"));
    app::CurSpravKind = 3;
    auto* w = new refbook::ReferenceWindow;
    w->resize(1200, 700);
    w->show();
    QApplication::processEvents();
    return w;
}

// A save or a print reloads the open window's list and finds a row again: the reload, every key
// in order and the row selected.
void ReloadStudentsWindow(benchmark::State& state, StudentsFile& f)
{
    if (!UseFile(state, f))
        return;
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QStringLiteral("0"));
    app::CurSpravKind = 3;
    refbook::ReferenceWindow w;
    w.resize(1200, 700);
    w.show();
    QApplication::processEvents();
    const QString last = w.Спр->Key(w.Спр->Count() - 1);
    for (auto _ : state) {
        w.Ref();
        const int row = w.Спр->Model()->FindKey(last);
        w.Спр->SelectOnly(row);
        w.Спр->EnsureVisible(row);
        QApplication::processEvents();
        w.grab();
        if (row != f.Count() - 1) {
            state.SkipWithError("the row was not found again");
            break;
        }
    }
}

// The reload's yardstick: a first showing of the window that does the same, from the opener's call
// to the last row found in the order of every key, selected and painted.
void ShowStudentsWindowAndFindRow(benchmark::State& state, StudentsFile& f)
{
    if (!UseFile(state, f))
        return;
    QString last;
    for (auto _ : state) {
        auto* w = NewStudentsWindow();
        if (last.isEmpty()) {
            state.PauseTiming();
            last = w->Спр->Key(w->Спр->Count() - 1);
            state.ResumeTiming();
        }
        const int row = w->Спр->Model()->FindKey(last);
        w->Спр->SelectOnly(row);
        w->Спр->EnsureVisible(row);
        QApplication::processEvents();
        w->grab();
        state.PauseTiming();
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
        if (row != f.Count() - 1) {
            state.SkipWithError("the row was not found");
            break;
        }
    }
}

void BM_ReloadStudentsWindow100k(benchmark::State& state) { ReloadStudentsWindow(state, Students100k()); }
void BM_ReloadStudentsWindow100k_Baseline(benchmark::State& state)
{
    ShowStudentsWindowAndFindRow(state, Students100k());
}
BENCHMARK(BM_ReloadStudentsWindow100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadStudentsWindow100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadStudentList1M(benchmark::State& state) { LoadStudentList(state, Students1M()); }
BENCHMARK(BM_LoadStudentList1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadStudentsWindow1M(benchmark::State& state) { ReloadStudentsWindow(state, Students1M()); }
BENCHMARK(BM_ReloadStudentsWindow1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadStudentsWindow1M_Baseline(benchmark::State& state) { ShowStudentsWindowAndFindRow(state, Students1M()); }
BENCHMARK(BM_ReloadStudentsWindow1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The narrowed statements' sources of the list benchmarks of other files, their file made
// current: 100 000 or 1 000 000 students.
const refbook::ListStatement* BenchStatement(int students)
{
    StudentsFile& f = students >= 1000000 ? Students1M() : students >= 100000 ? Students100k() : Students10k();
    return f.Use() ? &f.Statement() : nullptr;
}

// The group of the 100 000 students, for the benchmarks of other files, its file made current.
int BenchStudentsGroup()
{
    StudentsFile& f = Students100k();
    return f.Use() ? f.Group() : 0;
}

// The file of that many students made current (100 000 or 1 000 000), with its big group and
// its small one; false when the file could not be made.
bool UseBenchStudents(int students, int& bigGroup, int& smallGroup)
{
    StudentsFile& f = students >= 1000000 ? Students1M() : students >= 100000 ? Students100k() : Students10k();
    if (!f.Use())
        return false;
    bigGroup = f.Group();
    smallGroup = f.SmallGroup();
    return true;
}
