/*
 * Checks how the cells of a spreadsheet become import rows and how those rows are prepared before
 * they are stored. Sheets are built in memory, put into a memory office and opened again as
 * documents, so no real office program is needed. The two readers, one with Calc rules and one
 * with Excel rules, find the header by its captions and return the cells in the order of the
 * column set. The later tests work on rows directly: empty cells are filled from what the caller
 * knows, and texts are cut to the sizes of the database fields.
 */
#include "import/import_loading.h"

#include "platform/dao/database.h"
#include "platform/office/memory_office.h"

#include <gtest/gtest.h>

namespace {

using office::CellValue;
using office::MemorySheet;

// A sheet of the memory office with texts at (row, column).
MemorySheet SheetOf(std::initializer_list<std::tuple<int, int, CellValue>> cells)
{
    MemorySheet s;
    s.name = QStringLiteral("Лист1");
    for (const auto& [r, c, v] : cells)
        s.cells[{r, c}] = v;
    return s;
}

// The sheet is stored under one fixed path and opened from it at once, so a test can call this
// again with another sheet and use the new document.
std::unique_ptr<office::SpreadsheetDocument> Open(office::MemoryOffice& memory, const MemorySheet& sheet)
{
    office::MemorySpreadsheet doc;
    doc.sheets.push_back(sheet);
    memory.PutSpreadsheet(QStringLiteral("/tmp/x.ods"), doc);
    return memory.OpenSpreadsheet(QStringLiteral("/tmp/x.ods"));
}

TEST(ImportLoading, HeaderFoundInAnyRowOrderAndCaseUnderBothRuleSets)
{
    const import::ImportColumnSet levels = import::BuildImportColumnSet(9);
    // Header in row 3, columns swapped, other case, an extra column; values padded with blanks.
    const MemorySheet sheet = SheetOf({{1, 1, "Уровни"},
                                       {3, 2, "наименование (РУС.)"},
                                       {3, 4, "Наименование (каз.)"},
                                       {3, 3, "Лишнее"},
                                       {4, 2, " Высший "},
                                       {4, 4, "Жоғары"},
                                       {4, 3, "x"},
                                       {6, 2, "Средний"},
                                       {7, 4, 5}});
    office::MemoryOffice memory;
    const auto doc = Open(memory, sheet);
    for (bool calc : {true, false}) {
        SCOPED_TRACE(calc);
        const auto rows = calc ? import::ReadRowsCalcRules(doc->SheetAt(0), levels)
                               : import::ReadRowsExcelRules(doc->SheetAt(0), levels, 9, {});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 3);  // row 5 is blank and skipped under both rules
        // Only the Calc rules trim the blanks around a value; the Excel rules keep " Высший " as
        // it stands. The value "x" under the unknown caption Лишнее is dropped under both.
        EXPECT_EQ((*rows)[0].cells, (QStringList{calc ? "Высший" : " Высший ", "Жоғары"}));
        // sheetRow is the row number in the sheet, counted from 1, not the index in the result:
        // the header is in row 3, so the first data row is 4.
        EXPECT_EQ((*rows)[0].sheetRow, 4);
        EXPECT_EQ((*rows)[1].cells, (QStringList{"Средний", ""}));
        // A row with only one filled cell still counts. The number 5 arrives as the text "5", and
        // the missing Russian name as an empty string.
        EXPECT_EQ((*rows)[2].cells, (QStringList{"", "5"}));
    }
}

TEST(ImportLoading, CalcRulesStopAtTheTenthEmptyRowAndGiveUpLateHeaders)
{
    const import::ImportColumnSet levels = import::BuildImportColumnSet(9);
    MemorySheet sheet = SheetOf({{1, 1, "Наименование (рус.)"}, {2, 1, "А"}});
    // Nine scattered empty rows, a row, one more empty row, then a row that is never read.
    int r = 3;
    // The values land in rows 4, 6, … 20, leaving the nine odd rows 3 to 19 empty. The loop ends
    // with r = 21, so row 21 is the tenth empty row and the last value goes to row 23, past the
    // stop.
    for (int i = 0; i < 9; ++i) {
        sheet.cells[{r + 1, 1}] = CellValue(QStringLiteral("Б%1").arg(i));
        r += 2;
    }
    sheet.cells[{r + 2, 1}] = CellValue("последняя");
    office::MemoryOffice memory;
    auto doc = Open(memory, sheet);
    const auto rows = import::ReadRowsCalcRules(doc->SheetAt(0), levels);
    ASSERT_TRUE(rows);
    // "А" from row 2 and Б0 to Б8 make ten rows. Empty rows are counted over the whole sheet; a
    // filled row between them does not restart the count.
    EXPECT_EQ(rows->size(), 10);
    EXPECT_EQ(rows->back().cells[0], QStringLiteral("Б8"));

    // A caption after the tenth empty cell of its row, or below row 100, is not a header.
    doc = Open(memory, SheetOf({{1, 11, "Наименование (рус.)"}}));
    EXPECT_FALSE(import::ReadRowsCalcRules(doc->SheetAt(0), levels));
    doc = Open(memory, SheetOf({{101, 1, "Наименование (рус.)"}}));
    EXPECT_FALSE(import::ReadRowsCalcRules(doc->SheetAt(0), levels));
    // Column 10 has nine empty cells before it, one fewer than the limit, so this caption is still
    // found.
    doc = Open(memory, SheetOf({{1, 10, "Наименование (рус.)"}, {2, 10, "А"}}));
    EXPECT_TRUE(import::ReadRowsCalcRules(doc->SheetAt(0), levels));
}

