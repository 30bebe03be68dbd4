/*
 * Describes the columns a Jet SELECT would return without running it, and finds one of them by
 * name. The Jet text is translated, prepared by SQLite for its column metadata and then finalized,
 * so the caller gets copies that outlive the statement.
 */
#include "platform/dao/column_origins.h"

#include "platform/dao/dao_internal.h"

#include <sqlite3.h>

#include <memory>

namespace dao {

namespace {

// SQLite gives null for the table, origin and declared type of an expression; that becomes an
// empty string here.
QString Text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

std::vector<ResultColumn> Database::ResultColumns(const QString& jetSql)
{
    d->ensureOpen();
    // Columns appended in the open transaction may still wait outside the schema; without this
    // step the prepare below would not find them.
    d->flushColumns();
    const jet::Translation tr = jet::Translate(jetSql, d->lookup);
    if (tr.kind != jet::StatementKind::Select)
        throw DaoError::Make(err::SyntaxError, jetSql);
    // Prepared and described, never stepped: nothing of the file is read beyond its schema.
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(d->db, tr.sql.c_str(), int(tr.sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        d->fail(rc, jetSql);
    }
    if (!st)
        throw DaoError::Make(err::SyntaxError, jetSql);  // no statement in the text
    // Takes ownership once the statement is known to exist, so a throw in the loop still finalizes
    // it.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(st, &sqlite3_finalize);
    std::vector<ResultColumn> columns;
    const int n = sqlite3_column_count(st);
    columns.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        ResultColumn c;
        const char* name = sqlite3_column_name(st, i);
        if (!name)
            throw DaoError::Make(err::OutOfMemory);
        c.name = QString::fromUtf8(name);
        c.table = Text(sqlite3_column_table_name(st, i));
        c.origin = Text(sqlite3_column_origin_name(st, i));
        c.declaredType = Text(sqlite3_column_decltype(st, i));
        columns.push_back(std::move(c));
    }
    return columns;
}

// The pointer leads into the caller's vector and holds only while that vector is unchanged.
const ResultColumn* FindResultColumn(const std::vector<ResultColumn>& columns, const QString& name)
{
    QString wanted = name;
    if (wanted.startsWith(QLatin1Char('[')) && wanted.endsWith(QLatin1Char(']')))
        wanted = wanted.mid(1, wanted.size() - 2);
    for (const ResultColumn& c : columns)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

bool ColumnOriginsKnown() { return sqlite3_compileoption_used("ENABLE_COLUMN_METADATA") == 1; }

}  // namespace dao
