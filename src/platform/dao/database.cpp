// Database over one SQLite connection: open / create, Execute, schema, saved queries,
// transactions, copies.
#include "platform/dao/dao_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <exception>
#include <functional>
#include <cstdio>
#include <cstring>

namespace dao {

using namespace detail;

const FieldDef* TableDef::field(const QString& n) const
{
    for (const FieldDef& f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

namespace {

constexpr int kApplicationId = 0x424C4E4B;  // "BLNK"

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

QString After(const QString& msg, const QString& prefix)
{
    const qsizetype i = msg.indexOf(prefix);
    return i < 0 ? QString() : msg.mid(i + prefix.size()).trimmed();
}

quint64 NextConnection()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

}  // namespace

static DaoError JetErrorFor(int rc, const QString& msg, const QString& jetSql, const QString& path);

// The Jet error for a SQLite failure, carrying SQLite's code and message.
static DaoError MapError(int rc, const QString& msg, const QString& jetSql, const QString& path)
{
    DaoError e = JetErrorFor(rc, msg, jetSql, path);
    e.WithCause(rc, msg.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : msg);
    return e;
}

// A file that is damaged or of a format this SQLite does not read (a schema format number it does
// not know, as one changed header byte gives): SQLite reports the latter as a plain error.
static bool IsDamage(int rc, const QString& msg)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
           (primary == SQLITE_ERROR && msg.startsWith(QLatin1String("unsupported file format")));
}

static DaoError JetErrorFor(int rc, const QString& msg, const QString& jetSql, const QString& path)
{
    if (IsDamage(rc, msg)) return DaoError::Make(err::UnrecognizedFormat, path);
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        switch (rc) {
        case SQLITE_CONSTRAINT_CHECK: return DaoError::Make(err::FieldTooSmall);
        case SQLITE_CONSTRAINT_NOTNULL: {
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
    if (auto m = numbered.match(msg); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        const QString text = m.captured(2);
        return DaoError(n, text.isEmpty() ? ErrorDescription(n) : text);
    }
    if (msg.startsWith(QLatin1String("no such table:")))
        return DaoError::Make(err::TableNotFound, After(msg, QStringLiteral("no such table:")).section('.', -1));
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
    if (msg.contains(QLatin1String("drop column")) || msg.startsWith(QLatin1String("cannot drop")))
        return DaoError::Make(err::CannotDeleteField, msg.section('"', 1, 1));
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("incomplete input")) ||
        msg.contains(QLatin1String("unrecognized token")) || msg.contains(QLatin1String("misuse of")) ||
        msg.contains(QLatin1String("wrong number of arguments")))
        return DaoError::Make(err::SyntaxError, jetSql);
    if (msg.contains(QLatin1String("cannot start a transaction within a transaction")) ||
        msg.contains(QLatin1String("cannot VACUUM from within a transaction")))
        return DaoError::Make(err::InvalidArgument);
    return DaoError::Make(err::SyntaxErrorStatement, msg);
}

// What SQLite advises for a connection to a file the program may not have written: the defensive
// flag (no SQL may corrupt the file on purpose: writable_schema, the page table, shadow tables),
// PRAGMA trusted_schema = OFF (a file's views, triggers and column expressions may call only
// functions registered SQLITE_INNOCUOUS), then the program's functions and collation. SQLITE_OK
// or the code of the step that failed.
static int PrepareConnection(sqlite3* db)
{
    sqlite3_extended_result_codes(db, 1);
    int defensive = 0;
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive);
    if (rc == SQLITE_OK && defensive != 1) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    int trusted = 1;
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    if (rc == SQLITE_OK && trusted != 0) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = jet::RegisterFunctions(db);
    return rc;
}

// ---------------------------------------------------------------------------------------------
// Database::Impl

Database::Impl::~Impl() { closeHandle(); }

void Database::Impl::ensureOpen() const
{
    if (!db) throw DaoError::Make(err::ObjectClosed);
}

void Database::Impl::closeHandle()
{
    dropPendingColumns();
    knownTexts.clear();
    sqlite3_close_v2(scratch);
    scratch = nullptr;
    if (!db) return;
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
    ++stmtSerial;
    tables.clear();
    sqlite3_close_v2(db);
    db = nullptr;
    // The rows written are the closed handle's: no mark given before holds.
    forgetJournal();
    journaling = false;
}

void Database::Impl::checkJournal()
{
    // Every row SQLite counts as changed since the last check must have been seen one by one.
    const sqlite3_int64 changes = sqlite3_total_changes64(db);
    const bool unseen = changes - journaledChanges > sqlite3_int64(writtenRows - checkedRows);
    journaledChanges = changes;
    if (unseen) forgetJournal();
    checkedRows = writtenRows;
}

void Database::Impl::checkOthers()
{
    sqlite3_stmt* st = internalStmt("PRAGMA data_version");
    StmtReset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) fail(rc, QString());
    const std::int64_t version = sqlite3_column_int64(st, 0);
    if (othersVersion >= 0 && version != othersVersion) forgetJournal();
    othersVersion = version;
}

void Database::Impl::forgetJournal()
{
    if (!journaling) return;
    journal.clear();
    unknownUpTo = ++writtenRows;
    checkedRows = writtenRows;
}

namespace {

constexpr size_t kJournalRows = 65536;  // rows the journal keeps

void NoteRowWritten(void* impl, int, const char*, const char* table, sqlite3_int64 rowid)
{
    auto* d = static_cast<Database::Impl*>(impl);
    int t = 0;
    while (t < int(d->journalTables.size()) && sqlite3_stricmp(d->journalTables[size_t(t)].c_str(), table) != 0) ++t;
    if (t == int(d->journalTables.size())) d->journalTables.emplace_back(table);
    d->journal.push_back({++d->writtenRows, t, std::int64_t(rowid)});
    if (d->journal.size() > kJournalRows) {
        d->unknownUpTo = d->journal.front().serial;
        d->journal.pop_front();
    }
}

}  // namespace

std::uint64_t Database::WriteMark()
{
    d->ensureOpen();
    if (!d->journaling) {
        sqlite3_update_hook(d->db, &NoteRowWritten, d.get());
        d->journaling = true;
        d->journaledChanges = sqlite3_total_changes64(d->db);
        d->unknownUpTo = d->writtenRows;
        d->checkedRows = d->writtenRows;
        d->othersVersion = -1;
    }
    d->checkOthers();
    return d->writtenRows;
}

