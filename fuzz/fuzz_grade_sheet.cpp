// The reading of a grade sheet into the import list (ReadGradeSheet): the input is a layout (the
// rows and columns of the names and the disciplines, the switches) and a sheet's cells (texts,
// numbers, dates at rows and columns up to 12), read through the office stand-in, the Calc way
// (every text trimmed) or the Excel way. Rules: the reading ends, without a crash or a trap,
// with the list and the discipline columns that the layout's rules give when read cell by cell
// from the sheet as the input wrote it:
// - the discipline columns are the layout's from the first to the last, every second one with
//   two columns each, whether or not the sheet holds anything there (up to the most columns a
//   sheet may have); each is captioned with the text in the disciplines' row, "Нет наименования
//   дисциплины" when that is empty, and its hours are the trimmed text above it (none in row 1
//   and none for "Дисциплины");
// - a row of the layout's student rows gives an item when its name cells are not all empty: the
//   group, the three names (from three columns, or the one cell split at blanks, the fourth word
//   dropped), then the text of each discipline column; its sheet row is kept.
#include "fuzz_support.h"

#include "import/grade_sheet.h"
#include "import/import_column_sets.h"
#include "platform/office/memory_office.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace {

constexpr int kSheetColumns = 16384;  // the most columns a sheet of .xlsx, .ods or .xls may have
const QString kGroup = QStringLiteral("Б 31");

office::MemoryOffice* g_office = nullptr;

// Pieces of the sheet's texts: names, grades, hours, the word above the names of disciplines.
const char* const kPieces[] = {"Иванов", "Пётр", "А", "5", "зачтено", " ", "  ", "Дисциплины", "72",
                               "Физика", "(курсовая работа)", "x", "0,5", "'"};

// A layout number: mostly a row or column near the sheet, sometimes any number a stored layout
// may give (LayoutNumber: within 2e9 either way).
int LayoutValue(fuzz::Input& in)
{
    const int b = in.Byte();
    return b < 224 ? b % 15 - 1 : std::clamp(in.Int32(), -2000000000, 2000000000);
}

office::CellValue CellOf(fuzz::Input& in)
{
    switch (in.Pick(5)) {
    case 0: {
        QString t;
        const int n = in.Pick(4);
        for (int i = 0; i < n; ++i)
            t += QString::fromUtf8(kPieces[in.Pick(int(sizeof kPieces / sizeof kPieces[0]))]);
        return office::CellValue(t);
    }
    case 1:
        return office::CellValue(double(int(std::int8_t(in.Byte()))) / (in.Flag() ? 2 : 1));
    case 2:
        return office::CellValue(in.Double());
    case 3:
        return office::CellValue(QDate(2000, 1, 1).addDays(std::int16_t(in.Int32())));
    default:
        return office::CellValue(QString::fromUtf8(in.Counted()));
    }
}

