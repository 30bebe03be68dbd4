// Spreadsheet export and import through the office layer, against LibreOffice's own cost of the
// same work (the same rows as a CSV file, loaded and stored by the same running office).
//
//   blankor_bench --benchmark_filter='Office|Sheet10k|CsvConversion'
#include "csv_baseline.h"
#include "platform/office/office.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;

// A registration-book-like table: texts in Cyrillic and Kazakh, numbers, dates.
const office::Block& Data()
{
    static office::Block block = [] {
        office::Block b;
        b.reserve(kRows);
        const QStringList names = {"Әбілқасымова Гүлнұр", "Иванов Иван Иванович", "Өмірбек Ұлан", "Ёлкин Пётр"};
        for (int r = 0; r < kRows; ++r) {
            office::Row row;
            row.reserve(kColumns);
            for (int c = 0; c < kColumns; ++c) {
                switch (c % 5) {
                case 0: row.emplace_back(names[(r + c) % names.size()]); break;
                case 1: row.emplace_back(double(r * kColumns + c)); break;
                case 2: row.emplace_back(QDate(2000, 1, 1).addDays((r + c) % 9000)); break;
                case 3: row.emplace_back(QStringLiteral("ЖБ-II %1").arg(100000 + r, 7, 10, QLatin1Char('0'))); break;
                default: row.emplace_back(2.5 + (r % 3)); break;
                }
            }
            b.push_back(std::move(row));
        }
        return b;
    }();
    return block;
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/blankor-bench-office-XXXXXX"));
    return dir;
}

QString Extension(int arg)
{
    return arg == 0 ? QStringLiteral(".ods") : QStringLiteral(".xls");
}

void StartOffice(benchmark::State& state)
{
    try {
        office::LibreOffice().Start();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
    }
}

// The office's start in a fresh run of the program (its profile folder already made).
void BM_OfficeColdStart(benchmark::State& state)
{
    for (auto _ : state) {
        office::ShutdownLibreOffice();
        QElapsedTimer t;
        t.start();
        StartOffice(state);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_OfficeColdStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 10 000 x 20 written in one block and saved (0: .ods, 1: .xls), office already running; once
// untimed first, as the baseline does.
void BM_ExportSheet10k(benchmark::State& state)
{
    StartOffice(state);
    const QString path = Folder().filePath(QStringLiteral("export") + Extension(state.range(0)));
    auto run = [&] {
        auto doc = office::LibreOffice().NewSpreadsheet();
        doc->SheetAt(0).SetValues(1, 1, Data());
        doc->SaveAs(path);
        doc->Close();
    };
    try {
        run();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    ::sync();
    for (auto _ : state)
        run();
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSheet10k)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same written cell by cell, as the exports write (queued, sent as blocks), saved as .ods.
void BM_ExportSheet10kByCell(benchmark::State& state)
{
    StartOffice(state);
    const QString path = Folder().filePath(QStringLiteral("export-cells.ods"));
    const office::Block& data = Data();
    for (auto _ : state) {
        auto doc = office::LibreOffice().NewSpreadsheet();
        office::Sheet& sheet = doc->SheetAt(0);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                sheet.SetCell(r + 5, c + 1, data[r][c]);
        doc->SaveAs(path);
        doc->Close();
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSheet10kByCell)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reading the same 10 000 rows back as the import reads them: the used range as shown texts.
void BM_ReadSheet10k(benchmark::State& state)
{
    StartOffice(state);
    const QString path = Folder().filePath(QStringLiteral("read") + Extension(state.range(0)));
    try {
        auto doc = office::LibreOffice().NewSpreadsheet();
        doc->SheetAt(0).SetValues(1, 1, Data());
        doc->SaveAs(path);
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        auto doc = office::LibreOffice().OpenSpreadsheet(path);
        office::Sheet& sheet = doc->SheetAt(0);
        auto texts = sheet.Texts(sheet.UsedRange());
        if (static_cast<int>(texts.size()) != kRows)
            state.SkipWithError("wrong row count");
        doc->Close();
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadSheet10k)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- baseline: the office's own load and store of the same rows ---------------------------------

// The 10 000 rows as the CSV file the office reads (dates as the cells show them), loaded and
// stored as .ods (0) or .xls (1) by the running office.
void BM_CsvConversionBaseline(benchmark::State& state)
{
    office::RowsFile rows;
    try {
        office::Block block;
        for (const office::Row& row : Data()) {
            office::Row out;
            for (const office::CellValue& v : row)
                out.push_back(v.kind == office::CellValue::Date ? office::CellValue(office::ShownText(v)) : v);
            block.push_back(std::move(out));
        }
        rows.Append(block);
        rows.Finish();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    bench::RunCsvBaseline(state, rows, Folder().filePath(QStringLiteral("converted") + Extension(state.range(0))));
}
BENCHMARK(BM_CsvConversionBaseline)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