std::optional<std::vector<std::int64_t>> Database::RowsWrittenSince(std::uint64_t mark, const QString& table, bool* others)
{
    if (others) *others = false;
    if (!d->db || !d->journaling || mark < d->unknownUpTo || mark > d->writtenRows) return std::nullopt;
    d->checkJournal();
    d->checkOthers();
    if (mark < d->unknownUpTo) return std::nullopt;
    const std::string name = table.toStdString();
    std::vector<std::int64_t> rows;
    for (auto it = d->journal.rbegin(); it != d->journal.rend() && it->serial > mark; ++it) {
        if (sqlite3_stricmp(d->journalTables[size_t(it->table)].c_str(), name.c_str()) == 0)
            rows.push_back(it->rowid);
        else if (others)
            *others = true;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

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

void Database::Impl::fail(int rc, const QString& jetSql)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_ERROR;
    const int ext = sqlite3_extended_errcode(db);
    if ((ext & 0xff) == (rc & 0xff)) rc = ext;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    DaoError e = MapError(rc, msg, jetSql, path);
    if (txLevel > 0) {
        const int primary = rc & 0xff;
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
        noteWrite();
    }
    throw e;
}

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

sqlite3_stmt* Database::Impl::internalStmt(const std::string& sql)
{
    auto it = internal.find(sql);
    if (it != internal.end()) return it->second;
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
    sqlite3_free(msg);
    if (rc != SQLITE_OK) fail(rc, QString::fromStdString(sql));
}

// ---------------------------------------------------------------------------------------------
// Appended columns, written to the schema in one step

namespace {

// Every column definition of this layer but the counter key is nullable, unique-free and has
// either no default or a constant one: for those, ADD COLUMN only rewrites the table's CREATE
// text (the stored rows read the default for the missing value).
bool PlainAddition(const FieldDef& f)
{
    if (f.attributes & dbAutoIncrField) return false;
    switch (f.type) {
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbCurrency:
    case dbSingle:
    case dbDouble:
    case dbDate:
    case dbText:
    case dbMemo:
    case dbLongBinary: return true;
    default: return false;
    }
}

std::atomic<bool> g_batchedColumns{true};

bool ExecOn(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The stored CREATE text of a table, or an empty string.
QString StoredSql(sqlite3* db, const QString& table)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        const QByteArray u = table.toUtf8();
        sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}

// The file's schema format number (header bytes 44 to 47), read through SQLite's own handle of
// the file; 0 when it cannot be read. ADD COLUMN raises a format below 3 to 3, so the columns
// are only batched in files of format 3 or 4.
int SchemaFormat(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return 0;
    unsigned char b[4] = {};
    if (file->pMethods->xRead(file, b, 4, 44) != SQLITE_OK) return 0;
    return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

}  // namespace

const Database::Impl::PendingTable* Database::Impl::pendingFor(const QString& table) const
{
    if (pendingTables.empty()) return nullptr;
    QString n = table.trimmed();
    if (n.size() >= 2 && n.startsWith('[') && n.endsWith(']')) n = n.mid(1, n.size() - 2);
    for (const PendingTable& t : pendingTables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

bool Database::Impl::addedColumnText(const QString& table, const QByteArray& stored, const QByteArray& definition,
                                     QByteArray& sql, int& offset)
{
    if (auto it = knownTexts.find(table); it != knownTexts.end() && it->sql == stored) {
        offset = it->offset;
    } else {
        // Where SQLite inserts a column into this text (before the table constraints, or before
        // the closing parenthesis): found once by letting SQLite add this very column to a copy
        // of the table in the scratch database.
        if (!scratch) {
            if (sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
                sqlite3_close_v2(scratch);
                scratch = nullptr;
                return false;
            }
            // The text columns name the RUNOCASE collation.
            if (PrepareConnection(scratch) != SQLITE_OK) {
                sqlite3_close_v2(scratch);
                scratch = nullptr;
                return false;
            }
        }
        const std::string drop = "DROP TABLE IF EXISTS " + QuoteIdent(table).toStdString();
        const bool added = ExecOn(scratch, drop) && ExecOn(scratch, stored.toStdString()) &&
                           ExecOn(scratch, "ALTER TABLE " + QuoteIdent(table).toStdString() + " ADD COLUMN " +
                                               definition.toStdString());
        const QByteArray after = added ? StoredSql(scratch, table).toUtf8() : QByteArray();
        ExecOn(scratch, drop);
        const QByteArray inserted = ", " + definition;
        if (!added || after.size() != stored.size() + inserted.size()) return false;
        qsizetype same = 0;
        while (same < stored.size() && stored[same] == after[same]) ++same;
        offset = -1;
        for (qsizetype at = same; at >= 0 && offset < 0; --at)
            if (after.mid(at, inserted.size()) == inserted && after.mid(at + inserted.size()) == stored.mid(at))
                offset = int(at);
        if (offset < 0) return false;
    }
    // ADD COLUMN's text: the definition after a comma at that place; the next one goes after it.
    sql = stored.left(offset) + ", " + definition + stored.mid(offset);
    offset += int(2 + definition.size());
    return true;
}

bool Database::Impl::deferColumn(const QString& table, const FieldDef& field, const QString& columnSql)
{
    if (txLevel == 0 || sqlite3_get_autocommit(db) || !PlainAddition(field) || !g_batchedColumns) return false;
    const QByteArray definition = columnSql.toUtf8();
    PendingTable* pending = nullptr;
    for (PendingTable& t : pendingTables)
        if (t.name == table) pending = &t;
    if (pending) {
        pending->sql.insert(pending->offset, ", " + definition);
        pending->offset += int(2 + definition.size());
    } else {
        if (SchemaFormat(db) < 3) return false;
        PendingTable t;
        t.name = table;
        const QByteArray stored = StoredSql(db, table).toUtf8();
        if (stored.isEmpty() || !addedColumnText(table, stored, definition, t.sql, t.offset)) return false;
        pendingTables.push_back(std::move(t));
        pending = &pendingTables.back();
    }
    pending->columns.push_back(field.name);
    pendingSequence.emplace_back(table, definition);
    pending->withCheck = pending->withCheck || field.type == dbText;  // the size constraint
    return true;
}

void Database::Impl::dropPendingColumns()
{
    pendingTables.clear();
    pendingSequence.clear();
}

void Database::Impl::flushColumns()
{
    if (pendingTables.empty()) return;
    struct Text {
        QByteArray name, sql;
        bool withCheck;
    };
    std::vector<Text> texts;
    for (const PendingTable& t : pendingTables) {
        texts.push_back({t.name.toUtf8(), t.sql, t.withCheck});
        knownTexts[t.name] = {t.sql, t.offset};
    }
    const auto sequence = std::move(pendingSequence);
    dropPendingColumns();
    noteWrite();
    // SQLite's procedure for schema changes that ALTER TABLE does not offer, used for the one it
    // does: the new CREATE texts written in one transaction, the schema version bumped once.
    execInternal("SAVEPOINT dao_columns");
    // The steps below throw without fail(): a failure rolls back to the savepoint only, and the
    // columns then go in one by one.
    const auto failed = [this](int rc) {
        const int ext = sqlite3_extended_errcode(db);
        return MapError((ext & 0xff) == (rc & 0xff) ? ext : rc, QString::fromUtf8(sqlite3_errmsg(db)), QString(), path);
    };
    const auto run = [&](const std::string& sql) {
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw failed(rc);
    };
    try {
        // The connection's defensive flag forbids writing the schema table: off for this step of
        // the layer's own, on again when it ends either way.
        struct DefensiveOff {
            sqlite3* db;
            explicit DefensiveOff(sqlite3* h) : db(h) { sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr); }
            ~DefensiveOff() { sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr); }
            DefensiveOff(const DefensiveOff&) = delete;
            DefensiveOff& operator=(const DefensiveOff&) = delete;
        } defensiveOff(db);
        run("PRAGMA writable_schema = ON");
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2", -1, &st,
                                    nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            throw failed(rc);
        }
        for (const auto& [name, sql, withCheck] : texts) {
            sqlite3_bind_text(st, 1, sql.constData(), int(sql.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            rc = sqlite3_step(st);
            const bool one = rc == SQLITE_DONE && sqlite3_changes(db) == 1;
            sqlite3_reset(st);
            if (!one) {
                sqlite3_finalize(st);
                throw failed(rc == SQLITE_DONE ? SQLITE_ERROR : rc);
            }
        }
        sqlite3_finalize(st);
        st = nullptr;
        sqlite3_int64 version = 0;
        rc = sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) throw failed(rc);
        run("PRAGMA schema_version = " + std::to_string((version + 1) & 0x7fffffff));
        // Off, and the schema read again from the new texts.
        run("PRAGMA writable_schema = RESET");
        for (const auto& [name, sql, withCheck] : texts) {
            run("SELECT * FROM " + QuoteIdent(QString::fromUtf8(name)).toStdString() + " LIMIT 0");
            // ADD COLUMN's own check when the new column has a CHECK constraint: the stored rows
            // must satisfy every constraint of the table.
            if (!withCheck) continue;
            sqlite3_stmt* qc = nullptr;
            rc = sqlite3_prepare_v2(db,
                                    "SELECT quick_check FROM pragma_quick_check(?1, 'main') WHERE quick_check GLOB 'CHECK*' "
                                    "OR quick_check GLOB 'NULL*' OR quick_check GLOB 'non-* value in*'",
                                    -1, &qc, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(qc, 1, name.constData(), int(name.size()), SQLITE_STATIC);
                rc = sqlite3_step(qc);
            }
            const QByteArray finding =
                rc == SQLITE_ROW ? QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(qc, 0))) : QByteArray();
            sqlite3_finalize(qc);
            if (rc == SQLITE_ROW) {
                const char* msg = finding.startsWith("CHECK")  ? "CHECK constraint failed"
                                  : finding.startsWith("NULL") ? "NOT NULL constraint failed"
                                                               : "type mismatch on DEFAULT";
                throw MapError(SQLITE_ERROR, QString::fromLatin1(msg), QString(), path);  // as ALTER TABLE reports it
            }
            if (rc != SQLITE_DONE) throw failed(rc);
        }
        run("RELEASE dao_columns");
    } catch (...) {
        sqlite3_stmt* st = nullptr;
        while ((st = sqlite3_next_stmt(db, st)) != nullptr) sqlite3_reset(st);
        sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        const bool transactionKept = !sqlite3_get_autocommit(db);
        if (transactionKept)
            sqlite3_exec(db, "ROLLBACK TO dao_columns; RELEASE dao_columns", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA writable_schema = RESET", nullptr, nullptr, nullptr);
        invalidateSchema();
        if (!transactionKept) {
            // SQLite rolled the whole transaction back on its own (disk full, I/O error).
            txLevel = 0;
            throw;
        }
        // Nothing of the step was written. The columns go in one ALTER TABLE each, in the order
        // they were appended: the first that fails stops there with its own error, the columns
        // before it stay, as if each had been added at once.
        try {
            for (const auto& [table, definition] : sequence)
                execInternal("ALTER TABLE " + QuoteIdent(table).toStdString() + " ADD COLUMN " + definition.toStdString());
        } catch (...) {
            invalidateSchema();
            throw;
        }
    }
    invalidateSchema();
}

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
        if (c.pk && pkCount == 1 && !info->isView && c.declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            info->rowidColumn = i;
        c.jet = FromDeclaredType(c.declared, i == info->rowidColumn && info->autoincrement);
    }
    tables.insert(key, info);
    return info;
}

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

