#pragma once
// What SQLite says of the columns of a statement's result before any row is read: each column's
// name as the result gives it, and for a column that is a table's column as it stands (through
// subqueries and saved queries too) that table and column. SQLite's own parse answers these, so
// that no caller has to read them out of the SQL text.
#include "platform/dao/database.h"

#include <QString>

#include <vector>

namespace dao {

struct ResultColumn {
    QString name;          // the result's name: the alias, else the column's own name
    QString table;         // the table it reads, as the schema spells it; empty for an expression
    QString origin;        // the column of that table; empty for an expression
    QString declaredType;  // the column's declared type ("VARCHAR(50)"); empty for an expression

    // A column of a table read under a name of its own: no expression, no other name.
    bool IsTableColumn() const { return !origin.isEmpty() && origin.compare(name, Qt::CaseInsensitive) == 0; }
};

// The first result column of that name (case-insensitive, brackets stripped), as a recordset's
// lookup by name finds it; nullptr when the result has none.
const ResultColumn* FindResultColumn(const std::vector<ResultColumn>& columns, const QString& name);

// True when the SQLite library in use was built to report the tables and columns behind a
// result (SQLITE_ENABLE_COLUMN_METADATA), as Debian's is: the layer links to those functions.
bool ColumnOriginsKnown();

}  // namespace dao
