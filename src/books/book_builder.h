#pragma once
// The rows and column widths of a registration book's list.
#include "books/book_columns.h"
#include "books/book_queries.h"

#include <QString>

#include <functional>
#include <vector>

namespace refbook {
class ListModel;
class ListView;
}  // namespace refbook

namespace books {

// Column widths in twips from the list's width: width / divisor (0 for divisor 0), at least the
// least width; a grade column with divisor 0 keeps the width of the column before it.
std::vector<double> BookColumnWidths(const BookColumnTable& table, double listWidthTwips);
// Sets the widths on the list (updates held off while it works).
void ResizeListViewColumns(refbook::ListView& list, const BookColumnTable& table);

// One pass of rows: the student ids in order, with their grade row of `grades` (row i of ids is
// row i of grades) or without grade cells (grades null).
struct BookPass {
    std::vector<int> ids;
    const BookGrades* grades = nullptr;
};

// Appends one row per student not yet listed, keyed "R" + id: the scalar cells from the student's
// row (studentRowSql with "@id@", run as one prepared statement with the id bound), " " for an
// empty or Null value or a missing row, empty for a column without field; grade cells " " + mark
// (" " for Null) where the column's grade flag is set, else " "; in a pass without grades the
// grade cells stay empty. DaoError when a query fails, or 3059 (the list left empty) when
// progress(rows done, rows in all) returns false.
void FillBookRows(refbook::ListModel& model, const BookColumnTable& table, dao::Database& db,
                  const QString& studentRowSql, const std::vector<BookPass>& passes,
                  const std::function<bool(int done, int total)>& progress = {});

// The tooltip of a cell, from the texts of its row: entries after the fourth with a non-blank
// text: sub-items 2, 3 and 4 joined by blanks; grade cells with a mark above 0 (decimal comma
// read as a point): the same, ", " and the column's caption. Empty: no tooltip.
QString BookCellToolTip(const BookColumnTable& table, const refbook::ListModel& model, int row, int column);

// The ids in the field "id" of every row of a query.
std::vector<int> ReadIds(dao::Database& db, const BoundSql& query);

}  // namespace books
