// The document-output step's office work on the default diploma supplement, LibreOffice running:
// opening the template, filling 60 grade rows and the fields, exporting the PDF, counting its pages
// and closing, against opening the same template, exporting it and closing. Saving the filled
// document as .odt and as .doc is measured apart.
#include "platform/office/office.h"
#include "platform/settings/program_folder.h"
#include "print/placeholders.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

QString SupplementTemplate()
{
    return QDir(QDir(platform::ResourcesFolder()).filePath(QStringLiteral("Zivarev Iva")))
        .filePath(QStringLiteral("Приложение к диплому о ТПО.ott"));
}

std::vector<QStringList> SixtyRows()
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Основы философии, часть %1").arg(i),
                        QStringLiteral("Философия негіздері, %1 бөлім").arg(i), QStringLiteral("72"),
                        QStringLiteral("хорошо"), QStringLiteral("жақсы")});
    return rows;
}

// Opens the template and fills it as the output step does: the grade rows in one block, then
// every other placeholder.
std::unique_ptr<office::TextDocument> OpenFilled(const std::vector<QStringList>& rows)
{
    auto doc = office::Current().OpenText(SupplementTemplate(), true);
    const QStringList placeholders = doc->Placeholders();
    const QStringList rowPlaceholders = print::RowPlaceholders();
    const QString table = doc->Tables().at(0).name;
    const auto cells = doc->TableTexts(table);
    std::vector<std::pair<QString, QString>> replacements;
    for (const QString& p : placeholders)
        if (!rowPlaceholders.contains(p))
            replacements.emplace_back(p, QStringLiteral("Жумабеков Арман Нурланович"));
    doc->ReplaceAll(replacements);
    doc->FillTableRows(table, int(cells.size()), rows);
    return doc;
}

// The office running and past its first filled document: the first load, fill and PDF export of
// a run load the filters, fonts and the PDF writer and set up the office's side of the fill, which
// would otherwise fall on whichever benchmark runs first.
bool Ready(benchmark::State& state)
{
    static bool warm = false;
    try {
        office::Current().Start();
        if (!warm) {
            QTemporaryDir dir;
            auto doc = OpenFilled(SixtyRows());
            doc->SaveAs(dir.filePath(QStringLiteral("warm.pdf")), true);
            doc->PageCount();
            doc->Close();
            warm = true;
        }
        return true;
    } catch (const office::Error& e) {
        state.SkipWithError(e.description().toStdString().c_str());
        return false;
    }
}

void BM_FillSupplement60(benchmark::State& state)
{
    if (!Ready(state))
        return;
    QTemporaryDir dir;
    const auto rows = SixtyRows();
    const QString pdf = dir.filePath(QStringLiteral("filled.pdf"));
    for (auto _ : state) {
        auto doc = OpenFilled(rows);
        doc->SaveAs(pdf, true);
        doc->PageCount();
        doc->Close();
    }
}
BENCHMARK(BM_FillSupplement60)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TemplateToPdf(benchmark::State& state)
{
    if (!Ready(state))
        return;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("template.pdf"));
    for (auto _ : state) {
        auto doc = office::Current().OpenText(SupplementTemplate(), true);
        doc->SaveAs(pdf, true);
        doc->Close();
    }
}
BENCHMARK(BM_TemplateToPdf)->Unit(benchmark::kMillisecond)->Iterations(10);

void SaveFilled(benchmark::State& state, const QString& extension)
{
    if (!Ready(state))
        return;
    QTemporaryDir dir;
    auto doc = OpenFilled(SixtyRows());
    const QString path = dir.filePath(QStringLiteral("filled") + extension);
    for (auto _ : state)
        doc->SaveAs(path, true);
    doc->Close();
}

void BM_SaveFilledOdt(benchmark::State& state) { SaveFilled(state, QStringLiteral(".odt")); }
BENCHMARK(BM_SaveFilledOdt)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SaveFilledDoc(benchmark::State& state) { SaveFilled(state, QStringLiteral(".doc")); }
BENCHMARK(BM_SaveFilledDoc)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
