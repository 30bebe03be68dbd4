// The students window as the user waits on it, each path timed from the user's action (a menu
// item, a choice in the group filter, a key, a click on a column header, OK on a changed card)
// until the list has painted its first screen showing the result, in the program's main window
// offscreen. Each reports the longest stall of the event loop (stall_ms), measured on until the
// list has read every key it reads in the background. The yardsticks: for the paths that show,
// sort or save in the group of 1 000 000, its keys read in the list's order through raw sqlite3
// (BM_X_Baseline); for the others the window's own SELECT read through raw sqlite3
// (bench_list_query.cpp), and for the groups of 25 that SELECT on one group.
#include "card/card_dialog.h"
#include "card/card_openers.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "refbook/descriptors.h"
#include "refbook/list_model.h"
#include "refbook/list_read.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"

#include <benchmark/benchmark.h>

#include "raw_scan.h"
#include "stall_meter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QPainter>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <functional>
#include <optional>
#include <string>

// bench_refbook.cpp and bench_indexes.cpp.
bool UseBenchStudents(int students, int& bigGroup, int& smallGroup);
const QString& BenchGroupsOf25File();

namespace {

using refbook::ReferenceWindow;

// The program's main window, made once; windows open in it as the user opens them.
shell::MainWindow& Main()
{
    static shell::MainWindow* main = [] {
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        app::ComboAutoComplete = true;
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
        card::RegisterCardOpeners();
        auto* m = new shell::MainWindow;
        m->Form_Load();
        m->resize(1400, 900);
        m->show();
        QApplication::processEvents();
        return m;
    }();
    return *main;
}

// The open students window, or null.
ReferenceWindow* StudentsWindow()
{
    for (QMdiSubWindow* sub : Main().ChildWindows())
        if (auto* w = dynamic_cast<ReferenceWindow*>(sub->widget()); w && w->WindowKind == 3)
            return w;
    return nullptr;
}

void CloseStudentsWindow()
{
    while (ReferenceWindow* w = StudentsWindow()) {
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        sub->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Types a text into a widget as the keyboard does, key by key.
void TypeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.unicode() < 128 && c.isLetterOrNumber() ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Runs the event loop until the widget that `target` gives has painted itself while `shown`
// held; false after two minutes. `paintedAt` gets the time of `clock` when that paint ended
// (work the program posts behind its paint does not count: the user sees the screen already).
bool WaitPainted(const std::function<QWidget*()>& target, const std::function<bool()>& shown,
                 const QElapsedTimer* clock = nullptr, double* paintedAt = nullptr)
{
    struct Watch : QObject {
        std::function<QWidget*()> target;
        std::function<bool()> shown;
        const QElapsedTimer* clock = nullptr;
        double at = 0;
        bool painted = false;
        bool inside = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !painted && !inside) {
                QWidget* t = target();
                if (t && o == t && shown()) {
                    // The paint itself, then the time.
                    inside = true;
                    QCoreApplication::sendEvent(o, e);
                    inside = false;
                    painted = true;
                    if (clock)
                        at = double(clock->nsecsElapsed()) / 1e9;
                    return true;
                }
            }
            return false;
        }
    } watch;
    watch.target = target;
    watch.shown = shown;
    watch.clock = clock;
    qApp->installEventFilter(&watch);
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    qApp->removeEventFilter(&watch);
    if (paintedAt)
        *paintedAt = watch.painted ? watch.at : (clock ? double(clock->nsecsElapsed()) / 1e9 : 0);
    return watch.painted;
}

// Runs the event loop until the list has read every key it reads after its first screen.
void WaitQuiet(refbook::ListModel& m)
{
    QElapsedTimer limit;
    limit.start();
    while (m.Loading() && limit.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

QWidget* UpperViewport()
{
    ReferenceWindow* w = StudentsWindow();
    return w ? w->Спр->viewport() : nullptr;
}

// The key ("R" + id) of the first row of a query, or "".
QString FirstKey(const QString& sql, const dao::Params& params = {})
{
    auto rs = AppDatabase->OpenRecordset(sql, dao::dbOpenForwardOnly, params);
    return rs->Eof() ? QString() : QStringLiteral("R") + QString::number(rs->Fields(0).Value().toLong());
}

// The first student of a group in the list's own order.
QString FirstStudent(int group, const QString& order = QStringLiteral("FAM, IM, OTCH, ID"))
{
    return FirstKey(QStringLiteral("SELECT ID FROM SPSTUD WHERE IDG = ? ORDER BY ") + order,
                    {dao::FieldValue(group)});
}

// The yardstick of the paths that show, sort or read again the big group's list: the direct work of
// a list of that group, its keys read in the list's order (the order the window opens in) through raw
// sqlite3, prepared each time as for a new list.
void ReadKeysInListOrder(benchmark::State& state, int students)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(students, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    const std::string sql = AppDatabase
                                ->TranslateSql(QStringLiteral("SELECT ID FROM SPSTUD WHERE IDG = ? ORDER BY FAM, IM, OTCH, ID"))
                                .toStdString();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(AppDatabase->Handle(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(AppDatabase->Handle()));
            break;
        }
        sqlite3_bind_int(st, 1, big);
        rows = 0;
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            ++rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        if (rows != students) {
            state.SkipWithError("the keys were not all read");
            break;
        }
    }
    state.counters["rows"] = double(rows);
}

// The row of the list shows the student: the list is the group's, in the expected order.
bool Shows(const std::function<QString()>& expectedFirst)
{
    ReferenceWindow* w = StudentsWindow();
    return w && w->Спр->Model()->rowCount() > 0 && w->Спр->Model()->Key(0) == expectedFirst();
}

int FilterPosition(ReferenceWindow& w, int group)
{
    for (int i = 0; i < w.Cm1[0]->count(); ++i)
        if (w.Cm1[0]->itemData(i).toInt() == group)
            return i;
    return -1;
}

// The user's click on the group filter: the box takes the keyboard focus (its list of groups
// opens), and the window has painted that.
void OpenFilter(ReferenceWindow& w)
{
    w.Cm1[0]->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// A group chosen in the open filter: the box shows it and says it was chosen, as a click on the
// group in its list does.
void ChooseInFilter(ReferenceWindow& w, int position)
{
    w.Cm1[0]->setCurrentIndex(position);
    emit w.Cm1[0]->activated(position);
}

// Opens the students window on a group, its every key read.
ReferenceWindow* OpenStudents(int group)
{
    CloseStudentsWindow();
    // The filter remembers its position: the group is chosen when the window opens.
    app::CurSpravKind = 3;
    Main().Item(QStringLiteral("mnuSpravStud"))->trigger();
    ReferenceWindow* w = StudentsWindow();
    if (!w)
        return nullptr;
    const int pos = FilterPosition(*w, group);
    if (pos < 0)
        return nullptr;
    if (w->Cm1[0]->currentIndex() != pos)
        w->SelectFilter(0, pos);
    WaitQuiet(*w->Спр->Model());
    return w;
}

void Remember(int group)
{
    // The position of a group in the filter: the groups are listed by name.
    const int pos = GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPGRUP WHERE NAIM < (SELECT NAIM FROM SPGRUP "
                                               "WHERE IDG = ?)"),
                                QStringLiteral("n"), {dao::FieldValue(group)})
                        .toLong();
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG3"), QString::number(pos));
}

// The students window on the big group of the file of `students` students (10 000, 100 000 or
// 1 000 000), opened from the main window as the user left it; null, the benchmark skipped, when
// the file could not be made or the window did not open.
ReferenceWindow* BigGroupWindow(benchmark::State& state, int students, int& big)
{
    int small = 0;
    if (!UseBenchStudents(students, big, small)) {
        state.SkipWithError("the students file could not be made");
        return nullptr;
    }
    Main();
    Remember(big);
    ReferenceWindow* w = OpenStudents(big);
    if (!w)
        state.SkipWithError("the window did not open");
    return w;
}

// ---- "Студенты" shown -----------------------------------------------------------------------------

void ShowStudentsWindow(benchmark::State& state, int students)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(students, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    Main();
    const QString first = FirstStudent(big);
    StallMeter meter;
    for (auto _ : state) {
        CloseStudentsWindow();
        Remember(big);
        QElapsedTimer t;
        meter.Start();
        t.start();
        Main().Item(QStringLiteral("mnuSpravStud"))->trigger();
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return Shows([&] { return first; }); }, &t, &seconds);
        state.SetIterationTime(seconds);
        if (ReferenceWindow* w = StudentsWindow())
            WaitQuiet(*w->Спр->Model());
        meter.Stop();
        if (!painted || StudentsWindow()->Спр->Count() != students) {
            state.SkipWithError("the window did not show the group");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}

void BM_ShowStudentsWindow100k(benchmark::State& state) { ShowStudentsWindow(state, 100000); }
BENCHMARK(BM_ShowStudentsWindow100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowStudentsWindow1M(benchmark::State& state) { ShowStudentsWindow(state, 1000000); }
BENCHMARK(BM_ShowStudentsWindow1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShowStudentsWindow1M_Baseline(benchmark::State& state) { ReadKeysInListOrder(state, 1000000); }
BENCHMARK(BM_ShowStudentsWindow1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The big group chosen in the filter of the open window ------------------------------------

void BM_SwitchToGroup1M(benchmark::State& state)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(1000000, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    Main();
    const QString first = FirstStudent(big);
    StallMeter meter;
    for (auto _ : state) {
        ReferenceWindow* w = OpenStudents(small);
        if (!w) {
            state.SkipWithError("the window did not open");
            break;
        }
        const int pos = FilterPosition(*w, big);
        OpenFilter(*w);
        QElapsedTimer t;
        meter.Start();
        t.start();
        ChooseInFilter(*w, pos);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return Shows([&] { return first; }); }, &t, &seconds);
        state.SetIterationTime(seconds);
        WaitQuiet(*w->Спр->Model());
        meter.Stop();
        if (!painted || w->Спр->Count() != 1000000) {
            state.SkipWithError("the window did not show the group");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_SwitchToGroup1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Type-ahead -----------------------------------------------------------------------------------

// One key typed into the list of `students` students: the surname typed so far ends with it; the
// list shows the first student whose surname begins with the text, selected.
void TypeAheadStudents(benchmark::State& state, int students)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, students, big);
    if (!w)
        return;
    w->Спр->setFocus();
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        // Surnames "Фамилия<k>" are unique: "Фамилия<k>" is the first that begins with itself.
        const QString surname = QStringLiteral("Фамилия%1").arg((qint64(n++) * 277771 + 12345) % students);
        const QString expected = FirstKey(QStringLiteral("SELECT ID FROM SPSTUD WHERE FAM = ?"), {dao::FieldValue(surname)});
        // The typing so far (a new search starts after a pause).
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        TypeText(w->Спр, surname.chopped(1));
        QElapsedTimer t;
        meter.Start();
        t.start();
        TypeText(w->Спр, surname.right(1));
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] {
            const int row = w->Спр->SelectedRow();
            return row >= 0 && w->Спр->Model()->Key(row) == expected &&
                   w->Спр->viewport()->rect().intersects(w->Спр->visualRect(w->Спр->Model()->index(row, 1)));
        }, &t, &seconds);
        state.SetIterationTime(seconds);
        meter.Stop();
        if (!painted) {
            state.SkipWithError("the list did not show the student typed");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}

void BM_TypeAheadStudents1M(benchmark::State& state) { TypeAheadStudents(state, 1000000); }
BENCHMARK(BM_TypeAheadStudents1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TypeAheadStudents10k(benchmark::State& state) { TypeAheadStudents(state, 10000); }
BENCHMARK(BM_TypeAheadStudents10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A file path typed into the list by mistake, key by key: no student begins with it, the list
// stays as it was. The time is that of one key.
void BM_TypeAheadFilePath1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    w->Спр->setFocus();
    w->Спр->SelectOnly(500000);
    const QString path = QStringLiteral("/home/registrar/Документы/выпуск 2024/список студентов.ods");
    StallMeter meter;
    for (auto _ : state) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QElapsedTimer t;
        meter.Start();
        t.start();
        TypeText(w->Спр, path);
        QApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9 / double(path.size()));
        meter.Stop();
        if (w->Спр->SelectedRow() != 500000) {
            state.SkipWithError("the typing moved the selection");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_TypeAheadFilePath1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Sort by a column header ----------------------------------------------------------------------

// A click on the header of a column of the loaded list of `students` students, a student in the
// middle selected: until the list paints its first screen in the new order. The columns taken in
// turn: the Kazakh surname (text), the date of birth (date), the year (number).
void SortStudents(benchmark::State& state, int students)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, students, big);
    const int middle = students / 2;
    if (!w)
        return;
    const QStringList fields = refbook::ColumnFields(w->Descriptor.columns);
    const struct {
        const char* field;
        const char* order;
    } columns[] = {{"FAMKZ", "FAMKZ, FAM, IM, OTCH, ID"}, {"D_R", "D_R, FAM, IM, OTCH, ID"}, {"DocYr", "DocYr, FAM, IM, OTCH, ID"}};
    // The student each order begins with, found by the database before the paths are timed; the
    // memory its sorts freed given back, so that none of it is tidied on a timed path.
    QString firsts[3];
    for (int i = 0; i < 3; ++i)
        firsts[i] = FirstStudent(big, QString::fromLatin1(columns[i].order));
    malloc_trim(0);
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        const QString& expected = firsts[n % 3];
        const auto& c = columns[n++ % 3];
        // The list as it opens: by surname, every key read, a student in the middle selected.
        w->Descriptor.sortColumn = 2;
        w->Descriptor.sortDescending = false;
        w->Ref();
        WaitQuiet(*w->Спр->Model());
        w->Спр->SelectOnly(middle);
        w->Спр->EnsureVisible(middle);
        QApplication::processEvents();
        const int section = int(fields.indexOf(QString::fromLatin1(c.field)));
        QHeaderView* header = w->Спр->header();
        w->Спр->horizontalScrollBar()->setValue(0);
        w->Спр->scrollTo(w->Спр->Model()->index(middle, section));
        QApplication::processEvents();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        QElapsedTimer t;
        meter.Start();
        t.start();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return Shows([&] { return expected; }); }, &t, &seconds);
        state.SetIterationTime(seconds);
        WaitQuiet(*w->Спр->Model());
        meter.Stop();
        if (!painted || w->Descriptor.sortColumn != section + 1) {
            state.SkipWithError("the list was not sorted by the column");
            break;
        }
    }
    meter.Report(state);
    w->Descriptor.sortColumn = 2;
    CloseStudentsWindow();
}
void BM_SortStudents1M(benchmark::State& state) { SortStudents(state, 1000000); }
BENCHMARK(BM_SortStudents1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortStudents1M_Baseline(benchmark::State& state) { ReadKeysInListOrder(state, 1000000); }
BENCHMARK(BM_SortStudents1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortStudents10k(benchmark::State& state) { SortStudents(state, 10000); }
BENCHMARK(BM_SortStudents10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- OK on a changed card -----------------------------------------------------------------------

// The card of the selected student opened by the edit command; `change` changes it, then OK is
// clicked: timed from the click until the list has painted the saved student selected.
double SaveCard(ReferenceWindow& w, const std::function<void(card::CardDialog&)>& change, StallMeter& meter, bool& shown)
{
    QElapsedTimer t;
    const qint64 id = w.Спр->Model()->Key(w.Спр->SelectedRow()).mid(1).toLongLong();
    // The card requires the dative surnames, which the files of the benchmarks leave empty.
    AppDatabase->Execute(QStringLiteral("UPDATE SPSTUD SET FAMD = FAM, FAMDKZ = FAMKZ WHERE ID = ? AND FAMD IS NULL"),
                         {dao::FieldValue(id)});
    bool saved = false;
    std::string refusal;
    auto previous = shell::Openers().ShowRecordCard;
    shell::Openers().ShowRecordCard = [&] {
        card::CardDialog card;
        if (!card.Load())
            return;
        QTimer::singleShot(0, &card, [&] {
            change(card);
            meter.Start();
            t.start();
            card.Ok_Click();
            saved = !card.isVisible();
            if (!saved) {
                // The card refused the save: what it said is the benchmark's error.
                if (const auto box = ui::Dialogs::LastShown())
                    refusal = box->text.toStdString();
                card.reject();
            }
        });
        card.exec();
    };
    w.RunCommand(QStringLiteral("keyEdit"));
    shell::Openers().ShowRecordCard = previous;
    if (!saved) {
        shown = false;
        if (!refusal.empty())
            fprintf(stderr, "the card was not saved: %s\n", refusal.c_str());
        return 0;
    }
    const QString key = QStringLiteral("R") + QString::number(id);
    double seconds = 0;
    shown = WaitPainted([&w] { return w.Спр->viewport(); }, [&] {
        const int row = w.Спр->SelectedRow();
        return row >= 0 && w.Спр->Model()->Key(row) == key &&
               w.Спр->viewport()->rect().intersects(w.Спр->visualRect(w.Спр->Model()->index(row, 1)));
    }, &t, &seconds);
    WaitQuiet(*w.Спр->Model());
    meter.Stop();
    return seconds;
}

// The row of a card's field, by its column.
std::optional<std::pair<int, int>> CardRow(card::CardDialog& card, const char* field)
{
    for (int page : card::kPageCodes) {
        const card::PageTable table = card.Page(page);
        for (size_t r = 0; r < table.size(); ++r)
            if (QString::fromLatin1(table[r].field).compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return std::pair{page, int(r)};
    }
    return std::nullopt;
}

// Changes the place of birth, or the surname (the student then moves in the list), in turn.
std::function<void(card::CardDialog&)> CardChange(int n)
{
    return [n](card::CardDialog& card) {
        const char* field = n % 2 == 0 ? "M_R" : "FAM";
        if (const auto at = CardRow(card, field))
            card.SetText(at->first, at->second,
                         n % 2 == 0 ? QStringLiteral("г. Астана %1").arg(n) : card.Text(at->first, at->second) + QLatin1Char('a'));
    };
}

void BM_SaveStudentCard1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        w->Спр->SelectOnly(500000);
        w->Спр->EnsureVisible(500000);
        w->Спр->setFocus();
        QApplication::processEvents();
        bool shown = false;
        state.SetIterationTime(SaveCard(*w, CardChange(n++), meter, shown));
        if (!shown) {
            state.SkipWithError("the list did not show the saved student");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_SaveStudentCard1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SaveStudentCard1M_Baseline(benchmark::State& state) { ReadKeysInListOrder(state, 1000000); }
BENCHMARK(BM_SaveStudentCard1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- A student's card opened ---------------------------------------------------------------------

// Enter on a student in the middle of the 1 000 000 students of one group: the record card opens
// as the program opens it (modal), timed until it has painted itself; then closed unchanged.
void BM_OpenStudentCard1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    struct Watch : QObject {
        const QElapsedTimer* clock = nullptr;
        StallMeter* meter = nullptr;
        double at = 0;
        bool painted = false;
        bool inside = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::UpdateRequest || painted || inside)
                return false;
            auto* card = qobject_cast<card::CardDialog*>(o);
            if (!card || !card->isVisible())
                return false;
            // The card's paint, then the time; then the card goes unchanged.
            inside = true;
            QCoreApplication::sendEvent(o, e);
            inside = false;
            painted = true;
            at = double(clock->nsecsElapsed()) / 1e9;
            meter->Stop();
            QTimer::singleShot(0, card, &QDialog::reject);
            return true;
        }
    };
    StallMeter meter;
    for (auto _ : state) {
        w->Спр->SelectOnly(500000);
        w->Спр->EnsureVisible(500000);
        w->Спр->setFocus();
        QApplication::processEvents();
        QElapsedTimer t;
        Watch watch;
        watch.clock = &t;
        watch.meter = &meter;
        qApp->installEventFilter(&watch);
        meter.Start();
        t.start();
        w->RunCommand(QStringLiteral("keyEdit"));
        qApp->removeEventFilter(&watch);
        meter.Stop();
        state.SetIterationTime(watch.at);
        if (!watch.painted) {
            state.SkipWithError("the card did not show");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_OpenStudentCard1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Insert in the students window showing the group of 1 000 000 students: the card of a new student
// opens as the program opens it (modal), with the numbers it suggests, timed until it has painted
// itself; then closed unchanged. stall_ms: the longest the event loop waited meanwhile.
void BM_OpenNewStudentCard1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    struct Watch : QObject {
        const QElapsedTimer* clock = nullptr;
        StallMeter* meter = nullptr;
        double at = 0;
        bool painted = false;
        bool inside = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::UpdateRequest || painted || inside)
                return false;
            auto* card = qobject_cast<card::CardDialog*>(o);
            if (!card || !card->isVisible())
                return false;
            inside = true;
            QCoreApplication::sendEvent(o, e);
            inside = false;
            painted = true;
            at = double(clock->nsecsElapsed()) / 1e9;
            meter->Stop();
            QTimer::singleShot(0, card, &QDialog::reject);
            return true;
        }
    };
    StallMeter meter;
    for (auto _ : state) {
        w->Спр->setFocus();
        QApplication::processEvents();
        QElapsedTimer t;
        Watch watch;
        watch.clock = &t;
        watch.meter = &meter;
        qApp->installEventFilter(&watch);
        meter.Start();
        t.start();
        w->RunCommand(QStringLiteral("keyAdd"));
        qApp->removeEventFilter(&watch);
        meter.Stop();
        state.SetIterationTime(watch.at);
        if (!watch.painted) {
            state.SkipWithError("the card did not show");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_OpenNewStudentCard1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The read the new card's registration number comes from, through raw sqlite3: the registration
// numbers of the group's 1 000 000 students.
void BM_OpenNewStudentCard1M_Baseline(benchmark::State& state)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(1000000, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    const std::string sql = AppDatabase->TranslateSql(QStringLiteral("SELECT REGNOM FROM SPSTUD WHERE REGNOM IS NOT NULL AND IDG=?")).toStdString();
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        rows = ScanCellsOnce(AppDatabase->Handle(), sql, bytes, {dao::FieldValue(big)});
        benchmark::DoNotOptimize(bytes);
        if (rows < 1000000) {
            state.SkipWithError("the statement did not give the group's numbers");
            break;
        }
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenNewStudentCard1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// The grade window ("Итоговые оценки документов") on the group of 1 000 000 students, a student in
// the middle selected: Insert in its grade list opens the card of a new grade row (its student
// chosen among the group's), timed until the card has painted itself; then closed unchanged.
void BM_OpenGradeCard1M(benchmark::State& state)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(1000000, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    Main();
    CloseStudentsWindow();
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG0"), QString());
    app::CurSpravKind = 0;
    app::CurDocFamily = 0;
    Main().Item(QStringLiteral("mnuSpravItOc"))->trigger();
    QApplication::processEvents();
    ReferenceWindow* w = nullptr;
    for (QMdiSubWindow* sub : Main().ChildWindows())
        if (auto* r = dynamic_cast<ReferenceWindow*>(sub->widget()); r && r->WindowKind == 0)
            w = r;
    if (!w) {
        state.SkipWithError("the window did not open");
        return;
    }
    for (const auto& [combo, data] : {std::pair{w->Cm1[1], 0}, std::pair{w->Cm1[0], big}})
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == data && combo->currentIndex() != i) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
            }
    WaitQuiet(*w->Спр->Model());
    const int middle = w->Спр->Count() / 2;
    if (w->Спр->Count() < 100000) {
        state.SkipWithError("the window did not show the group");
        return;
    }
    struct Watch : QObject {
        const QElapsedTimer* clock = nullptr;
        StallMeter* meter = nullptr;
        double at = 0;
        bool painted = false;
        bool inside = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::UpdateRequest || painted || inside)
                return false;
            auto* card = qobject_cast<card::CardDialog*>(o);
            if (!card || !card->isVisible())
                return false;
            inside = true;
            QCoreApplication::sendEvent(o, e);
            inside = false;
            painted = true;
            at = double(clock->nsecsElapsed()) / 1e9;
            meter->Stop();
            QTimer::singleShot(0, card, &QDialog::reject);
            return true;
        }
    };
    StallMeter meter;
    for (auto _ : state) {
        w->Спр->SelectOnly(middle);
        w->Спр->EnsureVisible(middle);
        QApplication::processEvents();
        // Insert goes to the list that has the focus: the grade list, in the active window.
        Main().activateWindow();
        w->Спр2->setFocus();
        QApplication::processEvents();
        if (w->CommandList() != w->Спр2) {
            state.SkipWithError("the grade list did not take the focus");
            break;
        }
        QElapsedTimer t;
        Watch watch;
        watch.clock = &t;
        watch.meter = &meter;
        qApp->installEventFilter(&watch);
        meter.Start();
        t.start();
        w->RunCommand(QStringLiteral("keyAdd"));
        qApp->removeEventFilter(&watch);
        meter.Stop();
        state.SetIterationTime(watch.at);
        if (!watch.painted) {
            state.SkipWithError("the card did not show");
            break;
        }
    }
    meter.Report(state);
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_OpenGradeCard1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Groups of 25 among 1 000 000 students --------------------------------------------------------

constexpr int kGroupA = 20000;
constexpr int kGroupB = 20001;

// The file of groups of 25 made current, its groups named; false when it could not be made.
bool UseGroupsOf25()
{
    static std::shared_ptr<dao::Database> db;
    if (BenchGroupsOf25File().isEmpty())
        return false;
    if (!db || !db->IsOpen()) {
        db = dao::Database::Open(BenchGroupsOf25File(), true);
        AppDatabase = db;
        if (GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPGRUP"), QStringLiteral("n")).toLong() < 40000) {
            db->BeginTrans();
            for (int g = 1; g <= 40000; ++g)
                db->Execute(QStringLiteral("INSERT INTO SPGRUP (IDG, NAIM, NAIMKZ) VALUES (?, ?, ?)"),
                            {dao::FieldValue(g), dao::FieldValue(QStringLiteral("Группа %1").arg(g, 5, 10, QLatin1Char('0'))),
                             dao::FieldValue(QStringLiteral("Топ %1").arg(g, 5, 10, QLatin1Char('0')))});
            db->CommitTrans();
        }
    }
    AppDatabase = db;
    return true;
}

// The file is given back, for the benchmarks that open it themselves.
void LeaveGroupsOf25()
{
    CloseStudentsWindow();
    if (AppDatabase && AppDatabase->Name() == BenchGroupsOf25File()) {
        AppDatabase->Close();
        AppDatabase.reset();
    }
}

void BM_SwitchToGroup25In1M(benchmark::State& state)
{
    if (!UseGroupsOf25()) {
        state.SkipWithError("no database");
        return;
    }
    Main();
    Remember(kGroupA);
    ReferenceWindow* w = OpenStudents(kGroupA);
    if (!w) {
        state.SkipWithError("the window did not open");
        LeaveGroupsOf25();
        return;
    }
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        const int group = n++ % 2 == 0 ? kGroupB : kGroupA;
        const QString first = FirstStudent(group);
        const int pos = FilterPosition(*w, group);
        OpenFilter(*w);
        QElapsedTimer t;
        meter.Start();
        t.start();
        ChooseInFilter(*w, pos);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return Shows([&] { return first; }); }, &t, &seconds);
        state.SetIterationTime(seconds);
        meter.Stop();
        if (!painted || w->Спр->Count() != 25) {
            state.SkipWithError("the window did not show the group");
            break;
        }
    }
    meter.Report(state);
    LeaveGroupsOf25();
}
BENCHMARK(BM_SwitchToGroup25In1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The window's own SELECT of one group of 25, read through raw sqlite3 (prepared each time, as a
// new group's statement is).
void BM_RawGroupQuery25In1M(benchmark::State& state)
{
    if (!UseGroupsOf25()) {
        state.SkipWithError("no database");
        return;
    }
    const refbook::TableDescriptor d = refbook::FillTableDescriptor(3, -1, false);
    const refbook::ListStatement s = refbook::UpperListStatement(
        refbook::WorkingStatement({d.listSource, {}}, true, kGroupB), d.columns, QStringLiteral("ID"));
    ScanEveryCellAsText(state, AppDatabase->Handle(), AppDatabase->TranslateSql(s.sql).toStdString(), s.params);
    LeaveGroupsOf25();
}
BENCHMARK(BM_RawGroupQuery25In1M)->Unit(benchmark::kMillisecond)->Iterations(20);

// OK on a changed card of a student of a group of 25.
void BM_SaveStudentCard25In1M(benchmark::State& state)
{
    if (!UseGroupsOf25()) {
        state.SkipWithError("no database");
        return;
    }
    Main();
    Remember(kGroupB);
    ReferenceWindow* w = OpenStudents(kGroupB);
    if (!w) {
        state.SkipWithError("the window did not open");
        LeaveGroupsOf25();
        return;
    }
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        w->Спр->SelectOnly(12);
        w->Спр->setFocus();
        QApplication::processEvents();
        bool shown = false;
        state.SetIterationTime(SaveCard(*w, CardChange(n++), meter, shown));
        if (!shown) {
            state.SkipWithError("the list did not show the saved student");
            break;
        }
    }
    meter.Report(state);
    LeaveGroupsOf25();
}
BENCHMARK(BM_SaveStudentCard25In1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// ---- A switch to the big group while the list is sorted by the first name -------------------------

// The students window sorted by "Имя" (the list's own sort: the database reads the group in the
// order of the surnames), the small group shown; the big group chosen in the filter: until the
// list paints its first screen in the order of the first names.
void BM_SwitchToGroup1MSortedByName(benchmark::State& state)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(1000000, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    Main();
    const QString first = FirstStudent(big, QStringLiteral("IM, FAM, IM, OTCH, ID"));
    StallMeter meter;
    ReferenceWindow* w = nullptr;
    for (auto _ : state) {
        w = OpenStudents(small);
        if (!w) {
            state.SkipWithError("the window did not open");
            break;
        }
        const int name = int(refbook::ColumnFields(w->Descriptor.columns).indexOf(QStringLiteral("IM"))) + 1;
        w->Descriptor.sortColumn = name;
        w->Descriptor.sortDescending = false;
        w->Ref();
        WaitQuiet(*w->Спр->Model());
        const int pos = FilterPosition(*w, big);
        OpenFilter(*w);
        QElapsedTimer t;
        meter.Start();
        t.start();
        ChooseInFilter(*w, pos);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] {
            return Shows([&] { return first; }) && !w->Спр->Model()->Sorting() &&
                   w->Спр->viewport()->rect().intersects(w->Спр->visualRect(w->Спр->Model()->index(0, 1)));
        }, &t, &seconds);
        state.SetIterationTime(seconds);
        WaitQuiet(*w->Спр->Model());
        meter.Stop();
        if (!painted || w->Спр->Count() != 1000000) {
            state.SkipWithError("the window did not show the group in the order of the first names");
            break;
        }
    }
    meter.Report(state);
    if (w)
        w->Descriptor.sortColumn = 2;
    CloseStudentsWindow();
}
BENCHMARK(BM_SwitchToGroup1MSortedByName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The grade window following the student clicked ------------------------------------------------

constexpr int kGradeStudents = 10000;
constexpr int kGradeRows = 40;

// A file of one group of 10 000 students with documents, each with 40 grade rows of his own
// (their disciplines, grades and institutions), made once; kept in BLANKOR_BENCH_FILES when set.
struct GradesFile {
    QString path;
    int group = 0;
    bool keep = false;

    GradesFile()
    {
        const QString folder = qEnvironmentVariable("BLANKOR_BENCH_FILES");
        const QString kept = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("grades-10k.mdb"));
        if (!kept.isEmpty() && QFileInfo::exists(kept)) {
            path = kept;
            keep = true;
            return;
        }
        QString made;
        if (!CreateNewDatabase(made, 1))
            return;
        dao::Database& db = *AppDatabase;
        db.BeginTrans();
        db.Execute(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('АА-оценки', 'АА-оценки')"));
        const int g = GetSqlValue(QStringLiteral("SELECT Max(IDG) AS m FROM SPGRUP"), QStringLiteral("m")).toLong();
        for (int d = 1; d <= kGradeRows; ++d)
            db.Execute(QStringLiteral("INSERT INTO SPPRED (NAIM) VALUES (?)"), {dao::FieldValue(QStringLiteral("Дисциплина %1").arg(d))});
        db.Execute(QStringLiteral("INSERT INTO SPBALL (OCEN, NAIM) VALUES ('5', 'отлично')"));
        db.Execute(QStringLiteral("INSERT INTO SPUCH (NAIM) VALUES ('Колледж')"));
        const int discipline = GetSqlValue(QStringLiteral("SELECT Min(IDD) AS m FROM SPPRED"), QStringLiteral("m")).toLong();
        for (int i = 0; i < kGradeStudents; ++i) {
            db.Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, typedoc, REGNOM) VALUES (?, ?, ?, ?, 0, ?)"),
                       {dao::FieldValue(g), dao::FieldValue(QStringLiteral("Фамилия%1").arg((qint64(i) * 7919) % kGradeStudents)),
                        dao::FieldValue(QStringLiteral("Имя%1").arg(i % 300)), dao::FieldValue(QStringLiteral("Отчество%1").arg(i % 200)),
                        dao::FieldValue(QString::number(i + 1))});
            const int student = GetSqlValue(QStringLiteral("SELECT Max(ID) AS m FROM SPSTUD"), QStringLiteral("m")).toLong();
            for (int d = 0; d < kGradeRows; ++d)
                db.Execute(QStringLiteral("INSERT INTO EXAM (ID, IDD, IDB, IDZ, SORT, VidDokum, NAIM, CH, OcPO) "
                                          "VALUES (?, ?, 1, 1, ?, 0, ?, '72', ?)"),
                           {dao::FieldValue(student), dao::FieldValue(discipline + d), dao::FieldValue(d + 1),
                            dao::FieldValue(QStringLiteral("работа %1 студента %2").arg(d + 1).arg(student)), dao::FieldValue(d % 6)});
        }
        db.CommitTrans();
        CloseDatabase();
        path = made;
        if (!kept.isEmpty() && QDir().mkpath(folder) && QFile::rename(made, kept)) {
            path = kept;
            keep = true;
        }
    }
    ~GradesFile()
    {
        if (!path.isEmpty() && !keep)
            QFile::remove(path);
    }
};

