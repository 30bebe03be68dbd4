// The import's reading of a sheet's cells into list rows, under both office choices' rules. The
// input is a row of choices and texts: an import code, a header row with some of the code's
// captions (letter case and blanks changed) at rising columns, cells above and under it (texts,
// blank texts, numbers, dates, empty ones), and a group name. The sheet is the memory office's.
// Rules, each checked against a model of the rules written here (not the program's code):
// - OpenOffice.org rules: the header is the first of the first 100 rows with a caption among its
//   cells, unless ten of its cells came empty before the first caption; each caption's column is
//   the last cell of that row holding it; the rows under the header are read, their cells
//   trimmed, a row with no text in the set's columns skipped, up to the tenth such row;
// - Microsoft rules: the header is the first row of the used range with a caption; each cell of
//   it holding a caption gives that column to the first caption it matches; every row under it
//   with text in the set's columns is read as its cells show, untrimmed; a grade row (code 0)
//   takes its group from the window and its student's names from cell A2 ("Студент: ...");
// - no header: nothing is read; a read row has one cell per column of the set and its row number;
// - texts cut to their fields' sizes are the texts' beginnings, within the size.
// A generated cell that happens to hold a caption outside the header row leaves the input out.
#include "fuzz_support.h"

#include "import/import_column_sets.h"
#include "import/import_loading.h"
#include "platform/dao/database.h"
#include "platform/office/memory_office.h"

#include <QDate>

#include <algorithm>
#include <optional>

namespace {

using office::CellValue;

const int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16};

