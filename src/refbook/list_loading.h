#pragma once
// Loading the lists of the reference-book window from the database: the statements that depend
// on the filters, the upper list with its cell texts, and the lower list of the selected row.
#include "platform/dao/database.h"
#include "refbook/descriptors.h"

#include <QDate>
#include <QString>

#include <optional>

namespace refbook {

class ListModel;

struct ListFilters {
    std::optional<int> group;    // item data of the selected `Cm1`(0) entry (group or blank part)
    std::optional<int> docType;  // item data of the selected `Cm1`(1) entry
    QDate periodFrom;            // blank register: first and last day
    QDate periodTo;
};

// A statement and the values bound to its "?" placeholders.
struct ListStatement {
    QString sql;
    dao::Params params;
};

// The list source after the loader's rebuild for the final grades of family 0, the curriculum
// and the blank register; other kinds keep `current`. The blank register's period travels as
// bound parameters.
ListStatement RebuildListSource(int kind, int family, const ListStatement& current, const ListFilters& filters);

// The statement to open: in windows with a filter list the chosen filter id (0 when none) bound
// where "@id@" stands, so that the statement's text is the same for every choice.
ListStatement WorkingStatement(const ListStatement& source, bool hasFilterList, std::optional<int> group);

// The statement the upper list opens: a SELECT source wrapped as "SELECT <the fields the list
// reads> FROM (<source>)", so that the database reads and orders only those columns. A repeated
// name of the source (SELECT * over a join) gives its first column, as the recordset's lookup by
// name does; rows keep the source's order. Sources that are not a SELECT (a table name) and
// fields that are not plain names leave the statement as it is.
ListStatement UpperListStatement(const ListStatement& source, const std::vector<ColumnDef>& columns,
                                 const QString& keyField);

// The text a cell shows for a field value: "" for Null, numbers and dates as the program writes
// them, each line break one blank (LineBreaksAsBlanks).
QString CellText(const dao::FieldValue& value);

// One rule for how a stored text shows on one line: each line break (CR LF, LF, a lone CR,
// U+2028, U+2029) becomes one blank, as the record card shows it.
QString LineBreaksAsBlanks(const QString& text);

// The order a list is loaded in: by the sub-item at a header position (from 2) with its sort kind,
// as ListModel::SortByColumn sorts; a position below 2 keeps the source's order.
struct ListSort {
    int column = 0;
    bool descending = false;
    int keyKind = SortText;
};

// The statement of a source split at its top level: "SELECT <list>", "FROM ... [WHERE ...]" and
// the terms of its ORDER BY (each "[table.]field" with its direction). `plain` is false when the
// source is no single SELECT or its ORDER BY has a term that is not a plain field of a table (an
// expression, a result alias, a position): the database then orders the rows itself.
struct SourceParts {
    QString select;
    QString from;
    QStringList orderTerms;
    std::vector<bool> orderDescending;
    bool hasOrder = false;
    bool plain = false;
    bool grouped = false;   // GROUP BY or HAVING
    bool distinct = false;  // DISTINCT, DISTINCTROW or TOP
};
SourceParts SplitListSource(const QString& sql);

// Fills the upper list: one row per record, key "R" + the key field, sub-item i the value of
// column i's field; citizenship ("gragd") shown as its country code; every empty cell " ";
// rows in the source's order, then sorted as `sort` says.
// A long list (more rows than ListFirstRows()) is read lazily. When the database reads the source
// in its order from an index, the list's first screen is read at once, the rows are counted, and
// the keys are read from the index in that order as the list needs them (the others while the
// program is idle); a sort by another column then reads that column and sorts the keys. Any
// other source has every key read first with the values of its ORDER BY of plain fields (applied
// by the program with the database's RUNOCASE order, so that the database need not sort every
// row first) and put in the list's order. The rows' cells are read in blocks as they come into
// view.
// Returns false when the statement could not be opened (the list is then empty). A failure of the
// database, here or while the rows are read later, is noted on the model for the user
// (ListModel::NoteReadFailure): the list empty, or read in part with the rows read shown.
bool LoadUpperList(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListSort& sort = {});

// The rows a list shows at once before its order is made (256); a list with fewer rows is read
// whole. Tests lower it to read small lists lazily.
int ListFirstRows();
void SetListFirstRows(int rows);

// The statement of the lower list of a row (final grades of a student, blanks of a receipt) and
// the key field of its rows; nullopt for kinds without a lower list.
std::optional<ListStatement> DetailStatement(int kind, int family, int id, QString* keyField = nullptr);

// Fills the lower list for the id (empty when id is 0 or the kind has no lower list). A failure of
// the database is noted on the model for the user: the list empty, or the rows read so far.
bool LoadDetailRows(ListModel& model, const std::vector<ColumnDef>& columns, int kind, int family, int id);

}  // namespace refbook