CachedQuery& Database::Impl::query(const QString& jetSql)
{
    if (auto it = queries.find(jetSql); it != queries.end()) return *it->second;
    auto q = std::make_unique<CachedQuery>();
    q->tr = jet::Translate(jetSql, lookup);
    if (q->tr.kind != jet::StatementKind::Crosstab && !IsDdl(q->tr.kind)) {
        q->stmt = prepare(q->tr.sql, jetSql);
        if (sqlite3_column_count(q->stmt) > 0) q->columns = describe(q->stmt, 0);
    }
    if (queries.size() >= 500) {
        for (auto& [k, old] : queries) {
            sqlite3_finalize(old->stmt);
            sqlite3_finalize(old->rowidStmt);
        }
        queries.clear();
    }
    auto& ref = *q;
    queries.emplace(jetSql, std::move(q));
    return ref;
}

void Database::Impl::bindParams(sqlite3_stmt* st, const Params& params, int first, int, const QString&)
{
    const int total = sqlite3_bind_parameter_count(st);
    const int wanted = total - (first - 1);
    if (wanted <= 0) return;
    if (int(params.size()) < wanted)
        throw DaoError::Make(err::TooFewParameters, QString::number(wanted - int(params.size())));
    for (int i = 0; i < wanted; ++i) BindValue(st, first + i, params[size_t(i)]);
}

// ---------------------------------------------------------------------------------------------
// Opening

