// What an open checks before the file is worked on: the schema objects that the caller's gate
// judges, and SQLite's check of the file's pages.
#include "platform/dao/dao_internal.h"

#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace dao {

using namespace detail;

namespace {

std::atomic<int> g_quickChecks{0};

}  // namespace

namespace detail {

// PRAGMA quick_check(1) on a connection: SQLITE_OK with ok telling whether the file passed (and
// finding what it found), or the code of a failure to run it.
int RunQuickCheck(sqlite3* db, bool& ok, QString& finding)
{
    ++g_quickChecks;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        ok = text && std::strcmp(text, "ok") == 0;
        finding = QString::fromUtf8(text ? text : "");
        rc = SQLITE_OK;
    } else {
        ok = true;
        finding = QString::fromUtf8(sqlite3_errmsg(db));
        rc = sqlite3_extended_errcode(db);
    }
    sqlite3_finalize(st);
    return rc;
}

// A damaged file's error: 3343 with what the check found.
void ThrowIfDamaged(int rc, bool ok, const QString& finding, const QString& path)
{
    if (!ok || IsDamage(rc, finding))
        throw DaoError::Make(err::UnrecognizedFormat, path)
            .WithCause(ok ? rc : SQLITE_CORRUPT, QStringLiteral("quick_check: ") + finding);
}

// The gate of an open, given the schema of the connection (the layer's own reading of it) unless
// SQLite cannot read the schema at all: nothing of it can run then, and what stops the reading
// stops the check of the pages too, which reports it.
void PassGate(Database::Impl& connection, const SchemaGate& gate)
{
    if (!gate) return;
    // A schema that SQLite itself cannot load (a row it finds malformed: a rootpage it cannot
    // use, a CREATE text it cannot read) is damage, told as the gate tells what it refuses.
    if (const int rc = sqlite3_exec(connection.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(connection.db);
        const QString msg = QString::fromUtf8(sqlite3_errmsg(connection.db));
        if (IsDamage(ext, msg)) throw DaoError::Make(err::UnrecognizedFormat, connection.path).WithCause(ext, msg);
        return;
    }
    gate(connection.schemaObjects());
}

// PRAGMA quick_check of a file, on a read-only connection of its own before the file is opened
// for work (a connection that may write takes about twice as long over the same pages). A file
// that another connection holds is left to the open, which reports it in use. False when the file
// could not be checked because it needs recovery first (a hot journal left by a program that
// stopped in the middle of a write: only a connection that may write rolls it back).
// SQLite checks the pages inside one step of its machine, where its progress handler is never
// called: with the caller's way of making a call that blocks, the check is made that way (off the
// thread that opens, which keeps the windows answering).
// The order of a file's indexes (IndexesOutOfOrder), read on a thread and a read-only connection
// of its own while the pages are checked: the check reads every page anyway, and the two take
// about the time of the longer one.
class OrderScan {
public:
    OrderScan(const QString& path, const std::atomic<bool>* cancel) : thread_([this, path, cancel] { Run(path, cancel); }) {}
    ~OrderScan()
    {
        if (thread_.joinable()) thread_.join();
    }
    OrderScan(const OrderScan&) = delete;
    OrderScan& operator=(const OrderScan&) = delete;

    // Once the scan has ended: the indexes out of order, or what stopped the scan, thrown.
    QStringList Result()
    {
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
        return found_;
    }

private:
    void Run(const QString& path, const std::atomic<bool>* cancel)
    {
        sqlite3* db = nullptr;
        const QByteArray p = QFile::encodeName(path);
        try {
            int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc == SQLITE_OK) rc = PrepareConnection(db);  // the indexes use the RUNOCASE collation
            if (rc != SQLITE_OK) throw MapError(rc, QString(), QString(), path);
            const InterruptOnCancel interruptible(db, cancel);  // the user may stop the open
            found_ = IndexesOutOfOrder(db, path);
        } catch (...) {
            failure_ = std::current_exception();
        }
        ForgetHandle(db);
        sqlite3_close_v2(db);
    }

    QStringList found_;
    std::exception_ptr failure_;
    std::thread thread_;  // last: it starts once the rest is there
};