// The text of a cell as read: what the cell shows, trimmed the Calc way.
QString Shown(const std::map<std::pair<int, int>, office::CellValue>& cells, int r, int c, bool trimAll)
{
    const auto it = cells.find({r, c});
    const QString t = it == cells.end() ? QString() : office::ShownText(it->second);
    return trimAll ? t.trimmed() : t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    g_office = new office::MemoryOffice;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    import::GradeSheetLayout l;
    l.firstNameRow = LayoutValue(in);
    l.lastNameRow = LayoutValue(in);
    l.nameColumn = LayoutValue(in);
    l.threeNameColumns = in.Flag();
    l.disciplineRow = LayoutValue(in);
    l.firstDiscipline = LayoutValue(in);
    l.lastDiscipline = LayoutValue(in);
    l.twoColumns = in.Flag();
    const bool trimAll = in.Flag();
    office::MemorySheet sheet;
    sheet.name = QStringLiteral("Лист1");
    while (!in.AtEnd()) {
        const int r = 1 + in.Pick(12), c = 1 + in.Pick(12);
        sheet.cells[{r, c}] = CellOf(in);
    }
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    const QString path = QStringLiteral("/ведомость.ods");
    g_office->PutSpreadsheet(path, doc);
    const std::unique_ptr<office::SpreadsheetDocument> file = g_office->OpenSpreadsheet(path);
    import::ImportColumnSet set = import::BuildImportColumnSet(100);
    const int before = set.size();
    const QVector<import::ImportListRow> rows = import::ReadGradeSheet(file->SheetAt(0), l, kGroup, set, trimAll);
    file->Close();

    const QString layout = QStringLiteral("names rows %1..%2 column %3%4, disciplines row %5 columns %6..%7%8%9")
                               .arg(l.firstNameRow)
                               .arg(l.lastNameRow)
                               .arg(l.nameColumn)
                               .arg(l.threeNameColumns ? QStringLiteral(" (three)") : QString())
                               .arg(l.disciplineRow)
                               .arg(l.firstDiscipline)
                               .arg(l.lastDiscipline)
                               .arg(l.twoColumns ? QStringLiteral(" by two") : QString())
                               .arg(trimAll ? QStringLiteral(", Calc") : QStringLiteral(", Excel"));
    // The discipline columns, read cell by cell.
    std::vector<int> columns;
    for (qint64 c = std::max(1, l.firstDiscipline); c <= std::min(l.lastDiscipline, kSheetColumns); c += l.twoColumns ? 2 : 1)
        columns.push_back(int(c));
    FUZZ_CHECK(set.size() == before + int(columns.size()),
               layout + QStringLiteral(": %1 discipline columns, the layout has %2").arg(set.size() - before).arg(columns.size()));
    for (size_t k = 0; k < columns.size(); ++k) {
        const int c = columns[k];
        QString name = Shown(sheet.cells, l.disciplineRow, c, trimAll);
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Нет наименования дисциплины");
        QString hours;
        if (l.disciplineRow > 1) {
            hours = Shown(sheet.cells, l.disciplineRow - 1, c, true);
            if (hours == QStringLiteral("Дисциплины"))
                hours.clear();
        }
        const int p = before + int(k);
        FUZZ_CHECK(set.ImportCaptions[p] == name && set.ImportHours[p] == hours,
                   layout + QStringLiteral(": column %1 captioned \"%2\" with hours \"%3\", the sheet: \"%4\", \"%5\"")
                                .arg(c)
                                .arg(set.ImportCaptions[p], set.ImportHours[p], name, hours));
    }
    // The students' rows.
    QVector<import::ImportListRow> expected;
    for (const auto& [pos, value] : sheet.cells) {
        Q_UNUSED(value);
        const int r = pos.first;
        if (r < l.firstNameRow || r > l.lastNameRow || (!expected.isEmpty() && expected.back().sheetRow >= r))
            continue;
        QStringList names;
        if (l.threeNameColumns) {
            for (int i = 0; i < 3; ++i)
                names << Shown(sheet.cells, r, qint64(l.nameColumn) + i > kSheetColumns ? 0 : l.nameColumn + i, true);
            if (names.join(QString()).isEmpty())
                continue;
        } else {
            const QString one = Shown(sheet.cells, r, l.nameColumn, true);
            if (one.isEmpty())
                continue;
            names = one.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 3);
            while (names.size() < 3)
                names << QString();
        }
        import::ImportListRow row;
        row.sheetRow = r;
        row.cells << kGroup << names;
        for (int c : columns)
            row.cells << Shown(sheet.cells, r, c, trimAll);
        expected.push_back(row);
    }
    FUZZ_CHECK(rows.size() == expected.size(), layout + QStringLiteral(": %1 rows, the sheet has %2").arg(rows.size()).arg(expected.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        FUZZ_CHECK(rows[i].sheetRow == expected[i].sheetRow && rows[i].cells == expected[i].cells && rows[i].text.isEmpty(),
                   layout + QStringLiteral(": sheet row %1 read as [%2], the sheet: row %3 [%4]")
                                .arg(rows[i].sheetRow)
                                .arg(rows[i].cells.join(QLatin1Char('|')))
                                .arg(expected[i].sheetRow)
                                .arg(expected[i].cells.join(QLatin1Char('|'))));
    return 0;
}
