// One SQLite connection: the Jet errors of its failures, its own statements, the cache of
// translated statements and table descriptions, closing.
#include "platform/dao/dao_internal.h"

#include <QRegularExpression>

namespace dao {

using namespace detail;

namespace {

// The trimmed text behind the first occurrence of prefix, or a null string when msg does not
// contain it.
QString After(const QString& msg, const QString& prefix)
{
    const qsizetype i = msg.indexOf(prefix);
    return i < 0 ? QString() : msg.mid(i + prefix.size()).trimmed();
}

}  // namespace

namespace detail {

// Other counts as DDL too, so query() caches such a statement with its translation alone and does
// not prepare it.
bool IsDdl(jet::StatementKind k)
{
    switch (k) {
    case jet::StatementKind::CreateTable:
    case jet::StatementKind::CreateIndex:
    case jet::StatementKind::AlterTable:
    case jet::StatementKind::DropTable:
    case jet::StatementKind::DropIndex:
    case jet::StatementKind::Other: return true;
    default: return false;
    }
}

static DaoError JetErrorFor(int rc, const QString& msg, const QString& jetSql, const QString& path);

// The Jet error for a SQLite failure, carrying SQLite's code and message.
DaoError MapError(int rc, const QString& msg, const QString& jetSql, const QString& path)
{
    DaoError e = JetErrorFor(rc, msg, jetSql, path);
    // The cause keeps SQLite's own code beside the Jet error; without a message, the generic text
    // for that code stands in.
    e.WithCause(rc, msg.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : msg);
    return e;
}

// A file that is damaged or of a format this SQLite does not read (a schema format number it does
// not know, as one changed header byte gives): SQLite reports the latter as a plain error.
bool IsDamage(int rc, const QString& msg)
{
    // The low byte of an extended code is its primary code, so every variant of SQLITE_CORRUPT is
    // caught as well.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
           (primary == SQLITE_ERROR && msg.startsWith(QLatin1String("unsupported file format")));
}

// Goes from the specific to the vague: damage first, then the primary result code, and for a code
// with no case of its own (a plain SQLITE_ERROR above all) the wording of the message. The tests
// on the text depend on SQLite's English messages and on their order here.
static DaoError JetErrorFor(int rc, const QString& msg, const QString& jetSql, const QString& path)
{
    // Must come before the switch: an unsupported file format arrives as plain SQLITE_ERROR and
    // would otherwise end up as a syntax error at the bottom.
    if (IsDamage(rc, msg)) return DaoError::Make(err::UnrecognizedFormat, path);
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        // Needs the extended code, which fail() supplies when it can. SQLITE_CONSTRAINT_UNIQUE,
        // for one, is 2067: its low byte 19 leads into this case, and the full value falls to the
        // default, a duplicate key.
        switch (rc) {
        case SQLITE_CONSTRAINT_CHECK: return DaoError::Make(err::FieldTooSmall);
        case SQLITE_CONSTRAINT_NOTNULL: {
            // "NOT NULL constraint failed: Orders.Price" becomes "Orders.Price", and the last part
            // after a dot, "Price", is the field named in the error.
            QString col = After(msg, QStringLiteral("failed:"));
            col = col.section('.', -1);
            return DaoError::Make(err::NullNotAllowed, col);
        }
        default: return DaoError::Make(err::DuplicateKey);
        }
    case SQLITE_INTERRUPT: return DaoError::Make(err::Cancelled);
    case SQLITE_NOMEM: return DaoError::Make(err::OutOfMemory);
    case SQLITE_FULL: return DaoError::Make(err::DiskFull);
    case SQLITE_READONLY: return DaoError::Make(err::NotUpdatable);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DaoError::Make(err::FileInUse, path);
    case SQLITE_IOERR: return DaoError::Make(err::DiskOrNetwork);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return DaoError::Make(err::UnrecognizedFormat, path);
    case SQLITE_CANTOPEN: return DaoError::Make(err::CannotOpen, path);
    case SQLITE_PERM:
    case SQLITE_AUTH: return DaoError::Make(err::NotUpdatable);
    default: break;
    }
    // Errors raised by the registered functions carry Jet's number first: "5: text" or "3075 text".
    static const QRegularExpression numbered(QStringLiteral("^(\\d{1,5})[: ]\\s*(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // "5: text" gives number 5 with "text"; a number with nothing behind it takes the standard
    // description of that number. This runs before the tests on SQLite's wording, so a function's
    // own error wins.
    if (auto m = numbered.match(msg); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        const QString text = m.captured(2);
        return DaoError(n, text.isEmpty() ? ErrorDescription(n) : text);
    }
    if (msg.startsWith(QLatin1String("no such table:")))
        return DaoError::Make(err::TableNotFound, After(msg, QStringLiteral("no such table:")).section('.', -1));
    // Jet takes a name it cannot resolve for a parameter without a value, so an unknown column is
    // reported as one missing parameter.
    if (msg.startsWith(QLatin1String("no such column:"))) return DaoError::Make(err::TooFewParameters, QStringLiteral("1"));
    if (msg.startsWith(QLatin1String("no such function:")))
        return DaoError::Make(err::UndefinedFunction, After(msg, QStringLiteral("no such function:")));
    if (msg.startsWith(QLatin1String("ambiguous column name:")))
        return DaoError::Make(err::AmbiguousField, After(msg, QStringLiteral("ambiguous column name:")));
    if (msg.startsWith(QLatin1String("duplicate column name:")))
        return DaoError::Make(err::FieldExists, After(msg, QStringLiteral("duplicate column name:")));
    if (msg.contains(QLatin1String("already exists"))) {
        static const QRegularExpression name(QStringLiteral("^(?:table|index|view|trigger) (.*) already exists"));
        auto m = name.match(msg);
        return DaoError::Make(err::ObjectExists, m.hasMatch() ? m.captured(1) : QString());
    }
    // The field is what stands between the first pair of double quotes: cannot drop PRIMARY KEY
    // column: "ID" gives ID.
    if (msg.contains(QLatin1String("drop column")) || msg.startsWith(QLatin1String("cannot drop")))
        return DaoError::Make(err::CannotDeleteField, msg.section('"', 1, 1));
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")) || msg.contains(QLatin1String("misuse of")) ||
        msg.contains(QLatin1String("wrong number of arguments")))
        return DaoError::Make(err::SyntaxError, jetSql);
    if (msg.contains(QLatin1String("cannot start a transaction within a transaction")) ||
        msg.contains(QLatin1String("cannot VACUUM from within a transaction")))
        return DaoError::Make(err::InvalidArgument);
    // Nothing matched: SQLite's message itself becomes the detail of a general statement error.
    return DaoError::Make(err::SyntaxErrorStatement, msg);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Database::Impl

Database::Impl::~Impl() { closeHandle(); }

void Database::Impl::ensureOpen() const
{
    if (!db) throw DaoError::Make(err::ObjectClosed);
}

// Runs from Close() and again from the destructor; the second call finds db null and stops early.
// The scratch database and the remembered CREATE texts go before that test, as they do not depend
// on db being open.
void Database::Impl::closeHandle()
{
    dropPendingColumns();
    knownTexts.clear();
    sqlite3_close_v2(scratch);
    scratch = nullptr;
    if (!db) return;
    // Cursors are detached while the statements and the handle still exist; the finalizing below
    // comes after it.
    detail::DetachCursors(*this);
    // Only the layer's own statements are finalized: the connection also holds statements that
    // SQLite's modules prepare for themselves (a virtual table's), which are theirs to free.
    for (auto& [k, q] : queries) {  // CachedQuery's destructor does not finalize: do it here
        sqlite3_finalize(q->stmt);
        sqlite3_finalize(q->rowidStmt);
    }
    queries.clear();
    for (auto& [k, st] : internal) sqlite3_finalize(st);
    internal.clear();
    // Goes up whenever cached internal statements are finalized in bulk, here, in
    // invalidateSchema() and in internalStmt(), so a statement pointer kept from an earlier serial
    // may be dead.
    ++stmtSerial;
    tables.clear();
    ForgetHandle(db);
    sqlite3_close_v2(db);
    db = nullptr;
    // The rows written are the closed handle's: no mark given before holds.
    forgetJournal();
    journaling = false;
}

// Drops everything derived from the schema: translated queries, internal statements and table
// descriptions, including the remembered absence of a table. Any CachedQuery reference or internal
// statement pointer obtained before this call is invalid afterwards.
void Database::Impl::invalidateSchema()
{
    // A change of the schema may change any row.
    forgetJournal();
    for (auto& [k, q] : queries) {
        sqlite3_finalize(q->stmt);
        sqlite3_finalize(q->rowidStmt);
    }
    queries.clear();
    for (auto& [k, st] : internal) sqlite3_finalize(st);
    internal.clear();
    ++stmtSerial;
    tables.clear();
}

// Turns the connection's last failure into a DaoError and always throws, so callers need no return
// after it. Inside a transaction it first brings txLevel and the pending columns into line with
// what SQLite has left of that transaction.
void Database::Impl::fail(int rc, const QString& jetSql)
{
    // A caller may come here after a call that did not itself report a failure; a success code
    // would not map to an error.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_ERROR;
    const int ext = sqlite3_extended_errcode(db);
    // The extended code is taken only if it belongs to the same primary code; otherwise it stems
    // from another call, and the caller's rc stands.
    if ((ext & 0xff) == (rc & 0xff)) rc = ext;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // Code and message are read and mapped before any rollback, because the next SQLite call on
    // this handle replaces them.
    DaoError e = MapError(rc, msg, jetSql, path);
    if (txLevel > 0) {
        const int primary = rc & 0xff;
        // Autocommit being on while txLevel is above 0 means that the transaction no longer exists
        // in SQLite.
        if (sqlite3_get_autocommit(db)) {
            // SQLite rolled the whole transaction back on its own (disk full, I/O error).
            txLevel = 0;
            dropPendingColumns();
        } else if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_NOMEM ||
                   primary == SQLITE_CORRUPT) {
            // Nothing half-written: the whole transaction goes.
            sqlite3_stmt* st = nullptr;
            while ((st = sqlite3_next_stmt(db, st)) != nullptr) sqlite3_reset(st);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            txLevel = 0;
            dropPendingColumns();
        }
        // Also reached when the transaction goes on after a lesser error, such as a constraint
        // failure.
        noteWrite();
    }
    throw e;
}

// Compiles one statement for long-term reuse, which the persistent flag tells SQLite. The caller
// owns the result and must finalize it; in this code the two statement caches do so.
sqlite3_stmt* Database::Impl::prepare(const std::string& sql, const QString& jetForErrors)
{
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(rc, jetForErrors);
    }
    if (!st) throw DaoError::Make(err::SyntaxError, jetForErrors);  // empty text
    return st;
}

// Returns the cached statement for exactly this text, preparing it on first use. The cache keeps
// ownership: callers reset the statement and never finalize it, and two users of the same text
// share one statement.
sqlite3_stmt* Database::Impl::internalStmt(const std::string& sql)
{
    auto it = internal.find(sql);
    if (it != internal.end()) return it->second;
    // At 500 entries all are dropped but the pinned one, so after the insertion below the cache
    // holds one or two statements.
    if (internal.size() >= 500) {
        // Many different texts (finds with their values written in): start over, keeping the
        // statement that a find is stepping through.
        for (auto e = internal.begin(); e != internal.end();) {
            if (e->second == pinned) {
                ++e;
                continue;
            }
            sqlite3_finalize(e->second);
            e = internal.erase(e);
        }
        ++stmtSerial;
    }
    sqlite3_stmt* st = prepare(sql, QString::fromStdString(sql));
    internal.emplace(sql, st);
    return st;
}

// Steps once only: for a statement that finishes in one step, or whose first row is enough. A row,
// if there is one, is ignored.
void Database::Impl::stepInternal(const std::string& sql)
{
    sqlite3_stmt* st = internalStmt(sql);
    StmtReset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(rc, QString::fromStdString(sql));
}

void Database::Impl::execInternal(const std::string& sql)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    // The message can be freed unread, since fail() takes it from the connection.
    sqlite3_free(msg);
    if (rc != SQLITE_OK) fail(rc, QString::fromStdString(sql));
}

