// The small rules of the spreadsheet exports: the column mask, the chosen rows, the cell texts,
// names of files and sheets, the offered columns and the grade-column format.
#include "books/book_export.h"
#include "books/column_chooser.h"
#include "books/list_export.h"
#include "books/sheet_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace books;

namespace {

QString Mask(const std::vector<bool>& chosen)
{
    QString s;
    for (bool b : chosen)
        s += b ? '1' : '0';
    return s;
}

}  // namespace

TEST(SheetRules, TickMask)
{
    struct Case {
        const char* answer;
        int count;
        const char* mask;
    } cases[] = {
        {" 10", 4, "1011"},     // trimmed, padded with ticks
        {" 10", 5, "10111"},
        {"0101010", 3, "010"},  // a longer answer is cut
        {"", 3, "111"},
        {"1x2", 3, "101"},      // a non-digit is not chosen, "2" is
        {"000", 3, "000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mask(ChosenPositions(NormaliseTicks(QString::fromUtf8(c.answer), c.count))), QString::fromUtf8(c.mask))
            << c.answer << " " << c.count;
}

TEST(SheetRules, RowsBySelection)
{
    using V = std::vector<int>;
    // Lists: one selected gives all, none gives none.
    EXPECT_EQ(RowsBySelection(4, V{2}, false), (V{0, 1, 2, 3}));
    EXPECT_EQ(RowsBySelection(4, V{}, false), V{});
    EXPECT_EQ(RowsBySelection(10, V{7, 1, 4}, false), (V{1, 4, 7}));
    // Books in Calc: fewer than two selected give every row.
    EXPECT_EQ(RowsBySelection(3, V{}, true), (V{0, 1, 2}));
    EXPECT_EQ(RowsBySelection(3, V{1}, true), (V{0, 1, 2}));
    EXPECT_EQ(RowsBySelection(3, V{2, 0}, true), (V{0, 2}));
    EXPECT_EQ(RowsBySelection(0, V{}, true), V{});
}

TEST(SheetRules, ExcelCellTexts)
{
    using office::CellValue;
    struct Case {
        const char* text;
        CellValue list;
        CellValue book;
    } cases[] = {
        {"007", CellValue("007"), CellValue("007")},
        {"7", CellValue(7), CellValue(7)},
        {"0,5", CellValue("0,5"), CellValue("0,5")},
        {"123456", CellValue(123456), CellValue(123456)},
        {"1234567", CellValue(1234567), CellValue("1234567")},
        {"0123", CellValue("0123"), CellValue("0123")},
        {"Иванов", CellValue("Иванов"), CellValue("Иванов")},
        {"+77", CellValue("+77"), CellValue("+77")},
        {"-7", CellValue(-7), CellValue(-7)},
        {"", CellValue(), CellValue()},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(ListExcelValue(t), c.list) << c.text;
        EXPECT_EQ(BookExcelValue(t), c.book) << c.text;
    }
    EXPECT_EQ(OneLine(QStringLiteral("a\r\nb\r\nc")), QStringLiteral("a b c"));
    EXPECT_EQ(OneLine(QStringLiteral("a\nb")), QStringLiteral("a\nb"));
    // A tab in a stored text prints as a blank, never as nothing ("АннаМария").
    EXPECT_EQ(OneLine(QStringLiteral("Анна\tМария\r\nИванова")), QStringLiteral("Анна Мария Иванова"));
}

TEST(SheetRules, NamesOfFilesAndSheets)
{
    QString s = QStringLiteral("Специальности/профессии");
    EXPECT_EQ(MakeSheetName(s), QStringLiteral("Специальностипрофессии"));
    EXPECT_EQ(s, QStringLiteral("Специальностипрофессии"));
    QString brackets = QStringLiteral("a[b]\\c?d:e*f");
    EXPECT_EQ(MakeSheetName(brackets), QStringLiteral("a[b]cdef"));
    const QString longName(40, QChar(u'ж'));
    QString copy = longName;
    EXPECT_EQ(MakeSheetName(copy).size(), 31);
    EXPECT_EQ(TruncateTo31(longName), longName.left(31));
    EXPECT_EQ(TruncateTo31(QStringLiteral("Студенты")), QStringLiteral("Студенты"));

    EXPECT_EQ(ListFileBase(QStringLiteral("Специальности/профессии")), QStringLiteral("Справочник Специальности профессии"));
    EXPECT_EQ(FileNameOfCaption(QStringLiteral("Книга регистрации - Фильтр по рег.номеру: 1-5")),
              QStringLiteral("Книга регистрации - Фильтр по рег.номеру 1-5"));
    EXPECT_EQ(FileNameOfCaption(QStringLiteral("a/b\\c*d?e\"f<g>h|i  j")), QStringLiteral("a b c d e f g h i j"));
}

TEST(SheetRules, FirstFreeFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto touch = [&](const QString& name) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QString base = QStringLiteral("Справочник Студенты");
    EXPECT_EQ(FirstFreeFileName(dir.path(), base, ".xls"), base + ".xls");
    touch(base + ".xls");
    EXPECT_EQ(FirstFreeFileName(dir.path(), base, ".xls"), base + " (1).xls");
    touch(base + " (1).xls");
    EXPECT_EQ(FirstFreeFileName(dir.path(), base, ".xls"), base + " (2).xls");
    EXPECT_EQ(FirstFreeFileName(dir.path(), base, ".ods"), base + ".ods");
}

TEST(SheetRules, OfferedColumns)
{
    const QStringList list{"", "Фамилия", "Имя", "Группа"};
    EXPECT_EQ(OfferedColumns(list, 0, {}, {}, 0, false),
              (QStringList{"Номер по порядку (№ п.п)", "Фамилия", "Имя", "Группа"}));
    EXPECT_EQ(OfferedColumns(list, 0, {}, {}, 1, false), (QStringList{"Номер по порядку (№ п.п)", "Фамилия", "Имя"}));

    // A book: fourteen columns with the grade group at 5, three grades: 1 + 13 + 3 = 17 entries
    // ... plus the numbering: the offered list is exactly N + 1.
    QStringList book{""};
    for (int i = 1; i <= 15; ++i)
        book << QStringLiteral("к%1").arg(i);
    const QStringList grades{"Математика", "Физика", "Химия"};
    const QStringList offered = OfferedColumns(book, 5, grades, "Итоговые оценки", 0, true);
    EXPECT_EQ(offered.size(), 1 + 14 + 3);
    EXPECT_EQ(offered.mid(4, 5), (QStringList{"к4", "Математика", "Физика", "Химия", "к6"}));
    EXPECT_EQ(offered.back(), "к15");

    // An empty group before the end: the last caption is still offered.
    const QStringList none = OfferedColumns(book, 5, {}, "Итоговые оценки", 0, true);
    EXPECT_EQ(none.size(), 1 + 14);
    EXPECT_EQ(none.back(), "к15");
    EXPECT_EQ(none[5], "к6");
    // Not expanded: the group title in its place.
    EXPECT_EQ(OfferedColumns(book, 5, grades, "Итоговые оценки", 0, false)[5], "Итоговые оценки");
}

TEST(SheetRules, InitialTicks)
{
    using V = std::vector<int>;
    EXPECT_EQ(InitialTicks("10", 4), (V{1, 1, 1, 1}));   // shorter: everything ticked
    EXPECT_EQ(InitialTicks("1001", 4), (V{1, 0, 0, 1}));
    EXPECT_EQ(InitialTicks("010111", 3), (V{0, 1, 0}));  // longer: the surplus ignored
    EXPECT_EQ(InitialTicks("1a2", 3), (V{1, 0, 2}));     // a non-digit reads 0
}

TEST(SheetRules, GradeColumnFormat)
{
    BookColumnSet set;
    set.captions = {"", "Группа", "Фамилия", "", "Подпись"};
    set.alignments = {0, 0, 0, 0, 2};
    set.gradePos = 3;
    set.gradeCaptions = {"Математика", "Физика", "Химия"};
    set.gradeAlignments = {2, 2, 2};
    const auto columns = FlattenBookColumns(set);
    ASSERT_EQ(columns.size(), 6u);   // N = K - 1 + G = 4 - 1 + 3
    EXPECT_EQ(columns[2].caption, "Математика");
    EXPECT_TRUE(columns[4].grade);
    EXPECT_EQ(columns[5].caption, "Подпись");
    EXPECT_EQ(columns[5].alignment, 2);

    struct Case {
        std::vector<bool> chosen;   // positions 0..6
        std::vector<bool> formatted;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 0}},
        {{1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}},   // first grade unticked: ordinary columns
        {{1, 1, 1, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradeFormatted(columns, c.chosen), c.formatted);

    set.gradeCaptions.clear();
    set.gradeAlignments.clear();
    const auto empty = FlattenBookColumns(set);
    ASSERT_EQ(empty.size(), 3u);
    EXPECT_EQ(empty[2].caption, "Подпись");
}

// How a form prints on a landscape A4 page with margins of 2 cm (25 700 across): at its own size
// when it fits, made smaller down to the size at which 10-point text prints at 6 points, and
// across pages beyond that, with the columns that name a row at the left of every page.
TEST(SheetRules, PrintPlan)
{
    constexpr int kPage = 25700;
    const std::vector<bool> none;
    EXPECT_EQ(PlanPrint({2258, 3000, 3000}, none, kPage, 10), (PrintPlan{100, 0, 1}));
    EXPECT_EQ(PlanPrint(std::vector<int>(10, 3000), none, kPage, 10), (PrintPlan{84, 0, 1}));
    EXPECT_EQ(PlanPrint({}, none, kPage, 10), PrintPlan{});

    // A book: "№ п.п", the registration number and the three names, a proxy's name, 60 grades
    // and three columns after them.
    std::vector<int> widths = {2258, 3000, 3000, 3000, 3000, 3000};
    std::vector<bool> identifying = {true, true, true, true, true, false};
    widths.insert(widths.end(), 60, 2600);
    widths.insert(widths.end(), 3, 3000);
    identifying.resize(widths.size(), false);
    const PrintPlan book = PlanPrint(widths, identifying, kPage, 10);
    EXPECT_GE(book.scale, 60);
    EXPECT_LE(book.scale, 100);
    EXPECT_EQ(book.titleColumns, 5);
    EXPECT_GT(book.pagesAcross, 4);
    // Smaller text: a larger least scale.
    EXPECT_GE(PlanPrint(widths, identifying, kPage, 8).scale, 75);
    // Columns that would leave less than a third of the page to the others are not repeated.
    std::vector<int> wide = {2258, 30000};
    wide.insert(wide.end(), 20, 3000);
    std::vector<bool> wideNames(wide.size(), false);
    wideNames[1] = true;
    EXPECT_EQ(PlanPrint(wide, wideNames, kPage, 10).titleColumns, 0);
    wide[1] = 12000;
    EXPECT_EQ(PlanPrint(wide, wideNames, kPage, 10).titleColumns, 2);
}

// A group's registration book as both formats print it: "№ п.п", the document's kind, the group,
// the registration number, the three names and the proxy, 20 grades and 12 columns after them.
// The .xls columns are 30 characters wide (18 for a grade), the .ods ones 3 cm (2.6 cm): in both
// "№ п.п" through the patronymic are repeated on every page, not given up for a larger print; the
// .xls's columns up to the patronymic are made 3 cm wide for it, as the .ods's are. (Its other
// columns keep their widths: 8 pages across against the .ods's 5; 9 with only the number and the
// surname repeated.)
TEST(SheetRules, PrintPlanRepeatsTheNamesOfAWideBook)
{
    constexpr int kPage = 25700;
    const int narrow = office::ExcelColumnWidth(15.5);
    EXPECT_NEAR(narrow, 3000, 20);
    std::vector<bool> identifying = {true, false, false, true, true, true, true, false};
    identifying.resize(8 + 20 + 12, false);
    identifying[8 + 20 + 1] = identifying[8 + 20 + 2] = true;   // the blanks' numbers
    struct Case {
        const char* format;
        int ordinary, grade;
        int narrowTitles;
        int narrowed;   // the columns made narrower
        int pagesAcross;
    } cases[] = {
        {"xls", office::ExcelColumnWidth(30), office::ExcelColumnWidth(18), narrow, 7, 8},
        {"ods", 3000, 2600, 0, 0, 5},
        {"ods", 3000, 2600, narrow, 0, 5},   // repeats all at its widths: nothing to narrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<int> widths(8, c.ordinary);
        widths[0] = 2258;
        widths.insert(widths.end(), 20, c.grade);
        widths.insert(widths.end(), 12, c.ordinary);
        const PrintPlan plan = PlanPrint(widths, identifying, kPage, 10, c.narrowTitles);
        EXPECT_EQ(plan.titleColumns, 7);   // through the patronymic
        EXPECT_EQ(plan.narrowColumns, c.narrowed);
        EXPECT_EQ(plan.pagesAcross, c.pagesAcross);
        EXPECT_GE(plan.scale, 60);
        // The plan is that of the columns as they are made.
        for (int i = 0; i < plan.narrowColumns; ++i)
            widths[size_t(i)] = std::min(widths[size_t(i)], c.narrowTitles);
        EXPECT_EQ(PlanPrint(widths, identifying, kPage, 10), (PrintPlan{plan.scale, plan.titleColumns, plan.pagesAcross, 0}));
    }
    // An .xls book that fits its page printed smaller, and one whose names come first and repeat
    // at their 30 characters, keep their widths.
    const int xls = office::ExcelColumnWidth(30);
    std::vector<int> fits(8, xls);
    fits[0] = 2258;
    EXPECT_EQ(PlanPrint(fits, identifying, kPage, 10, narrow), (PrintPlan{60, 0, 1, 0}));
    std::vector<int> namesFirst = {2258, xls, xls, xls, xls};
    namesFirst.insert(namesFirst.end(), 20, office::ExcelColumnWidth(18));
    std::vector<bool> names(namesFirst.size(), false);
    std::fill(names.begin(), names.begin() + 5, true);
    const PrintPlan plan = PlanPrint(namesFirst, names, kPage, 10, narrow);
    EXPECT_EQ(plan.titleColumns, 5);
    EXPECT_EQ(plan.narrowColumns, 0);
}
