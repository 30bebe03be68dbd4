#pragma once
// Internals shared by the parts of the database layer (the connection, its schema, statements and
// recordsets); nothing outside platform/dao includes this.
#include "platform/dao/database.h"
#include "platform/dao/jet_sql.h"

#include <QHash>

#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace dao::detail {

// How a column's stored value is read back.
enum class Conv : std::uint8_t { Auto, Text, Long, Integer, Double, Boolean, Date };

struct JetColumnType {
    int type = dbMemo;
    int size = 0;
    int attributes = dbVariableField;
};

// Jet's type, size and attributes of a declared SQLite type ("VARCHAR(50)", "SMALLINT").
JetColumnType FromDeclaredType(const QString& declared, bool counter);
// The column definition for CREATE TABLE / ADD COLUMN of a Jet field.
QString ColumnDefinitionSql(const FieldDef& field);
Conv ConvForJetType(int jetType);

FieldValue ReadColumn(sqlite3_stmt* st, int col, Conv conv);
// A stored value (SQLite's storage class kind, with its integer, real or text) as the column's
// type gives it back.
FieldValue Convert(int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv);
// The bytes of stored texts Convert has made into values (testing::TextBytesConverted).
extern std::atomic<std::int64_t> g_textBytesConverted;
// The bytes of long texts recordsets have copied into their rows (testing::LongTextBytesCopied).
extern std::atomic<std::int64_t> g_longTextBytesCopied;
// Convert(...).toString(), made directly for the common kinds.
QString ConvertedText(int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv);
// Appends ConvertedText(...) to `to`.
void AppendConvertedText(QString& to, int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv);

// One value of a recordset as SQLite gave it; converted to a FieldValue when it is read.
// Texts live in the recordset's text blocks; a value set from C++ (kind Boxed) in its box list.
// Trivial, so that a chunk of cells is allocated without being cleared first.
struct Cell {
    static constexpr std::uint8_t Boxed = 6;
    union {
        sqlite3_int64 i;
        double d;
        const char* text;
        std::uint32_t box;
    };
    std::uint32_t len;
    std::uint8_t kind;
};
void BindValue(sqlite3_stmt* st, int index, const FieldValue& v);
// The value as it is stored in a column of that Jet type (VB's conversions on assignment);
// throws 3421 / 3163 / 3349 when it cannot be stored.
FieldValue CoerceForColumn(const FieldValue& v, int jetType, int size);
QString QuoteIdent(const QString& name);
// Name without surrounding brackets, upper-cased, for lookups.
QString NameKey(const QString& name);

struct ColumnMeta {
    QString name;    // as the result names it
    QString key;     // NameKey(name)
    QString table;   // origin table, upper-case; empty for expressions
    QString origin;  // origin column name
    int type = dbText;
    int size = 0;
    int attributes = 0;
    Conv conv = Conv::Auto;
    int tableColumn = -1;  // index in the updatable table's columns
};
// The columns of a statement's result. A result of many columns also has where the first column
// of each name key stands, made with the list (a list asks a recordset for every one of them by
// name, each time a statement it keeps is run again).
struct ColumnList : std::vector<ColumnMeta> {
    std::unordered_map<QString, int> byKey;
    static constexpr size_t kIndexedFrom = 17;
    void IndexKeys()
    {
        byKey.clear();
        if (size() < kIndexedFrom)
            return;
        byKey.reserve(size());
        for (size_t i = 0; i < size(); ++i)
            byKey.emplace((*this)[i].key, int(i));
    }
};

struct TableColumn {
    QString name;
    QString declared;
    bool pk = false;
    bool notNull = false;
    QString defaultSql;  // as written in the DDL; empty when none
    JetColumnType jet;
};

struct TableInfo {
    QString name;  // as stored
    bool isView = false;
    bool autoincrement = false;
    int rowidColumn = -1;  // the INTEGER PRIMARY KEY column, if any
    std::vector<TableColumn> columns;
};

struct CachedQuery {
    jet::Translation tr;
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const ColumnList> columns;
    // Single-table SELECT with the table's rowid as first column, for editable recordsets.
    sqlite3_stmt* rowidStmt = nullptr;
    std::shared_ptr<const ColumnList> rowidColumns;
    bool rowidTried = false;
    QString rowidTable;
    QHash<QString, int> fieldIndex;  // GetSqlValue's field names
    bool busy = false;
};

// The stamp of a dynaset row that was written through the recordset and is read back from the
// table when it is next looked at (the change counter starts above it; 0 marks a row gone).
constexpr quint64 kNotReadBack = 1;

// Resets a statement on scope exit.
struct StmtReset {
    sqlite3_stmt* st;
    ~StmtReset()
    {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
};

}  // namespace dao::detail