// Describes a table or view, from the cache if possible. Spaces around the name, one pair of
// brackets and letter case do not matter: "[Orders]" is looked up as "Orders" and cached under
// "ORDERS". Returns nullptr when there is no such table; failures throw.
std::shared_ptr<TableInfo> Database::Impl::tableInfo(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith('[') && n.endsWith(']')) n = n.mid(1, n.size() - 2);
    const QString key = n.toUpper();
    if (auto it = tables.find(key); it != tables.end()) return it.value();
    sqlite3_stmt* st = internalStmt(
        "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
    StmtReset reset{st};
    const QByteArray u = n.toUtf8();
    if (const int brc = sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT); brc != SQLITE_OK)
        fail(brc, name);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) fail(rc, name);
        // The absence is cached too, so a table created later is found only after
        // invalidateSchema().
        tables.insert(key, nullptr);
        return nullptr;
    }
    auto info = std::make_shared<TableInfo>();
    const char* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const char* stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (!type || !stored) fail(SQLITE_NOMEM, name);  // a value that could not be read
    info->isView = QByteArray(type) == "view";
    info->name = QString::fromUtf8(stored);
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    info->autoincrement = !info->isView && sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    sqlite3_reset(st);

    // A listing that fails is an error, never an empty table: nothing is cached then.
    const std::string pragma = "PRAGMA table_info(" + QuoteIdent(info->name).toStdString() + ")";
    sqlite3_stmt* ti = nullptr;
    const int prc = sqlite3_prepare_v2(db, pragma.c_str(), -1, &ti, nullptr);
    if (prc != SQLITE_OK) {
        sqlite3_finalize(ti);
        fail(prc, name);
    }
    int pkCount = 0;
    int trc;
    while ((trc = sqlite3_step(ti)) == SQLITE_ROW) {
        TableColumn c;
        const char* column = reinterpret_cast<const char*>(sqlite3_column_text(ti, 1));
        if (!column) {
            trc = SQLITE_NOMEM;
            break;
        }
        c.name = QString::fromUtf8(column);
        c.declared = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ti, 2)));
        c.notNull = sqlite3_column_int(ti, 3) != 0;
        if (sqlite3_column_type(ti, 4) != SQLITE_NULL)
            c.defaultSql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ti, 4)));
        c.pk = sqlite3_column_int(ti, 5) != 0;
        if (c.pk) ++pkCount;
        info->columns.push_back(c);
    }
    sqlite3_finalize(ti);
    if (trc != SQLITE_DONE) fail(trc, name);
    if (info->columns.empty()) fail(SQLITE_CORRUPT, name);  // every table and view has a column
    for (int i = 0; i < int(info->columns.size()); ++i) {
        TableColumn& c = info->columns[i];
        // SQLite makes a column another name for the rowid only if it is the sole primary key
        // column and declared exactly INTEGER. "INT", or a key of two columns, leaves rowidColumn
        // as it was.
        if (c.pk && pkCount == 1 && !info->isView && c.declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            info->rowidColumn = i;
        c.jet = FromDeclaredType(c.declared, i == info->rowidColumn && info->autoincrement);
    }
    // Stored only once the description is complete; every failure above has thrown by now.
    tables.insert(key, info);
    return info;
}