QString Variant(const QString& caption, fuzz::Input& in)
{
    QString out;
    switch (in.Pick(3)) {
    case 0: out = caption; break;
    case 1: out = caption.toUpper(); break;
    default: out = caption.toLower(); break;
    }
    const QString blanks[] = {QString(), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t")};
    const QString before = blanks[in.Pick(4)];
    return before + out + blanks[in.Pick(4)];
}

CellValue AnyCell(fuzz::Input& in)
{
    switch (in.Pick(6)) {
    case 0: return CellValue();
    case 1: return CellValue(QStringLiteral("   "));
    case 2: {
        const double whole = in.Int32();
        return CellValue(whole / double(1 + in.Pick(100)));
    }
    case 3: {
        const int years = in.Pick(250);
        return CellValue(QDate(1990, 1, 1).addDays(years * 40 + in.Pick(40)));
    }
    default: return CellValue(QString::fromUtf8(in.Counted()));
    }
}

struct Model {
    std::optional<QVector<import::ImportListRow>> calc, excel;
};

QString Show(const std::optional<QVector<import::ImportListRow>>& rows)
{
    if (!rows)
        return QStringLiteral("(no header)");
    QString out;
    for (const import::ImportListRow& r : *rows)
        out += QString::number(r.sheetRow) + QStringLiteral(": ") + r.cells.join(QLatin1Char('|')) + QLatin1Char('\n');
    return out;
}

bool Same(const std::optional<QVector<import::ImportListRow>>& a, const std::optional<QVector<import::ImportListRow>>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i)
        if ((*a)[i].cells != (*b)[i].cells || (*a)[i].sheetRow != (*b)[i].sheetRow)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const int code = kCodes[in.Pick(int(std::size(kCodes)))];
    const import::ImportColumnSet set = import::BuildImportColumnSet(code);
    const int n = set.size();
    if (n == 0)
        return 0;

    office::MemorySheet sheet;
    const int headerRow = 1 + in.Pick(6);
    const int rows = headerRow + in.Pick(30);
    // Cells everywhere first, then the header's captions over them.
    const int columns = 1 + in.Pick(14);
    for (int r = 1; r <= rows; ++r) {
        const int filled = in.Pick(4);  // 0: an empty row
        for (int c = 1; filled && c <= columns; ++c)
            if (in.Pick(4) < filled)
                sheet.cells[{r, c}] = AnyCell(in);
    }
    int column = in.Pick(12);
    for (int k = 0; k < n && !in.AtEnd(); ++k) {
        if (!in.Flag())
            continue;
        column += 1 + in.Pick(3);
        sheet.cells[{headerRow, column}] = CellValue(Variant(set.ImportCaptions[k], in));
    }
    const QString group = QString::fromUtf8(in.Counted());

    // The texts each rule set sees.
    auto shown = [&](int r, int c) {
        auto it = sheet.cells.find({r, c});
        return it == sheet.cells.end() ? QString() : office::ShownText(it->second);
    };
    auto captionAt = [&](const QString& text) {
        for (int k = 0; k < n; ++k)
            if (set.ImportCaptions[k].toUpper() == text.trimmed().toUpper())
                return k;
        return -1;
    };
    const office::Range used = sheet.UsedRange();
    const int lastRow = used.empty() ? 0 : used.lastRow, lastColumn = used.empty() ? 0 : used.lastColumn;
    for (const auto& [at, value] : sheet.cells)
        if (at.first != headerRow && !office::ShownText(value).trimmed().isEmpty() && captionAt(office::ShownText(value)) >= 0)
            return 0;  // a caption outside the header row: not this target's case

    Model model;
    // OpenOffice.org rules.
    {
        const int searchRows = std::min(100, std::max(lastRow, 1)), searchColumns = std::min(100, std::max(lastColumn, 1));
        int header = 0;
        QVector<int> at(n, 0);
        for (int r = 1; r <= searchRows && !header; ++r) {
            int empty = 0;
            int first = 0;
            for (int c = 1; c <= searchColumns && !first; ++c) {
                if (captionAt(shown(r, c)) >= 0 && !shown(r, c).trimmed().isEmpty())
                    first = c;
                else if (shown(r, c).trimmed().isEmpty())
                    ++empty;
                if (!first && empty >= 10)
                    break;
            }
            if (!first)
                continue;
            header = r;
            for (int c = first; c <= searchColumns; ++c)
                for (int k = 0; k < n; ++k)
                    if (!shown(r, c).trimmed().isEmpty() && set.ImportCaptions[k].toUpper() == shown(r, c).trimmed().toUpper())
                        at[k] = c;
        }
        if (header) {
            QVector<import::ImportListRow> out;
            int emptyRows = 0;
            for (int r = header + 1; r <= lastRow && emptyRows < 10; ++r) {
                import::ImportListRow row;
                row.sheetRow = r;
                bool any = false;
                for (int k = 0; k < n; ++k) {
                    const QString t = at[k] ? shown(r, at[k]).trimmed() : QString();
                    any = any || !t.isEmpty();
                    row.cells << t;
                }
                if (any)
                    out.push_back(row);
                else
                    ++emptyRows;
            }
            model.calc = out;
        }
    }
    // Microsoft rules.
    if (lastRow > 0) {
        int header = 0;
        QVector<int> at(n, 0);
        for (int r = 1; r <= lastRow && !header; ++r) {
            for (int c = 1; c <= lastColumn; ++c) {
                if (shown(r, c).trimmed().isEmpty())
                    continue;
                if (const int k = captionAt(shown(r, c)); k >= 0) {
                    at[k] = c;
                    header = r;
                }
            }
        }
        if (header) {
            QStringList names;
            if (code == 0) {
                QString t = shown(2, 1).trimmed();
                const qsizetype marker = t.indexOf(QStringLiteral("Студент:"));
                if (marker >= 0)
                    t = t.mid(marker + 8).trimmed();
                names = t.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 3);
            }
            QVector<import::ImportListRow> out;
            for (int r = header + 1; r <= lastRow; ++r) {
                import::ImportListRow row;
                row.sheetRow = r;
                bool any = false;
                for (int k = 0; k < n; ++k) {
                    const QString t = at[k] ? shown(r, at[k]) : QString();
                    any = any || !t.trimmed().isEmpty();
                    row.cells << (code == 0 && k < 4 ? (k == 0 ? group : names.value(k - 1)) : t);
                }
                if (any)
                    out.push_back(row);
            }
            model.excel = out;
        }
    }

    office::MemoryOffice memory;
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    memory.PutSpreadsheet(QStringLiteral("/fuzz/cells.ods"), doc);
    const auto opened = memory.OpenSpreadsheet(QStringLiteral("/fuzz/cells.ods"));
    const std::optional<QVector<import::ImportListRow>> calc = import::ReadRowsCalcRules(opened->SheetAt(0), set);
    const std::optional<QVector<import::ImportListRow>> excel = import::ReadRowsExcelRules(opened->SheetAt(0), set, code, group);
    const QString context = QStringLiteral("code ") + QString::number(code) + QStringLiteral(", header row ") +
                            QString::number(headerRow);
    FUZZ_CHECK(Same(calc, model.calc), context + QStringLiteral("\nOpenOffice.org rules read:\n") + Show(calc) +
                                           QStringLiteral("expected:\n") + Show(model.calc));
    FUZZ_CHECK(Same(excel, model.excel), context + QStringLiteral("\nMicrosoft rules read:\n") + Show(excel) +
                                             QStringLiteral("expected:\n") + Show(model.excel));

    // Texts cut to their fields' sizes.
    if (calc) {
        QVector<int> types(n), sizes(n);
        for (int k = 0; k < n; ++k) {
            types[k] = in.Flag() ? dao::dbText : dao::dbMemo;
            sizes[k] = in.Pick(12);
        }
        for (import::ImportListRow row : *calc) {
            const QStringList was = row.cells;
            import::CutToFieldSizes(set, types, sizes, row);
            for (int k = 0; k < n; ++k) {
                const bool cut = !set.ImportFields[k].isEmpty() && types[k] == dao::dbText && sizes[k] > 0;
                FUZZ_CHECK(cut ? row.cells[k] == was[k].left(sizes[k]) : row.cells[k] == was[k],
                           context + QStringLiteral(": ") + was[k] + QStringLiteral(" -> ") + row.cells[k]);
            }
        }
    }
    return 0;
}