// The grades file made current (opened again when another benchmark closed it); its group.
int UseGradesFile()
{
    static GradesFile file;
    static std::shared_ptr<dao::Database> db;
    if (file.path.isEmpty())
        return 0;
    if (!db || !db->IsOpen())
        db = dao::Database::Open(file.path, true);
    AppDatabase = db;
    return GetSqlValue(QStringLiteral("SELECT Min(IDG) AS m FROM SPGRUP WHERE NAIM = 'АА-оценки'"), QStringLiteral("m")).toLong();
}

ReferenceWindow* GradesWindow()
{
    for (QMdiSubWindow* sub : Main().ChildWindows())
        if (auto* w = dynamic_cast<ReferenceWindow*>(sub->widget()); w && w->WindowKind == 0)
            return w;
    return nullptr;
}

// The grade window of the group of 10 000 students, open and showing the group; null (the state
// skipped) when it cannot be.
ReferenceWindow* GradesOfTheGroup(benchmark::State& state)
{
    const int group = UseGradesFile();
    if (group == 0) {
        state.SkipWithError("the grades file could not be made");
        return nullptr;
    }
    Main();
    platform::WriteSetting(QStringLiteral("User"), QStringLiteral("DG0"), QString());
    app::CurSpravKind = 0;
    if (!GradesWindow()) {
        Main().Item(QStringLiteral("mnuSpravItOc"))->trigger();
        QApplication::processEvents();
    }
    ReferenceWindow* w = GradesWindow();
    if (!w) {
        state.SkipWithError("the window did not open");
        return nullptr;
    }
    for (const auto& [combo, data] : {std::pair{w->Cm1[1], 0}, std::pair{w->Cm1[0], group}})
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == data && combo->currentIndex() != i) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
            }
    WaitQuiet(*w->Спр->Model());
    if (w->Спр->Count() != kGradeStudents) {
        state.SkipWithError("the window did not show the group");
        return nullptr;
    }
    return w;
}

