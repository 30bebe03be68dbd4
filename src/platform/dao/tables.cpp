// The schema's tables: their definitions, creating them, appending and deleting fields.
#include "platform/dao/dao_internal.h"

#include <functional>

namespace dao {

using namespace detail;

// Returns the first field whose name matches without regard to case, or null. The pointer goes
// into `fields` and is good only as long as that vector is neither changed nor destroyed.
const FieldDef* TableDef::field(const QString& n) const
{
    for (const FieldDef& f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Schema

std::vector<TableDef> Database::TableDefs()
{
    d->ensureOpen();
    d->flushColumns();
    // The names are read to the end and the statement's guard is gone before GetTableDef runs
    // statements of its own.
    std::vector<QString> names;
    {
        // In LIKE an underscore matches any character, so it is escaped to stand for itself:
        // "sqlite_sequence" is left out, but a table named "sqliteX" is listed.
        sqlite3_stmt* st = d->internalStmt(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "AND name NOT LIKE 'MSys%' ORDER BY rowid");
        StmtReset reset{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            names.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        // Anything but SQLITE_DONE means the list was cut short, and a short list must not pass
        // for the whole schema.
        if (rc != SQLITE_DONE) d->fail(rc, QString());
    }
    // A name for which GetTableDef finds no table is left out of the result without an error.
    std::vector<TableDef> out;
    for (const QString& n : names)
        if (auto t = GetTableDef(n)) out.push_back(std::move(*t));
    return out;
}

// Puts a definition together from tableInfo and from SQLite's own listings: first the names of the
// table's indexes, then for each one its unique flag and its key columns. Views and unknown names
// give nullopt; a listing that fails throws.
std::optional<TableDef> Database::GetTableDef(const QString& name)
{
    d->ensureOpen();
    // Other tables' pending columns change nothing here.
    if (d->pendingFor(name)) d->flushColumns();
    auto info = d->tableInfo(name);
    if (!info || info->isView) return std::nullopt;
    TableDef def;
    def.name = info->name;
    for (const TableColumn& c : info->columns) def.fields.push_back({c.name, c.jet.type, c.jet.size, c.jet.attributes});
    std::vector<std::pair<QString, bool>> indexes;
    {
        // The condition on sql leaves out the automatic indexes SQLite makes for UNIQUE and
        // PRIMARY KEY constraints, which have no CREATE INDEX text.
        sqlite3_stmt* st = d->internalStmt(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
            "ORDER BY rowid");
        StmtReset reset{st};
        const QByteArray u = info->name.toUtf8();
        int rc = sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) d->fail(rc, name);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // An index in the schema has a name, so a null pointer means that SQLite had no memory
            // for the text. The code set here makes the check after the loop throw.
            if (!index) {
                rc = SQLITE_NOMEM;
                break;
            }
            indexes.emplace_back(QString::fromUtf8(index), false);
        }
        if (rc != SQLITE_DONE) d->fail(rc, name);
    }
    // Each listing that fails is an error, never an index without its properties. The names are
    // bound, never part of the text.
    const auto listing = [this, &name](const char* sql, const QStringList& names,
                                       const std::function<void(sqlite3_stmt*)>& row) {
        // `names` are bound in order to ?1, ?2 and so on, then `row` is called for each row. It
        // must copy what it needs, since column text is lost at the next step.
        sqlite3_stmt* st = d->internalStmt(sql);
        StmtReset reset{st};
        int rc = SQLITE_OK;
        for (int i = 0; i < names.size() && rc == SQLITE_OK; ++i) {
            const QByteArray u = names[i].toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; `u` is gone at the end of each round,
            // before the statement is stepped.
            rc = sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
            // The normal end is turned into SQLITE_OK so that the one test below covers failed
            // binding and failed stepping alike.
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) d->fail(rc, name);
    };
    for (auto& [sqliteName, unused] : indexes) {
        IndexDef idx;
        // CreateTable stores an index under the name SqliteIndexName makes of table and index;
        // here the stored name is turned back for the definition.
        idx.name = jet::JetIndexName(info->name, sqliteName);
        bool listed = false;
        listing("SELECT \"unique\" FROM pragma_index_list(?1) WHERE name = ?2", {info->name, sqliteName},
                [&](sqlite3_stmt* st) {
                    idx.unique = sqlite3_column_int(st, 0) != 0;
                    listed = true;
                });
        if (!listed) d->fail(SQLITE_CORRUPT, name);  // the schema lists an index its table does not have
        QStringList parts;
        bool unreadable = false;
        listing("SELECT seqno, cid, name, desc, coll, key FROM pragma_index_xinfo(?1)", {sqliteName}, [&](sqlite3_stmt* st) {
            if (sqlite3_column_int(st, 5) == 0) return;  // the rowid that every index carries
            const char* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            // A NULL name is no failure: SQLite gives it for an indexed expression, and the part
            // is then a bare sign. A null pointer for a value that is not NULL means the text
            // could not be had.
            if (!col && sqlite3_column_type(st, 2) != SQLITE_NULL) unreadable = true;
            parts << (sqlite3_column_int(st, 3) ? QStringLiteral("-") : QStringLiteral("+")) +
                         QString::fromUtf8(col ? col : "");
        });
        if (unreadable || parts.isEmpty()) d->fail(SQLITE_NOMEM, name);
        // An index on A ascending and B descending becomes "+A;-B", the form that CreateTable
        // splits again.
        idx.fields = parts.join(';');
        // mid(1) drops the sign, so "+Id" is compared as "Id". The test for a negative rowidColumn
        // must come first, as that value cannot index the columns.
        const bool onKey = parts.size() == 1 && info->rowidColumn >= 0 &&
                           parts[0].mid(1).compare(info->columns[size_t(info->rowidColumn)].name, Qt::CaseInsensitive) == 0;
        // SQLite's listings do not say which index was meant as primary, so it is worked out:
        // unique, and either on the rowid column alone or named PrimaryKey. The name without
        // uniqueness is not enough.
        idx.primary = idx.unique && (onKey || idx.name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0);
        def.indexes.push_back(idx);
    }
    return def;
}

bool Database::TableExists(const QString& name)
{
    d->ensureOpen();
    // Other tables' pending columns change nothing here.
    if (d->pendingFor(name)) d->flushColumns();
    auto info = d->tableInfo(name);
    // A view of that name does not count as a table.
    return info && !info->isView;
}

// Makes the table and its indexes as one unit. Outside a transaction a savepoint of its own undoes
// everything on failure; inside one, undoing is left to the caller's transaction.
void Database::CreateTable(const TableDef& def)
{
    d->ensureOpen();
    d->flushColumns();
    // Views are not told apart here, so a view of the same name is also an ObjectExists error.
    if (d->tableInfo(def.name)) throw DaoError::Make(err::ObjectExists, def.name);
    if (def.fields.empty()) throw DaoError::Make(err::InvalidArgument);
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << ColumnDefinitionSql(f);
    std::string sql = ("CREATE TABLE " + QuoteIdent(def.name) + " (" + cols.join(QStringLiteral(", ")) + ")").toStdString();
    const bool ownTx = d->txLevel == 0;
    // With no transaction open, SAVEPOINT starts one, and releasing this outermost savepoint
    // commits it.
    if (ownTx) d->execInternal("SAVEPOINT dao_create");
    try {
        d->execInternal(sql);
        for (const IndexDef& idx : def.indexes) {
            QStringList parts;
            for (const QString& p : idx.fields.split(';', Qt::SkipEmptyParts)) {
                const QString t = p.trimmed();
                if (t.isEmpty()) continue;
                // The sign is optional and ascending is the default: "A; -B" gives A and B DESC.
                const bool desc = t.startsWith('-');
                const QString col = (t.startsWith('-') || t.startsWith('+')) ? t.mid(1) : t;
                parts << QuoteIdent(col) + (desc ? QStringLiteral(" DESC") : QString());
            }
            // An index that names no columns is skipped without an error.
            if (parts.isEmpty()) continue;
            // A primary index is made as a unique one; no PRIMARY KEY clause is written here.
            // Index names share one namespace across the whole database in SQLite, so the stored
            // name is built from the table's name as well.
            const QString s = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                  .arg(idx.unique || idx.primary ? QStringLiteral("UNIQUE ") : QString(),
                                       QuoteIdent(jet::SqliteIndexName(def.name, idx.name)), QuoteIdent(def.name),
                                       parts.join(QStringLiteral(", ")));
            d->execInternal(s.toStdString());
        }
        // Inside the try block, so that a commit that fails is rolled back like any other step.
        if (ownTx) d->execInternal("RELEASE dao_create");
    } catch (...) {
        // ROLLBACK TO undoes the work but keeps the savepoint, so RELEASE must follow to end the
        // transaction. The result is not checked: the exception passed on is the first error.
        if (ownTx) {
            sqlite3_exec(d->db, "ROLLBACK TO dao_create; RELEASE dao_create", nullptr, nullptr, nullptr);
        }
        d->invalidateSchema();
        throw;
    }
    d->invalidateSchema();
    d->noteWrite();
}

// A column is either queued by deferColumn, to be written at a later flush, or added at once.
// Unlike the other schema methods this one does not flush at the start, so columns already waiting
// stay queued and the name is checked against them as well.
void Database::AppendField(const QString& table, const FieldDef& field)
{
    d->ensureOpen();
    auto info = d->tableInfo(table);
    if (!info || info->isView) throw DaoError::Make(err::ItemNotFound);
    // The table as stored, and the columns still waiting to be written into it.
    for (const TableColumn& c : info->columns)
        if (c.name.compare(field.name, Qt::CaseInsensitive) == 0) throw DaoError::Make(err::FieldExists, field.name);
    if (const auto* pending = d->pendingFor(info->name))
        for (const QString& c : pending->columns)
            if (c.compare(field.name, Qt::CaseInsensitive) == 0) throw DaoError::Make(err::FieldExists, field.name);
    if (field.name.trimmed().isEmpty()) throw DaoError::Make(err::InvalidArgument);
    // Counter fields are refused before anything is queued or written.
    if (field.attributes & dbAutoIncrField) throw DaoError::Make(err::InvalidArgument);
    const QString definition = ColumnDefinitionSql(field);
    if (d->deferColumn(info->name, field, definition)) {
        d->noteWrite();
        return;
    }
    // The waiting columns are written first, so that the new one comes after them.
    d->flushColumns();
    const std::string sql = ("ALTER TABLE " + QuoteIdent(info->name) + " ADD COLUMN " + definition).toStdString();
    d->invalidateSchema();
    d->execInternal(sql);
    d->noteWrite();
}

void Database::DeleteField(const QString& table, const QString& field)
{
    d->ensureOpen();
    // Flushed before the lookup, so that a column appended a moment ago is found and can be
    // dropped.
    d->flushColumns();
    auto info = d->tableInfo(table);
    if (!info || info->isView) throw DaoError::Make(err::ItemNotFound);
    const TableColumn* col = nullptr;
    for (const TableColumn& c : info->columns)
        if (c.name.compare(field, Qt::CaseInsensitive) == 0) col = &c;
    if (!col) throw DaoError::Make(err::ItemNotFound);
    const std::string sql = ("ALTER TABLE " + QuoteIdent(info->name) + " DROP COLUMN " + QuoteIdent(col->name)).toStdString();
    // Copied because `col` points into `info`, and the name is still needed for the error after
    // invalidateSchema.
    const QString name = col->name;
    d->invalidateSchema();
    char* msg = nullptr;
    const int rc = sqlite3_exec(d->db, sql.c_str(), nullptr, nullptr, &msg);
    // SQLite allocates the message and the caller has to free it, though only the code is used;
    // freeing null does nothing.
    sqlite3_free(msg);
    if (rc != SQLITE_OK) {
        // The low byte is the primary code of an extended one: 257 & 0xff is 1, SQLITE_ERROR.
        // SQLite answers so when it refuses the drop, for example of an indexed column. Other
        // failures, such as a busy database, go to fail.
        if ((rc & 0xff) == SQLITE_ERROR) throw DaoError::Make(err::CannotDeleteField, name);
        d->fail(rc, QString::fromStdString(sql));
    }
    d->noteWrite();
}

}  // namespace dao
