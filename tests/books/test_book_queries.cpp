// The grades of a book pivoted in code against the translator's crosstab, and the book filter.
#include "books/book_queries.h"
#include "books/book_fixture.h"
#include "data/app_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace books::test {
namespace {

// Checks that the grades pivoted in code match what the crosstab SQL returns from the same
// database, and that the book filter lists the right students. The pivot tests fill the file
// through MakeGradeFixture, then ExpectPivotEqualsCrosstab builds one filter and hands it to both
// ReadBookGrades and BookMainSql, so a difference can only come from the pivoting or the reading
// of rows. The filter tests put bounds into the global strings of app first and then run the
// student form of the filter through Listed, which builds the filter anew on each call. One
// further test checks the filter's SQL text and parameters directly.
class BookQueries : public BookFixture {
protected:
    // The pivot in code and the crosstab text give the same rows, names, order and cells.
    // Whichever way the grade rows are read (through the joins, or table by table for a book of
    // most of the file's students).
    void ExpectPivotEqualsCrosstab(int kind, int group)
    {
        // The overload with a reading does the comparison; this one repeats it for the automatic
        // choice and for both forced ways, so neither way goes untested because of the size of the
        // book.
        for (const GradeReading reading : {GradeReading::Chosen, GradeReading::Joined, GradeReading::TableByTable})
            ExpectPivotEqualsCrosstab(kind, group, reading);
    }
    void ExpectPivotEqualsCrosstab(int kind, int group, GradeReading reading)
    {
        SCOPED_TRACE(QStringLiteral("kind %1 group %2 reading %3").arg(kind).arg(group).arg(int(reading)).toStdString());
        const BookFilter f = MakeBookFilter(kind, group, BoundsOf(kind));
        const BookGrades g = ReadBookGrades(*AppDatabase, kind, f, reading);
        const BoundSql main = BookMainSql(kind, f.main);
        auto rs = AppDatabase->OpenRecordset(main.sql, dao::dbOpenSnapshot, main.params);
        QStringList names;
        // Field 0 is the student id, so the headings start at field 1 and heading c stands at
        // field c + 1.
        for (int i = 1; i < rs->FieldCount(); ++i) names << rs->Fields(i).Name();
        // Headings are compared only when the crosstab has rows; for an empty book only the row
        // count below is checked.
        if (!rs->Eof()) {
            EXPECT_EQ(names, g.headings);
        }
        size_t r = 0;
        while (!rs->Eof()) {
            EXPECT_LT(r, g.ids.size());
            // EXPECT_LT does not stop the function, so this return keeps the code below from
            // reading past the end of the pivot's rows.
            if (r >= g.ids.size()) return;
            EXPECT_EQ(rs->Fields(0).Value().toLong(), g.ids[r]) << "row " << r;
            for (int c = 0; c + 1 < rs->FieldCount() && c < g.headings.size(); ++c) {
                const dao::FieldValue v = rs->Fields(c + 1).Value();
                // Null must match as Null, apart from the text: a missing grade and a grade whose
                // mark is Null both leave the crosstab cell Null.
                EXPECT_EQ(v.isNull(), g.IsNull(r, size_t(c))) << "row " << r << " col " << c;
                if (!v.isNull()) {
                    EXPECT_EQ(v.toString(), g.Mark(r, size_t(c)));
                }
            }
            rs->MoveNext();
            ++r;
        }
        // The loop follows the crosstab, so extra rows at the end of the pivot show up only here.
        EXPECT_EQ(r, g.ids.size());
    }

