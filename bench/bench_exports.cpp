// The print form of a reference list of 10 000 rows x 20 columns, every column ticked, written to
// .ods (0) and .xls (1) through the running office, against BM_CsvConversionBaseline (the
// office's own conversion of the same amount of data, bench_office.cpp).
//
//   blankor_bench --benchmark_filter='ListExport10k|CsvConversionBaseline'
#include "books/column_chooser.h"
#include "books/list_export.h"
#include "data/create_database.h"
#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/spr_window.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 20;

struct ExportWindow {
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/blankor-bench-export-XXXXXX")};
    refbook::SpravWindow* window = nullptr;

    ExportWindow()
    {
        qputenv("BLANKOR_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("Документы"));
        QString path;
        if (!CreateNewDatabase(path, 1))
            return;
        app::BuildAllCatalogues();
        app::CurSpravKind = 7;
        window = new refbook::SpravWindow;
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
        const QStringList names = {"Әбілқасымова Гүлнұр", "Иванов Иван Иванович", "Өмірбек Ұлан", "Ёлкин Пётр"};
        refbook::ListModel* model = window->Спр->Model();
        model->BeginLoad(kRows);
        std::vector<QString> cells(kColumns + 1);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                QString& t = cells[c + 1];
                switch (c % 5) {
                case 0: t = names[(r + c) % names.size()]; break;
                case 1: t = QString::number(r * kColumns + c); break;
                case 2: t = QDate(2000, 1, 1).addDays((r + c) % 9000).toString(QStringLiteral("dd.MM.yyyy")); break;
                case 3: t = QStringLiteral("ЖБ-II %1").arg(100000 + r, 7, 10, QLatin1Char('0')); break;
                default: t = QString::number(2.5 + (r % 3)).replace('.', ','); break;
                }
            }
            model->AppendRow(QString::number(r + 1), cells.data());
        }
        model->EndLoad();
        window->Спр->SelectOnly(0);
        window->show();
        QApplication::processEvents();
    }
};

ExportWindow& Window()
{
    static ExportWindow w;
    return w;
}

void BM_ListExport10k(benchmark::State& state)
{
    ExportWindow& w = Window();
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    try {
        office::LibreOffice().Start();
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return;
    }
    ui::Dialogs::SetScripted(true);
    OfficeDocumentViewer() = [](const QString&) { return true; };
    books::ColumnChooserScript() = [](books::FrmUrDial& d) {
        d.Отметить_Click(1);
        d.OKButton_Click();
    };
    int saved = 0;
    for (auto _ : state) {
        ui::Dialogs::ClearScript();
        books::ExportSpravList(*w.window, state.range(0) == 0);
        auto box = ui::Dialogs::LastShown();
        if (box && box->text.startsWith(QStringLiteral("Печатная форма справочника выполнена и сохранена")))
            ++saved;
    }
    if (saved != state.iterations())
        state.SkipWithError("the export did not save its file");
    books::ColumnChooserScript() = nullptr;
    OfficeDocumentViewer() = nullptr;
    state.counters["rows/s"] = benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListExport10k)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
