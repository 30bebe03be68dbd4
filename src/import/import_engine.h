#pragma once
// The row engine of the import of reference rows: turns the rows loaded from a spreadsheet into
// new rows of the import code's table, either as a check (nothing stored, failing rows and
// in-file repeats removed) or for real (one transaction, every row that passes saved).
#include "import/import_column_sets.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace dao {
class Database;
}

namespace import {

// One row of the import list. cells[j] holds the text of column j of the set.
struct ImportListRow {
    QString text;       // the hidden first column ("Сортировка"): the sort key, or "удалить"
    QStringList cells;
    bool selected = false;
    int sheetRow = 0;   // row of the sheet it came from (1-based), for the messages
};

// Why a row was not taken (or a value of it not written).
struct RowProblem {
    int sheetRow = 0;
    QString reason;
};

struct ImportContext {
    int code = 0;                   // import code: the table and its rules
    ImportColumnSet set;
    QVector<int> fieldTypes;        // DAO type code of each column's target field (0 = none)
    int importDocFamily = 0;        // DocFamily of the calling window (grade rows)
};

struct PassResult {
    int count = 0;                  // rows left to add (check) or rows saved (import)
    QVector<RowProblem> problems;   // check: rows removed; import: rows not saved
    QVector<RowProblem> emptied;    // check: values their fields cannot take; the rows are imported
                                    // with those fields left empty
    bool failed = false;            // import: the pass failed as a whole, nothing written
    bool cancelled = false;         // the user stopped the pass or (import) refused to write the rest:
                                    // nothing of it stays
    QString error;                  // "n описание" of the failure
    QVector<RowProblem> leftOut;    // import: rows its rules refuse, not written (the check removes them)
};

// Called before each row a pass takes, with the rows done so far and the rows to do; false stops
// the pass (the user pressed "Отмена").
using PassProgress = std::function<bool(int done, int total)>;

// The DAO type codes of the target fields of a set (0 for a column without a field). Throws
// DaoError when the table cannot be read.
QVector<int> TargetFieldTypes(dao::Database& db, const QString& table, const ImportColumnSet& set);

// Check pass: builds every row without storing anything (its transaction is rolled back, so no
// key is used up), then removes from `rows` the rows that fail and later rows repeating a unique
// value of an earlier one. count = rows left; the values a kept row cannot store are listed.
// Stopped by `progress`: cancelled, `rows` as they were.
PassResult CheckImportRows(dao::Database& db, const ImportContext& ctx, QVector<ImportListRow>& rows,
                           const PassProgress& progress = {});

// Import pass: with two or more selected rows only those, else every row. One transaction; a row
// that cannot be saved leaves nothing of itself. Rows that pass but cannot be saved are listed and
// `writeRest(problems, savedCount)` decides whether the others are kept; false rolls everything
// back, as does a stop by `progress` (cancelled). When the database gives up the transaction
// itself (a full disk), the pass fails and nothing of it stays.
PassResult ImportRowsPass(dao::Database& db, const ImportContext& ctx, const QVector<ImportListRow>& rows,
                          const std::function<bool(const QVector<RowProblem>&, int saved)>& writeRest,
                          const PassProgress& progress = {});

// The text of an information box listing problems: `head` + count, then at most 20 lines
// "Строка N: reason", then "и ещё K." for the rest.
QString ProblemListText(const QString& head, const QVector<RowProblem>& problems);

// What the check found, as the box after "Проверка" says it: the rows removed from the list, then
// the rows that will be imported with fields left empty and which values those are. Empty when
// every row passed whole.
QString CheckResultText(const PassResult& check);

// The value of a yes/no cell: "МУЖСКОЙ", "ДА", "1", "TRUE", a section heading → true; else false.
bool ImportYesNo(const QString& cell);

}  // namespace import