namespace dao {

struct Database::Impl {
    sqlite3* db = nullptr;
    QString path;
    bool exclusive = false;
    bool readOnly = false;
    int txLevel = 0;
    int recordsAffected = 0;
    quint64 changeCounter = 2;  // bumped by every write, so dynasets know to re-read their rows
    quint64 txSerial = 0;       // bumped when an outermost transaction begins or ends
    quint64 connection = 0;     // the number of this connection among those the process opened
    quint64 stmtSerial = 0;     // bumped whenever the layer's own statements are finalized
    std::unordered_map<QString, std::unique_ptr<detail::CachedQuery>> queries;
    std::unordered_map<std::string, sqlite3_stmt*> internal;  // the layer's own SQL
    sqlite3_stmt* pinned = nullptr;  // an internal statement in use across other internal ones
    QHash<QString, std::shared_ptr<detail::TableInfo>> tables;  // upper-case name -> info
    jet::SchemaLookup lookup;
    // Memory of closed recordsets, handed to the next ones: fresh pages cost more than the
    // copying itself.
    std::vector<std::unique_ptr<detail::Cell[]>> spareCells;
    std::vector<std::unique_ptr<char[]>> spareText;

    // Columns appended inside a transaction are not added one ALTER TABLE at a time (each makes
    // SQLite re-read the whole schema): they wait here, already written into their table's new
    // CREATE text exactly as ADD COLUMN writes it, and flushColumns() stores the new texts in
    // the schema in one step before the next statement that may use them. A transaction
    // boundary always flushes first, so every pending column belongs to the innermost level.
    struct PendingTable {
        QString name;                  // as stored
        QByteArray sql;                // the CREATE text with the pending columns
        int offset = 0;                // where the next column goes in it
        std::vector<QString> columns;  // the names appended, in order
        bool withCheck = false;        // one of them has a CHECK constraint
    };
    std::vector<PendingTable> pendingTables;
    std::vector<std::pair<QString, QByteArray>> pendingSequence;  // table, column definition, in order
    // Texts this connection wrote, with their place for a further column.
    struct KnownText {
        QByteArray sql;
        int offset = 0;
    };
    QHash<QString, KnownText> knownTexts;
    sqlite3* scratch = nullptr;  // in-memory database where SQLite shows where a column goes
    // Open forward-only recordsets: each steps a statement of its own, finalized with the handle.
    std::vector<Recordset::Impl*> cursors;
    ProgressTick tick;  // SetProgressTick's, called by SQLite's progress handler
    // The indexes out of the order of the program's collation, as the open found them beside its
    // check of the pages (the file held exclusively since); none when the open did not look.
    std::optional<QStringList> outOfOrder;
    std::function<void(const QString&)> watch;  // WatchStatements'

    // Adds the column to the pending ones; false when it has to go through ALTER TABLE itself
    // (no transaction, or a kind of column whose addition is not a plain text change).
    bool deferColumn(const QString& table, const FieldDef& field, const QString& columnSql);
    // Writes the pending columns into the schema. Should that fail, they go in one ALTER TABLE
    // each, stopping at the first that fails with its error.
    void flushColumns();
    // Forgets the pending columns (their transaction was rolled back).
    void dropPendingColumns();
    // The CREATE text with one more column, and the place for the next one.
    bool addedColumnText(const QString& table, const QByteArray& stored, const QByteArray& definition,
                         QByteArray& sql, int& offset);
    const PendingTable* pendingFor(const QString& table) const;

    ~Impl();
    void ensureOpen() const;
    void closeHandle();
    void invalidateSchema();

    // Translated and prepared once per Jet text.
    detail::CachedQuery& query(const QString& jetSql);
    // The layer's own SQLite text, prepared once.
    sqlite3_stmt* internalStmt(const std::string& sql);
    sqlite3_stmt* prepare(const std::string& sql, const QString& jetForErrors);
    std::shared_ptr<const detail::ColumnList> describe(sqlite3_stmt* st, int skip);
    std::shared_ptr<detail::TableInfo> tableInfo(const QString& name);
    // Sets lookup, for the translator, to this connection's tables.
    void installLookup();
    // Database::SchemaObjects on this connection.
    std::vector<SchemaObject> schemaObjects();
    // Sets SchemaObject::missing of each object (schema_gate.cpp).
    void needs(std::vector<SchemaObject>& objects);

