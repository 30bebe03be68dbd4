// The in-memory office that window tests use: it must behave as the real one does where a
// caller can tell.
#include "platform/office/memory_office.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace office;

namespace {

// Joins a row's cells with bars so that a block compares as plain strings. Empty cells stay
// visible: a row of nothing, "Заголовок", nothing, nothing becomes "|Заголовок||".
QStringList Lines(const std::vector<QStringList>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

}  // namespace

TEST(MemoryOffice, WritesAndShowsValuesAsTheOfficeDoes)
{
    MemoryOffice office;
    QString dir = blankor::test::NewTempDir();
    auto doc = office.NewSpreadsheet();
    Sheet& sheet = doc->SheetAt(0);
    // The block starts at row 2, column 1, and its two rows of four cells fill rows 2 and 3. The
    // heading set next widens the used range up to row 1.
    sheet.SetValues(2, 1, {{"Әсел", 5, 4.5, QDate(2024, 6, 28)}, {"", -0.25, 1e6, CellValue()}});
    sheet.SetCell(1, 2, "Заголовок");
    EXPECT_EQ(sheet.UsedRange(), (Range{1, 1, 3, 4}));
    // Fractions show with a comma, 1e6 without an exponent and the date as day, month, year. An
    // empty text and an empty cell look the same here.
    EXPECT_EQ(Lines(sheet.Texts(sheet.UsedRange())),
              (QStringList{"|Заголовок||", "Әсел|5|4,5|28.06.2024", "|-0,25|1000000|"}));
    // No format was set by the test: writing a QDate gave the cell its date format.
    EXPECT_EQ(sheet.Format(2, 4).numberFormat, "DD.MM.YYYY");
    doc->SaveAs(dir + "/Книга.ods");
    EXPECT_TRUE(QFileInfo::exists(dir + "/Книга.ods"));
    ASSERT_NE(office.Spreadsheet(dir + "/Книга.ods"), nullptr);
    EXPECT_EQ(office.Spreadsheet(dir + "/Книга.ods")->sheets[0].Texts(Range{2, 1, 2, 1})[0][0], "Әсел");
    // The count drops at Close, while doc itself is still alive.
    EXPECT_EQ(office.OpenDocuments(), 1);
    doc->Close();
    EXPECT_EQ(office.OpenDocuments(), 0);
}

TEST(MemoryOffice, DeletingColumnsMovesContentWidthsAndMerges)
{
    MemoryOffice office;
    auto doc = office.NewSpreadsheet();
    Sheet& sheet = doc->SheetAt(0);
    sheet.SetValues(1, 1, {{"№", "a", "b", "c", "d"}});
    sheet.SetColumnWidth(4, 3000);
    sheet.SetBold(Range{1, 5, 1, 5}, true);
    sheet.Merge(Range{2, 1, 2, 5});
    sheet.DeleteColumns(2);
    // Columns are renumbered after the first deletion: №, a, b, c, d becomes №, b, c, d, so column
    // 3 is now "c" and №, b, d remain.
    sheet.DeleteColumns(3);
    EXPECT_EQ(Lines(sheet.Texts(Range{1, 1, 1, 4})), QStringList{"№|b|d|"});
    EXPECT_TRUE(sheet.Format(1, 3).bold);
    // The width of 3000 belonged to "c" and went with it. Column 2 is now "b", whose width was not
    // set.
    EXPECT_EQ(sheet.ColumnWidth(2), 2258);
    // The merge spanned five columns and lost two, so it now ends at column 3.
    EXPECT_TRUE(sheet.Format(2, 3).merged);
    EXPECT_FALSE(sheet.Format(2, 4).merged);
}

TEST(MemoryOffice, BordersOutlineAndInnerLines)
{
    MemoryOffice office;
    auto doc = office.NewSpreadsheet();
    Sheet& sheet = doc->SheetAt(0);
    TableBorder b;
    b.top = b.bottom = b.left = b.right = BorderLine{0, 0, 50, 0};
    b.horizontal = b.vertical = BorderLine{0, 0, 2, 0};
    // Only the four outline flags are raised. The inner lines are filled in above, but without
    // their own flags they must not be drawn.
    b.topValid = b.bottomValid = b.leftValid = b.rightValid = true;
    sheet.SetBorder(Range{1, 1, 2, 2}, b);
    CellFormat f = sheet.Format(1, 1);
    EXPECT_EQ(f.topBorder, 50);
    EXPECT_EQ(f.leftBorder, 50);
    EXPECT_EQ(f.bottomBorder, 0);   // no inner lines asked
    b.horizontalValid = b.verticalValid = true;
    sheet.SetBorder(Range{1, 1, 2, 2}, b);
    // The lower edge of cell (1, 1) lies inside the 2 by 2 range, so it takes the width of the
    // horizontal inner line, while the right edge of (2, 2) keeps the outline's 50.
    EXPECT_EQ(sheet.Format(1, 1).bottomBorder, 2);
    EXPECT_EQ(sheet.Format(2, 2).rightBorder, 50);
}

TEST(MemoryOffice, FaultsAskedForByTheTest)
{
    MemoryOffice office;
    QString dir = blankor::test::NewTempDir();
    office.FailStart(Error(kErrOfficeMissing, "нет офиса"));
    try {
        office.NewSpreadsheet();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 429);
        EXPECT_EQ(e.description(), "нет офиса");
    }
    // Passing nullopt takes the fault away, so the same office object can start after all.
    office.FailStart(std::nullopt);
    auto doc = office.NewSpreadsheet();
    office.FailSave(Error(kErrFileAccess, "диск полон"));
    EXPECT_THROW(doc->SaveAs(dir + "/x.xls"), Error);
    EXPECT_FALSE(QFileInfo::exists(dir + "/x.xls"));
    office.FailSave(std::nullopt);
    // The asked-for fault is gone by now, so this error comes from the missing folder itself.
    EXPECT_THROW(doc->SaveAs(dir + "/нет папки/x.xls"), Error);
    EXPECT_THROW(office.OpenSpreadsheet(dir + "/нет.ods"), Error);
    EXPECT_THROW(doc->SheetAt(0).SetName("a/b"), Error);
    // Sheets count from 0 and a new spreadsheet has one, so index 1 is already out of range.
    EXPECT_THROW(doc->SheetAt(1), Error);
}

