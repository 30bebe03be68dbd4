// The print form of a reference list, every column ticked, written through the running office:
//
// - BM_ListExport10k: 10 000 rows x 20 columns to .ods (0) and .xls (1), against
//   BM_ListExport10k_Baseline (the same rows as a CSV file, loaded and stored by the same running
//   office) and BM_CsvConversionBaseline (the same amount of data, bench_office.cpp);
// - BM_ListExport100k: 100 000 rows x 20 columns to .ods, with the program's memory: peak_MB is
//   the highest resident size of this process during the export, growth_MB what the export added
//   to the list already shown, with_list_MB what the list and the export took together. Against
//   BM_ListExport100k_Baseline: the same rows read raw (a SELECT through sqlite3, every cell kept
//   as a std::string), whose growth_MB is what holding the rows takes; and in time against
//   BM_CsvConversionBaseline100k: the same rows as a CSV file, loaded and stored as .ods by the
//   same running office;
// - BM_ListExport1M: 1 000 000 rows x 20 columns to .ods, for the office's memory;
// - BM_StudentsExport100k: the students window of a college's file on a group of 100 000
//   students, every one of its 61 columns ticked (62 with "№ п.п"), to .ods from the main
//   window's print command: the list read lazily, as the window shows it. Against
//   BM_StudentsExport100k_Baseline: the same rows as the CSV file the office reads, loaded and
//   stored as .ods by the same running office.
//
// Every export reports office_peak_MB, the highest resident size of the office process while it
// ran, stall_ms, the longest gap between two ticks of a 50 ms timer on the GUI thread (how long
// the window did not answer at a stretch), and stall_unshown_ms, the longest such gap that began
// while no progress dialog was shown.
//
//   blankor_bench --benchmark_filter='ListExport|CsvConversionBaseline|StudentsExport'
#include "csv_baseline.h"

#include "books/column_chooser.h"
#include "books/list_export.h"
#include "data/create_database.h"
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"
#include "shell/window_openers.h"
#include "card/card_openers.h"
#include "data/app_database.h"
#include "platform/settings/settings_store.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QMdiSubWindow>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

// bench_refbook.cpp.
bool UseBenchStudents(int students, int& bigGroup, int& smallGroup);

namespace {

constexpr int kColumns = 20;

// The text of a cell: names, numbers, dates, blank numbers and grades, as the lists hold them.
QString CellText(int r, int c)
{
    static const QStringList names = {"Әбілқасымова Гүлнұр", "Иванов Иван Иванович", "Өмірбек Ұлан", "Ёлкин Пётр"};
    switch (c % 5) {
    case 0: return names[(r + c) % names.size()];
    case 1: return QString::number(r * kColumns + c);
    case 2: return QDate(2000, 1, 1).addDays((r + c) % 9000).toString(QStringLiteral("dd.MM.yyyy"));
    case 3: return QStringLiteral("ЖБ-II %1").arg(100000 + r, 7, 10, QLatin1Char('0'));
    default: return QString::number(2.5 + (r % 3)).replace('.', ',');
    }
}

// ---- the process's memory ---------------------------------------------------------------------

long StatusKb(const char* field, const QString& process = QStringLiteral("self"))
{
    QFile f(QStringLiteral("/proc/%1/status").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}
double ResidentMb() { return StatusKb("VmRSS:") / 1024.0; }
double PeakMb() { return StatusKb("VmHWM:") / 1024.0; }
// Returns freed memory to the system and starts the peak anew from the present size.
void ResetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The office process's memory: its peak since the last reset.
QString OfficeProcess() { return QString::number(office::LibreOfficeProcessId()); }
double OfficePeakMb() { return StatusKb("VmHWM:", OfficeProcess()) / 1024.0; }
void ResetOfficePeak()
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(OfficeProcess()));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// ---- how long the window stops answering ---------------------------------------------------------

// A 50 ms timer on the GUI thread: the longest gap between two of its ticks (or between the last
// tick and the end) is the longest time the event loop did not run; `unshown` the longest of the
// gaps that began while no progress dialog was shown.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
    }
    void Start()
    {
        shown_ = ProgressShown();
        since_.start();
        timer_.start();
    }
    void Stop()
    {
        Tick();
        timer_.stop();
    }
    double longest = 0;
    double unshown = 0;

private:
    static bool ProgressShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
                return true;
        return false;
    }
    void Tick()
    {
        const double gap = since_.nsecsElapsed() / 1e6;
        longest = std::max(longest, gap);
        if (!shown_)
            unshown = std::max(unshown, gap);
        shown_ = ProgressShown();
        since_.restart();
    }
    QTimer timer_;
    QElapsedTimer since_;
    bool shown_ = false;
};

// ---- a reference window with a long list --------------------------------------------------------

