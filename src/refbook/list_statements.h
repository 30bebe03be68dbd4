#pragma once
// The statements of the lists of the reference-book window, and what the loader learns from a
// statement before it reads it: the statement of a window's filters, the fields a list reads of
// it, its parts (select list, FROM and WHERE, ORDER BY), the table its keys name, whether the
// database reads it in its order, and the statement of the lower list of a row.
#include "platform/dao/column_origins.h"
#include "platform/dao/database.h"
#include "refbook/descriptors.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace refbook {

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

// The statement of the lower list of a row (final grades of a student, blanks of a receipt) and
// the key field of its rows; nullopt for kinds without a lower list. The row's id is bound.
std::optional<ListStatement> DetailStatement(int kind, int family, int id, QString* keyField = nullptr);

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
// expression, a result alias, a position): the database then orders the rows itself. SQLite
// gives no parse of a statement, so the text is split here; which column a result is, it tells
// (SourceColumn).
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

// ---- For the loader

// A field name that can stand in brackets as it is; "[name]".
bool PlainFieldName(const QString& name);
QString Bracketed(const QString& field);
QString Unbracketed(QString name);
QString WithoutSemicolons(QString sql);

// What a list is read from: its statement with the values bound, its key, columns and sort.
QString ListIdentity(const std::vector<ColumnDef>& columns, const QString& keyField, const ListStatement& statement,
                     const ListSort& sort);

// The column of the source's result (its select list over its FROM and WHERE) of that name, the
// first of that name as a recordset finds it, with the table and column SQLite reads it from;
// nullopt when the result has none or the source does not prepare. Asked once per statement and
// file.
std::optional<dao::ResultColumn> SourceColumn(const SourceParts& parts, const QString& name);

// The table whose rows the list's keys name: the table the key's result column reads, when that
// column is the table's counter under its own name (the rowid that the database's writes name);
// empty otherwise.
QString KeyTable(const SourceParts& parts, const QString& keyField);

// The FROM of a count of the source's rows over the key's table alone, when the source gives
// each row of that table once and its rows are those of that table its WHERE keeps (see the
// definition); nullopt for any other source.
std::optional<QString> KeyTableCountFrom(const SourceParts& parts, const QString& table);

// The statement of the keys of a source (`sql`, split into `parts`) in its order, with the texts
// of a field (none when empty): read from the key's table alone when the source's rows are that
// table's rows its WHERE keeps (KeyTableCountFrom) and its ORDER BY and the field are that table's
// own, so that the database reads them from an index of the table without its rows; else over
// the whole source. The values bound are the source's.
QString KeysInOrderSql(const SourceParts& parts, const QString& sql, const QString& keyField, const QString& textField);

// Whether the database reads the rows of a statement in its order without sorting them first;
// asked once per statement and file.
bool ReadsInOrder(const QString& sql);

}  // namespace refbook
