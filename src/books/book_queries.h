#pragma once
// The queries of a registration book: the filter of a book kind, group and bounds (values bound as
// parameters), the grade crosstab text, the students without grades, the per-student row, and the
// grades read flat and turned into the crosstab's rows and columns here.
#include "platform/dao/database.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace books {

// A Jet text with the values of its "?" placeholders, in order.
struct BoundSql {
    QString sql;
    dao::Params params;

    BoundSql& operator+=(const BoundSql& other)
    {
        sql += other.sql;
        params.insert(params.end(), other.params.begin(), other.params.end());
        return *this;
    }
};
BoundSql operator+(BoundSql a, const BoundSql& b);
BoundSql operator+(const QString& a, BoundSql b);
BoundSql operator+(BoundSql a, const QString& b);

// A registration-number bound as the filter takes it from a typed text: the text without its
// blanks, every character that is not a digit 0-9 dropped; leading zeros stay. nullopt when no
// digit is left, or more than kRegNumberDigits are (a bound is compared as a number): the filter
// then shows kRegNumberMessage and stores nothing.
std::optional<QString> RegNumberBound(const QString& typed);
constexpr int kRegNumberDigits = 15;
extern const QString kRegNumberMessage;  // "Введите в поле целое число."

// The bounds a book kind reads (RegBookFilterBounds).
struct BookBounds {
    QString regFrom, regTo, dateFrom, dateTo;
};
BookBounds BoundsOf(int bookKind);
// Empties the bounds of a book kind: 0/5 four, 1 four, 2 two, 3 and 6 the pair of 3 and of 6.
void ClearBookFilter(int bookKind);

// The two forms of a book's filter: the form for the grade queries and the student form for the
// queries that join SPSTUD and SPGRUP only.
struct BookFilter {
    BoundSql main;
    BoundSql student;
};
// groupId 0: every group. literal: values written into the text (numbers, #m/d/yyyy# dates) for
// the saved query, which keeps no parameters. A number bound that is not what RegNumberBound
// stores (digits only) fails with DaoError 13 (type mismatch): it never reaches the text.
BookFilter MakeBookFilter(int bookKind, int groupId, const BookBounds& bounds, bool literal = false);

int GradeFamily(int bookKind);  // EXAM.VidDokum of the book's grades

extern const QString kGradeFrom;  // the FROM text of the grade queries
BoundSql BookMainSql(int bookKind, const BoundSql& filter);
BoundSql GradedIdsSql(int bookKind, const BoundSql& filter);
BoundSql UngradedStudentsSql(int bookKind, const BookFilter& filter, bool graded);
// With "@id@" where the student id goes.
QString StudentRowSql(int bookKind);

// The grades of a book as its crosstab shows them: one row per student with grade rows (by
// surname, name, patronymic), one column per heading "discipline (hours)" in RUNOCASE order,
// the mark of the lowest EXAM row of that student and heading; and every student of the book's
// student form in the order that query gives them.
struct BookGrades {
    QStringList headings;
    std::vector<int> ids;
    // Row by row, ids.size() x headings.size(): 0 where the mark is Null or there is no grade
    // row, else 1 + the mark's place in `distinct`; a byte a cell while the marks are few (the
    // common case), else in wideMarks.
    std::vector<quint8> narrowMarks;
    std::vector<quint32> wideMarks;
    QStringList distinct;   // the marks that occur
    QStringList shown;      // each of them as its cell shows it: " " + mark
    std::vector<int> students;
    quint32 At(size_t row, size_t col) const
    {
        const size_t i = row * size_t(headings.size()) + col;
        return wideMarks.empty() ? narrowMarks[i] : wideMarks[i];
    }
    bool IsNull(size_t row, size_t col) const { return At(row, col) == 0; }
    QString Mark(size_t row, size_t col) const { return IsNull(row, col) ? QString() : distinct[int(At(row, col)) - 1]; }
    // The grade cell: " " + mark, " " for a Null mark.
    QString Cell(size_t row, size_t col) const;
};
// The grade rows flat: student id, heading, mark, EXAM row (no order).
BoundSql FlatGradesSql(int bookKind, const BoundSql& filter);
// The students of the student form with their names.
BoundSql StudentListSql(const BookFilter& filter);

// The same grade rows read table by table, for a book of most of the file's students: the grade
// rows of the book's family from EXAM alone (student, discipline, hours, mark, EXAM row: the
// conditions of the book's filter on EXAM's own fields), the disciplines a grade row of the book
// may name and the marks; a row counts when its student is one of the book's, its discipline one
// of these and its mark one of SPBALL's, as the joins of FlatGradesSql have it. A grade's heading
// is the crosstab's own text, read once per discipline and hours (HeadingOfGradeSql).
QString ExamGradeRowsSql(int bookKind);
QString GradedDisciplinesSql(int bookKind);
QString BookMarksSql();
QString HeadingOfGradeSql();  // "?": the EXAM row

// How the grade rows are read: through the joins of FlatGradesSql, table by table, or whichever
// costs less for the book (table by table when it holds a quarter of the file's students or more,
// counted by the range of their keys).
enum class GradeReading { Chosen, Joined, TableByTable };
// Reads the students and their grades and orders them as the crosstab does; DaoError when a
// query fails.
BookGrades ReadBookGrades(dao::Database& db, int bookKind, const BookFilter& filter,
                          GradeReading reading = GradeReading::Chosen);

// More headings than this and the crosstab cannot be shown (the database's limit of 255 fields
// less the ID column).
constexpr int kMaxGradeHeadings = 254;

}  // namespace books