    // Students of every document family with the awkward cases of a crosstab.
    void MakeGradeFixture()
    {
        a = Group(QStringLiteral("Группа А"));
        b = Group(QStringLiteral("Группа Б"));
        empty = Group(QStringLiteral("Пустая"));
        const int m5 = Mark(QStringLiteral("5")), m4 = Mark(QStringLiteral("4")), m3 = Mark(QStringLiteral("3"));
        const int mPlus = Mark(QStringLiteral("+")), mNull = Mark(dao::FieldValue::Null());
        // The lower-case "история" and, below, "абаев" show whether sorting ignores case: by
        // character code both would come after the capitalised names.
        const int alg = Subject(QStringLiteral("Алгебра")), hist = Subject(QStringLiteral("история"));
        const int sport = Subject(QStringLiteral("Физ_ра")), eng = Subject(QStringLiteral("English"));
        const int head = Subject(QStringLiteral("Общий раздел"), true);
        // The twins share all three names and differ only in id and number, so a pivot that
        // grouped by name would merge them into one row.
        const int twin1 = Student(a, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QStringLiteral("10"));
        const int twin2 = Student(a, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), QStringLiteral("11"));
        const int petrov = Student(a, QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(), QStringLiteral("12"));
        const int abaev = Student(b, QStringLiteral("абаев"), QStringLiteral("Ерлан"), QString(), QStringLiteral("13"));
        Student(b, QStringLiteral("Без оценок"), QStringLiteral("Б"), QString(), QStringLiteral("14"));
        // One surname: the name, then the patronymic decide, whatever order they were entered in.
        const int namesakes[] = {
            Student(b, QStringLiteral("Сидоров"), QStringLiteral("Яков"), QStringLiteral("Петрович"), QStringLiteral("15")),
            Student(b, QStringLiteral("Сидоров"), QStringLiteral("Андрей"), QStringLiteral("Яковлевич"), QStringLiteral("16")),
            Student(b, QStringLiteral("Сидоров"), QStringLiteral("андрей"), QStringLiteral("Андреевич"), QStringLiteral("17")),
        };
        for (int family : {0, 1, 2, 3, 5})
            for (int s : namesakes) Grade(s, eng, QStringLiteral("36"), s == namesakes[1] ? m5 : m3, family, 1);
        for (int family : {0, 1, 2, 3, 5}) {
            // The second twin's grade is entered before the first's, so the order of grade rows
            // differs from the order of students.
            Grade(twin2, alg, QStringLiteral("120"), m5, family, 1);
            Grade(twin1, alg, QStringLiteral("120"), m4, family, 1);
            Grade(twin1, hist, QStringLiteral("60"), mNull, family, 1);
            // Two marks fall into one cell here. The row entered first holds 5 and the next 3, and
            // the cell must show the first, 5.
            Grade(petrov, alg, QStringLiteral("120"), m5, family, 1);
            Grade(petrov, alg, QStringLiteral("120"), m3, family, 1);  // the same discipline and hours again
            Grade(petrov, alg, QStringLiteral("72"), m3, family, 0);
            Grade(petrov, sport, QStringLiteral("40"), mPlus, family, 1);
            Grade(abaev, eng, QStringLiteral("36"), m4, family, 1);
            Grade(abaev, head, QStringLiteral("10"), m5, family, 1);
        }
        // Grade rows that no book lists: their mark, discipline, student or the student's group
        // are not in the file, or the student holds no document of any kind.
        const int orphan = Student(a, QStringLiteral("Сирота"), QStringLiteral("С"), QString(), QStringLiteral("18"));
        // The student is created in a real group and then moved to one that does not exist, so
        // only the join to the groups can drop the grades.
        Exec(QStringLiteral("UPDATE SPSTUD SET IDG = 9999 WHERE ID = ?"), {orphan});
        const int none = Student(a, QStringLiteral("Без документа"), QStringLiteral("Н"), QString(), dao::FieldValue::Null());
        for (int family : {0, 1, 2, 3, 5}) {
            // The ids 9999 and 99999 stand for records that are not in the file; each of these
            // three rows breaks a different link: mark, discipline, student.
            Grade(petrov, eng, QStringLiteral("36"), 9999, family, 1);
            Grade(petrov, 9999, QStringLiteral("36"), m4, family, 1);
            Grade(99999, alg, QStringLiteral("120"), m4, family, 1);
            Grade(orphan, alg, QStringLiteral("120"), m4, family, 1);
            Grade(none, alg, QStringLiteral("120"), m4, family, 1);
            Grade(abaev, sport, QStringLiteral("40"), m3, family, 0);  // not for the driving school
        }
        // The orphan gets document numbers too, so that only the missing group keeps it out. The
        // student called none is left off this list on purpose of the case: it must hold no number
        // at all.
        for (int s : {twin1, twin2, petrov, abaev, namesakes[0], namesakes[1], namesakes[2], orphan}) {
            Set(s, "REGNOMdoc", QStringLiteral("5"));
            Set(s, "REGNOMsvid", QStringLiteral("6"));
            Set(s, "spravser", QStringLiteral("АС 7"));
            Set(s, "REGNOMAuto", QStringLiteral("8"));
        }
    }
    int a = 0, b = 0, empty = 0;
};

