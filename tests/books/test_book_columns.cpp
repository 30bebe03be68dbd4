// The column tables of the books, their grade group, widths and header sort kinds.
#include "books/book_builder.h"
#include "books/book_columns.h"

#include <gtest/gtest.h>

namespace books::test {
namespace {

TEST(BookColumns, GradePositionsPerKind)
{
    const int expected[] = {8, 0, 18, 17, 7, 8, 16};
    for (int kind = 0; kind <= 6; ++kind) {
        const BookColumnTable t = BookColumns(kind);
        EXPECT_EQ(t.gradePos, expected[kind]) << kind;
        EXPECT_TRUE(t.entries.at(0).caption.isEmpty());
        EXPECT_EQ(t.entries.at(0).divisor, 0);
        // Without grades the list shows exactly the fixed columns.
        EXPECT_EQ(t.ColumnCount(), int(t.entries.size()) - (t.gradePos > 0 ? 1 : 0)) << kind;
    }
}

TEST(BookColumns, KindZeroIsKindFiveWithoutTheProtocolColumns)
{
    QStringList five = BookColumns(5).Captions();
    five.removeAt(16);  // list columns: the empty grade group takes no column, so entries 16, 17 sit at 15, 16
    five.removeAt(15);
    EXPECT_EQ(BookColumns(0).Captions(), five);
    EXPECT_EQ(BookColumns(5).entries[16].caption, QStringLiteral("Дата протокола ГЭК"));
    EXPECT_EQ(BookColumns(0).entries[16].caption, QStringLiteral("Номер и дата приказа об отчислении выпускника"));
}

TEST(BookColumns, GradeColumnsStandInTheirPlace)
{
    BookColumnTable t = BookColumns(4);
    SetGradeColumns(t, {QStringLiteral("Физ_ра (40)"), QStringLiteral("Алгебра (120)"), QStringLiteral("Химия (36)")});
    const QStringList c = t.Captions();
    ASSERT_EQ(c.size(), 18);
    EXPECT_EQ(c[6], QStringLiteral("Доверенное лицо (получатель диплома)"));
    EXPECT_EQ(c[7], QStringLiteral("Физ.ра (40)"));  // "_" shows as "." in the caption only
    EXPECT_EQ(t.grades[0].field, QStringLiteral("Физ_ра (40)"));
    EXPECT_EQ(c[9], QStringLiteral("Химия (36)"));
    EXPECT_EQ(c[10], QStringLiteral("Дата выдачи академической справки"));
    EXPECT_EQ(c[17], QStringLiteral("Подпись лица, которому выдан документ (дата и номер почтового отправления)"));
    for (int kind : {2, 3, 6}) {
        BookColumnTable g = BookColumns(kind);
        SetGradeColumns(g, {QStringLiteral("X (1)")});
        EXPECT_EQ(g.Captions().last(), QStringLiteral("X (1)")) << kind;  // grades last
    }
}

TEST(BookColumns, HeaderSortKindFollowsTheGradeGroup)
{
    BookColumnTable t = BookColumns(5);
    struct Case {
        int grades;
        int header;
        int kind;
    } cases[] = {
        {3, 8, 0},   // "Доверенное лицо": entry 7
        {3, 9, 1},   // first grade
        {3, 11, 1},  // third grade
        {3, 12, 0},  // entry 9 "С отличием"
        {3, 15, 2},  // entry 12, a date
        {0, 9, 0},   // no grades: entry 9
        {0, 12, 2},  // entry 12
    };
    for (const Case& c : cases) {
        QStringList h;
        for (int i = 0; i < c.grades; ++i) h << QStringLiteral("Д%1 (1)").arg(i);
        SetGradeColumns(t, h);
        EXPECT_EQ(SortKindOfHeader(t, c.header), c.kind) << c.grades << " grades, column " << c.header;
    }
}

TEST(BookColumns, WidthsFromDivisorsWithLeastWidths)
{
    BookColumnTable t = BookColumns(5);
    SetGradeColumns(t, {QStringLiteral("A (1)"), QStringLiteral("B (2)")});
    const std::vector<double> wide = BookColumnWidths(t, 16000);
    EXPECT_EQ(wide[0], 0);              // the hidden key column
    EXPECT_EQ(wide[4], 2000);           // surname: one eighth
    EXPECT_EQ(wide[8], 800);            // a grade column: 16000 / 20
    EXPECT_EQ(wide[1], 16000.0 / 15);
    const std::vector<double> narrow = BookColumnWidths(t, 1000);
    EXPECT_EQ(narrow[4], 800);          // never below its least width
    EXPECT_EQ(narrow[8], 300);
    EXPECT_EQ(narrow[0], 0);
}

}  // namespace
}  // namespace books::test