void Database::Impl::installLookup()
{
    lookup = [self = this](const QString& table) -> std::optional<std::vector<jet::SchemaColumn>> {
        if (!self->db) return std::nullopt;
        std::shared_ptr<TableInfo> info;
        try {
            info = self->tableInfo(table);
        } catch (const DaoError&) {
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
    try {
        Close();
    } catch (...) {
    }
}

static void CheckFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (path.trimmed().isEmpty() || !fi.absoluteDir().exists()) throw DaoError::Make(err::PathNotFound, path);
}

static sqlite3* OpenHandle(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    // A connection is only ever used by the thread that opened it: SQLite need not lock it.
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw MapError(rc, QString(), QString(), path);
    }
    if (const int prc = PrepareConnection(db); prc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        throw MapError(prc, msg, QString(), path);
    }
    // Sorts of a long list (ORDER BY over every student of a group) stay in memory instead of
    // going through temporary files.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A connection that writes keeps up to 32 MB of the file's pages (SQLite's default is 2 MB):
    // a transaction that touches thousands of pages (deleting or writing tens of thousands of
    // rows) then neither spills them to the file before its commit nor reads them back.
    if (flags & SQLITE_OPEN_READWRITE)
        sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    return db;
}

std::shared_ptr<Database> Database::Create(const QString& path)
{
    CheckFolder(path);
    // The name is taken with an exclusive create, so that two programs creating the same file at
    // once cannot both get it. An empty file is a name its caller took that way beforehand.
    bool made = false;
    {
        const QFileInfo fi(path);
        if (fi.exists() || fi.isSymLink()) {
            if (!fi.isFile() || fi.size() != 0) throw DaoError::Make(err::ObjectExists, path);
        } else {
            QFile claim(path);
            if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (QFileInfo::exists(path)) throw DaoError::Make(err::ObjectExists, path);
                throw DaoError::Make(err::CannotOpen, path);
            }
            made = true;
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->connection = NextConnection();
    impl->path = path;
    try {
        impl->db = OpenHandle(path, SQLITE_OPEN_READWRITE);
    } catch (...) {
        if (made) QFile::remove(path);
        throw;
    }
    // Writing the header makes the database; a failure leaves no file that this call made.
    const std::string init = "PRAGMA application_id = " + std::to_string(kApplicationId);
    const int rc = sqlite3_exec(impl->db, init.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int ext = sqlite3_extended_errcode(impl->db);
        const QString msg = QString::fromUtf8(sqlite3_errmsg(impl->db));
        impl->closeHandle();
        if (made) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        const int code = (ext & 0xff) == SQLITE_CANTOPEN || (ext & 0xff) == SQLITE_READONLY ? SQLITE_CANTOPEN : ext;
        throw MapError(code, msg, QString(), path);
    }
    sqlite3_busy_timeout(impl->db, 1000);
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

static std::atomic<int> g_quickChecks{0};

// PRAGMA quick_check(1) on a connection: SQLITE_OK with ok telling whether the file passed (and
// finding what it found), or the code of a failure to run it.
static int RunQuickCheck(sqlite3* db, bool& ok, QString& finding)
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
static void ThrowIfDamaged(int rc, bool ok, const QString& finding, const QString& path)
{
    if (!ok || IsDamage(rc, finding))
        throw DaoError::Make(err::UnrecognizedFormat, path)
            .WithCause(ok ? rc : SQLITE_CORRUPT, QStringLiteral("quick_check: ") + finding);
}

// How deep this thread is in ticks of progress handlers: a statement is mid-step on the
// connection meanwhile, and SQLite forbids running another one on it.
static thread_local int t_tickDepth = 0;

// SQLite's progress handler: the tick of ProgressTick; a nonzero result interrupts the statement.
static int CallTick(void* tick)
{
    const ProgressTick& f = *static_cast<const ProgressTick*>(tick);
    if (!f)
        return 0;
    struct Depth {
        Depth() { ++t_tickDepth; }
        ~Depth() { --t_tickDepth; }
    } depth;
    return f() ? 0 : 1;
}

bool Database::InProgressTick() { return t_tickDepth > 0; }

// How many virtual-machine steps of SQLite pass between two ticks: a few milliseconds of work.
constexpr int kStepsPerTick = 20000;

static void InstallTick(sqlite3* db, const ProgressTick* tick)
{
    if (tick && *tick)
        sqlite3_progress_handler(db, kStepsPerTick, &CallTick, const_cast<ProgressTick*>(tick));
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

// The gate of an open, given the schema of the connection (the layer's own reading of it) unless
// SQLite cannot read the schema at all: nothing of it can run then, and what stops the reading
// stops the check of the pages too, which reports it.
static void PassGate(Database::Impl& connection, const SchemaGate& gate)
{
    if (!gate) return;
    if (sqlite3_exec(connection.db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) return;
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
static bool QuickCheck(const QString& path, const SchemaGate& gate, const BlockingCall& blocking)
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
        if (blocking)
            blocking([&] { rc = RunQuickCheck(probe.db, ok, finding); });
        else
            rc = RunQuickCheck(probe.db, ok, finding);
    }
    probe.closeHandle();
    if ((rc & 0xff) == SQLITE_INTERRUPT) throw DaoError::Make(err::Cancelled);
    ThrowIfDamaged(rc, ok, finding, path);
    // Any other failure (a lock) is the open's.
    return rc != SQLITE_READONLY_ROLLBACK && rc != SQLITE_READONLY_RECOVERY;
}

std::shared_ptr<Database> Database::Open(const QString& path, bool exclusive, bool readOnly, const ProgressTick& tick,
                                         const SchemaGate& gate, const BlockingCall& blocking)
{
    CheckFolder(path);
    const QFileInfo fi(path);
    if (!fi.exists()) throw DaoError::Make(err::FileNotFound, path);
    if (fi.isDir()) throw DaoError::Make(err::CannotOpen, path);
    if (fi.size() == 0) throw DaoError::Make(err::UnrecognizedFormat, path);
    // A damaged file is refused now rather than read as empty values later. A file that needs
    // recovery is checked once the open below has rolled its interrupted write back.
    const bool checked = QuickCheck(path, gate, blocking);
    auto impl = std::make_unique<Impl>();
    impl->connection = NextConnection();
    impl->path = path;
    impl->exclusive = exclusive;
    impl->readOnly = readOnly;
    impl->db = OpenHandle(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3* db = impl->db;
    // The error of the step that failed, read from the connection before anything else runs on
    // it (a ROLLBACK would put its own in its place).
    struct Failure {
        int rc, ext;
        QString msg;
    };
    const auto failureOf = [&](int rc) {
        return Failure{rc, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
    };
    auto openFailure = [&](const Failure& f) {
        impl->closeHandle();
        const int primary = f.rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            return DaoError::Make(exclusive ? err::FileInUse : err::LockedByAnotherUser, path).WithCause(f.ext, f.msg);
        return MapError((f.ext & 0xff) == primary ? f.ext : f.rc, f.msg, QString(), path);
    };
    int rc = SQLITE_OK;
    if (exclusive) {
        rc = sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
        // Take the lock now and keep it until Close: a write in exclusive locking mode holds it.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, readOnly ? "SELECT count(*) FROM sqlite_master"
                                           : "BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master; COMMIT",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const Failure failure = failureOf(rc);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw openFailure(failure);
        }
    } else {
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw openFailure(failureOf(rc));
        sqlite3_busy_timeout(db, 1000);
    }
    // The schema as the file holds it now that no other connection can change it (and before the
    // check below, when the file needed recovery first).
    impl->installLookup();
    PassGate(*impl, gate);
    if (!checked) {
        bool ok = true;
        QString finding;
        InstallTick(db, &tick);
        rc = RunQuickCheck(db, ok, finding);
        InstallTick(db, nullptr);
        if ((rc & 0xff) == SQLITE_INTERRUPT) {
            impl->closeHandle();
            throw DaoError::Make(err::Cancelled);
        }
        if (!ok || IsDamage(rc, finding)) {
            impl->closeHandle();
            ThrowIfDamaged(rc, ok, finding, path);
        }
        if (rc != SQLITE_OK) throw openFailure(Failure{rc, rc, finding});
    }
    // A file opened for writing must take writes: one change of the header, undone at once (the
    // file itself is not written; the journal beside it is made and removed).
    if (!readOnly) {
        rc = SQLITE_OK;
        int ext = SQLITE_OK;
        QString msg;
        const auto note = [&] {
            ext = sqlite3_extended_errcode(db);
            msg = QString::fromUtf8(sqlite3_errmsg(db));
        };
        if (sqlite3_db_readonly(db, "main") == 1) {
            rc = SQLITE_READONLY;
            ext = rc;
            msg = QStringLiteral("the file can only be opened for reading");
        }
        int version = 0;
        if (rc == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
            if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
                version = sqlite3_column_int(st, 0);
                rc = SQLITE_OK;
            }
            if (rc != SQLITE_OK) note();
            sqlite3_finalize(st);
        }
        if (rc == SQLITE_OK) {
            const std::string probe = std::string(exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE") +
                                      "; PRAGMA user_version = " + std::to_string(version) + ";";
            rc = sqlite3_exec(db, probe.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) note();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        const int primary = rc & 0xff;
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
            primary == SQLITE_AUTH) {
            impl->closeHandle();
            throw DaoError::Make(err::NotUpdatable).WithCause(ext, msg);
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            // Another connection writes just now: the file can be written, only not this instant.
        } else if (rc != SQLITE_OK) {
            impl->closeHandle();
            throw MapError((ext & 0xff) == primary ? ext : rc, msg, QString(), path);
        }
    }
    return std::shared_ptr<Database>(new Database(std::move(impl)));
}

bool LooksLikeDatabase(const QString& path)
{
    static const char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() < qint64(sizeof kHeader)) return false;
    // Read through SQLite's own handle of the file: opening and closing the file by other means
    // would drop the locks that a connection of this process holds on it. Only the header is
    // read: a file that needs recovery or is damaged further on is still a database, and its
    // open says what is wrong with it.
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(path);
    bool looks = false;
    if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
        PrepareConnection(db) == SQLITE_OK) {
        sqlite3_file* file = nullptr;
        char head[sizeof kHeader] = {};
        looks = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
                file->pMethods && file->pMethods->xRead(file, head, int(sizeof head), 0) == SQLITE_OK &&
                std::memcmp(head, kHeader, sizeof kHeader) == 0;
    }
    sqlite3_close_v2(db);
    return looks;
}

const QString& Database::Name() const { return d->path; }
bool Database::IsOpen() const { return d->db != nullptr; }
sqlite3* Database::Handle() const
{
    if (d->db) d->flushColumns();
    return d->db;
}

void Database::Close()
{
    if (!d->db) return;
    d->dropPendingColumns();  // only ever pending inside a transaction, which closing rolls back
    if (d->txLevel > 0) sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->txLevel = 0;
    d->closeHandle();
}

// ---------------------------------------------------------------------------------------------
// Statements

void Database::Execute(const QString& jetSql, const Params& params)
{
    d->ensureOpen();
    d->flushColumns();
    d->recordsAffected = 0;
    CachedQuery& q = d->query(jetSql);
    const jet::StatementKind kind = q.tr.kind;
    if (kind == jet::StatementKind::Select || kind == jet::StatementKind::Crosstab)
        throw DaoError::Make(err::CannotExecuteSelect);
    if (IsDdl(kind)) {
        const std::string sql = q.tr.sql;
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
            sqlite3_finalize(st);
            throw;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);  // leaves its error on the connection for fail()
            missingItem();
            d->fail(rc, jetSql);
        }
        sqlite3_finalize(st);
        d->invalidateSchema();
        d->noteWrite();
        return;
    }
    sqlite3_stmt* st = q.stmt;
    StmtReset reset{st};
    d->bindParams(st, params, 1, q.tr.parameterCount, jetSql);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    d->noteWrite();
    if (rc != SQLITE_DONE) d->fail(rc, jetSql);
    d->recordsAffected = sqlite3_changes(d->db);
}

