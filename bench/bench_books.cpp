// The education-documents book over every group: 100 000 students in 1 000 groups with 60 graded
// disciplines each (a college's size), against reading the same grade rows and the same students'
// fields as text through raw sqlite3 (the book's rows read directly):
// - BM_OpenBook100k: from creating the book window (offscreen) to the filled and sized list;
// - BM_AllGroupsBook100k: the user's path in the program's main window: "Все группы" chosen in
//   the open book's group box until the list has painted its first rows of the whole book, with
//   the longest stall of the window (stall_ms).
//
//   blankor_bench --benchmark_filter='Book100k'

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
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <benchmark/benchmark.h>
#include "raw_scan.h"
#include "stall_meter.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Generates a large database, or reopens a kept one, and times the book window over it in two
// ways: created from nothing, and switched from one group to all groups while open. File()
// prepares the database on its first call, and UseBookFile makes it the shared connection while a
// benchmark runs. Both window benchmarks finish by checking the list's row and column counts, so a
// figure taken from an incomplete book is reported as an error. Their baselines share one direct
// read of the tables.
constexpr int kGroups = 1000;
constexpr int kPerGroup = 100;
constexpr int kDisciplines = 60;

// A database of the program's schema with the book's students and grades at a college's size, made
// once: every student row with the fields a college fills (names in both languages, documents,
// dates, notes), every grade row with its discipline's name in both languages, as the program's
// grade tools write them (about 900 MB in all). BLANKOR_BENCH_FILES names a folder where the file
// is kept from one run to the next.
struct BookFile {
    std::shared_ptr<dao::Database> db;

