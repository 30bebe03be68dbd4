// The education-documents book over every group: 100 000 students in 1 000 groups with 40 graded
// disciplines each, from creating the book window (offscreen) to the filled and sized list,
// against reading the same grade rows and the same students' fields as text through raw sqlite3.
#include "books/book_queries.h"
#include "books/registration_book_window.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"

#include <QApplication>
#include <QComboBox>

namespace {

constexpr int kGroups = 1000;
constexpr int kPerGroup = 100;
constexpr int kDisciplines = 40;

// A database of the program's schema with the book's students and grades, made once.
struct BookFile {
    std::shared_ptr<dao::Database> db;

    BookFile()
    {
        const std::shared_ptr<dao::Database> previous = AppDatabase;
        QString path;
        if (!CreateNewDatabase(path, 1)) return;
        app::BuildAllCatalogues();
        db = AppDatabase;
        dao::Database& d = *db;
        d.BeginTrans();
        std::vector<int> subjects, marks;
        for (int i = 0; i < kDisciplines; ++i) {
            d.Execute(QStringLiteral("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, False)"),
                      {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(i))});
            subjects.push_back(GetSqlValue(QStringLiteral("SELECT Max(IDD) AS m FROM SPPRED"), QStringLiteral("m")).toLong());
        }
        for (const char* m : {"5", "4", "3"}) {
            d.Execute(QStringLiteral("INSERT INTO SPBALL (OCEN, NAIM) VALUES (?, ?)"),
                      {dao::FieldValue(QString::fromLatin1(m)), dao::FieldValue(QStringLiteral("оценка"))});
            marks.push_back(GetSqlValue(QStringLiteral("SELECT Max(IDB) AS m FROM SPBALL"), QStringLiteral("m")).toLong());
        }
        const QString student = QStringLiteral(
            "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, REGNOM, REGNOMF, DIPL, PRIL, GETDIPL, typeDoc, OTL) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QString exam = QStringLiteral("INSERT INTO EXAM (ID, IDD, CH, IDB, VidDokum) VALUES (?, ?, ?, ?, 0)");
        int id = GetSqlValue(QStringLiteral("SELECT Max(ID) AS m FROM SPSTUD"), QStringLiteral("m")).toLong();
        for (int g = 0; g < kGroups; ++g) {
            d.Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, Dat, KVAL, Spec, PRGAK, PRIKAZNOM) VALUES (?, ?, ?, ?, ?, ?)"),
                      {dao::FieldValue(QStringLiteral("Г-%1").arg(g, 4, 10, QLatin1Char('0'))),
                       dao::FieldValue(QDate(2024, 6, 20)), dao::FieldValue(QStringLiteral("Техник")),
                       dao::FieldValue(QStringLiteral("Электроснабжение")), dao::FieldValue(QStringLiteral("12")),
                       dao::FieldValue(QStringLiteral("45-у"))});
            const int group = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
            for (int s = 0; s < kPerGroup; ++s) {
                const int n = g * kPerGroup + s;
                d.Execute(student, {dao::FieldValue(group), dao::FieldValue(QStringLiteral("Фамилия%1").arg((n * 7919) % 100000)),
                                    dao::FieldValue(QStringLiteral("Имя%1").arg(n % 300)),
                                    dao::FieldValue(QStringLiteral("Отчество%1").arg(n % 200)),
                                    dao::FieldValue(QString::number(n + 1)), dao::FieldValue(QString::number(n + 1)),
                                    dao::FieldValue(QStringLiteral("ТКБ %1").arg(n, 7, 10, QLatin1Char('0'))),
                                    dao::FieldValue(QStringLiteral("ТКБ-П %1").arg(n, 7, 10, QLatin1Char('0'))),
                                    dao::FieldValue(n % 9 == 0 ? QStringLiteral("Мать") : QString()), dao::FieldValue(n % 5),
                                    dao::FieldValue(n % 10 == 0)});
                ++id;
                for (int k = 0; k < kDisciplines; ++k)
                    d.Execute(exam, {dao::FieldValue(id), dao::FieldValue(subjects[size_t(k)]),
                                     dao::FieldValue(QString::number(36 + 4 * k)), dao::FieldValue(marks[size_t((n + k) % 3)])});
            }
        }
        d.CommitTrans();
        AppDatabase = previous;
    }
};

BookFile& File()
{
    static BookFile f;
    return f;
}

// Uses the book's database for the scope of one benchmark.
struct UseBookFile {
    std::shared_ptr<dao::Database> previous = AppDatabase;
    UseBookFile() { AppDatabase = File().db; }
    ~UseBookFile() { AppDatabase = previous; }
};

void BM_OpenBook100k(benchmark::State& state)
{
    if (!File().db) {
        state.SkipWithError("no database");
        return;
    }
    UseBookFile use;
    app::StartupComplete = true;
    int rows = 0, columns = 0;
    for (auto _ : state) {
        auto* w = new books::RegistrationBookWindow(5);
        w->resize(1200, 700);
        w->show();
        w->Cm1->setCurrentIndex(0);  // "Все группы"
        QApplication::processEvents();
        rows = w->Лист->Count();
        columns = w->Лист->Model()->ColumnCount();
        state.PauseTiming();
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (rows != kGroups * kPerGroup || columns != 20 + kDisciplines)
        state.SkipWithError(("unexpected book " + std::to_string(rows) + " x " + std::to_string(columns)).c_str());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenBook100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenBook100k_Baseline(benchmark::State& state)
{
    if (!File().db) {
        state.SkipWithError("no database");
        return;
    }
    UseBookFile use;
    const books::BookFilter f = books::MakeBookFilter(5, 0, {});
    const std::string grades = AppDatabase->TranslateSql(books::FlatGradesSql(5, f.main).sql).toStdString();
    QString fields = books::StudentRowSql(5);
    fields.replace(QStringLiteral("(((SPSTUD.ID)=@id@)) and "), QString());
    const std::string students = AppDatabase->TranslateSql(fields).toStdString();
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = ScanCellsOnce(AppDatabase->Handle(), grades, bytes);
        rows += ScanCellsOnce(AppDatabase->Handle(), students, bytes);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenBook100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