void CloseGradesWindow(ReferenceWindow* w)
{
    if (QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click on a student of the grade window ("Итоговые оценки документов") of the group of 10 000
// students: until the grade list has painted that student's 40 grade rows. The students taken in
// turn all over the list, each shown (scrolled to) before it is clicked.
void BM_FollowStudentGrades10k(benchmark::State& state)
{
    ReferenceWindow* w = GradesOfTheGroup(state);
    if (!w)
        return;
    w->Спр->setFocus();
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        const int row = int((qint64(n++) * 2713 + 17) % kGradeStudents);
        w->Спр->scrollTo(w->Спр->Model()->index(row, 1), QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        const QString key = w->Спр->Key(row);
        const QString firstGrade = QStringLiteral("работа 1 студента %1").arg(key.mid(1));
        const int column = int(refbook::ColumnFields(w->Descriptor.detailColumns).indexOf(QStringLiteral("NAIMN")));
        const QPoint at = w->Спр->visualRect(w->Спр->Model()->index(row, 1)).center();
        QElapsedTimer t;
        meter.Start();
        t.start();
        QTest::mouseClick(w->Спр->viewport(), Qt::LeftButton, {}, at);
        double seconds = 0;
        const bool painted = WaitPainted([w] { return w->Спр2->viewport(); }, [&] {
            return w->Спр2->Count() == kGradeRows && w->Спр2->SubItem(0, column) == firstGrade;
        }, &t, &seconds);
        state.SetIterationTime(seconds);
        meter.Stop();
        if (!painted) {
            state.SkipWithError("the grade list did not show the student clicked");
            break;
        }
    }
    meter.Report(state);
    CloseGradesWindow(w);
}
BENCHMARK(BM_FollowStudentGrades10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The same work done directly: the grade list's own statement for one student (the student's grade
// rows by the index of EXAM.ID, their discipline, grade and institution by their keys) read through
// raw sqlite3, prepared each time as for a new student, and the cells in the grade list's view drawn
// in its font and column widths, each text cut to its column as the list cuts it.
void BM_FollowStudentGrades10k_Baseline(benchmark::State& state)
{
    ReferenceWindow* w = GradesOfTheGroup(state);
    if (!w)
        return;
    const refbook::ListView& grades = *w->Спр2;
    const QHeaderView& header = *grades.header();
    struct Column {
        int field;
        int x;
        int width;
    };
    std::vector<Column> columns;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        const int x = header.sectionViewportPosition(logical);
        const int width = header.sectionSize(logical);
        if (!header.isSectionHidden(logical) && width > 0 && x < grades.viewport()->width() && x + width > 0)
            columns.push_back({logical, x, width});
    }
    const int rowHeight = std::max(1, grades.rowHeight(0));
    const QSize view = grades.viewport()->size();
    const int rowsInView = view.height() / rowHeight + 1;
    const QFont font = grades.font();
    const QFontMetrics metrics(font);
    const int margin = grades.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grades) + 1;
    QImage image(view, QImage::Format_ARGB32_Premultiplied);
    const int students = GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD"), QStringLiteral("n")).toLong();
    const int least = GetSqlValue(QStringLiteral("SELECT Min(ID) AS m FROM SPSTUD"), QStringLiteral("m")).toLong();
    sqlite3* db = AppDatabase->Handle();
    int n = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const int id = least + int((qint64(n++) * 2713 + 17) % students);
        const auto s = refbook::DetailStatement(0, 0, id);
        const std::string sql = AppDatabase->TranslateSql(s->sql).toStdString();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        for (size_t i = 0; i < s->params.size(); ++i)
            sqlite3_bind_int64(st, int(i) + 1, sqlite3_int64(s->params[i].toLong()));
        std::vector<std::vector<QString>> shown;
        rows = 0;
        const int fields = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (rows < rowsInView) {
                std::vector<QString> texts(static_cast<size_t>(fields));
                for (int c = 0; c < fields; ++c)
                    texts[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                         sqlite3_column_bytes(st, c));
                shown.push_back(std::move(texts));
            }
            ++rows;
        }
        sqlite3_finalize(st);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        for (size_t r = 0; r < shown.size(); ++r)
            for (const Column& c : columns) {
                if (c.field >= fields)
                    continue;
                const QRect cell(c.x + margin, int(r) * rowHeight, c.width - 2 * margin, rowHeight);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(shown[r][size_t(c.field)], Qt::ElideRight, cell.width()));
            }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        if (rows != kGradeRows) {
            state.SkipWithError("the statement did not give the student's grade rows");
            break;
        }
    }
    state.counters["rows"] = double(rows);
    CloseGradesWindow(w);
}
BENCHMARK(BM_FollowStudentGrades10k_Baseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

// ---- Find next ------------------------------------------------------------------------------------

// "Найти далее" over the 1 000 000 students of one group: a surname in the last tenth of the list,
// whole word, searched from the first row as a new pass of the Find card starts it; the list is read
// again before each search, so that the search reads the column itself. The time runs until the list
// shows the student found selected; stall_ms is the longest the event loop waited meanwhile.
void BM_FindNextStudents1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    const int field =
        GetSqlValue(QStringLiteral("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=1"), QStringLiteral("IDNT")).toLong();
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        w->Ref();
        WaitQuiet(*w->Спр->Model());
        const int count = w->Спр->Count();
        const int row = count - 1 - int((qint64(n++) * 7919) % std::max(1, count / 10));
        QString text = w->Спр->SubItem(row, 1);
        app::SearchSpravKind = 3;
        app::SearchStartRow = app::SearchPosition = 1;
        app::SearchRestart = true;
        app::SearchColumn = -1;
        app::SearchMatchCount = 0;
        app::SearchWrapped = false;
        int pol = field, nap = 0, razd = 0, zel = 1;
        ui::Dialogs::ClearScript();
        QElapsedTimer t;
        meter.Start();
        t.start();
        w->поиск(text, pol, nap, razd, zel, app::SearchPosition);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return w->Спр->SelectedRow() == row; }, &t, &seconds);
        state.SetIterationTime(seconds);
        meter.Stop();
        if (!painted || !ui::Dialogs::Shown().empty()) {
            state.SkipWithError("the list did not show the student searched");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_FindNextStudents1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A click on a row of the screen right after "Найти далее" has shown the student found: until the
// list has painted the row clicked selected.
void BM_ClickAfterFindNext1M(benchmark::State& state)
{
    int big = 0;
    ReferenceWindow* w = BigGroupWindow(state, 1000000, big);
    if (!w)
        return;
    const int field =
        GetSqlValue(QStringLiteral("SELECT IDNT FROM NAMETABLE WHERE nomTable=3 AND xpole=1"), QStringLiteral("IDNT")).toLong();
    StallMeter meter;
    int n = 0;
    for (auto _ : state) {
        const int count = w->Спр->Count();
        const int row = count - 1 - int((qint64(n++) * 7919) % std::max(1, count / 10));
        QString text = w->Спр->SubItem(row, 1);
        app::SearchSpravKind = 3;
        app::SearchStartRow = app::SearchPosition = 1;
        app::SearchRestart = true;
        app::SearchColumn = -1;
        app::SearchMatchCount = 0;
        app::SearchWrapped = false;
        int pol = field, nap = 0, razd = 0, zel = 1;
        ui::Dialogs::ClearScript();
        w->поиск(text, pol, nap, razd, zel, app::SearchPosition);
        if (!WaitPainted(UpperViewport, [&] { return w->Спр->SelectedRow() == row; })) {
            state.SkipWithError("the list did not show the student searched");
            break;
        }
        // A row beside the one found, on the screen.
        const QRect screen = w->Спр->viewport()->rect();
        int clicked = row - 2;
        if (clicked < 0 || !screen.contains(w->Спр->visualRect(w->Спр->Model()->index(clicked, 1)).center()))
            clicked = row + 2;
        const QPoint at = w->Спр->visualRect(w->Спр->Model()->index(clicked, 1)).center();
        QElapsedTimer t;
        meter.Start();
        t.start();
        QTest::mouseClick(w->Спр->viewport(), Qt::LeftButton, {}, at);
        double seconds = 0;
        const bool painted = WaitPainted(UpperViewport, [&] { return w->Спр->SelectedRow() == clicked; }, &t, &seconds);
        state.SetIterationTime(seconds);
        meter.Stop();
        if (!painted) {
            state.SkipWithError("the row clicked was not selected");
            break;
        }
    }
    meter.Report(state);
    CloseStudentsWindow();
}
BENCHMARK(BM_ClickAfterFindNext1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: the surnames of the same group in the list's order read through raw sqlite3 and
// searched by a plain lower-case comparison, up to the same student.
void BM_FindNextStudents1M_Baseline(benchmark::State& state)
{
    int big = 0, small = 0;
    if (!UseBenchStudents(1000000, big, small)) {
        state.SkipWithError("the students file could not be made");
        return;
    }
    const std::string sql = "SELECT FAM FROM SPSTUD WHERE IDG = " + std::to_string(big) + " ORDER BY FAM, IM, OTCH, ID";
    const int count = GetSqlValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD WHERE IDG = %1").arg(big),
                                  QStringLiteral("n")).toLong();
    int n = 0;
    for (auto _ : state) {
        const int row = count - 1 - int((qint64(n++) * 7919) % std::max(1, count / 10));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(AppDatabase->Handle(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            state.SkipWithError("the statement did not prepare");
            break;
        }
        // The surname at that row (not timed), then the pass that finds it.
        state.PauseTiming();
        QString wanted;
        for (int r = 0; sqlite3_step(st) == SQLITE_ROW; ++r)
            if (r == row) {
                wanted = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                           sqlite3_column_bytes(st, 0)).toLower();
                break;
            }
        sqlite3_reset(st);
        state.ResumeTiming();
        int found = -1;
        for (int r = 0; sqlite3_step(st) == SQLITE_ROW; ++r) {
            const QString cell = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                                   sqlite3_column_bytes(st, 0)).toLower();
            if (cell == wanted) {
                found = r;
                break;
            }
        }
        sqlite3_finalize(st);
        if (found < 0) {
            state.SkipWithError("the surname was not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindNextStudents1M_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