    BookFile()
    {
        const std::shared_ptr<dao::Database> previous = AppDatabase;
        const QString folder = qEnvironmentVariable("BLANKOR_BENCH_FILES");
        // The sizes are part of the name, here book-100000x60.mdb, so changing a constant leads to
        // a new file. A change in Fill or in the schema does not alter the name, and the kept file
        // then has to be deleted by hand.
        const QString kept = folder.isEmpty() ? QString()
                                              : QDir(folder).filePath(QStringLiteral("book-%1x%2.mdb").arg(kGroups * kPerGroup).arg(kDisciplines));
        if (!kept.isEmpty() && QFile::exists(kept)) {
            app::BuildAllCatalogues();
            // This path never touches AppDatabase, so it can return without restoring it.
            db = dao::Database::Open(kept, true);
            return;
        }
        QString path;
        // On failure `db` stays null, and each benchmark tests for that before using the file.
        if (!CreateNewDatabase(path, 1)) return;
        app::BuildAllCatalogues();
        db = AppDatabase;
        Fill(*db);
        if (!kept.isEmpty() && QDir().mkpath(folder)) {
            // The file has to be closed and both references to the connection dropped before the
            // rename, because Windows does not move a database file that is still open.
            db->Close();
            db.reset();
            AppDatabase.reset();
            // If the rename fails, the new database is used from where it was created, and the
            // next run will build it again.
            const QString target = QFile::rename(path, kept) ? kept : path;
            db = dao::Database::Open(target, true);
        }
        AppDatabase = previous;
    }

private:
    // Writes through prepared statements in one transaction, 1000 x 100 x 60 = 6 000 000 grade
    // rows in all. The order matters: disciplines and marks come first, then each group, its
    // students and their grades, because the later rows store the ids of the earlier ones.
    static void Fill(dao::Database& d)
    {
        sqlite3* h = d.Handle();
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        auto prepare = [h](const char* sql) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
            return st;
        };
        // SQLITE_TRANSIENT makes sqlite copy the bytes, which is needed because `u` is gone when
        // the lambda returns. A null QString is bound as empty text, not as NULL.
        auto text = [](sqlite3_stmt* st, int i, const QString& t) {
            const QByteArray u = t.toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        };
        // A reset keeps the bound values, so a parameter that is not bound again would repeat the
        // previous row's value.
        auto run = [](sqlite3_stmt* st) {
            sqlite3_step(st);
            sqlite3_reset(st);
        };
        static const char* const ru[] = {"Математика", "Физика", "Информатика", "История Казахстана",
                                         "Электротехника и электроника", "Охрана труда", "Экономика отрасли",
                                         "Инженерная графика", "Профессиональный казахский язык",
                                         "Основы философии", "Техническая механика", "Материаловедение"};
        static const char* const kz[] = {"Математика", "Физика", "Информатика", "Қазақстан тарихы",
                                         "Электротехника және электроника", "Еңбекті қорғау", "Сала экономикасы",
                                         "Инженерлік графика", "Кәсіби қазақ тілі", "Философия негіздері",
                                         "Техникалық механика", "Материалтану"};
        std::vector<int> subjects;
        std::vector<QString> subjectRu, subjectKz;
        sqlite3_stmt* pred = prepare("INSERT INTO SPPRED (NAIM, NAIMKZ, isNotPred) VALUES (?, ?, 0)");
        // The 12 names are used in turn with a running number: i = 0 gives "Математика 1", i = 12
        // "Математика 2" and i = 59 "Материаловедение 5". Both arrays need 12 entries in the same
        // order, or the two languages would name different disciplines.
        for (int i = 0; i < kDisciplines; ++i) {
            subjectRu.push_back(QString::fromUtf8(ru[i % 12]) + QStringLiteral(" %1").arg(i / 12 + 1));
            subjectKz.push_back(QString::fromUtf8(kz[i % 12]) + QStringLiteral(" %1").arg(i / 12 + 1));
            text(pred, 1, subjectRu.back());
            text(pred, 2, subjectKz.back());
            run(pred);
            subjects.push_back(int(sqlite3_last_insert_rowid(h)));
        }
        sqlite3_finalize(pred);
        std::vector<int> marks;
        sqlite3_stmt* ball = prepare("INSERT INTO SPBALL (OCEN, NAIM) VALUES (?, 'оценка')");
        // The order 5, 4, 3 matters: the grade loop takes the mark at index (n + k) % 3 and
        // computes its number as 5 minus that index.
        for (const char* m : {"5", "4", "3"}) {
            sqlite3_bind_text(ball, 1, m, 1, SQLITE_STATIC);
            run(ball);
            marks.push_back(int(sqlite3_last_insert_rowid(h)));
        }
        sqlite3_finalize(ball);
        sqlite3_stmt* group = prepare(
            "INSERT INTO SPGRUP (NAIM, NAIMKZ, Dat, DatGAK, KVAL, KVALKZ, Spec, SpecKZ, PRGAK, PRIKAZNOM, PRIKAZDAT, "
            "FIOGAK, FIOSEK) VALUES (?, ?, '2024-06-20', '2024-06-15', 'Техник-электрик', 'Техник-электрик', "
            "'1306000 Электрооборудование (по видам и отраслям)', '1306000 Электр жабдықтары (түрлері және салалары бойынша)', "
            "'12', '45-у', '2024-06-25', 'Сейтказиев Нурлан Болатович', 'Ахметова Гульнара Серикбаевна')");
        sqlite3_stmt* student = prepare(
            "INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, FAMKZ, IMKZ, OTCHKZ, FamD, ImD, OtchD, REGNOM, REGNOMF, DIPL, PRIL, "
            "GETDIPL, POST, typeDoc, OTL, Dat, D_R, M_R, M_RKZ, DocYr, DocS, DocN, MEMO, PROTCH, kvalStud, Strana, "
            "StranaKZ, pol, gragd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2024-06-25', ?, "
            "'г. Алматы, Алмалинский район', 'Алматы қ., Алмалы ауданы', ?, 'ЖОБ', ?, ?, '№ 12 от 15.06.2024', "
            "'Техник-электрик', 'Казахстан', 'Қазақстан', ?, 398)");
        sqlite3_stmt* exam = prepare(
            "INSERT INTO EXAM (SORT, ID, IDD, NAIM, NAIMKZ, CH, IDB, IDZ, LINE, kursovaya, VidDokum, OcPO, IzCHOr, auto) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0, 0, 0, ?, 0, 0)");
        for (int g = 0; g < kGroups; ++g) {
            text(group, 1, QStringLiteral("Г-%1").arg(g, 4, 10, QLatin1Char('0')));
            text(group, 2, QStringLiteral("Т-%1").arg(g, 4, 10, QLatin1Char('0')));
            run(group);
            const int groupId = int(sqlite3_last_insert_rowid(h));
            for (int s = 0; s < kPerGroup; ++s) {
                // Runs from 0 to 99999 over the whole file. The varying student fields are
                // computed from it, without random numbers, so each build gives the same data.
                const int n = g * kPerGroup + s;
                sqlite3_bind_int(student, 1, groupId);
                // 7919 shares no factor with 100000, so each of the 100 000 students gets a
                // different number, and not in ascending order: n = 1 gives 7919, n = 13 gives
                // 2947. The product fits an int up to n = 271181, a limit to watch if the file is
                // made larger.
                const QString fam = QStringLiteral("Фамилия%1").arg((n * 7919) % 100000);
                text(student, 2, fam);
                text(student, 3, QStringLiteral("Имя%1").arg(n % 300));
                text(student, 4, QStringLiteral("Отчество%1").arg(n % 200));
                text(student, 5, QStringLiteral("Тегі%1").arg((n * 7919) % 100000));
                text(student, 6, QStringLiteral("Аты%1").arg(n % 300));
                text(student, 7, QStringLiteral("Әкесінің аты%1").arg(n % 200));
                text(student, 8, fam + QStringLiteral("у"));
                text(student, 9, QStringLiteral("Имени%1").arg(n % 300));
                text(student, 10, QStringLiteral("Отчеству%1").arg(n % 200));
                text(student, 11, QString::number(n + 1));
                text(student, 12, QString::number(n + 1));
                text(student, 13, QStringLiteral("ТКБ %1").arg(n, 7, 10, QLatin1Char('0')));
                text(student, 14, QStringLiteral("ТКБ-П %1").arg(n, 7, 10, QLatin1Char('0')));
                // One student in nine has a text here and the others an empty string, so the
                // column has both short and long cells.
                text(student, 15, n % 9 == 0 ? QStringLiteral("Мать, доверенность № %1").arg(n) : QString());
                text(student, 16, n % 4 == 0 ? QStringLiteral("Почтовое отправление № %1").arg(n) : QString());
                sqlite3_bind_int(student, 17, n % 5);
                // True is stored as -1, the Access convention; it is set here for one student in
                // ten.
                sqlite3_bind_int(student, 18, n % 10 == 0 ? -1 : 0);
                text(student, 19, QDate(1990, 1, 1).addDays(n % 5000).toString(Qt::ISODate));
                sqlite3_bind_int(student, 20, 2010 + n % 10);
                text(student, 21, QString::number(100000 + n));
                text(student, 22, QStringLiteral("примечание к записи студента %1\r\nвторая строка").arg(n));
                sqlite3_bind_int(student, 23, n % 2 == 0 ? -1 : 0);
                run(student);
                const int id = int(sqlite3_last_insert_rowid(h));
                for (int k = 0; k < kDisciplines; ++k) {
                    // Hours go from 36 for the first discipline to 36 + 4 * 59 = 272 for the last,
                    // and are bound as text.
                    const std::string hours = std::to_string(36 + 4 * k);
                    sqlite3_bind_int(exam, 1, k + 1);
                    sqlite3_bind_int(exam, 2, id);
                    sqlite3_bind_int(exam, 3, subjects[size_t(k)]);
                    text(exam, 4, subjectRu[size_t(k)]);
                    text(exam, 5, subjectKz[size_t(k)]);
                    sqlite3_bind_text(exam, 6, hours.c_str(), int(hours.size()), SQLITE_TRANSIENT);
                    // The mark's id and its number must agree. For n = 7 and k = 1 the index is 8
                    // % 3 = 2, which selects the mark "3", and the next bind stores 5 - 2 = 3.
                    sqlite3_bind_int(exam, 7, marks[size_t((n + k) % 3)]);
                    sqlite3_bind_int(exam, 8, 5 - (n + k) % 3);
                    run(exam);
                }
            }
        }
        for (sqlite3_stmt* st : {group, student, exam})
            sqlite3_finalize(st);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
};

