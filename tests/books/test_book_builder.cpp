// The rows of a book: one per student, per-student cells, grade cells and their tooltips.
#include "books/book_builder.h"
#include "books/book_fixture.h"
#include "data/app_database.h"
#include "refbook/list_model.h"

#include <gtest/gtest.h>

namespace books::test {
namespace {

// Fills book lists from a small database that each test sets up, and checks the row keys and
// cells, then the tooltips made from such cells. A test adds students, takes the column table of a
// book kind, gives the model its columns and then calls FillBookRows with one or more passes, each
// a list of student ids with optional grades. Grade columns go into the table before the model
// takes its captions, since both must count columns alike. The tooltip test fills a model by hand
// and needs no database.
class BookBuilder : public BookFixture {};

// The two passes share s2: the first has s1 and s2 with grades, the second s2 and s3 without. The
// row s2 got first stands, so four ids give three rows.
TEST_F(BookBuilder, DuplicatesSkippedSignatureEmptyNullBlankGradesByPass)
{
    const int g = Group(QStringLiteral("Г1"));
    const int s1 = Student(g, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("И"), QStringLiteral("7"));
    const int s2 = Student(g, QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(), QStringLiteral("8"));
    const int s3 = Student(g, QStringLiteral("Сидоров"), QStringLiteral("С"), QString(), QStringLiteral("9"));
    Set(s1, "GETDIPL", QStringLiteral("   "));
    BookColumnTable t = BookColumns(5);
    SetGradeColumns(t, {QStringLiteral("A (1)"), QStringLiteral("B (2)")});
    // One flag per grade column: 1 shows the marks of A, 0 leaves the cells of B blank even where
    // a mark exists.
    t.gradeFlags = {1, 0};
    BookGrades grades;
    grades.headings = {QStringLiteral("A (1)"), QStringLiteral("B (2)")};
    grades.ids = {s1, s2};
    grades.distinct = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3")};
    grades.shown = {QStringLiteral(" 5"), QStringLiteral(" 4"), QStringLiteral(" 3")};
    // Marks lie row by row, one per student and heading, as one-based positions in distinct, with
    // 0 for Null. Here s1 has 1 and 2, the marks 5 and 4; s2 has 0 and 3, a Null and the mark 3.
    grades.narrowMarks = {1, 2, 0, 3};
    refbook::ListModel model;
    model.SetColumns(t.Captions(), t.Alignments());
    FillBookRows(model, t, *AppDatabase, StudentRowSql(5), {{grades.ids, &grades}, {{s2, s3}, nullptr}});
    ASSERT_EQ(model.Count(), 3);
    EXPECT_EQ(model.Key(0), QStringLiteral("R%1").arg(s1));
    EXPECT_EQ(model.Key(2), QStringLiteral("R%1").arg(s3));
    EXPECT_EQ(model.Text(0, 4), QStringLiteral("Иванов"));
    EXPECT_EQ(model.Text(0, 3), QStringLiteral("7"));
    EXPECT_EQ(model.Text(0, 1), QStringLiteral("Диплом о тех и проф. образовании"));
    EXPECT_EQ(model.Text(0, 7), QStringLiteral(" "));   // blanks only
    EXPECT_EQ(model.Text(1, 6), QStringLiteral(" "));   // Null patronymic
    EXPECT_EQ(model.Text(0, 8), QStringLiteral(" 5"));  // grade with its flag
    EXPECT_EQ(model.Text(0, 9), QStringLiteral(" "));   // flag 0
    EXPECT_EQ(model.Text(1, 8), QStringLiteral(" "));   // Null mark
    EXPECT_EQ(model.Text(1, 9), QStringLiteral(" "));
    EXPECT_EQ(model.Text(2, 8), QString());             // second pass: no grade cells
    // The signature column is the last but one. It stays an empty string, unlike a blank value,
    // which becomes one space.
    const int signature = t.ColumnCount() - 2;
    EXPECT_EQ(model.Text(0, signature), QString());
    EXPECT_EQ(model.Text(2, signature), QString());
}

TEST_F(BookBuilder, StudentWithoutRowGetsBlankCells)
{
    const int g = Group(QStringLiteral("Г1"));
    // The Null number keeps the student out of the row query's result. The id still gets a list
    // row, but its surname cell is one space although a surname is stored.
    const int s = Student(g, QStringLiteral("Без номера"), QStringLiteral("Б"), QString(), dao::FieldValue::Null());
    const BookColumnTable t = BookColumns(5);
    refbook::ListModel model;
    model.SetColumns(t.Captions(), t.Alignments());
    FillBookRows(model, t, *AppDatabase, StudentRowSql(5), {{{s}, nullptr}});
    ASSERT_EQ(model.Count(), 1);
    EXPECT_EQ(model.Text(0, 4), QStringLiteral(" "));
    EXPECT_EQ(model.Text(0, t.ColumnCount() - 2), QString());
}

TEST_F(BookBuilder, ManyStudentsReadAtOnceGiveTheRowsOfOneByOne)
{
    // Forty students or more are read in one pass over their ids; every book kind's rows must come
    // out as they do one student at a time, students outside the kind's book included.
    const int g1 = Group(QStringLiteral("Г1"));
    const int g2 = Group(QStringLiteral("Г2"));
    std::vector<int> ids;
    for (int n = 0; n < 45; ++n) {
        // Students 3, 10, 17, 24, 31 and 38 get no number, so the read over many ids also meets
        // ids without a row.
        const bool numbered = n % 7 != 3;
        const int s = Student(n % 2 ? g1 : g2, QStringLiteral("Фамилия%1").arg(n), QStringLiteral("Имя%1").arg(n % 5),
                              n % 4 ? QStringLiteral("Отч") : QString(),
                              numbered ? dao::FieldValue(QString::number(100 + n)) : dao::FieldValue::Null());
        if (numbered) {
            for (const char* f : {"REGNOMMED", "regnomdoc", "regnomsvid", "spravser", "REGNOMAuto"})
                Set(s, f, QStringLiteral("%1-%2").arg(QString::fromLatin1(f)).arg(n));
            Set(s, "NOMMED", QString::number(n));
        }
        if (n % 5 == 0) Set(s, "GETDIPL", QStringLiteral("Мать"));
        ids.push_back(s);
    }
    // Descending ids with two of them swapped: the rows must follow the order asked for, which no
    // plain scan by id would give.
    std::vector<int> order(ids.rbegin(), ids.rend());
    std::swap(order[3], order[30]);
    for (int kind : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(kind);
        const BookColumnTable t = BookColumns(kind);
        refbook::ListModel all;
        all.SetColumns(t.Captions(), t.Alignments());
        // Both ids of the second pass are already in the first, so the count must stay 45.
        FillBookRows(all, t, *AppDatabase, StudentRowSql(kind), {{order, nullptr}, {{ids[0], ids[7]}, nullptr}});
        ASSERT_EQ(all.Count(), int(order.size()));
        for (int r = 0; r < all.Count(); ++r) {
            refbook::ListModel one;
            one.SetColumns(t.Captions(), t.Alignments());
            FillBookRows(one, t, *AppDatabase, StudentRowSql(kind), {{{order[size_t(r)]}, nullptr}});
            ASSERT_EQ(one.Count(), 1);
            EXPECT_EQ(all.Key(r), one.Key(0));
            // Starts at 1 because column 0 is the hidden key column, compared through Key above.
            for (int c = 1; c < t.ColumnCount(); ++c) EXPECT_EQ(all.Text(r, c), one.Text(0, c)) << "row " << r << " column " << c;
        }
    }
}

TEST_F(BookBuilder, FailingStudentQueryLeavesNoRows)
{
    const BookColumnTable t = BookColumns(5);
    refbook::ListModel model;
    model.SetColumns(t.Captions(), t.Alignments());
    // The error must reach the caller, and neither id may leave a row behind.
    EXPECT_THROW(FillBookRows(model, t, *AppDatabase, QStringLiteral("SELECT * FROM NoSuchTable WHERE ID=@id@"), {{{1, 2}, nullptr}}),
                 dao::DaoError);
    EXPECT_EQ(model.Count(), 0);
}

TEST(BookToolTips, GradesAboveZeroAndLaterNonBlankCells)
{
    BookColumnTable t = BookColumns(5);
    SetGradeColumns(t, {QStringLiteral("A (1)"), QStringLiteral("B (2)"), QStringLiteral("C (3)"), QStringLiteral("D (4)")});
    refbook::ListModel model;
    model.SetColumns(t.Captions(), t.Alignments());
    const int row = model.AddItem(QStringLiteral("R1"));
    const QString cells[] = {"", "Диплом", "Г1", "15", "Иванов", "Иван", " ", "Брат", " +", " х", " 4,5", " 0"};
    for (int c = 1; c < 12; ++c) model.SetSubItem(row, c, cells[c]);
    // The base text is columns 2, 3 and 4 joined by spaces; a grade adds its heading. Column 10 is
    // grade 10 - 8 = 2, counted from 0, hence "C (3)".
    const QString who = QStringLiteral("Г1 15 Иванов");
    struct Case {
        int column;
        QString tip;
    } cases[] = {
        {4, QString()},  // entry 4: no tooltip
        {5, who},        // entry 5
        {6, QString()},  // a blank cell
        {7, who},
        {8, QString()},  // " +"
        {9, QString()},  // " х"
        {10, who + QStringLiteral(", C (3)")},
        {11, QString()},  // zero
    };
    for (const Case& c : cases) EXPECT_EQ(BookCellToolTip(t, model, row, c.column), c.tip) << c.column;
}

}  // namespace
}  // namespace books::test