// Builds the description of the result columns from index skip on: with 4 columns and skip 1, list
// entries 0 to 2 describe result columns 1 to 3. The type comes from the source table's column,
// else from the declared type, else it is left to the value.
std::shared_ptr<const ColumnList> Database::Impl::describe(sqlite3_stmt* st, int skip)
{
    auto list = std::make_shared<ColumnList>();
    const int n = sqlite3_column_count(st);
    for (int i = skip; i < n; ++i) {
        ColumnMeta m;
        m.name = QString::fromUtf8(sqlite3_column_name(st, i));
        m.key = NameKey(m.name);
        const char* decl = sqlite3_column_decltype(st, i);
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        bool found = false;
        if (table && origin) {
            m.table = QString::fromUtf8(table).toUpper();
            m.origin = QString::fromUtf8(origin);
            // Null for a table that sqlite_master does not list, such as sqlite_master itself; the
            // declared type then decides below.
            if (auto info = tableInfo(QString::fromUtf8(table))) {
                for (const TableColumn& c : info->columns) {
                    if (c.name.compare(m.origin, Qt::CaseInsensitive) == 0) {
                        m.type = c.jet.type;
                        m.size = c.jet.size;
                        m.attributes = c.jet.attributes;
                        m.conv = ConvForJetType(m.type);
                        found = true;
                        break;
                    }
                }
            }
        }
        if (!found) {
            if (decl) {
                // Without the table's description nothing tells whether the column counts up,
                // hence false.
                const JetColumnType t = FromDeclaredType(QString::fromUtf8(decl), false);
                m.type = t.type;
                m.size = t.size;
                m.attributes = t.attributes;
                m.conv = ConvForJetType(m.type);
            } else {
                m.type = dbText;  // an expression: the type follows the value
                m.size = 0;
                m.attributes = 0;
                m.conv = Conv::Auto;
            }
        }
        list->push_back(std::move(m));
    }
    list->IndexKeys();
    return list;
}