int Database::RecordsAffected() const { return d->recordsAffected; }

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
    if (auto it = q.fieldIndex.find(field); it != q.fieldIndex.end()) {
        index = it.value();
    } else {
        index = -1;
        const QString key = NameKey(field);
        const QString col = key.contains('.') ? NameKey(key.section('.', -1)) : key;
        const QString table = key.contains('.') ? NameKey(key.section('.', 0, -2)) : QString();
        for (int i = 0; i < int(q.columns->size()) && index < 0; ++i) {
            const ColumnMeta& m = (*q.columns)[size_t(i)];
            if (m.key == key || (!table.isEmpty() && m.key == col && m.table == table)) index = i;
        }
        for (int i = 0; i < int(q.columns->size()) && index < 0 && !table.isEmpty(); ++i)
            if ((*q.columns)[size_t(i)].key == col) index = i;
        if (index < 0) throw DaoError::Make(err::ItemNotFound);
        q.fieldIndex.insert(field, index);
    }
    sqlite3_stmt* st = q.stmt;
    StmtReset reset{st};
    d->bindParams(st, params, 1, q.tr.parameterCount, jetSql);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) d->fail(rc, jetSql);
    return ReadColumn(st, index, (*q.columns)[size_t(index)].conv);
}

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
    if (d->db) d->flushColumns();
    return QString::fromStdString(jet::Translate(jetSql, d->lookup).sql);
}

