// Spreadsheet export and import through the office layer, against LibreOffice's own cost of the
// same work (a headless CSV conversion of the same data).
//
//   blankor_bench --benchmark_filter='Office|Sheet10k|CsvConversion'
#include "csv_conversion.h"
#include "platform/office/office.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

#include <unistd.h>
#include <vector>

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

// 10 000 x 20 written in one block and saved (0: .ods, 1: .xls), office already running.
void BM_ExportSheet10k(benchmark::State& state)
{
    StartOffice(state);
    const QString path = Folder().filePath(QStringLiteral("export") + Extension(state.range(0)));
    for (auto _ : state) {
        auto doc = office::LibreOffice().NewSpreadsheet();
        doc->SheetAt(0).SetValues(1, 1, Data());
        doc->SaveAs(path);
        doc->Close();
    }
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

// --- baseline: LibreOffice's own conversion of the same data -------------------------------------

QString WriteCsv(const QString& name, int rows)
{
    QString path = Folder().filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QTextStream out(&f);
    const office::Block& data = Data();
    for (int r = 0; r < rows; ++r) {
        QStringList line;
        for (const office::CellValue& v : data[r])
            line << (v.kind == office::CellValue::Number ? QString::number(v.number) : office::ShownText(v));
        out << line.join(QLatin1Char(',')) << '\n';
    }
    return path;
}

double Convert(const QString& csv, const QString& format)
{
    return bench::ConvertCsv(csv, format, Folder().filePath(QStringLiteral("converted")));
}

// soffice --convert-to of the 10 000 rows minus the same for one row: the cost of the data alone.
// Each run starts an office of its own, which takes seconds and varies by a few hundred
// milliseconds from run to run; the difference of two single runs would vary as much as the data
// costs. So an iteration converts both files several times, alternately, and takes the median of
// each.
constexpr int kConversionPairs = 5;

void BM_CsvConversionBaseline(benchmark::State& state)
{
    const QString format = state.range(0) == 0 ? QStringLiteral("ods") : QStringLiteral("xls");
    const QString full = WriteCsv(QStringLiteral("full.csv"), kRows);
    const QString one = WriteCsv(QStringLiteral("one.csv"), 1);
    // What earlier benchmarks wrote goes to the disk first: an office's start waits for the disk
    // (it syncs its profile), and would wait longer while those writes are pending.
    ::sync();
    Convert(one, format);   // the profile folder is made once, outside the figures
    std::vector<double> fulls, ones;
    for (auto _ : state) {
        std::vector<double> f, o;
        for (int i = 0; i < kConversionPairs; ++i) {
            f.push_back(Convert(full, format));
            o.push_back(Convert(one, format));
        }
        fulls.insert(fulls.end(), f.begin(), f.end());
        ones.insert(ones.end(), o.begin(), o.end());
        state.SetIterationTime(std::max(0.0, bench::Median(f) - bench::Median(o)));
    }
    state.counters["full_s"] = bench::Median(fulls);
    state.counters["one_row_s"] = bench::Median(ones);
}
BENCHMARK(BM_CsvConversionBaseline)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