bool QuickCheck(const QString& path, const SchemaGate& gate, const BlockingCall& blocking, std::optional<QStringList>* outOfOrder)
{
    // A file in WAL mode gets the index of its log (-shm) from the first connection that reads
    // it, and keeps it after a connection that may not write closes. What the check made beside a
    // file that nobody else had open is the check's own: it goes when the check ends.
    const QString shm = path + QStringLiteral("-shm"), wal = path + QStringLiteral("-wal");
    const bool hadShm = QFileInfo::exists(shm), hadWal = QFileInfo::exists(wal);
    struct Leftovers {
        const QString& shm;
        const QString& wal;
        bool hadShm, hadWal;
        ~Leftovers()
        {
            if (!hadShm) QFile::remove(shm);
            if (!hadWal && QFileInfo(wal).size() == 0) QFile::remove(wal);
        }
    };
    const Leftovers leftovers{shm, wal, hadShm, hadWal};  // outlives the probe's connection
    Database::Impl probe;  // holds the connection of the check until it ends, however it ends
    probe.path = path;
    probe.readOnly = true;
    probe.installLookup();
    const QByteArray p = QFile::encodeName(path);
    int rc = sqlite3_open_v2(p.constData(), &probe.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // The user may stop the check (CancelScope), also in the middle of the pages.
    const InterruptOnCancel interruptible(probe.db);
    QString finding;
    bool ok = true;
    if (rc == SQLITE_OK) rc = PrepareConnection(probe.db);  // the indexes use the RUNOCASE collation
    // A file that needs recovery first is checked by the open, once its connection has rolled the
    // interrupted write back.
    if (rc == SQLITE_OK) {
        const int read = sqlite3_exec(probe.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (read == SQLITE_READONLY_ROLLBACK || read == SQLITE_READONLY_RECOVERY) rc = read;
    }
    if (rc == SQLITE_OK) {
        // What the check evaluates (CHECK constraints, generated columns) is the gate's first.
        PassGate(probe, gate);
        std::optional<OrderScan> scan;
        if (outOfOrder) scan.emplace(path, CancelFlag());
        if (blocking)
            blocking([&] { rc = RunQuickCheck(probe.db, ok, finding); });
        else
            rc = RunQuickCheck(probe.db, ok, finding);
        // The order counts for a file that passed; a damaged one is told as damaged.
        if (scan && rc == SQLITE_OK && ok) *outOfOrder = scan->Result();
    }
    probe.closeHandle();
    if ((rc & 0xff) == SQLITE_INTERRUPT) throw DaoError::Make(err::Cancelled);
    ThrowIfDamaged(rc, ok, finding, path);
    // Any other failure (a lock) is the open's.
    return rc != SQLITE_READONLY_ROLLBACK && rc != SQLITE_READONLY_RECOVERY;
}

}  // namespace detail

namespace {

// One token of an SQLite text, as the schema's CREATE texts are read here.
struct SqlToken {
    enum Kind { Word, Quoted, String, Blob, Number, Op };
    Kind kind;
    qsizetype at, size;  // where it stands in the text
};

// The tokens of an SQLite text, comments and blanks left out. A text that does not end where it
// should (an open quote or comment) gives its tokens so far and then one token of the rest.
std::vector<SqlToken> SqlTokens(const QString& sql)
{
    std::vector<SqlToken> out;
    const qsizetype n = sql.size();
    const auto closeAt = [&](qsizetype from, QChar close, bool doubled) {
        for (qsizetype p = from; p < n; ++p) {
            if (sql[p] != close) continue;
            if (doubled && p + 1 < n && sql[p + 1] == close) {
                ++p;
                continue;
            }
            return p + 1;
        }
        return n;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype eol = sql.indexOf(u'\n', i);
            i = eol < 0 ? n : eol + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'') {
            const qsizetype e = closeAt(i + 1, u'\'', true);
            out.push_back({SqlToken::String, i, e - i});
            i = e;
        } else if ((c == u'x' || c == u'X') && i + 1 < n && sql[i + 1] == u'\'') {
            const qsizetype e = closeAt(i + 2, u'\'', false);
            out.push_back({SqlToken::Blob, i, e - i});
            i = e;
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const qsizetype e = closeAt(i + 1, c == u'[' ? u']' : c, c != u'[');
            out.push_back({SqlToken::Quoted, i, e - i});
            i = e;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype e = i;
            while (e < n && (sql[e].isLetterOrNumber() || sql[e] == u'.' || sql[e] == u'_' ||
                             ((sql[e] == u'+' || sql[e] == u'-') && (sql[e - 1] == u'e' || sql[e - 1] == u'E'))))
                ++e;
            out.push_back({SqlToken::Number, i, e - i});
            i = e;
        } else if (c.isLetter() || c == u'_' || c.unicode() >= 0x80) {
            qsizetype e = i;
            while (e < n && (sql[e].isLetterOrNumber() || sql[e] == u'_' || sql[e] == u'$' || sql[e].unicode() >= 0x80)) ++e;
            out.push_back({SqlToken::Word, i, e - i});
            i = e;
        } else {
            static const char* const pairs[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>", "->"};
            qsizetype size = 1;
            for (const char* pair : pairs)
                if (sql.mid(i, 2) == QLatin1String(pair)) size = 2;
            out.push_back({SqlToken::Op, i, size});
            i += size;
        }
    }
    return out;
}

// A column's DEFAULT as pragma table_xinfo gives it (without its parentheses) that is a plain
// value: a number with or without its sign, a text, a blob, NULL, TRUE, FALSE or one of the
// CURRENT_ keywords. Anything else is an expression.
bool PlainDefault(const QString& text)
{
    const std::vector<SqlToken> t = SqlTokens(text);
    const auto word = [&](const SqlToken& k, const char* w) {
        return k.kind == SqlToken::Word && QStringView(text).mid(k.at, k.size).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    if (t.size() == 2 && t[0].kind == SqlToken::Op && (text[t[0].at] == u'-' || text[t[0].at] == u'+'))
        return t[1].kind == SqlToken::Number;
    if (t.size() != 1) return false;
    if (t[0].kind == SqlToken::Number || t[0].kind == SqlToken::String || t[0].kind == SqlToken::Blob) return true;
    for (const char* w : {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"})
        if (word(t[0], w)) return true;
    return false;
}

// The first CHECK constraint or generated column of a table's CREATE text that the layer does not
// write, from its keyword to its closing parenthesis; empty when there is none. The layer's own
// CHECK is a Text column's size check, "CHECK(length([NAME])<=n)".
QString ForeignTableClause(const QString& sql)
{
    const std::vector<SqlToken> t = SqlTokens(sql);
    const auto text = [&](const SqlToken& k) { return QStringView(sql).mid(k.at, k.size); };
    const auto is = [&](size_t i, SqlToken::Kind kind, const char* w = nullptr) {
        return i < t.size() && t[i].kind == kind &&
               (!w || text(t[i]).compare(QLatin1String(w), Qt::CaseInsensitive) == 0);
    };
    for (size_t i = 0; i < t.size(); ++i) {
        // CHECK (...) and [GENERATED ALWAYS] AS (...); AS stands nowhere else in a CREATE TABLE.
        if (!is(i, SqlToken::Word, "CHECK") && !is(i, SqlToken::Word, "AS")) continue;
        size_t close = i + 1;
        for (int depth = 0; close < t.size(); ++close) {
            if (is(close, SqlToken::Op, "(")) ++depth;
            else if (is(close, SqlToken::Op, ")") && --depth <= 0) break;
        }
        const bool sizeCheck = is(i, SqlToken::Word, "CHECK") && close == i + 8 && is(i + 1, SqlToken::Op, "(") &&
                               is(i + 2, SqlToken::Word, "length") && is(i + 3, SqlToken::Op, "(") &&
                               (is(i + 4, SqlToken::Quoted) || is(i + 4, SqlToken::Word)) &&
                               is(i + 5, SqlToken::Op, ")") && is(i + 6, SqlToken::Op, "<=") &&
                               is(i + 7, SqlToken::Number) && is(i + 8, SqlToken::Op, ")");
        if (sizeCheck) {
            i += 8;
            continue;
        }
        const qsizetype to = close < t.size() ? t[close].at + 1 : sql.size();
        return sql.mid(t[i].at, to - t[i].at);
    }
    return {};
}

// Whether SQLite makes a virtual table of a CREATE text of the schema: its tokens, read as
// SQLite's parser reads them (comments, blanks and line ends between them, any case), begin
// CREATE VIRTUAL TABLE. SQLite goes by the text alone: the row's rootpage does not count. A text
// with TEMP before VIRTUAL, which SQLite refuses, counts as well.
bool MakesVirtualTable(const QString& sql)
{
    const std::vector<SqlToken> t = SqlTokens(sql);
    const auto word = [&](size_t i, const char* w) {
        return i < t.size() && t[i].kind == SqlToken::Word &&
               QStringView(sql).mid(t[i].at, t[i].size).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    };
    if (!word(0, "CREATE")) return false;
    const size_t i = word(1, "TEMP") || word(1, "TEMPORARY") ? 2 : 1;
    return word(i, "VIRTUAL");
}

// What is wrong with the rootpage of a row of sqlite_master (SchemaObject::malformed): SQLite
// writes a positive integer for a table or index (the first page of its b-tree) and the integer 0
// for a view or trigger. Empty when it is such.
QString MalformedRootPage(const QString& type, int rootType, sqlite3_int64 rootPage, const QString& rootText)
{
    const bool pages = type == QLatin1String("table") || type == QLatin1String("index");
    const bool ok = rootType == SQLITE_INTEGER && (pages ? rootPage > 0 : rootPage == 0);
    return ok ? QString() : QStringLiteral("rootpage ") + (rootType == SQLITE_NULL ? QStringLiteral("NULL") : rootText);
}

// An identifier as SQLite reads it in double quotes.
std::string Quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + q + QLatin1Char('"')).toStdString();
}

// What SQLite says when it prepares sql on the connection (and what a failure says), empty when
// it prepares it. The statement is never stepped.
QString PrepareFailure(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr);
    const QString msg = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return msg;
}

// The collations the connection knows, asked of SQLite once each: a comparison under a collation
// that is not registered (and that the connection's collation-needed callback, if any, did not
// register) does not prepare.
class CollationCheck {
public:
    explicit CollationCheck(sqlite3* db) : db_(db) {}
    // Empty when the connection has the collation; SQLite's words when it has not.
    QString missing(const QString& name)
    {
        const auto it = known_.find(name);
        if (it != known_.end()) return it->second;
        const QString said = PrepareFailure(db_, "SELECT 'a' < 'b' COLLATE " + Quoted(name));
        known_.emplace(name, said);
        return said;
    }

private:
    sqlite3* db_;
    std::map<QString, QString> known_;
};

}  // namespace

std::vector<SchemaObject> Database::SchemaObjects()
{
    d->ensureOpen();
    d->flushColumns();
    return d->schemaObjects();
}

std::vector<SchemaObject> Database::Impl::schemaObjects()
{
    ensureOpen();
    std::vector<SchemaObject> out;
    {
        sqlite3_stmt* st = internalStmt("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master ORDER BY rowid");
        StmtReset reset{st};
        const auto text = [st](int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        };
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            SchemaObject o;
            o.type = text(0);
            o.name = text(1);
            o.table = text(2);
            o.sql = text(3);
            // What SQLite makes of the row is what its CREATE text says (SQLite itself refuses a
            // row whose type, name or table the text contradicts): a text that begins CREATE
            // VIRTUAL TABLE is a virtual table whatever rootpage stands beside it.
            o.virtualTable = MakesVirtualTable(o.sql);
            if (!o.virtualTable)
                o.malformed = MalformedRootPage(o.type, sqlite3_column_type(st, 4), sqlite3_column_int64(st, 4), text(4));
            out.push_back(std::move(o));
        }
        if (rc != SQLITE_DONE) fail(rc, QString());
    }
    for (SchemaObject& o : out) {
        // A virtual table is never asked for its columns: that would connect its module. A row
        // that is not what it claims is not asked about under the name it claims.
        if (o.virtualTable || !o.malformed.isEmpty()) continue;
        if (o.type == QLatin1String("table")) {
            o.foreignExpression = ForeignTableClause(o.sql);
            if (!o.foreignExpression.isEmpty()) continue;
            // What SQLite itself made of the text: a generated column, or a DEFAULT that is not
            // a plain value.
            sqlite3_stmt* st = internalStmt("SELECT name, dflt_value, hidden FROM pragma_table_xinfo(?1)");
            StmtReset reset{st};
            const QByteArray table = o.name.toUtf8();
            sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const QString column = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                const int hidden = sqlite3_column_int(st, 2);
                if (hidden == 2 || hidden == 3) {
                    o.foreignExpression = column + QStringLiteral(" GENERATED");
                    break;
                }
                if (sqlite3_column_type(st, 1) != SQLITE_NULL) {
                    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                    if (!PlainDefault(value)) {
                        o.foreignExpression = column + QStringLiteral(" DEFAULT (") + value + QLatin1Char(')');
                        break;
                    }
                }
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc, QString());
        } else if (o.type == QLatin1String("view")) {
            // A saved query is a view exactly as CreateQueryDef writes it from the Jet text in its
            // comment: the same text after the comment too (a crosstab's with the headings it has).
            if (const std::optional<QString> jet = SavedQueryJetText(o.name, o.sql)) {
                try {
                    const jet::Translation tr = jet::Translate(*jet, lookup);
                    std::optional<std::string> translated;
                    if (tr.kind == jet::StatementKind::Select) {
                        translated = tr.sql;
                    } else if (tr.kind == jet::StatementKind::Crosstab) {
                        const qsizetype body = o.sql.indexOf(QLatin1String("*/ "));
                        const auto headings = tr.crosstabHeadings(o.sql.mid(body + 3).toStdString());
                        if (headings) translated = tr.buildCrosstab(*headings);
                    }
                    o.savedQuery = translated && SavedQueryText(o.name, *jet, *translated) == o.sql;
                } catch (const DaoError&) {
                    o.savedQuery = false;  // a text the layer would not have saved
                }
                if (o.savedQuery) o.jetSql = *jet;
            }
        } else if (o.type == QLatin1String("index")) {
            // Over an expression: a column of the index numbered -2. Over part of the rows: the
            // index list of its table says so.
            sqlite3_stmt* st = internalStmt(
                "SELECT (SELECT count(*) FROM pragma_index_xinfo(?1) WHERE cid = -2) + "
                "(SELECT count(*) FROM pragma_index_list(?2) WHERE name = ?1 AND partial)");
            StmtReset reset{st};
            const QByteArray index = o.name.toUtf8(), table = o.table.toUtf8();
            sqlite3_bind_text(st, 1, index.constData(), int(index.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_ROW) fail(rc, QString());
            o.computedIndex = sqlite3_column_int64(st, 0) > 0;
        }
    }
    needs(out);
    return out;
}

