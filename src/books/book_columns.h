#pragma once
// The column tables of the registration books: per book kind the fixed columns (caption, field of
// the per-student row, sort kind, alignment, width divisor, least width in twips) with one place,
// BookGradePos, that holds the run of grade columns, one per discipline of the book's grades.
#include <QString>
#include <QStringList>

#include <vector>

namespace books {

struct BookEntry {
    QString caption;
    QString field;       // empty: the cell stays blank (signature columns)
    int sortKind = 0;    // 0 text, 1 number, 2 date
    int alignment = 0;   // 0 left, 1 right, 2 centre
    int divisor = 0;     // width = list width / divisor; 0 = width 0
    int minWidth = 0;    // twips
};

// One book's table. entries[gradePos] is the grade group's place (its own values unused); the
// group itself is `grades`. gradePos 0: no group (book 1).
struct BookColumnTable {
    std::vector<BookEntry> entries;
    int gradePos = 0;                 // BookGradePos
    std::vector<BookEntry> grades;    // one per grade column, in the order of the grade headings
    std::vector<int> gradeFlags;      // BookGradeFlags: 1 when the grade rows have the column

    bool HasGradeGroup() const { return gradePos > 0; }
    int GradeCount() const { return HasGradeGroup() ? int(grades.size()) : 0; }
    // Columns of the list: the entries with the group expanded in place.
    int ColumnCount() const;
    // The entry shown in list column k (0-based, 0 = the hidden key column).
    const BookEntry& Column(int listColumn) const;
    // The entry index c of list column k, and the grade index g (-1 outside the group).
    int EntryOf(int listColumn, int* grade = nullptr) const;
    // The list column of entry c (for the group: its first column).
    int ListColumnOf(int entry) const;
    QStringList Captions() const;       // flattened BookCaptions
    std::vector<int> Alignments() const;
    std::vector<int> SortKinds() const;
};

// The table of a book kind (0..6) with an empty grade group; kinds outside give book 5's.
BookColumnTable BookColumns(int bookKind);
int BookGradePosOf(int bookKind);

// The grade column made from a grade heading ("Математика (120)"): "_" shows as "." in the
// caption only, the field keeps the heading.
BookEntry GradeEntry(const QString& heading);

// Sets the grade group from the headings (flags all 1).
void SetGradeColumns(BookColumnTable& table, const QStringList& headings);

// The sort kind of header column c (1-based, as the header click counts): columns 2..p take
// entry c-1, the grade columns their grade entry, the later ones entry c-n.
int SortKindOfHeader(const BookColumnTable& table, int headerColumn);

}  // namespace books
