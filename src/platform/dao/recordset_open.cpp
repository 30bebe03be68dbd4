// Opening a recordset over a table, a saved query or a Jet statement; detaching cursors at close.
#include "platform/dao/recordset_impl.h"

#include <QRegularExpression>

namespace dao {

namespace {

// "SELECT ..." with the table's rowid put first, for editable recordsets over one table.
std::string WithRowid(const std::string& sql)
{
    // Turns "select a FROM t" into "select rowid AS "__rowid__", a FROM t". An empty result means
    // the statement cannot take a rowid, and the caller then opens it read-only.
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.size() - i < 6) return {};
    std::string head = sql.substr(i, 6);
    for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (head != "SELECT") return {};
    size_t j = i + 6;
    // The keyword must end at white space: SELECTED is no match, and "SELECT*" without a blank is
    // turned down too.
    if (j < sql.size() && !std::isspace(static_cast<unsigned char>(sql[j]))) return {};
    std::string rest = sql.substr(j);
    // Collects up to nine upper-case characters after the leading blanks, enough to recognise
    // DISTINCT. With the rowid added every row would differ, and DISTINCT would no longer merge
    // any.
    std::string probe;
    for (size_t k = 0; k < rest.size() && probe.size() < 9; ++k)
        if (!std::isspace(static_cast<unsigned char>(rest[k])) || !probe.empty()) probe += char(std::toupper(static_cast<unsigned char>(rest[k])));
    if (probe.rfind("DISTINCT", 0) == 0) return {};
    return sql.substr(0, j) + " rowid AS \"__rowid__\"," + rest;
}

}  // namespace