// The steps of EXPLAIN QUERY PLAN of a statement in SQLite's text; `source` names it in errors.
static QStringList PlanSteps(Database::Impl& d, const std::string& sqliteSql, const QString& source)
{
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
    return PlanSteps(*d, sqliteSql.toStdString(), sqliteSql);
}

// SQLite's trace of statements started: each one's text to the connection's watch.
static int TellStatement(unsigned type, void* watch, void*, void* text)
{
    if (type == SQLITE_TRACE_STMT && text) {
        const char* sql = static_cast<const char*>(text);
        // Statements run inside a trigger come as comments: there are none in the program's files.
        if (std::strncmp(sql, "--", 2) != 0)
            (*static_cast<const std::function<void(const QString&)>*>(watch))(QString::fromUtf8(sql));
    }
    return 0;
}

void Database::WatchStatements(std::function<void(const QString& sqliteSql)> watch)
{
    d->ensureOpen();
    d->watch = std::move(watch);
    if (d->watch)
        sqlite3_trace_v2(d->db, SQLITE_TRACE_STMT, &TellStatement, &d->watch);
    else
        sqlite3_trace_v2(d->db, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Schema

std::vector<TableDef> Database::TableDefs()
{
    d->ensureOpen();
    d->flushColumns();
    std::vector<QString> names;
    {
        sqlite3_stmt* st = d->internalStmt(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "AND name NOT LIKE 'MSys%' ORDER BY rowid");
        StmtReset reset{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            names.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        if (rc != SQLITE_DONE) d->fail(rc, QString());
    }
    std::vector<TableDef> out;
    for (const QString& n : names)
        if (auto t = GetTableDef(n)) out.push_back(std::move(*t));
    return out;
}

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
        sqlite3_stmt* st = d->internalStmt(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
            "ORDER BY rowid");
        StmtReset reset{st};
        const QByteArray u = info->name.toUtf8();
        int rc = sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) d->fail(rc, name);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!index) {
                rc = SQLITE_NOMEM;
                break;
            }
            indexes.emplace_back(QString::fromUtf8(index), false);
        }
        if (rc != SQLITE_DONE) d->fail(rc, name);
    }
    // Each listing that fails is an error, never an index without its properties.
    const auto listing = [this, &name](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(d->db, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) d->fail(rc, name);
    };
    for (auto& [sqliteName, unused] : indexes) {
        IndexDef idx;
        idx.name = jet::JetIndexName(info->name, sqliteName);
        const std::string uq = "SELECT \"unique\" FROM pragma_index_list(" + QuoteIdent(info->name).toStdString() +
                               ") WHERE name = " + QuoteIdent(sqliteName).replace('"', '\'').toStdString();
        listing(uq, [&](sqlite3_stmt* st) { idx.unique = sqlite3_column_int(st, 0) != 0; });
        const std::string xq = "PRAGMA index_xinfo(" + QuoteIdent(sqliteName).toStdString() + ")";
        QStringList parts;
        bool unreadable = false;
        listing(xq, [&](sqlite3_stmt* st) {
            if (sqlite3_column_int(st, 5) == 0) return;  // the rowid that every index carries
            const char* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            if (!col && sqlite3_column_type(st, 2) != SQLITE_NULL) unreadable = true;
            parts << (sqlite3_column_int(st, 3) ? QStringLiteral("-") : QStringLiteral("+")) +
                         QString::fromUtf8(col ? col : "");
        });
        if (unreadable || parts.isEmpty()) d->fail(SQLITE_NOMEM, name);
        idx.fields = parts.join(';');
        const bool onKey = parts.size() == 1 && info->rowidColumn >= 0 &&
                           parts[0].mid(1).compare(info->columns[size_t(info->rowidColumn)].name, Qt::CaseInsensitive) == 0;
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
    return info && !info->isView;
}

void Database::CreateTable(const TableDef& def)
{
    d->ensureOpen();
    d->flushColumns();
    if (d->tableInfo(def.name)) throw DaoError::Make(err::ObjectExists, def.name);
    if (def.fields.empty()) throw DaoError::Make(err::InvalidArgument);
    QStringList cols;
    for (const FieldDef& f : def.fields) cols << ColumnDefinitionSql(f);
    std::string sql = ("CREATE TABLE " + QuoteIdent(def.name) + " (" + cols.join(QStringLiteral(", ")) + ")").toStdString();
    const bool ownTx = d->txLevel == 0;
    if (ownTx) d->execInternal("SAVEPOINT dao_create");
    try {
        d->execInternal(sql);
        for (const IndexDef& idx : def.indexes) {
            QStringList parts;
            for (const QString& p : idx.fields.split(';', Qt::SkipEmptyParts)) {
                const QString t = p.trimmed();
                if (t.isEmpty()) continue;
                const bool desc = t.startsWith('-');
                const QString col = (t.startsWith('-') || t.startsWith('+')) ? t.mid(1) : t;
                parts << QuoteIdent(col) + (desc ? QStringLiteral(" DESC") : QString());
            }
            if (parts.isEmpty()) continue;
            const QString s = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                  .arg(idx.unique || idx.primary ? QStringLiteral("UNIQUE ") : QString(),
                                       QuoteIdent(jet::SqliteIndexName(def.name, idx.name)), QuoteIdent(def.name),
                                       parts.join(QStringLiteral(", ")));
            d->execInternal(s.toStdString());
        }
        if (ownTx) d->execInternal("RELEASE dao_create");
    } catch (...) {
        if (ownTx) {
            sqlite3_exec(d->db, "ROLLBACK TO dao_create; RELEASE dao_create", nullptr, nullptr, nullptr);
        }
        d->invalidateSchema();
        throw;
    }
    d->invalidateSchema();
    d->noteWrite();
}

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
    if (field.attributes & dbAutoIncrField) throw DaoError::Make(err::InvalidArgument);
    const QString definition = ColumnDefinitionSql(field);
    if (d->deferColumn(info->name, field, definition)) {
        d->noteWrite();
        return;
    }
    d->flushColumns();
    const std::string sql = ("ALTER TABLE " + QuoteIdent(info->name) + " ADD COLUMN " + definition).toStdString();
    d->invalidateSchema();
    d->execInternal(sql);
    d->noteWrite();
}