// Translates, prepares and describes a Jet statement once per exact text. The reference belongs to
// the cache and lasts until the schema is invalidated, the handle is closed or a full cache is
// emptied by a later call.
CachedQuery& Database::Impl::query(const QString& jetSql)
{
    if (auto it = queries.find(jetSql); it != queries.end()) return *it->second;
    auto q = std::make_unique<CachedQuery>();
    q->tr = jet::Translate(jetSql, lookup);
    if (q->tr.kind != jet::StatementKind::Crosstab && !IsDdl(q->tr.kind)) {
        q->stmt = prepare(q->tr.sql, jetSql);
        if (sqlite3_column_count(q->stmt) > 0) q->columns = describe(q->stmt, 0);
    }
    // The new entry is not yet in the map, so emptying the cache does not touch it.
    if (queries.size() >= 500) {
        for (auto& [k, old] : queries) {
            sqlite3_finalize(old->stmt);
            sqlite3_finalize(old->rowidStmt);
        }
        queries.clear();
    }
    // Moving the unique_ptr into the map does not move the object, so this reference stays good.
    auto& ref = *q;
    queries.emplace(jetSql, std::move(q));
    return ref;
}

// Binds params to the placeholders from number first (counted from 1) to the last; those before it
// are left to the caller. With 5 placeholders and first 3, three values are wanted, and two given
// raise TooFewParameters with "1". Surplus values are ignored.
void Database::Impl::bindParams(sqlite3_stmt* st, const Params& params, int first, int, const QString&)
{
    const int total = sqlite3_bind_parameter_count(st);
    const int wanted = total - (first - 1);
    if (wanted <= 0) return;
    if (int(params.size()) < wanted)
        throw DaoError::Make(err::TooFewParameters, QString::number(wanted - int(params.size())));
    for (int i = 0; i < wanted; ++i) BindValue(st, first + i, params[size_t(i)]);
}