struct ExportWindow {
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/blankor-bench-export-XXXXXX")};
    std::unique_ptr<refbook::ReferenceWindow> window;
    double listMb = 0;   // what loading the list added to the process

    explicit ExportWindow(int rows)
    {
        qputenv("BLANKOR_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("Документы"));
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        app::CurSpravKind = 7;
        window = std::make_unique<refbook::ReferenceWindow>();
        window->resize(1200, 700);
        refbook::TableDescriptor& d = window->Descriptor;
        d.columns.assign(1, refbook::ColumnDef{});
        d.exportColumnWidths.assign(1, 6);
        for (int c = 1; c <= kColumns; ++c) {
            refbook::ColumnDef def;
            def.caption = QStringLiteral("Графа %1").arg(c);
            def.alignment = c % 3;
            d.columns.push_back(def);
            // Widths as the descriptors give them: names, numbers, dates, blank numbers, grades.
            static const double widths[5] = {25, 10, 11, 16, 6};
            d.exportColumnWidths.push_back(widths[(c - 1) % 5]);
        }
        window->Спр->SetupColumns(refbook::ColumnCaptions(d.columns), refbook::ColumnAlignments(d.columns));
        ResetPeak();
        const double before = ResidentMb();
        refbook::ListModel* model = window->Спр->Model();
        model->BeginLoad(rows);
        std::vector<QString> cells(kColumns + 1);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c)
                cells[c + 1] = CellText(r, c);
            model->AppendRow(QString::number(r + 1), cells.data());
        }
        model->EndLoad();
        window->Спр->SelectOnly(0);
        window->show();
        QApplication::processEvents();
        malloc_trim(0);
        listMb = ResidentMb() - before;
    }
};

ExportWindow& Window(int rows)
{
    static std::unique_ptr<ExportWindow> w;
    static int size = 0;
    // The window goes with the application, not after it (a widget outlives QApplication badly).
    static const bool released = [] {
        qAddPostRoutine([] { w.reset(); });
        return true;
    }();
    (void)released;
    if (!w || size != rows) {
        w.reset();
        w = std::make_unique<ExportWindow>(rows);
        size = rows;
    }
    return *w;
}

bool StartOffice(benchmark::State& state)
{
    try {
        office::LibreOffice().Start();
        return true;
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return false;
    }
}

// The export's dialogs answered as a user would: every column ticked, the saved file not opened
// but removed.
struct ScriptedExports {
    ScriptedExports()
    {
        ui::Dialogs::SetScripted(true);
        OfficeDocumentViewer() = [](const QString& path) {
            QFile::remove(path);
            return true;
        };
        books::ColumnChooserScript() = [](books::ColumnChooserDialog& d) {
            d.Отметить_Click(1);
            d.OKButton_Click();
        };
    }
    ~ScriptedExports()
    {
        books::ColumnChooserScript() = nullptr;
        OfficeDocumentViewer() = nullptr;
    }
};

// Runs the export of the window's list once per iteration; false when one did not save its file.
// With the longest stalls of the event loop and the office's peak memory as counters.
template <class Each>
bool RunExports(benchmark::State& state, ExportWindow& w, bool ooo, Each each)
{
    ScriptedExports scripted;
    int saved = 0;
    double stall = 0, unshown = 0, officePeak = 0;
    for (auto _ : state) {
        ui::Dialogs::ClearScript();
        ResetOfficePeak();
        StallMeter meter;
        meter.Start();
        each([&] { books::ExportReferenceList(*w.window, ooo); });
        meter.Stop();
        stall = std::max(stall, meter.longest);
        unshown = std::max(unshown, meter.unshown);
        officePeak = std::max(officePeak, OfficePeakMb());
        auto box = ui::Dialogs::LastShown();
        if (box && box->text.startsWith(QStringLiteral("Печатная форма справочника выполнена и сохранена")))
            ++saved;
    }
    state.counters["stall_ms"] = stall;
    state.counters["stall_unshown_ms"] = unshown;
    state.counters["office_peak_MB"] = officePeak;
    return saved == state.iterations();
}