void Database::DeleteField(const QString& table, const QString& field)
{
    d->ensureOpen();
    d->flushColumns();
    auto info = d->tableInfo(table);
    if (!info || info->isView) throw DaoError::Make(err::ItemNotFound);
    const TableColumn* col = nullptr;
    for (const TableColumn& c : info->columns)
        if (c.name.compare(field, Qt::CaseInsensitive) == 0) col = &c;
    if (!col) throw DaoError::Make(err::ItemNotFound);
    const std::string sql = ("ALTER TABLE " + QuoteIdent(info->name) + " DROP COLUMN " + QuoteIdent(col->name)).toStdString();
    const QString name = col->name;
    d->invalidateSchema();
    char* msg = nullptr;
    const int rc = sqlite3_exec(d->db, sql.c_str(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) {
        if ((rc & 0xff) == SQLITE_ERROR) throw DaoError::Make(err::CannotDeleteField, name);
        d->fail(rc, QString::fromStdString(sql));
    }
    d->noteWrite();
}

// ---------------------------------------------------------------------------------------------
// Saved queries: views whose text starts with a comment holding the Jet text.

// Jet's limit of 255 fields in a query result, less the row heading.
static constexpr int kMaxCrosstabHeadings = 254;
static const QString kJetMark = QStringLiteral("/*jet:");

namespace {

// The text CreateQueryDef stores for a saved query: its Jet text kept in a comment before the
// SQLite text it was translated to.
QString SavedQueryText(const QString& name, const QString& jetSql, const std::string& translated)
{
    QString sql = QString::fromStdString(translated).trimmed();
    while (sql.endsWith(';')) sql.chop(1);
    return QStringLiteral("CREATE VIEW %1 AS %2%3*/ %4")
        .arg(QuoteIdent(name), kJetMark, QString::fromLatin1(jetSql.toUtf8().toBase64()), sql);
}

}  // namespace

void Database::CreateQueryDef(const QString& name, const QString& jetSql, const QStringList* known)
{
    d->ensureOpen();
    d->flushColumns();
    if (name.trimmed().isEmpty()) throw DaoError::Make(err::InvalidArgument);
    if (d->tableInfo(name)) throw DaoError::Make(err::ObjectExists, name);
    const jet::Translation tr = jet::Translate(jetSql, d->lookup);
    if (tr.kind != jet::StatementKind::Select && tr.kind != jet::StatementKind::Crosstab)
        throw DaoError::Make(err::SyntaxError, jetSql);
    std::string translated = tr.sql;
    if (tr.kind == jet::StatementKind::Crosstab) {
        // A saved crosstab is a view over the headings the data has now.
        std::vector<std::string> headings;
        if (known) {
            for (const QString& h : *known) headings.push_back(h.toStdString());
        } else {
            sqlite3_stmt* pv = d->prepare(tr.pivotValuesSql, jetSql);
            int rc;
            while ((rc = sqlite3_step(pv)) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(pv, 0));
                headings.emplace_back(t ? t : "");
            }
            sqlite3_finalize(pv);
            if (rc != SQLITE_DONE) d->fail(rc, jetSql);
        }
        if (headings.size() > size_t(kMaxCrosstabHeadings)) throw DaoError::Make(err::TooManyCrosstabHeadings);
        translated = tr.buildCrosstab(headings);
    }
    const QString stmt = SavedQueryText(name, jetSql, translated);
    d->invalidateSchema();
    d->execInternal(stmt.toStdString());
    d->noteWrite();
}

void Database::DeleteQueryDef(const QString& name)
{
    d->ensureOpen();
    d->flushColumns();
    auto info = d->tableInfo(name);
    if (!info || !info->isView) throw DaoError::Make(err::ItemNotFound);
    const std::string sql = ("DROP VIEW " + QuoteIdent(info->name)).toStdString();
    d->invalidateSchema();
    d->execInternal(sql);
    d->noteWrite();
}

std::vector<QueryDef> Database::QueryDefs()
{
    d->ensureOpen();
    d->flushColumns();
    std::vector<QueryDef> out;
    sqlite3_stmt* st = d->internalStmt("SELECT name, sql FROM sqlite_master WHERE type = 'view' ORDER BY rowid");
    StmtReset reset{st};
    while (sqlite3_step(st) == SQLITE_ROW) {
        QueryDef q;
        q.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const qsizetype at = sql.indexOf(kJetMark);
        if (at >= 0) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), at);
            q.sql = QString::fromUtf8(QByteArray::fromBase64(sql.mid(at + kJetMark.size(), end - at - kJetMark.size()).toLatin1()));
        } else {
            static const QRegularExpression as(QStringLiteral("\\bAS\\b"), QRegularExpression::CaseInsensitiveOption);
            const auto m = as.match(sql);
            q.sql = m.hasMatch() ? sql.mid(m.capturedEnd()).trimmed() : sql;
        }
        out.push_back(q);
    }
    return out;
}