// SchemaObject::missing: what SQLite says is missing on this connection when it prepares what
// uses each object: the collations of a table's columns and of an index's keys, a view's SELECT,
// and at last a row written into each table (its CHECK constraints, generated columns, DEFAULT
// expressions, the keys of its indexes with their collations and expressions, its triggers).
void Database::Impl::needs(std::vector<SchemaObject>& objects)
{
    CollationCheck collations(db);
    const auto internalTable = [](const QString& name) { return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); };
    for (SchemaObject& o : objects) {
        if (o.virtualTable || !o.malformed.isEmpty()) continue;
        if (o.type == QLatin1String("table") && !internalTable(o.name)) {
            sqlite3_stmt* st = internalStmt("SELECT name FROM pragma_table_xinfo(?1)");
            StmtReset reset{st};
            const QByteArray table = o.name.toUtf8();
            sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            std::vector<QByteArray> columns;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
            if (rc != SQLITE_DONE) fail(rc, QString());
            for (const QByteArray& column : columns) {
                const char* collation = nullptr;
                if (sqlite3_table_column_metadata(db, "main", table.constData(), column.constData(), nullptr, &collation,
                                                  nullptr, nullptr, nullptr) != SQLITE_OK || !collation)
                    continue;
                const QString missing = collations.missing(QString::fromUtf8(collation));
                if (!missing.isEmpty()) {
                    o.missing = QStringLiteral("column ") + QString::fromUtf8(column) + QStringLiteral(": ") + missing;
                    break;
                }
            }
        } else if (o.type == QLatin1String("index")) {
            sqlite3_stmt* st = internalStmt("SELECT coll FROM pragma_index_xinfo(?1) WHERE key AND coll IS NOT NULL");
            StmtReset reset{st};
            const QByteArray index = o.name.toUtf8();
            sqlite3_bind_text(st, 1, index.constData(), int(index.size()), SQLITE_TRANSIENT);
            std::vector<QString> used;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                used.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                                 sqlite3_column_bytes(st, 0)));
            if (rc != SQLITE_DONE) fail(rc, QString());
            for (const QString& collation : used)
                if (o.missing = collations.missing(collation); !o.missing.isEmpty()) break;
        } else if (o.type == QLatin1String("view")) {
            o.missing = PrepareFailure(db, "SELECT * FROM " + Quoted(o.name));
        }
    }
    // A row written into a table: what it needs that none of the table's objects above was found
    // to need, the table's.
    for (SchemaObject& o : objects) {
        if (o.type != QLatin1String("table") || o.virtualTable || !o.malformed.isEmpty() || !o.missing.isEmpty() ||
            internalTable(o.name))
            continue;
        bool told = false;
        for (const SchemaObject& other : objects)
            told = told || (other.type == QLatin1String("index") && other.table == o.name && !other.missing.isEmpty());
        if (!told) o.missing = PrepareFailure(db, "INSERT INTO " + Quoted(o.name) + " DEFAULT VALUES");
    }
}

int testing::QuickChecksRun() { return g_quickChecks; }

}  // namespace dao