TEST_F(BookQueries, PivotInCodeEqualsTheCrosstabForEveryKindAndGroup)
{
    MakeGradeFixture();
    // Group 0 means no group condition, that is, the whole book. The empty group checks that both
    // sides agree on having no rows.
    for (int kind : {0, 2, 3, 4, 5, 6})
        for (int group : {0, a, b, empty}) ExpectPivotEqualsCrosstab(kind, group);
}

TEST_F(BookQueries, PivotShowsFirstMarkHeadingsInTextOrderAndNullMarks)
{
    MakeGradeFixture();
    const BookGrades g = ReadBookGrades(*AppDatabase, 5, MakeBookFilter(5, a, {}));
    // Headings sort as text, so "(120)" comes before "(72)", and "история" stands before "Физ_ра"
    // whatever its case. "English" is absent because its only grade row in this group points to a
    // missing mark.
    EXPECT_EQ(g.headings, (QStringList{QStringLiteral("Алгебра (120)"), QStringLiteral("Алгебра (72)"),
                                       QStringLiteral("история (60)"), QStringLiteral("Физ_ра (40)")}));
    // The two twins and Петров. The orphan has left the group, and the student without a document
    // is not in the book.
    ASSERT_EQ(g.ids.size(), 3u);
    EXPECT_EQ(g.Mark(2, 0), QStringLiteral("5"));  // Петров: the lowest grade row of "Алгебра (120)"
    // Either twin may be row 0, since their names are equal, so the check accepts both orders.
    EXPECT_TRUE(g.IsNull(0, 2) || g.IsNull(1, 2));  // one twin's history mark is Null
}

TEST_F(BookQueries, PivotTakesTheLowestGradeRowWhateverOrderTheRowsComeIn)
{
    MakeGradeFixture();
    // Every scan of the file runs backwards: a student's rows come highest EXAM row first.
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "PRAGMA reverse_unordered_selects = ON", nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (int kind : {0, 5, 6})
        for (int group : {0, a}) ExpectPivotEqualsCrosstab(kind, group);
    // Fixed expected marks are needed besides the comparison, which would also pass if the pivot
    // and the crosstab were wrong in the same way.
    for (const GradeReading reading : {GradeReading::Joined, GradeReading::TableByTable}) {
        const BookGrades g = ReadBookGrades(*AppDatabase, 5, MakeBookFilter(5, a, {}), reading);
        ASSERT_EQ(g.ids.size(), 3u);
        EXPECT_EQ(g.Mark(2, 0), QStringLiteral("5"));  // Петров: the lowest grade row of "Алгебра (120)"
    }
}

TEST_F(BookQueries, SampleDatabaseCrosstabEqualsThePivot)
{
    CloseDatabase();
    OpenNew(0);
    // MakeGradeFixture is not run on this file, so there are no known group ids and only the whole
    // book is compared.
    for (int kind : {0, 2, 3, 4, 5, 6}) ExpectPivotEqualsCrosstab(kind, 0);
}

