#pragma once
// The baseline of the spreadsheet exports: the office's own cost of the same rows. The rows are
// written beforehand into a CSV file (office::RowsFile, the file a long list's export hands the
// office); the running office of this process loads that file and stores it as .ods or .xls,
// then closes it. The same office, process and bridge as the exports use, so that the ratio of one
// run compares like with like.
#include "platform/office/office.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QString>

#include <memory>
#include <string>

#include <unistd.h>

namespace bench {

// The rows loaded from the file and stored at `target` (its extension gives the format).
inline void LoadAndStore(const office::RowsFile& rows, const QString& target)
{
    std::unique_ptr<office::SpreadsheetDocument> doc = office::LibreOffice().NewSpreadsheetFromRows(rows);
    doc->SaveAs(target);
    doc->Close();
}

// Once untimed, since the office's first sheet of a size in a run loads its filters and fonts
// (the exports warm up so too), then once per iteration.
inline void RunCsvBaseline(benchmark::State& state, const office::RowsFile& rows, const QString& target)
{
    try {
        office::LibreOffice().Start();
        LoadAndStore(rows, target);
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    ::sync();   // what earlier benchmarks wrote goes to the disk first, as before the exports
    for (auto _ : state) {
        try {
            LoadAndStore(rows, target);
        } catch (const office::Error& e) {
            state.SkipWithError(e.description().toStdString().c_str());
            break;
        }
    }
    if (!QFileInfo(target).isFile())
        state.SkipWithError(("no file " + target.toStdString()).c_str());
    state.counters["rows/s"] =
        benchmark::Counter(double(rows.RowCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace bench