    void bindParams(sqlite3_stmt* st, const Params& params, int first, int expected, const QString& jetSql);
    // Throws the Jet error for a failed step / prepare and restores the transaction state.
    [[noreturn]] void fail(int rc, const QString& jetSql);
    void execInternal(const std::string& sql);
    // One statement of the layer's own, through its cached prepared statement (transaction
    // boundaries, which a pass may run once per row).
    void stepInternal(const std::string& sql);
    void noteWrite()
    {
        ++changeCounter;
        if (journaling) checkJournal();
    }

    // Rows written, once a reader asked for a mark (WriteMark): each row's table (an index into
    // journalTables) and rowid, numbered on; the oldest are dropped past a limit.
    struct WrittenRow {
        quint64 serial;
        int table;
        std::int64_t rowid;
    };
    std::deque<WrittenRow> journal;
    std::vector<std::string> journalTables;
    quint64 writtenRows = 0;        // rows the journal has numbered
    quint64 unknownUpTo = 0;        // marks below this cannot be answered
    quint64 checkedRows = 0;        // writtenRows at the last check of the change count
    sqlite3_int64 journaledChanges = 0;  // the connection's change count the journal accounts for
    bool journaling = false;
    std::int64_t othersVersion = -1;    // PRAGMA data_version when the journal last looked
    // Rows written by other connections are not in the journal: a commit of another connection
    // since the last look voids the marks given before it.
    void checkOthers();
    // A write the journal did not see row by row (a table emptied at once): earlier marks are void.
    void checkJournal();
    void forgetJournal();
};

namespace detail {
// Finalizes the statements of the open forward-only recordsets; they then read as closed.
void DetachCursors(Database::Impl& db);

// Whether a Jet statement is DDL: run through a statement of its own, never kept prepared.
bool IsDdl(jet::StatementKind k);
// The Jet error for a SQLite failure, carrying SQLite's code and message.
DaoError MapError(int rc, const QString& msg, const QString& jetSql, const QString& path);
// A file that is damaged or of a format this SQLite does not read.
bool IsDamage(int rc, const QString& msg);
// SQLite's defensive settings and the program's functions and collation on a new connection
// (connection_guards.cpp): SQLITE_OK or the code of the step that failed.
int PrepareConnection(sqlite3* db);
// The tick as the connection's progress handler; none for a null or empty tick.
void InstallTick(sqlite3* db, const ProgressTick* tick);
// While it lives, the statements under way on db stop (SQLITE_INTERRUPT) once the flag of this
// thread's CancelScope is raised; nothing without a scope. The connection must not close before
// it ends, unless through ForgetHandle.
class InterruptOnCancel {
public:
    explicit InterruptOnCancel(sqlite3* db);
    // The same for the flag of a scope of another thread (work this thread does for that one).
    InterruptOnCancel(sqlite3* db, const std::atomic<bool>* cancel);
    ~InterruptOnCancel();
    InterruptOnCancel(const InterruptOnCancel&) = delete;
    InterruptOnCancel& operator=(const InterruptOnCancel&) = delete;

private:
    std::uint64_t token_ = 0;
};
// Called before a connection closes: no scope interrupts it any more.
void ForgetHandle(sqlite3* db);
// The flag of this thread's innermost CancelScope (nullptr without one).
const std::atomic<bool>* CancelFlag();
// Throws 3044 (path not found) unless the folder of the path exists.
void CheckFolder(const QString& path);

// The checks of an open (schema_gate.cpp).
// PRAGMA quick_check(1): SQLITE_OK with ok and what it found, or the code of a failure to run it.
int RunQuickCheck(sqlite3* db, bool& ok, QString& finding);
// A damaged file's error: 3343 with what the check found.
void ThrowIfDamaged(int rc, bool ok, const QString& finding, const QString& path);
// The gate of an open, given the connection's schema objects.
void PassGate(Database::Impl& connection, const SchemaGate& gate);
// The check of a file's pages before it is opened for work; false when the file needs recovery
// first. With outOfOrder, the order of the file's indexes is looked at beside the check, on a
// connection of its own (IndexesOutOfOrder), and told there once the file passed.
bool QuickCheck(const QString& path, const SchemaGate& gate, const BlockingCall& blocking,
                std::optional<QStringList>* outOfOrder = nullptr);
// The indexes of the file on db whose entries are not in the order of the program's collation
// (Database::IndexesOutOfOrder), read on that connection.
QStringList IndexesOutOfOrder(sqlite3* db, const QString& path);

// Saved queries (saved_queries.cpp).
// The text CreateQueryDef stores for a saved query.
QString SavedQueryText(const QString& name, const QString& jetSql, const std::string& translated);
// The Jet text of a view as CreateQueryDef writes it, or nullopt for a view of another form.
std::optional<QString> SavedQueryJetText(const QString& name, const QString& sql);
}  // namespace detail

}  // namespace dao
