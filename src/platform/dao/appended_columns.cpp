// Columns appended inside a transaction, written into the schema in one step.
#include "platform/dao/dao_internal.h"

#include <atomic>

namespace dao {

using namespace detail;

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

void testing::SetBatchedColumns(bool on) { g_batchedColumns = on; }

}  // namespace dao
