// The document output against the office's own cost: a diploma supplement opened from its
// template, filled with 60 grade rows and the fields and exported to PDF, against the same
// template opened and exported unfilled; the save as .odt / .doc is measured apart.
//
//   blankor_bench --benchmark_filter='FillSupplement60|TemplateToPdf|SaveSupplement'
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "print/placeholders.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QString SupplementTemplate()
{
    return QDir(platform::ResourcesFolder()).filePath(QStringLiteral("Zivarev Iva/Приложение к диплому о ТПО.ott"));
}

QTemporaryDir& OutputFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/blankor-bench-output-XXXXXX"));
    return dir;
}

std::vector<office::TextDocument::RowValues> Rows60()
{
    std::vector<office::TextDocument::RowValues> rows;
    for (int i = 0; i < 60; ++i) {
        print::GradeRow g;
        g.values[QStringLiteral("ДИСЦИПЛИНА")] = QStringLiteral("Основы философии и культурологии %1").arg(i + 1);
        g.values[QStringLiteral("ДИСЦИПЛИНА_КЗ")] = QStringLiteral("Философия негіздері %1").arg(i + 1);
        g.values[QStringLiteral("ЧАСЫ")] = QString::number(36 + i);
        g.values[QStringLiteral("ОЦЕНКА")] = QStringLiteral("хорошо");
        g.values[QStringLiteral("ОЦЕНКА_КЗ")] = QStringLiteral("жақсы");
        g.values[QStringLiteral("БАЛЛ")] = QStringLiteral("4");
        rows.push_back(print::Placeholders::RowValues(g, i + 1));
    }
    return rows;
}

void Fill(office::TextDocument& doc, const std::vector<office::TextDocument::RowValues>& rows)
{
    doc.FillTableRows(QStringLiteral("Оценки"), rows);
    std::map<QString, QString> values;
    for (const QString& p : doc.Placeholders())
        values[p] = QStringLiteral("Жумабеков Арман Нурланович");
    doc.ReplacePlaceholders(values);
    doc.SetPageBackground(QString());
}

bool Ready(benchmark::State& state)
{
    if (!QFileInfo(SupplementTemplate()).isFile()) {
        state.SkipWithError("the template set was not built");
        return false;
    }
    office::LibreOffice().Start();
    return true;
}

void BM_FillSupplement60(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const auto rows = Rows60();
    const QString pdf = OutputFolder().filePath(QStringLiteral("filled.pdf"));
    for (auto _ : state) {
        auto doc = office::LibreOffice().OpenText(SupplementTemplate(), true);
        Fill(*doc, rows);
        doc->SaveAs(pdf, true);
        doc->Close();
    }
}
BENCHMARK(BM_FillSupplement60)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TemplateToPdf(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const QString pdf = OutputFolder().filePath(QStringLiteral("plain.pdf"));
    for (auto _ : state) {
        auto doc = office::LibreOffice().OpenText(SupplementTemplate(), true);
        doc->SaveAs(pdf, true);
        doc->Close();
    }
}
BENCHMARK(BM_TemplateToPdf)->Unit(benchmark::kMillisecond)->Iterations(10);

// The save of the filled document alone: 0 .odt, 1 .doc.
void BM_SaveSupplement(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const auto rows = Rows60();
    const QString path = OutputFolder().filePath(state.range(0) == 0 ? QStringLiteral("filled.odt") : QStringLiteral("filled.doc"));
    auto doc = office::LibreOffice().OpenText(SupplementTemplate(), true);
    Fill(*doc, rows);
    for (auto _ : state)
        doc->SaveAs(path, true);
    doc->Close();
}
BENCHMARK(BM_SaveSupplement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
