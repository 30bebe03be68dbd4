// Statements run on a connection: Execute, first-row values, translations and query plans.
#include "platform/dao/dao_internal.h"

#include <cstring>

namespace dao {

using namespace detail;

// Two paths run here. DDL is prepared afresh and finalized in this method; any other statement
// uses the one kept in `q`. Rows are of no use to the caller, so Select and Crosstab are refused
// before anything runs.
void Database::Execute(const QString& jetSql, const Params& params)
{
    d->ensureOpen();
    d->flushColumns();
    // Zeroed before the statement is looked up, so one that is refused, fails or is DDL leaves 0
    // and not the count of an earlier call.
    d->recordsAffected = 0;
    CachedQuery& q = d->query(jetSql);
    const jet::StatementKind kind = q.tr.kind;
    if (kind == jet::StatementKind::Select || kind == jet::StatementKind::Crosstab)
        throw DaoError::Make(err::CannotExecuteSelect);
    if (IsDdl(kind)) {
        const std::string sql = q.tr.sql;
        // Throws ItemNotFound when SQLite's message says that a column or index does not exist, as
        // in "no such index: X". For other messages it returns, and the caller goes on to d->fail.
        // It reads the connection's last error, so it must run before another call on the
        // connection replaces that.
        auto missingItem = [&] {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
            if (msg.startsWith(QLatin1String("no such column")) || msg.startsWith(QLatin1String("no such index")))
                throw DaoError::Make(err::ItemNotFound);
        };
        sqlite3_stmt* st = nullptr;
        const int prc = sqlite3_prepare_v2(d->db, sql.c_str(), int(sql.size()), &st, nullptr);
        if (prc != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            missingItem();
            d->fail(prc, jetSql);
        }
        try {
            d->bindParams(st, params, 1, 0, jetSql);
        } catch (...) {
            // This statement has no guard object, so the way out by exception has to finalize it
            // by hand.
            sqlite3_finalize(st);
            throw;
        }
        int rc;
        // Rows that come back are passed over; the statement has finished its work only when
        // stepping ends with SQLITE_DONE.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);  // leaves its error on the connection for fail()
            missingItem();
            d->fail(rc, jetSql);
        }
        sqlite3_finalize(st);
        // Reached only after the DDL ran to its end. The return below skips sqlite3_changes, which
        // DDL does not set and which would still hold the count of an earlier INSERT, UPDATE or
        // DELETE.
        d->invalidateSchema();
        d->noteWrite();
        return;
    }
    sqlite3_stmt* st = q.stmt;
    // Stands before the binding so that its destructor also runs when bindParams or fail throws.
    StmtReset reset{st};
    d->bindParams(st, params, 1, q.tr.parameterCount, jetSql);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // Noted before the result is checked, so a statement that failed part way counts as a write
    // too.
    d->noteWrite();
    if (rc != SQLITE_DONE) d->fail(rc, jetSql);
    // SQLite counts the rows the statement changed directly, without those changed by triggers or
    // foreign key actions.
    d->recordsAffected = sqlite3_changes(d->db);
}

int Database::RecordsAffected() const { return d->recordsAffected; }

// The field is resolved before the statement is stepped, so an unknown name throws even when there
// are no rows. A crosstab goes through a recordset instead, and there an empty result returns
// before the name is looked at.
std::optional<FieldValue> Database::FirstRowValue(const QString& jetSql, const QString& field, const Params& params)
{
    d->ensureOpen();
    d->flushColumns();
    CachedQuery& q = d->query(jetSql);
    if (q.tr.kind == jet::StatementKind::Crosstab) {
        auto rs = OpenRecordset(jetSql, dbOpenSnapshot, params);
        if (rs->Eof()) return std::nullopt;
        return rs->Fields(field).Value();
    }
    if (!q.stmt || !q.columns) throw DaoError::Make(err::ItemNotFound);
    int index;
    // The index is kept under the caller's exact spelling, so the search below runs once for each
    // spelling of a kept query. Names that are not found are not kept.
    if (auto it = q.fieldIndex.find(field); it != q.fieldIndex.end()) {
        index = it.value();
    } else {
        index = -1;
        const QString key = NameKey(field);
        // Only the last dot separates table and column: "A.B.Id" gives the column "Id" and the
        // table "A.B". Without a dot the table stays empty, which turns off the table comparisons
        // below.
        const QString col = key.contains('.') ? NameKey(key.section('.', -1)) : key;
        const QString table = key.contains('.') ? NameKey(key.section('.', 0, -2)) : QString();
        for (int i = 0; i < int(q.columns->size()) && index < 0; ++i) {
            const ColumnMeta& m = (*q.columns)[size_t(i)];
            if (m.key == key || (!table.isEmpty() && m.key == col && m.table == table)) index = i;
        }
        // Second pass, for a qualified name that matched no column together with its table: the
        // first column with the bare name is taken, whatever its table.
        for (int i = 0; i < int(q.columns->size()) && index < 0 && !table.isEmpty(); ++i)
            if ((*q.columns)[size_t(i)].key == col) index = i;
        if (index < 0) throw DaoError::Make(err::ItemNotFound);
        q.fieldIndex.insert(field, index);
    }
    sqlite3_stmt* st = q.stmt;
    StmtReset reset{st};
    d->bindParams(st, params, 1, q.tr.parameterCount, jetSql);
    // One step is enough; the rows after the first are not fetched.
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) d->fail(rc, jetSql);
    // The value is read while the statement still stands on its row: the result is built before
    // the destructor of `reset` runs.
    return ReadColumn(st, index, (*q.columns)[size_t(index)].conv);
}