TEST_F(BookQueries, CrosstabAboveTheHeadingLimitIsRefused)
{
    const int g = Group(QStringLiteral("Г"));
    const int s = Student(g, QStringLiteral("Много"), QStringLiteral("Дисциплин"), QString());
    const int m = Mark(QStringLiteral("5"));
    // One transaction around the inserts spares SQLite a commit for each of them.
    AppDatabase->BeginTrans();
    // The number is padded to three digits, giving "Д000" to "Д254": 255 different disciplines and
    // so 255 headings.
    for (int i = 0; i < 255; ++i) Grade(s, Subject(QStringLiteral("Д%1").arg(i, 3, 10, QLatin1Char('0'))), QStringLiteral("1"), m);
    AppDatabase->CommitTrans();
    const BookFilter f = MakeBookFilter(5, 0, {});
    // The pivot in code has no such limit and returns all 255 headings, while the crosstab, which
    // adds the id as one more field, must fail with error 3205.
    EXPECT_EQ(ReadBookGrades(*AppDatabase, 5, f).headings.size(), 255);
    const BoundSql main = BookMainSql(5, f.main);
    try {
        AppDatabase->OpenRecordset(main.sql, dao::dbOpenSnapshot, main.params);
        // Reached only if the query opens. The try block is used instead of EXPECT_THROW because
        // the error number matters too.
        ADD_FAILURE() << "no error";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), 3205);
    }
}

// ---- Filter -------------------------------------------------------------------------------------

class BookFilterTest : public BookFixture {
protected:
    void SetUp() override
    {
        // Must come first: the groups and students below are written to the database that the base
        // class prepares.
        BookFixture::SetUp();
        g1 = Group(QStringLiteral("Г1"), QDate(2024, 6, 15));
        g2 = Group(QStringLiteral("Г2"), QDate(2023, 6, 15));
        // Odd numbers go to Г1 and even ones to Г2: 9, 11 and 13 against 10 and 12. The range
        // crosses from one digit to two, where comparing as text goes wrong.
        for (int n = 9; n <= 13; ++n) Student(n % 2 ? g1 : g2, QStringLiteral("N%1").arg(n), QStringLiteral("И"), QString(), QString::number(n));
        Student(g1, QStringLiteral("NNull"), QStringLiteral("И"), QString(), dao::FieldValue::Null());
    }
    // Surnames of the book's students (student form of the filter), in surname order.
    QStringList Listed(int kind, int group = 0)
    {
        // The bounds are taken at the time of the call, so a test must set the strings of app
        // before calling Listed.
        const BookFilter f = MakeBookFilter(kind, group, BoundsOf(kind));
        // The filter's student form names columns of both tables, hence the join. Appending it to
        // the text also carries its parameters along, in order.
        const BoundSql q = QStringLiteral("SELECT SPSTUD.FAM FROM (SPSTUD  INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG)  ") +
                           f.student + QStringLiteral(" ORDER BY SPSTUD.FAM");
        QStringList out;
        auto rs = AppDatabase->OpenRecordset(q.sql, dao::dbOpenSnapshot, q.params);
        for (; !rs->Eof(); rs->MoveNext()) out << rs->Fields(0).Value().toString();
        return out;
    }
    int g1 = 0, g2 = 0;
};