TEST(ImportLoading, GradeRowsThroughExcelTakeTheStudentFromA2AndTheCallersGroup)
{
    const import::ImportColumnSet grades = import::BuildImportColumnSet(0);
    const MemorySheet sheet = SheetOf({{2, 1, "Ведомость. Студент:  Иванов  Иван Иванович"},
                                       {4, 1, "Дисциплина"},
                                       {4, 2, "Итоговая оценка"},
                                       {5, 1, "Физика"},
                                       {5, 2, 5}});
    office::MemoryOffice memory;
    const auto doc = Open(memory, sheet);
    const auto rows = import::ReadRowsExcelRules(doc->SheetAt(0), grades, 0, QStringLiteral("Б 31"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1);
    // The first cell is the group passed by the caller. The next three are the name after
    // "Студент:" in A2, split at blanks with the doubled ones ignored, and only the fifth comes
    // from the table itself.
    EXPECT_EQ((*rows)[0].cells.mid(0, 5), (QStringList{"Б 31", "Иванов", "Иван", "Иванович", "Физика"}));
    EXPECT_EQ((*rows)[0].cells[7], QStringLiteral("5"));
}

TEST(ImportLoading, CallerFiltersFillEmptyCells)
{
    QVector<import::ImportListRow> curriculum(2);
    curriculum[0].cells = QStringList{"", "", "Физика"};
    curriculum[1].cells = QStringList{"Аттестат", "Б 32", "Химия"};
    import::FillFromCaller(5, 3, {QStringLiteral("Б 31(Б 31)"), QStringLiteral("Диплом НПО"), std::nullopt}, curriculum);
    // For code 5 the first cell takes the caller's second value and the second cell the group.
    // Cells the sheet has filled, as in the other row, are kept.
    EXPECT_EQ(curriculum[0].cells.mid(0, 2), (QStringList{"Диплом НПО", "Б 31(Б 31)"}));
    EXPECT_EQ(curriculum[1].cells.mid(0, 2), (QStringList{"Аттестат", "Б 32"}));

    QVector<import::ImportListRow> grades(1);
    grades[0].cells = QStringList{"", "", "", "", "Физика"};
    import::FillFromCaller(0, 3, {QStringLiteral("Б 31"), std::nullopt, QStringList{"Иванов", "Иван", ""}}, grades);
    // For code 0 the group and the three parts of the student's name fill the first four cells; an
    // empty patronymic leaves its cell empty.
    EXPECT_EQ(grades[0].cells, (QStringList{"Б 31", "Иванов", "Иван", "", "Физика"}));

    QVector<import::ImportListRow> levels(1);
    levels[0].cells = QStringList{"", ""};
    import::FillFromCaller(9, 0, {QStringLiteral("Б 31"), std::nullopt, std::nullopt}, levels);
    // In this call for code 9 a group is given, yet neither name cell takes it.
    EXPECT_EQ(levels[0].cells, (QStringList{"", ""}));
}

TEST(ImportLoading, WidthsExtensionsAndCutting)
{
    EXPECT_EQ(import::ImportColumnWidthTwips(9255, 2), 4628);   // 4627.5 to even
    EXPECT_EQ(import::ImportColumnWidthTwips(9255, 1.5), 6170);
    // A zero divisor gives width 0 instead of a division by zero.
    EXPECT_EQ(import::ImportColumnWidthTwips(9255, 0), 0);
    for (const char* path : {"a.xlsx", "VEDOMOST.XLSX", "b.xls", "SPUR.ODS"})
        EXPECT_TRUE(import::IsImportableSpreadsheet(QString::fromUtf8(path))) << path;
    // The bare name "ods" is refused because it has no dot, so no extension.
    for (const char* path : {"a.csv", "a.ots", "ods"})
        EXPECT_FALSE(import::IsImportableSpreadsheet(QString::fromUtf8(path))) << path;

    const import::ImportColumnSet groups = import::BuildImportColumnSet(4);
    // Each column gets size 50 and each value 60 letters, so a cut shows at once. The memo column
    // has size 50 as well, which proves that its type, not its size, spares it.
    QVector<int> types(groups.size(), dao::dbText), sizes(groups.size(), 50);
    types[24] = dao::dbMemo;  // Примечание (рус.)
    import::ImportListRow row;
    for (int k = 0; k < groups.size(); ++k)
        row.cells << QString(60, QChar(u'ж'));
    import::CutToFieldSizes(groups, types, sizes, row);
    EXPECT_EQ(row.cells[0].size(), 50);
    EXPECT_EQ(row.cells[24].size(), 60);
}

}  // namespace