// Reads the whole first row of a Select; other kinds, crosstabs included, are an InvalidArgument.
// The names are filled before the statement runs, so they are there even when the result is false
// for no rows. `values` is left as it was in that case.
bool Database::FirstRowValues(const QString& jetSql, const Params& params, std::vector<FieldValue>& values,
                              QStringList* names)
{
    d->ensureOpen();
    d->flushColumns();
    CachedQuery& q = d->query(jetSql);
    if (q.tr.kind != jet::StatementKind::Select || !q.stmt || !q.columns) throw DaoError::Make(err::InvalidArgument);
    const ColumnList& cols = *q.columns;
    if (names) {
        names->clear();
        for (const ColumnMeta& m : cols) *names << m.name;
    }
    sqlite3_stmt* st = q.stmt;
    StmtReset reset{st};
    d->bindParams(st, params, 1, q.tr.parameterCount, jetSql);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) d->fail(rc, jetSql);
    values.resize(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) values[i] = ReadColumn(st, int(i), cols[i].conv);
    return true;
}

QString Database::TranslateSql(const QString& jetSql)
{
    // The connection need not be open for a translation; columns are flushed only when there is a
    // database to write them to.
    if (d->db) d->flushColumns();
    return QString::fromStdString(jet::Translate(jetSql, d->lookup).sql);
}

// The steps of EXPLAIN QUERY PLAN of a statement in SQLite's text; `source` names it in errors.
static QStringList PlanSteps(Database::Impl& d, const std::string& sqliteSql, const QString& source)
{
    // SQLite describes the plan without running the statement. Its rows hold id, parent, notused
    // and detail, so the text is column 3; the parent is not read, and the nesting of the steps is
    // lost.
    const std::string sql = "EXPLAIN QUERY PLAN " + sqliteSql;
    sqlite3_stmt* st = nullptr;
    const int prc = sqlite3_prepare_v2(d.db, sql.c_str(), int(sql.size()), &st, nullptr);
    if (prc != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        d.fail(prc, source);
    }
    QStringList steps;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) d.fail(rc, source);
    return steps;
}

// Judges by SQLite's plan whether rows come straight from walking tables and indexes. A step such
// as "USE TEMP B-TREE FOR ORDER BY" means that rows are gathered and sorted first, so the answer
// is false. Statements other than Select give false without a plan.
bool Database::ReadsInOrder(const QString& jetSql)
{
    d->ensureOpen();
    d->flushColumns();
    const jet::Translation tr = jet::Translate(jetSql, d->lookup);
    if (tr.kind != jet::StatementKind::Select) return false;
    for (const QString& step : PlanSteps(*d, tr.sql, jetSql))
        if (step.contains(QLatin1String("USE TEMP B-TREE")) || step.contains(QLatin1String("MATERIALIZE")))
            return false;
    return true;
}

QStringList Database::QueryPlan(const QString& sqliteSql)
{
    d->ensureOpen();
    d->flushColumns();
    // The text is already SQLite's and goes in untranslated; it also serves as the source named in
    // errors.
    return PlanSteps(*d, sqliteSql.toStdString(), sqliteSql);
}

// SQLite's trace of statements started: each one's text to the connection's watch.
static int TellStatement(unsigned type, void* watch, void*, void* text)
{
    // From "-- SELECT 1" the watch gets "SELECT 1". "-- TRIGGER t" keeps its dashes here and is
    // dropped by the second test.
    if (type == SQLITE_TRACE_STMT && text) {
        const char* sql = static_cast<const char*>(text);
        // A statement started while another one runs on the connection (from a progress tick)
        // comes as "-- " and its text: it is told like any other, as it is what the watch is for.
        if (std::strncmp(sql, "-- ", 3) == 0 && std::strncmp(sql, "-- TRIGGER ", 11) != 0)
            sql += 3;
        // A trigger's program comes as a comment: there are none in the program's files.
        if (std::strncmp(sql, "--", 2) != 0)
            (*static_cast<const std::function<void(const QString&)>*>(watch))(QString::fromUtf8(sql));
    }
    return 0;
}

void Database::WatchStatements(std::function<void(const QString& sqliteSql)> watch)
{
    d->ensureOpen();
    // SQLite is given the address of this member, not a copy, so the function must be in place
    // before the trace is set. An empty function turns the trace off.
    d->watch = std::move(watch);
    if (d->watch)
        sqlite3_trace_v2(d->db, SQLITE_TRACE_STMT, &TellStatement, &d->watch);
    else
        sqlite3_trace_v2(d->db, 0, nullptr, nullptr);
}

}  // namespace dao