TEST(MemoryOffice, TextDocumentsPutByTheTest)
{
    MemoryOffice office;
    QString dir = blankor::test::NewTempDir();
    MemoryText tpl;
    tpl.body = {"Выдан: {ФИО}"};
    tpl.frames = {FrameInfo{1, "Рамка1", "{Фамилия}", false, 3000, 4000, 8000, 1000}};
    tpl.tables = {MemoryTable{TableInfo{1, "Таблица1", "{Оценка}", 0}, {{"{Оценка}", "x"}}}};
    office.PutText(dir + "/Диплом.ott", tpl);
    auto doc = office.OpenText(dir + "/Диплом.ott", true);
    doc->MoveFrame(1, -25, 50);
    EXPECT_EQ(doc->Frames()[0].left, 2975);
    EXPECT_EQ(doc->Frames()[0].top, 4050);
    // Frames count from 1 and the template has a single one.
    EXPECT_THROW(doc->MoveFrame(2, 1, 1), Error);
    EXPECT_EQ(doc->Replace("{ФИО}", "Қанат"), 1);
    // The placeholder stands both in the table's description and in its cell grid, yet it counts
    // as one replacement, and firstCellText follows the cell.
    EXPECT_EQ(doc->Replace("{Оценка}", "5"), 1);
    EXPECT_EQ(doc->Tables()[0].firstCellText, "5");
    doc->Print("");
    doc->SaveAs(dir + "/Диплом.odt");
    ASSERT_NE(office.Text(dir + "/Диплом.odt"), nullptr);
    EXPECT_EQ(office.Text(dir + "/Диплом.odt")->body, QStringList{"Выдан: Қанат"});
    ASSERT_EQ(office.Printed().size(), 1u);
    EXPECT_EQ(office.Printed()[0].printer, "");
}