// Finds a statement for the source and its columns, then either leaves a cursor on the first row
// (forward-only) or copies all rows into memory. Editing needs a single table, a type other than
// snapshot and a writable database, because each row must carry its rowid.
std::unique_ptr<Recordset> Database::OpenRecordset(const QString& source, int type, const Params& params)
{
    d->ensureOpen();
    d->flushColumns();
    auto r = std::make_unique<Recordset::Impl>();
    r->owner = shared_from_this();
    r->db = d.get();
    // Treating forward-only as a snapshot keeps it out of both editable paths below; the forward
    // flag alone marks the difference.
    r->type = type == dbOpenForwardOnly ? dbOpenSnapshot : type;
    r->forward = type == dbOpenForwardOnly;
    const QString src = source.trimmed();

    std::shared_ptr<TableInfo> named;
    {
        // Matches Orders and [Order Details] but not "SELECT 1", whose blank sends it on to be
        // treated as a statement.
        static const QRegularExpression plainName(QStringLiteral("^\\[?[^\\s\\[\\]\"';()]+\\]?$|^\\[[^\\]]+\\]$"));
        if (plainName.match(src).hasMatch()) {
            named = d->tableInfo(src);
            // A bare name that is neither a table nor a saved query.
            static const QRegularExpression keyword(QStringLiteral("^(SELECT|TRANSFORM|INSERT|UPDATE|DELETE)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            // A lone keyword such as SELECT also looks like a name; it is passed on as a statement
            // instead of being reported as a missing table.
            if (!named && !keyword.match(src).hasMatch()) {
                QString n = src;
                if (n.startsWith('[') && n.endsWith(']')) n = n.mid(1, n.size() - 2);
                throw DaoError::Make(err::TableNotFound, n);
            }
        }
    }
    sqlite3_stmt* st = nullptr;
    int skip = 0;
    bool ownStmt = false;
    if (named) {
        const bool edit = !named->isView && r->type != dbOpenSnapshot && !d->readOnly;
        const std::string sql = (edit ? "SELECT rowid AS \"__rowid__\", * FROM " : "SELECT * FROM ") +
                                QuoteIdent(named->name).toStdString();
        st = d->internalStmt(sql);
        // The rowid is in the statement but is not a field, so describe and materialise skip that
        // first column.
        skip = edit ? 1 : 0;
        r->cols = d->describe(st, skip);
        if (edit) {
            r->updatable = true;
            r->table = named;
        }
        if (named->isView && r->type == dbOpenTable) r->type = dbOpenDynaset;
    } else {
        // Opening as a table is for real tables; a statement, like a view above, becomes a
        // dynaset.
        if (r->type == dbOpenTable) r->type = dbOpenDynaset;
        CachedQuery& q = d->query(src);
        if (q.tr.kind == jet::StatementKind::Crosstab) {
            // The headings first, then the query with one column per heading.
            std::vector<std::string> headings;
            sqlite3_stmt* pv = d->prepare(q.tr.pivotValuesSql, src);
            try {
                d->bindParams(pv, params, 1, 0, src);
                int rc;
                while ((rc = sqlite3_step(pv)) == SQLITE_ROW) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(pv, 0));
                    // A null heading becomes an empty one, because a std::string cannot be built
                    // from a null pointer.
                    headings.emplace_back(t ? t : "");
                }
                if (rc != SQLITE_DONE) d->fail(rc, src);
            } catch (...) {
                sqlite3_finalize(pv);
                throw;
            }
            sqlite3_finalize(pv);
            // Jet's 255 fields of a result, less the row heading.
            if (headings.size() > 254) throw DaoError::Make(err::TooManyCrosstabHeadings);
            // The SQL depends on the headings just found, so this statement belongs to this call,
            // which has to finalize it or hand it to the cursor.
            st = d->prepare(q.tr.buildCrosstab(headings), src);
            ownStmt = true;
            r->type = dbOpenSnapshot;
            r->cols = d->describe(st, 0);
        } else if (q.tr.kind != jet::StatementKind::Select || !q.stmt) {
            // Not a query that gives rows: report what SQLite finds wrong with it, if anything.
            sqlite3_finalize(d->prepare(q.tr.sql, src));
            throw DaoError::Make(err::InvalidArgument);
        } else {
            if (r->type != dbOpenSnapshot && !q.tr.singleTable.isEmpty() && !d->readOnly) {
                if (!q.rowidTried) {
                    // Set before the attempt, so that a query that cannot take a rowid is not
                    // tried again at each opening.
                    q.rowidTried = true;
                    auto info = d->tableInfo(q.tr.singleTable);
                    const std::string sql = WithRowid(q.tr.sql);
                    if (info && !info->isView && !sql.empty()) {
                        sqlite3_stmt* rs = nullptr;
                        // A failure here is no error for the caller: rowidStmt stays null and the
                        // plain statement is used read-only.
                        if (sqlite3_prepare_v3(d->db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &rs,
                                               nullptr) == SQLITE_OK &&
                            rs) {
                            q.rowidStmt = rs;
                            q.rowidColumns = d->describe(rs, 1);
                            q.rowidTable = info->name;
                        } else {
                            sqlite3_finalize(rs);
                        }
                    }
                }
                if (q.rowidStmt) {
                    st = q.rowidStmt;
                    skip = 1;
                    r->cols = q.rowidColumns;
                    r->updatable = true;
                    // The cached query keeps the table's name, and its description is looked up
                    // afresh at each opening; without one the rows can be read but not edited.
                    r->table = d->tableInfo(q.rowidTable);
                    if (!r->table) r->updatable = false;
                }
            }
            if (!st) {
                st = q.stmt;
                r->cols = q.columns ? q.columns : std::make_shared<ColumnList>();
            }
        }
    }
    r->ncols = int(r->cols->size());
    // Ten columns give 1638 rows to a chunk. The inner max avoids dividing by zero columns, and
    // the outer one keeps a row wider than a chunk at one row each.
    r->chunkRows = std::max(1, Recordset::Impl::kChunkCells / std::max(r->ncols, 1));
    if (r->updatable) {
        const QString t = r->table->name.toUpper();
        // Columns are matched by the table and column they come from and not by their shown name,
        // so an alias stays editable; a calculated column keeps -1 and SetValue refuses it.
        r->tableCol.assign(size_t(r->ncols), -1);
        for (int i = 0; i < r->ncols; ++i) {
            const ColumnMeta& m = (*r->cols)[size_t(i)];
            if (m.table != t) continue;
            for (int c = 0; c < int(r->table->columns.size()); ++c)
                if (r->table->columns[size_t(c)].name.compare(m.origin, Qt::CaseInsensitive) == 0) r->tableCol[size_t(i)] = c;
        }
    }
    if (r->forward) {
        // A statement of its own, so that the cached one stays free for other readers of the
        // same text while this one is part-way.
        if (!ownStmt) {
            st = d->prepare(sqlite3_sql(st), src);
            ownStmt = true;
        }
        r->source = src;
        // From here the recordset owns the statement, and dropCursor both finalizes it and takes
        // it off the connection's list.
        r->cursor = st;
        d->cursors.push_back(r.get());
        d->bindParams(st, params, 1, 0, src);  // on failure the recordset finalizes it
        // Moves to the first row. With no rows, bof keeps its initial true and eof joins it, which
        // marks an empty recordset.
        r->step();
        return std::unique_ptr<Recordset>(new Recordset(std::move(r)));
    }
    try {
        // A cached statement must be reset for its next user, whether or not the reading fails;
        // one of our own is finalized instead, so the guard gets null.
        StmtReset reset{ownStmt ? nullptr : st};
        d->bindParams(st, params, 1, 0, src);
        r->materialise(st, skip, r->updatable);
    } catch (...) {
        if (ownStmt) sqlite3_finalize(st);
        throw;
    }
    if (ownStmt) sqlite3_finalize(st);
    if (r->rows > 0) {
        r->moveTo(0);
        // A table knows its full count at once. The others count the rows reached so far: with 500
        // rows a dynaset starts at 1, and moveTo raises it.
        r->known = r->type == dbOpenTable ? r->rows : 1;
    } else {
        r->bof = r->eof = true;
    }
    return std::unique_ptr<Recordset>(new Recordset(std::move(r)));
}

namespace detail {

void DetachCursors(Database::Impl& db)
{
    // Works on a copy, because dropCursor erases from db.cursors and would upset a loop over the
    // list itself. The recordsets live on without a cursor, and field reads on a row then throw
    // ObjectClosed.
    const std::vector<Recordset::Impl*> open = db.cursors;
    for (Recordset::Impl* r : open) r->dropCursor();
}

}  // namespace detail

}  // namespace dao