void Database::Impl::installLookup()
{
    // Captures the bare Impl pointer, so the function must not be called after the Impl is gone.
    lookup = [self = this](const QString& table) -> std::optional<std::vector<jet::SchemaColumn>> {
        if (!self->db) return std::nullopt;
        std::shared_ptr<TableInfo> info;
        try {
            info = self->tableInfo(table);
        } catch (const DaoError&) {
            // A table that cannot be read looks to the translator like one that does not exist;
            // the error is not passed on from here.
            return std::nullopt;
        }
        if (!info) return std::nullopt;
        std::vector<jet::SchemaColumn> cols;
        cols.reserve(info->columns.size());
        for (const TableColumn& c : info->columns) cols.push_back({c.name, c.jet.type});
        return cols;
    };
}

Database::Database(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    d->installLookup();
}

Database::~Database()
{
    // An exception leaving a destructor would end the program, so a failure to close is swallowed.
    try {
        Close();
    } catch (...) {
    }
}

const QString& Database::Name() const { return d->path; }
bool Database::IsOpen() const { return d->db != nullptr; }
sqlite3* Database::Handle() const
{
    // The caller may run any SQL on the raw handle, so pending columns are written into the schema
    // first. That step can throw; a closed database gives null instead.
    if (d->db) d->flushColumns();
    return d->db;
}

// Uncommitted work is rolled back, not saved. Calling it on a closed database does nothing.
void Database::Close()
{
    if (!d->db) return;
    d->dropPendingColumns();  // only ever pending inside a transaction, which closing rolls back
    if (d->txLevel > 0) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->txLevel = 0;
    d->closeHandle();
}

std::int64_t testing::TextBytesConverted() { return detail::g_textBytesConverted; }
std::int64_t testing::LongTextBytesCopied() { return detail::g_longTextBytesCopied; }

}  // namespace dao