// The text rule of the Excel exports: what stays text and what becomes a number.
TEST(OfficeValues, ExcelInput)
{
    struct Case {
        QString input;
        CellValue expected;
    } cases[] = {
        {"'007", CellValue("007")},
        {"'Студенты", CellValue("Студенты")},
        {"12", CellValue(12)},
        {"0,5", CellValue(0.5)},
        {"-3,25", CellValue(-3.25)},
        {"1 000", CellValue(1000)},
        {"12.5", CellValue("12.5")},
        {"28.06.2024", CellValue("28.06.2024")},
        {"Иванов", CellValue("Иванов")},
        {"", CellValue("")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ExcelInput(c.input) == c.expected) << c.input.toStdString();
}

TEST(MemoryOffice, InstalledAsTheCurrentOffice)
{
    MemoryOffice office;
    SetCurrent(&office);
    EXPECT_EQ(&Current(), &office);
    // The office is a local object installed by its address, so it must be taken out before it
    // goes out of scope.
    SetCurrent(nullptr);
    EXPECT_NE(&Current(), &office);
}

// Every occurrence of each text once, found in the text as given: a value put in is never read
// again, whatever it holds; where two texts begin at one place, the longer.
TEST(ReplacedEachOnce, NeverSearchesWhatItPutIn)
{
    // The pair "{А}, {Б}" comes last but wins over "{А}" where both begin, so length decides and
    // not the order of the list. The value for "{Б}" is itself a placeholder, which shows up a
    // second pass.
    const std::vector<std::pair<QString, QString>> r = {
        {"{А}", "x {Б} $1 & <b>"}, {"{Б}", "{А}"}, {"{№}", "1"}, {"{№_КЗ}", "2"}, {"{А}, {Б}", "список"}};
    const struct {
        QString text, printed;
        int count;
    } cases[] = {
        {"{А}", "x {Б} $1 & <b>", 1},
        {"{Б}{Б}", "{А}{А}", 2},
        {"{№_КЗ} {№}", "2 1", 2},
        {"а {А}, {Б} б {Б}, {А}", "а список б {А}, x {Б} $1 & <b>", 3},
        {"%1 ${1} \\1 &", "%1 ${1} \\1 &", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that the count is written even when nothing was replaced.
        int n = -1;
        EXPECT_EQ(ReplacedEachOnce(c.text, r, &n), c.printed) << c.text.toStdString();
        EXPECT_EQ(n, c.count) << c.text.toStdString();
    }
}

TEST(MemoryOffice, ReplaceAllPutsEachValueInOnce)
{
    MemoryOffice office;
    const QString path = QDir(blankor::test::NewTempDir("mem")).filePath("a.ott");
    MemoryText t;
    t.body = {"{ФИО}, {ГОД}", "{ФИО}"};
    t.frames.push_back({});
    t.frames[0].text = "{ГОД}";
    t.tables.push_back({{1, "Т", "", 0}, {{"{ФИО}"}}});
    office.PutText(path, t);
    auto doc = office.OpenText(path, true);
    // Two body lines, one table cell and one frame give 4. The first line matches the long text as
    // a whole, and the "{ГОД}" put in there stays. Text() then lists the body, the table and the
    // frame in that order.
    EXPECT_EQ(doc->ReplaceAll({{"{ФИО}, {ГОД}", "{ГОД} & $1"}, {"{ФИО}", "<{ГОД}>"}, {"{ГОД}", "%1"}}), 4);
    EXPECT_EQ(doc->Text(), "{ГОД} & $1\n<{ГОД}>\n<{ГОД}>\n%1");
    doc->Close();
}