namespace {

// The Jet text of a view as CreateQueryDef writes it ("CREATE VIEW name AS /*jet:base64*/ ..."),
// or nullopt for a view of another form.
std::optional<QString> SavedQueryJetText(const QString& name, const QString& sql)
{
    const QString head = QStringLiteral("CREATE VIEW ") + QuoteIdent(name) + QStringLiteral(" AS ") + kJetMark;
    if (!sql.startsWith(head)) return std::nullopt;
    const qsizetype end = sql.indexOf(QLatin1String("*/"), head.size());
    if (end < 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sql.mid(head.size(), end - head.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString jet = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    return jet;
}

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
            // A table without pages of its own is a virtual one, however its CREATE text is
            // written (comments, case, blanks): its rows come from a module's code.
            o.virtualTable = o.type == QLatin1String("table") && sqlite3_column_type(st, 4) == SQLITE_INTEGER &&
                             sqlite3_column_int64(st, 4) == 0;
            out.push_back(std::move(o));
        }
        if (rc != SQLITE_DONE) fail(rc, QString());
    }
    for (SchemaObject& o : out) {
        if (o.type == QLatin1String("table")) {
            // A virtual table is never asked for its columns: that would connect its module.
            if (o.virtualTable) continue;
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
    return out;
}

// ---------------------------------------------------------------------------------------------
// Transactions

void Database::BeginTrans()
{
    d->ensureOpen();
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    d->flushColumns();
    if (d->txLevel == 0) d->stepInternal("BEGIN");
    else d->stepInternal("SAVEPOINT dao_sp" + std::to_string(d->txLevel + 1));
    if (d->txLevel == 0) ++d->txSerial;
    ++d->txLevel;
}

void Database::CommitTrans()
{
    d->ensureOpen();
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    if (d->txLevel == 0) throw DaoError::Make(err::NotInTransaction);
    d->flushColumns();
    if (d->txLevel == 1) d->stepInternal("COMMIT");
    else d->stepInternal("RELEASE dao_sp" + std::to_string(d->txLevel));
    if (d->txLevel == 1) ++d->txSerial;
    --d->txLevel;
}

void Database::Rollback()
{
    d->ensureOpen();
    if (d->txLevel > 0 && sqlite3_get_autocommit(d->db)) {
        d->txLevel = 0;
        d->dropPendingColumns();
    }
    if (d->txLevel == 0) throw DaoError::Make(err::NotInTransaction);
    // The columns appended at this level go with it.
    d->dropPendingColumns();
    // Reset the cached statements first so that none holds the rolled-back state.
    sqlite3_stmt* st = nullptr;
    while ((st = sqlite3_next_stmt(d->db, st)) != nullptr) sqlite3_reset(st);
    if (d->txLevel == 1) {
        ++d->txSerial;
        d->execInternal("ROLLBACK");
    } else {
        const std::string sp = "dao_sp" + std::to_string(d->txLevel);
        d->execInternal("ROLLBACK TO " + sp + "; RELEASE " + sp);
    }
    --d->txLevel;
    d->invalidateSchema();
    d->noteWrite();
}

int Database::TransactionLevel() const { return d->txLevel; }

void Database::SetProgressTick(ProgressTick tick)
{
    d->ensureOpen();
    d->tick = std::move(tick);
    InstallTick(d->db, &d->tick);
}

std::optional<QByteArray> Database::ContentMark()
{
    d->ensureOpen();
    // Inside a read transaction the pager has checked the file for other connections' commits;
    // its data version then changes with every commit of any connection.
    if (!d->pendingTables.empty() || sqlite3_txn_state(d->db, "main") != SQLITE_TXN_READ) return std::nullopt;
    unsigned int version = 0;
    if (sqlite3_file_control(d->db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
    QByteArray mark;
    mark.append(reinterpret_cast<const char*>(&d->connection), sizeof d->connection);
    mark.append(reinterpret_cast<const char*>(&version), sizeof version);
    return mark;
}

std::int32_t Database::FileMark()
{
    d->ensureOpen();
    d->flushColumns();
    sqlite3_stmt* st = d->internalStmt("PRAGMA user_version");
    StmtReset reset{st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) d->fail(rc, QString());
    return std::int32_t(sqlite3_column_int(st, 0));
}

void Database::SetFileMark(std::int32_t mark)
{
    d->ensureOpen();
    d->flushColumns();
    d->execInternal("PRAGMA user_version = " + std::to_string(mark));
    d->noteWrite();
}

// ---------------------------------------------------------------------------------------------
// Copies

QString PartFileBeside(const QString& target)
{
    const QFileInfo fi(target);
    return fi.absoluteDir().filePath(QStringLiteral(".%1.%2-%3.part")
                                         .arg(fi.fileName())
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

namespace {

QString TempBeside(const QString& target) { return PartFileBeside(target); }

void RemoveFileSet(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

// Checks the finished copy (through blocking when given) and moves it into place.
void FinishCopy(const QString& temp, const QString& target, const BlockingCall& blocking, bool replace)
{
    sqlite3* db = nullptr;
    const QByteArray p = QFile::encodeName(temp);
    bool ok = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
              PrepareConnection(db) == SQLITE_OK;  // the indexes use the RUNOCASE collation
    if (ok) {
        const auto check = [db, &ok] {
            sqlite3_stmt* st = nullptr;
            ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
                 sqlite3_step(st) == SQLITE_ROW &&
                 QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
            sqlite3_finalize(st);
        };
        try {
            if (blocking)
                blocking(check);
            else
                check();
        } catch (...) {
            sqlite3_close_v2(db);
            RemoveFileSet(temp);
            throw;
        }
    }
    sqlite3_close_v2(db);
    if (!ok) {
        RemoveFileSet(temp);
        throw DaoError::Make(err::UnrecognizedFormat, target);
    }
    // Over an existing file in one step (rename(2) replaces it atomically): at every moment a
    // whole file is under the name, the old one or the copy.
    const bool moved = replace ? std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0
                               : QFile::rename(temp, target);
    if (!moved) {
        RemoveFileSet(temp);
        throw DaoError::Make(!replace && QFileInfo::exists(target) ? err::DatabaseExists : err::CannotOpen, target);
    }
}

void CheckTarget(Database& source, const QString& target, bool replace)
{
    if (!source.IsOpen()) throw DaoError::Make(err::ObjectClosed);
    CheckFolder(target);
    if (!replace && QFileInfo::exists(target)) throw DaoError::Make(err::DatabaseExists, target);
    if (replace && QFileInfo(target).isDir()) throw DaoError::Make(err::CannotOpen, target);
}

}  // namespace

void CopyDatabase(Database& source, const QString& targetPath, const ProgressTick& tick, const BlockingCall& blocking,
                  bool replace)
{
    CheckTarget(source, targetPath, replace);
    const QString temp = TempBeside(targetPath);
    sqlite3* dest = nullptr;
    const QByteArray p = QFile::encodeName(temp);
    int rc = sqlite3_open_v2(p.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = PrepareConnection(dest);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source.Handle(), "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
        } else {
            // In parts of a few megabytes, with a tick before each.
            constexpr int kPagesPerPart = 1024;
            do {
                rc = tick && !tick() ? SQLITE_INTERRUPT : sqlite3_backup_step(b, tick ? kPagesPerPart : -1);
            } while (rc == SQLITE_OK);
            const int fin = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? fin : rc;
        }
    }
    const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString();
    sqlite3_close_v2(dest);
    if (rc != SQLITE_OK) {
        RemoveFileSet(temp);
        if ((rc & 0xff) == SQLITE_INTERRUPT) throw DaoError::Make(err::Cancelled);
        if ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY) throw DaoError::Make(err::CannotOpen, targetPath);
        throw MapError(rc, msg, QString(), targetPath);
    }
    FinishCopy(temp, targetPath, blocking, replace);
}

void CompactDatabaseInto(Database& source, const QString& targetPath, const BlockingCall& blocking, bool replace)
{
    CheckTarget(source, targetPath, replace);
    const QString temp = TempBeside(targetPath);
    sqlite3* db = source.Handle();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray p = QFile::encodeName(temp);
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    const int ext = sqlite3_extended_errcode(db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        RemoveFileSet(temp);
        if ((rc & 0xff) == SQLITE_CANTOPEN) throw DaoError::Make(err::CannotOpen, targetPath);
        throw MapError((ext & 0xff) == (rc & 0xff) ? ext : rc, msg, QString(), targetPath);
    }
    FinishCopy(temp, targetPath, blocking, replace);
}

void testing::SetBatchedColumns(bool on) { g_batchedColumns = on; }
int testing::QuickChecksRun() { return g_quickChecks; }
std::int64_t testing::TextBytesConverted() { return detail::g_textBytesConverted; }
std::int64_t testing::LongTextBytesCopied() { return detail::g_longTextBytesCopied; }

}  // namespace dao