BookFile& File()
{
    // The first call can take long, as it may write the whole database; the benchmarks make it
    // before their timed loops.
    static BookFile f;
    return f;
}

// Uses the book's database for the scope of one benchmark.
struct UseBookFile {
    // Member initialisers run before the constructor body, so the old connection is saved before
    // it is replaced.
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
        // The 5 must be the same as in the baseline's ExamGradeRowsSql and StudentRowSql, or the
        // two would read different books.
        auto* w = new books::RegistrationBookWindow(5);
        w->resize(1200, 700);
        w->show();
        w->Cm1->setCurrentIndex(0);  // "Все группы"
        // Handles the pending show, layout and paint events, so that their cost is part of the
        // measured time.
        QApplication::processEvents();
        rows = w->Лист->Count();
        columns = w->Лист->Model()->ColumnCount();
        // Destroying a window with 100 000 rows is not part of opening it, so the deletion and the
        // events it causes are left out of the time.
        state.PauseTiming();
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // The expected width is 20 fixed columns and one for each discipline, 80 in all.
    if (rows != kGroups * kPerGroup || columns != 20 + kDisciplines)
        state.SkipWithError(("unexpected book " + std::to_string(rows) + " x " + std::to_string(columns)).c_str());
    state.counters["rows"] = rows;
}
// The fixed count keeps the library from repeating such a long benchmark to find an iteration
// count itself.
BENCHMARK(BM_OpenBook100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The book's rows read directly, every cell as text through raw sqlite3, as a loader written by
// hand for this book would read them: the grade rows of the book's family from EXAM (student,
// discipline, hours, row, mark), the disciplines' names and the marks, and every student's fields
// of the book with the group's.
void ReadBookRowsDirectly(benchmark::State& state)
{
    if (!File().db) {
        state.SkipWithError("no database");
        return;
    }
    UseBookFile use;
    std::vector<std::string> reads;
    // The statements are translated to sqlite's SQL before the loop, so only the reading is timed.
    for (const QString& sql : {books::ExamGradeRowsSql(5), QStringLiteral("SELECT IDD, NAIM FROM SPPRED"),
                               QStringLiteral("SELECT IDB, OCEN FROM SPBALL")})
        reads.push_back(AppDatabase->TranslateSql(sql).toStdString());
    QString fields = books::StudentRowSql(5);
    // The program's statement reads one student by id. Cutting this condition makes it return
    // every student of the book. The text has to match exactly: otherwise nothing is replaced and
    // the @id@ placeholder stays in the statement.
    fields.replace(QStringLiteral("(((SPSTUD.ID)=@id@)) and "), QString());
    reads.push_back(AppDatabase->TranslateSql(fields).toStdString());
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        // Adds up the rows of all four statements, grades included, so this counter is not
        // comparable with the window's `rows`.
        rows = 0;
        for (const std::string& sql : reads)
            rows += ScanCellsOnce(AppDatabase->Handle(), sql, bytes);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}
void BM_OpenBook100k_Baseline(benchmark::State& state) { ReadBookRowsDirectly(state); }
BENCHMARK(BM_OpenBook100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- "Все группы" chosen in the open book -------------------------------------------------------

// Runs the event loop until `widget` has painted itself while `shown` held; false after two
// minutes. `seconds` gets the time of `clock` when that paint ended.
bool WaitPainted(QWidget* widget, const std::function<bool()>& shown, const QElapsedTimer& clock, double& seconds)
{
    // An event filter normally sees an event before its target does, which would give the start of
    // the paint. This one delivers the paint itself and notes it when the call returns, so the
    // painting is already finished.
    struct Watch : QObject {
        QWidget* target = nullptr;
        std::function<bool()> shown;
        bool painted = false;
        bool inside = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // `inside` lets the event sent from here pass the same filter on its way to the
            // widget; without it the filter would send it again endlessly. Paints that come while
            // `shown` is false go through normally and do not count.
            if (e->type() == QEvent::Paint && !painted && !inside && o == target && shown()) {
                inside = true;
                QCoreApplication::sendEvent(o, e);
                inside = false;
                painted = true;
                // The widget has already handled the event, so returning true stops a second
                // delivery.
                return true;
            }
            return false;
        }
    } watch;
    watch.target = widget;
    watch.shown = shown;
    qApp->installEventFilter(&watch);
    QElapsedTimer limit;
    limit.start();
    // Events are processed in slices of about 5 ms, so the flag and the two-minute limit are
    // checked often.
    while (!watch.painted && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    qApp->removeEventFilter(&watch);
    // Filled in after a timeout too, so the caller has to look at the returned value before
    // trusting the time.
    seconds = double(clock.nsecsElapsed()) / 1e9;
    return watch.painted;
}

void BM_AllGroupsBook100k(benchmark::State& state)
{
    if (!File().db) {
        state.SkipWithError("no database");
        return;
    }
    UseBookFile use;
    app::StartupComplete = true;
    app::BuildAllCatalogues();
    // Starts from an empty set of openers and registers only those of the books; the set is
    // emptied again at the end, so later benchmarks do not inherit them.
    shell::Openers() = shell::WindowOpeners{};
    books::RegisterBookOpeners();
    // Settings can outlast a run; blanking this one keeps an earlier value from reaching the
    // window opened here.
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("ListIndexPFM"), QString());
    auto main = std::make_unique<shell::MainWindow>();
    main->Form_Load();
    main->resize(1400, 900);
    main->show();
    QApplication::processEvents();
    // The book as the main menu opens it: on its first group.
    shell::Openers().OpenRegistrationBookWindow(5);
    QApplication::processEvents();
    // The opener's result is not used, so the book is looked up among the main window's MDI
    // children by its type.
    books::RegistrationBookWindow* book = nullptr;
    for (QMdiSubWindow* sub : main->findChildren<QMdiSubWindow*>())
        if (auto* w = dynamic_cast<books::RegistrationBookWindow*>(sub->widget())) book = w;
    if (!book) {
        state.SkipWithError("the book did not open");
        return;
    }
    StallMeter meter;
    int rows = 0, columns = 0;
    for (auto _ : state) {
        // Moves the box off entry 0 before the clock starts. Otherwise, from the second iteration
        // on, choosing 0 would be no change and the list could already hold the whole book.
        book->Cm1->setCurrentIndex(1);
        QApplication::processEvents();
        QElapsedTimer clock;
        meter.Start();
        clock.start();
        book->Cm1->setCurrentIndex(0);  // "Все группы"
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so it is emitted by hand to follow the user's path.
        emit book->Cm1->activated(0);
        double seconds = 0;
        // A Qt scroll area paints its contents on the viewport, so that is the widget to watch.
        // The row count keeps a paint of the previous group, or of a partly filled list, from
        // ending the wait.
        const bool painted = WaitPainted(book->Лист->viewport(),
                                         [&] { return book->Лист->Count() == kGroups * kPerGroup; }, clock, seconds);
        meter.Stop();
        state.SetIterationTime(seconds);
        rows = book->Лист->Count();
        columns = book->Лист->Model()->ColumnCount();
        if (!painted) {
            state.SkipWithError("the book did not show every group");
            break;
        }
    }
    if (rows != kGroups * kPerGroup || columns != 20 + kDisciplines)
        state.SkipWithError(("unexpected book " + std::to_string(rows) + " x " + std::to_string(columns)).c_str());
    meter.Report(state);
    state.counters["rows"] = rows;
    // The windows are closed and destroyed, and their remaining events handled, while `use` still
    // holds the book's database as the shared connection.
    main->UnLoadAll();
    QApplication::processEvents();
    main.reset();
    QApplication::processEvents();
    shell::Openers() = shell::WindowOpeners{};
}
// With manual time the result comes from SetIterationTime, so switching back to one group at the
// start of an iteration is not counted.
BENCHMARK(BM_AllGroupsBook100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same read as the other baseline, registered under a second name so that each window
// benchmark has its own partner.
void BM_AllGroupsBook100k_Baseline(benchmark::State& state) { ReadBookRowsDirectly(state); }
BENCHMARK(BM_AllGroupsBook100k_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