TEST_F(BookFilterTest, NumberRangesCompareAsNumbersAndLeaveNullOut)
{
    // N9 comes last because surnames sort as text. NNull is missing even without a range: a
    // student with no number is not in the book.
    const QStringList all = {QStringLiteral("N10"), QStringLiteral("N11"), QStringLiteral("N12"), QStringLiteral("N13"),
                             QStringLiteral("N9")};
    struct Case {
        const char* from;
        const char* to;
        QStringList expected;
    } cases[] = {
        {"9", "12", {QStringLiteral("N10"), QStringLiteral("N11"), QStringLiteral("N12"), QStringLiteral("N9")}},
        {"10", "10", {QStringLiteral("N10")}},
        {"", "12", all},      // one side empty: no condition
        {"12", "", all},
        {"13", "9", {}},      // lower above upper: nothing
        {"009", "011", {QStringLiteral("N10"), QStringLiteral("N11"), QStringLiteral("N9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        app::DocBookRegFrom = QString::fromUtf8(c.from);
        app::DocBookRegTo = QString::fromUtf8(c.to);
        EXPECT_EQ(Listed(5), c.expected);
        // Kinds 0 and 5 share the same bounds, so both must list the same students.
        EXPECT_EQ(Listed(0), c.expected);
    }
}

// A stored number bound goes into the saved query's text as digits and nothing else; a bound that
// is not digits (the filter never stores one) fails the filter with a type mismatch in both forms,
// and never reaches the text.
TEST_F(BookFilterTest, NumberBoundsReachTheTextAsDigitsOnly)
{
    // In the expected text a Null number is replaced by a value just outside the range, from - 1
    // or to + 1. For 9 to 12 these are 8 and 13, and as 8 >= 9 is false, a Null never passes.
    const struct {
        const char* from;
        const char* to;
        const char* text;  // the range test of the saved query; nullptr: error 13
    } cases[] = {
        {"9", "12", " where  iif(not isnull(regnomf),val(regnomf),8)>=9 and iif(not isnull(regnomf),val(regnomf),13)<=12 "},
        {"007", "0", " where  iif(not isnull(regnomf),val(regnomf),6)>=7 and iif(not isnull(regnomf),val(regnomf),1)<=0 "},
        {"999999999999999", "999999999999999",
         " where  iif(not isnull(regnomf),val(regnomf),999999999999998)>=999999999999999 and "
         "iif(not isnull(regnomf),val(regnomf),1000000000000000)<=999999999999999 "},
        {"nan", "12", nullptr},
        {"1", "inf", nullptr},
        {"1e300", "5", nullptr},
        {"-1", "5", nullptr},
        {"1,5", "12", nullptr},
        {"1.5", "12", nullptr},
        {" 5", "12", nullptr},
        {"0x10", "12", nullptr},
        {"1234567890123456", "12", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        const BookBounds bounds{QString::fromUtf8(c.from), QString::fromUtf8(c.to), {}, {}};
        // The literal form writes the numbers into the text, the other passes them as parameters.
        // Both must refuse the same bounds.
        for (const bool literal : {true, false}) {
            try {
                const BookFilter f = MakeBookFilter(5, 0, bounds, literal);
                ASSERT_NE(c.text, nullptr) << "no error";
                if (literal) {
                    // Cuts the text before the next condition, leaving just the range test to
                    // compare.
                    EXPECT_EQ(f.main.sql.left(f.main.sql.indexOf(QStringLiteral(" and  not"))).toStdString(), c.text);
                } else {
                    EXPECT_EQ(f.main.params.size(), 4u);
                }
            } catch (const dao::DaoError& e) {
                EXPECT_EQ(c.text, nullptr) << e.description().toStdString();
                EXPECT_EQ(e.number(), 13);
            }
        }
    }
}

TEST_F(BookFilterTest, DatePeriodAppliesToTheGroupAndNumbersWinOverDates)
{
    app::DocBookDateFrom = QStringLiteral("01.06.2024");
    app::DocBookDateTo = QStringLiteral("30.06.2024");
    // Only Г1, dated 15.06.2024, falls in the period, so its three numbered students are listed.
    EXPECT_EQ(Listed(5), (QStringList{QStringLiteral("N11"), QStringLiteral("N13"), QStringLiteral("N9")}));
    app::DocBookRegFrom = QStringLiteral("10");
    app::DocBookRegTo = QStringLiteral("12");
    // The dates are still set, yet N10 and N12 of Г2, dated 2023, are listed: once a number range
    // is given, the period no longer counts.
    EXPECT_EQ(Listed(5), (QStringList{QStringLiteral("N10"), QStringLiteral("N11"), QStringLiteral("N12")}));
}

TEST_F(BookFilterTest, GroupPartAndBoundsTogether)
{
    app::DocBookRegFrom = QStringLiteral("9");
    app::DocBookRegTo = QStringLiteral("12");
    // The range alone would give 9 to 12; the group then drops 10 and 12, which belong to Г2.
    EXPECT_EQ(Listed(5, g1), (QStringList{QStringLiteral("N11"), QStringLiteral("N9")}));
}

TEST_F(BookFilterTest, DrivingSchoolBoundsSetAndClear)
{
    int n = 0;
    for (const char* fam : {"N9", "N10", "N11"}) {
        const int id = GetSqlValue(QStringLiteral("SELECT ID FROM SPSTUD WHERE FAM = ?"), QStringLiteral("ID"),
                                   {QString::fromLatin1(fam)}).toLong();
        // N9, N10 and N11 get "1а", "2а" and "3а", so the range 2 to 3 must leave out N9.
        Set(id, "REGNOMAuto", QStringLiteral("%1а").arg(++n));  // leading digits count
    }
    app::AutoCertRegFrom = QStringLiteral("2");
    app::AutoCertRegTo = QStringLiteral("3");
    EXPECT_EQ(Listed(6), (QStringList{QStringLiteral("N10"), QStringLiteral("N11")}));
    // Set only to show that clearing kind 6 also empties the certificate book's bounds.
    app::CertBookRegFrom = QStringLiteral("1");
    app::CertBookRegTo = QStringLiteral("1");
    ClearBookFilter(6);
    EXPECT_TRUE(app::AutoCertRegFrom.isEmpty() && app::AutoCertRegTo.isEmpty());
    EXPECT_TRUE(app::CertBookRegFrom.isEmpty() && app::CertBookRegTo.isEmpty());
    // With the bounds gone, the three students given a number above are listed; the others have
    // none and stay out.
    EXPECT_EQ(Listed(6).size(), 3);
}

TEST_F(BookFilterTest, ClearBookFilterEmptiesOnlyTheKindsBounds)
{
    struct Case {
        int kind;
        // Pointers to the global strings themselves, so the check below can tell by address which
        // ones a kind owns.
        std::vector<QString*> cleared;
    } cases[] = {
        {5, {&app::DocBookRegFrom, &app::DocBookRegTo, &app::DocBookDateFrom, &app::DocBookDateTo}},
        {1, {&app::MedBookRegFrom, &app::MedBookRegTo, &app::MedBookDateFrom, &app::MedBookDateTo}},
        {2, {&app::RetrainBookRegFrom, &app::RetrainBookRegTo}},
        {3, {&app::CertBookRegFrom, &app::CertBookRegTo, &app::AutoCertRegFrom, &app::AutoCertRegTo}},
        {4, {}},
    };
    std::vector<QString*> all = {&app::DocBookRegFrom, &app::DocBookRegTo, &app::DocBookDateFrom, &app::DocBookDateTo,
                                 &app::MedBookRegFrom, &app::MedBookRegTo, &app::MedBookDateFrom, &app::MedBookDateTo,
                                 &app::RetrainBookRegFrom, &app::RetrainBookRegTo, &app::CertBookRegFrom,
                                 &app::CertBookRegTo, &app::AutoCertRegFrom, &app::AutoCertRegTo};
    for (const Case& c : cases) {
        // Refilled for each case, since the previous one emptied some of them. Comparing all the
        // strings then catches a bound wrongly cleared as well as one left set.
        for (QString* s : all) *s = QStringLiteral("7");
        ClearBookFilter(c.kind);
        for (QString* s : all) {
            const bool shouldClear = std::find(c.cleared.begin(), c.cleared.end(), s) != c.cleared.end();
            EXPECT_EQ(s->isEmpty(), shouldClear) << "kind " << c.kind;
        }
    }
}

}  // namespace
}  // namespace books::test
