// The first office use of a session: the import window reads a small .ods with the office not
// running (its process ended before every iteration; its profile folder stays, as between two runs
// of the program), with stall_ms, the longest time the window's thread did not answer. Against a
// bare headless office start to a UNO connection; and, for reference, that start with the same sheet
// loaded, read and closed.
//
//   blankor_bench --benchmark_filter='FirstOfficeUse'
#include "stall_meter.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "import/import_window.h"
#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// A database and the levels of training to import, written once by the office.
struct FirstUseFile {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/blankor-bench-first-use-XXXXXX")};
    QString ods;
    QString error;

    FirstUseFile()
    {
        QString path;
        if (!CreateNewDatabase(path, 1)) {
            error = QStringLiteral("no database");
            return;
        }
        app::BuildAllCatalogues();
        try {
            auto doc = office::Current().NewSpreadsheet();
            office::Block block{{office::CellValue("Наименование (рус.)"), office::CellValue("Наименование (каз.)")}};
            for (int r = 0; r < 20; ++r)
                block.push_back({office::CellValue(QStringLiteral("Уровень %1").arg(r)),
                                 office::CellValue(QStringLiteral("Деңгей %1").arg(r))});
            doc->SheetAt(0).SetValues(1, 1, block);
            ods = dir.path() + QStringLiteral("/SPUR.ods");
            doc->SaveAs(ods);
            doc->Close();
        } catch (const office::Error& e) {
            error = e.description();
        }
    }
};

FirstUseFile& File()
{
    static FirstUseFile f;
    return f;
}

void BM_FirstOfficeUse(benchmark::State& state)
{
    FirstUseFile& f = File();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    app::UseOpenOffice = true;
    app::CurSpravKind = 9;
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        office::ShutdownLibreOffice();
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(f.ods);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        StallMeter meter;
        meter.Start();
        import::ImportWindow window(nullptr);
        const bool loaded = window.Load();
        meter.Stop();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        stall = std::max(stall, meter.LongestMs());
        if (!loaded || window.Rows().size() != 20) {
            state.SkipWithError("the import window did not load the sheet");
            return;
        }
    }
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_FirstOfficeUse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_FirstOfficeUse_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        office::ShutdownLibreOffice();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        try {
            office::LibreOffice().Start();
        } catch (const office::Error& e) {
            state.SkipWithError(e.description().toStdString().c_str());
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FirstOfficeUse_Baseline)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// For reference, no goal: the baseline's bare start, then the same .ods loaded, read in one call and
// closed, on the calling thread: what the office itself takes for the first use, beside which the
// import window's path adds its own part.
void BM_FirstOfficeUse_BareStartLoadRead(benchmark::State& state)
{
    FirstUseFile& f = File();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        office::ShutdownLibreOffice();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        std::vector<QStringList> texts;
        try {
            office::Office& office = office::LibreOffice();
            office.Start();
            std::unique_ptr<office::SpreadsheetDocument> doc = office.OpenSpreadsheet(f.ods);
            office::Sheet& sheet = doc->SheetAt(0);
            const office::Range used = sheet.UsedRange();
            texts = sheet.Texts({1, 1, used.lastRow, used.lastColumn});
            doc->Close();
        } catch (const office::Error& e) {
            state.SkipWithError(e.description().toStdString().c_str());
            return;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (texts.size() != 21 || texts.back().value(0) != QStringLiteral("Уровень 19")) {
            state.SkipWithError("the sheet did not read back as written");
            return;
        }
    }
}
BENCHMARK(BM_FirstOfficeUse_BareStartLoadRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