void BM_ListExport10k(benchmark::State& state)
{
    constexpr int kRows = 10000;
    ExportWindow& w = Window(kRows);
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    if (!StartOffice(state))
        return;
    // The office's first spreadsheet of this size in a run loads the sheet's filter and fonts and
    // grows the office's memory; that falls on the first export of a session, not on each. (The
    // baseline loads and stores its rows once untimed for the same reason.)
    static bool warm[2] = {false, false};
    const bool ooo = state.range(0) == 0;
    ::sync();   // as before the baseline's runs
    if (!warm[ooo]) {
        ScriptedExports scripted;
        books::ExportReferenceList(*w.window, ooo);
        warm[ooo] = true;
    }
    if (!RunExports(state, w, ooo, [](auto run) { run(); }))
        state.SkipWithError("the export did not save its file");
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListExport10k)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows written directly: as the export writes them (four rows above, then the row's
// number and the list's texts), in the CSV file the office reads, loaded and stored as .ods (0)
// or .xls (1) by the same running office.
void BM_ListExport10k_Baseline(benchmark::State& state)
{
    constexpr int kRows = 10000;
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/blankor-bench-csv10k-XXXXXX"));
    office::RowsFile rows;
    try {
        office::Block block(4);
        for (int r = 0; r < kRows; ++r) {
            office::Row row;
            row.emplace_back(r + 1);
            for (int c = 0; c < kColumns; ++c)
                row.emplace_back(CellText(r, c));
            block.push_back(std::move(row));
        }
        rows.Append(block);
        rows.Finish();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    bench::RunCsvBaseline(state, rows,
                          folder.filePath(QStringLiteral("converted") + (state.range(0) == 0 ? QStringLiteral(".ods")
                                                                                             : QStringLiteral(".xls"))));
}
BENCHMARK(BM_ListExport10k_Baseline)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- 100 000 rows: time and memory ------------------------------------------------------------

constexpr int kRows100k = 100000;

void BM_ListExport100k(benchmark::State& state)
{
    ExportWindow& w = Window(kRows100k);
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    if (!StartOffice(state))
        return;
    double before = 0, peak = 0;
    const bool ok = RunExports(state, w, true, [&](auto run) {
        ResetPeak();
        before = ResidentMb();
        run();
        peak = std::max(peak, PeakMb());
    });
    if (!ok)
        state.SkipWithError("the export did not save its file");
    state.counters["peak_MB"] = peak;
    state.counters["growth_MB"] = peak - before;
    state.counters["list_MB"] = w.listMb;
    state.counters["with_list_MB"] = peak - before + w.listMb;
    state.counters["rows/s"] = benchmark::Counter(double(kRows100k) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListExport100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same 100 000 rows as the CSV file the office reads (the list's texts), loaded and stored as
// .ods by the running office.
void BM_CsvConversionBaseline100k(benchmark::State& state)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/blankor-bench-csv100k-XXXXXX"));
    office::RowsFile rows;
    try {
        office::Block block;
        for (int r = 0; r < kRows100k; ++r) {
            office::Row row;
            for (int c = 0; c < kColumns; ++c)
                row.emplace_back(CellText(r, c));
            block.push_back(std::move(row));
        }
        rows.Append(block);
        rows.Finish();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    bench::RunCsvBaseline(state, rows, folder.filePath(QStringLiteral("converted.ods")));
}
BENCHMARK(BM_CsvConversionBaseline100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1 000 000 rows to .ods: what the office holds while it writes them (office_peak_MB).
void BM_ListExport1M(benchmark::State& state)
{
    constexpr int kRows = 1000000;
    ExportWindow& w = Window(kRows);
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    if (!StartOffice(state))
        return;
    if (!RunExports(state, w, true, [](auto run) { run(); }))
        state.SkipWithError("the export did not save its file");
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListExport1M)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows read raw: written once into a table of a file of their own, then read back by a
// SELECT through sqlite3, every cell kept as a std::string until the last row is in.
void BM_ListExport100k_Baseline(benchmark::State& state)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/blankor-bench-raw-XXXXXX"));
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("rows.db")));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        state.SkipWithError("no database");
        sqlite3_close(db);
        return;
    }
    std::string create = "CREATE TABLE IF NOT EXISTS r(k INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO r VALUES(?";
    for (int c = 0; c < kColumns; ++c) {
        create += ", c" + std::to_string(c) + " TEXT";
        insert += ",?";
    }
    create += ")";
    insert += ")";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM r", -1, &count, nullptr);
    const bool filled = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == kRows100k;
    sqlite3_finalize(count);
    if (!filled) {
        sqlite3_exec(db, "DELETE FROM r; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
        for (int r = 0; r < kRows100k; ++r) {
            sqlite3_bind_int(st, 1, r + 1);
            for (int c = 0; c < kColumns; ++c) {
                const QByteArray t = CellText(r, c).toUtf8();
                sqlite3_bind_text(st, c + 2, t.constData(), t.size(), SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    double before = 0, peak = 0;
    std::size_t cells = 0;
    for (auto _ : state) {
        ResetPeak();
        before = ResidentMb();
        {
            std::vector<std::string> rows;
            rows.reserve(std::size_t(kRows100k) * kColumns);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT * FROM r ORDER BY k", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 1; c <= kColumns; ++c)
                    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                      std::size_t(sqlite3_column_bytes(st, c)));
            sqlite3_finalize(st);
            cells = rows.size();
            peak = std::max(peak, PeakMb());
            benchmark::DoNotOptimize(rows.data());
        }
    }
    sqlite3_close(db);
    state.counters["peak_MB"] = peak;
    state.counters["growth_MB"] = peak - before;
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_ListExport100k_Baseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The students window of a college: 100 000 rows x 62 columns --------------------------------

constexpr int kStudents = 100000;

// The students window of the file with a group of 100 000 students, on that group, in the program's
// main window, the list read lazily as the window reads it (its first screen, then its keys).
struct StudentsWindow {
    std::unique_ptr<shell::MainWindow> main;
    refbook::ReferenceWindow* window = nullptr;

    StudentsWindow()
    {
        int big = 0, small = 0;
        if (!UseBenchStudents(kStudents, big, small))
            return;
        app::BuildAllCatalogues();
        app::StartupComplete = true;
        shell::Openers() = shell::WindowOpeners{};
        refbook::RegisterReferenceWindowOpeners();
        card::RegisterCardOpeners();
        books::RegisterExports();
        main = std::make_unique<shell::MainWindow>();
        main->Form_Load();
        main->resize(1400, 900);
        main->show();
        QApplication::processEvents();
        app::CurSpravKind = 3;
        main->Item(QStringLiteral("mnuSpravStud"))->trigger();
        for (QMdiSubWindow* sub : main->ChildWindows())
            if (auto* w = dynamic_cast<refbook::ReferenceWindow*>(sub->widget()); w && w->WindowKind == 3)
                window = w;
        if (!window)
            return;
        for (int i = 0; i < window->Cm1[0]->count(); ++i)
            if (window->Cm1[0]->itemData(i).toInt() == big && window->Cm1[0]->currentIndex() != i)
                window->SelectFilter(0, i);
        // The list as the user has it after a moment: its first screen shown, every key read.
        QElapsedTimer limit;
        limit.start();
        while (window->Спр->Model()->Loading() && limit.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        window->Спр->SelectOnly(0);
        QApplication::processEvents();
        if (window->Спр->Count() != kStudents)
            window = nullptr;
    }
    ~StudentsWindow()
    {
        if (main) {
            main->UnLoadAll();
            QApplication::processEvents();
        }
        shell::Openers() = shell::WindowOpeners{};
    }
};

void BM_StudentsExport100k(benchmark::State& state)
{
    StudentsWindow w;
    if (!w.window) {
        state.SkipWithError("the students window did not show the group");
        return;
    }
    if (!StartOffice(state))
        return;
    app::UseOpenOffice = true;
    ScriptedExports scripted;
    int saved = 0;
    double stall = 0, unshown = 0;
    for (auto _ : state) {
        ui::Dialogs::ClearScript();
        StallMeter meter;
        meter.Start();
        w.main->Item(QStringLiteral("mnuFilePrint"))->trigger();
        meter.Stop();
        stall = std::max(stall, meter.longest);
        unshown = std::max(unshown, meter.unshown);
        auto box = ui::Dialogs::LastShown();
        if (box && box->text.startsWith(QStringLiteral("Печатная форма справочника выполнена и сохранена")))
            ++saved;
    }
    if (saved != state.iterations())
        state.SkipWithError("the export did not save its file");
    state.counters["stall_ms"] = stall;
    state.counters["stall_unshown_ms"] = unshown;
    state.counters["columns"] = w.window->Спр->Model()->ColumnCount();   // with "№ п.п" in place of the key column
    state.counters["rows/s"] = benchmark::Counter(double(kStudents) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StudentsExport100k)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows, as the export writes them (the row's number, then the list's texts), in the CSV
// file the office reads, loaded and stored as .ods by the same running office.
void BM_StudentsExport100k_Baseline(benchmark::State& state)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/blankor-bench-students-XXXXXX"));
    office::RowsFile rows;
    {
        StudentsWindow w;
        if (!w.window) {
            state.SkipWithError("the students window did not show the group");
            return;
        }
        refbook::ListModel* model = w.window->Спр->Model();
        const int columns = model->ColumnCount();
        try {
            rows.Append(office::Block(4));
            office::Block block;
            for (int r = 0; r < model->Count(); ++r) {
                office::Row row;
                row.emplace_back(r + 1);
                for (int c = 1; c < columns; ++c) {
                    const QString text = model->Text(r, c);
                    row.emplace_back(text.isEmpty() ? office::CellValue() : office::CellValue(text));
                }
                block.push_back(std::move(row));
                if (block.size() == 10000) {
                    rows.Append(block);
                    block.clear();
                }
            }
            rows.Append(block);
            rows.Finish();
        } catch (const office::Error& e) {
            state.SkipWithError(e.description().toStdString().c_str());
            return;
        }
    }
    bench::RunCsvBaseline(state, rows, folder.filePath(QStringLiteral("students.ods")));
}
BENCHMARK(BM_StudentsExport100k_Baseline)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
