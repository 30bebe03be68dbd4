#pragma once
// A DAO-shaped access layer over SQLite. Every SQL text is written in the Jet dialect and goes
// through the translator (jet_sql.h) before SQLite sees it. Every failure is a DaoError with
// Jet's error number.
//
// Storage conventions, the same for every table:
//   Text(n)  VARCHAR(n) COLLATE RUNOCASE, longer than n refused with 3163
//   Memo     TEXT COLLATE RUNOCASE
//   Long / Integer / Byte   INTEGER / SMALLINT / TINYINT
//   Single / Double         FLOAT / DOUBLE
//   Yes/No   BOOLEAN, stored -1 / 0
//   Date     DATETIME, ISO text "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"
//   Counter  INTEGER PRIMARY KEY AUTOINCREMENT
#include "platform/dao/dao_error.h"
#include "platform/dao/field_value.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace dao {

// DAO's field type codes (Field.Type).
enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

// DAO's field attributes (Field.Attributes).
enum FieldAttribute : int {
    dbFixedField = 1,
    dbVariableField = 2,
    dbAutoIncrField = 16,
};

enum RecordsetType : int {
    dbOpenTable = 1,
    dbOpenDynaset = 2,
    dbOpenSnapshot = 4,
    dbOpenForwardOnly = 8,
};

enum class EditMode { None, Edit, AddNew };

// Parameters bound to the "?" placeholders of a Jet text, in order. Values that users type
// always travel here, never inside the SQL text.
using Params = std::vector<FieldValue>;

struct FieldDef {
    QString name;
    int type = dbText;     // FieldType
    int size = 0;          // characters for Text, 0 for Memo, bytes for the others (DAO's Field.Size)
    int attributes = 0;    // FieldAttribute bits
};

struct IndexDef {
    QString name;          // Jet's name ("PrimaryKey"), as the file was built with it
    QString fields;        // DAO notation: "+IDE", "+IDG;-SORT"
    bool primary = false;
    bool unique = false;
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;  // in creation order
    std::vector<IndexDef> indexes;

    // The field of that name (case-insensitive), or nullptr.
    const FieldDef* field(const QString& name) const;
};

struct QueryDef {
    QString name;
    QString sql;  // the Jet text it was created with
};

// One entry of the file's own list of its schema (sqlite_master), for the structure check: what
// the file holds besides what the program asks for by name.
struct SchemaObject {
    QString type;   // "table", "index", "view" or "trigger"
    QString name;
    QString table;  // the table an index or trigger belongs to; a table's or view's own name
    QString sql;    // its CREATE text; empty for the indexes SQLite makes itself
    // A view as CreateQueryDef writes it: the Jet text it was made from is kept in it, and reads
    // as a SELECT or TRANSFORM (its Jet text then in jetSql).
    bool savedQuery = false;
    QString jetSql;
    // An index over an expression or over part of the rows (a WHERE clause): SQLite works out
    // the expression on every write of the table. The layer makes only indexes over columns.
    bool computedIndex = false;
    // A virtual table: its CREATE text, read as SQLite reads it (comments, case and blanks as
    // they may be), begins CREATE VIRTUAL TABLE, whatever the row's type and rootpage say. Its
    // rows would come from a module's code; nothing of the layer ever connects the module.
    bool virtualTable = false;
    // What is wrong with the row itself, empty when nothing is: its rootpage is not what SQLite
    // writes for its kind (a positive integer for a table or index, the integer 0 for a view or
    // trigger). SQLite itself refuses a row whose type, name or table its CREATE text contradicts.
    QString malformed;
    // A table's first expression that the layer never writes (its own are the size check of a
    // Text column and a Yes/No column's DEFAULT 0): a CHECK constraint, a generated column or a
    // DEFAULT that is not a plain value, as the CREATE text has it. SQLite works such an
    // expression out when it checks the file's pages or writes a row. Empty when there is none.
    QString foreignExpression;
    // What the object needs that the connection does not register, in SQLite's words when it
    // prepares what uses the object ("no such collation sequence: foo", "no such function: bar");
    // empty when it needs nothing of the kind. Asked of SQLite: the collations of a table's columns
    // ("column NAME: ..." before the words) and of an index's keys, a view's SELECT, and a row
    // written into a table (its CHECK constraints, generated columns, DEFAULT expressions, index
    // keys and triggers; told on the table unless one of its indexes told it already).
    QString missing;
};

// Looks at the schema of a file being opened before anything of it runs: called with the file's
// SchemaObjects before the open's check of the pages (which works out CHECK constraints and
// generated columns), and again once the file is held. An exception it throws ends the open; the
// file is left as it was.
using SchemaGate = std::function<void(const std::vector<SchemaObject>&)>;

class Database;
struct ResultColumn;  // column_origins.h

// A value as the file stores it, read without making a FieldValue (for loops over many rows).
struct StoredValue {
    enum Kind : std::uint8_t { Null, Integer, Real, Text, Other };
    Kind kind = Null;          // Other: a value only Value() gives (one being edited, one set from C++)
    std::int64_t integer = 0;  // Integer
    double real = 0;           // Real
    const char* text = nullptr;  // Text: UTF-8, valid until the recordset moves or is closed
    int length = 0;            // bytes of text
};

// One open recordset. Snapshots are read-only copies of the result; dynaset and table recordsets
// can be edited (AddNew/Edit/Update/Delete) when they read one table.
class Recordset {
public:
    class Field {
    public:
        const QString& Name() const;
        int Type() const;       // FieldType
        int Size() const;
        int Attributes() const;
        // Value of the current row (3021 when there is none); while AddNew/Edit is pending,
        // the value being edited.
        FieldValue Value() const;
        // Value().toString() without the FieldValue in between.
        QString Text() const;
        // Appends Text() to `to`, with no text of its own made on the way for a stored text.
        void AppendText(QString& to) const;
        // The current row's value as stored (the same errors as Value()).
        StoredValue Stored() const;
        // Only between AddNew/Edit and Update (else 3020).
        void SetValue(const FieldValue& v);
        Field& operator=(const FieldValue& v) { SetValue(v); return *this; }
        operator FieldValue() const { return Value(); }

    private:
        friend class Recordset;
        Field(Recordset* rs, int index) : rs_(rs), index_(index) {}
        Recordset* rs_;
        int index_;
    };

    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Position.
    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    int RecordCount() const;        // rows visited so far for dynasets, as DAO; exact after MoveLast
    int AbsolutePosition() const;   // 0-based; -1 when there is no current row
    void SetAbsolutePosition(int pos);
    QByteArray Bookmark() const;
    void SetBookmark(const QByteArray& bookmark);

    // Search with a Jet condition ("IDG = 5", "NAIM Like 'А*'") from the first row, or from the
    // row after / before the current one. The current row is left alone when nothing matches.
    void FindFirst(const QString& criteria, const Params& params = {});
    void FindNext(const QString& criteria, const Params& params = {});
    void FindPrevious(const QString& criteria, const Params& params = {});
    void FindLast(const QString& criteria, const Params& params = {});
    bool NoMatch() const;

    // Fields: by index, or by name compared without regard to case, brackets stripped,
    // "T.col" accepted; a repeated name (SELECT * over a join) gives the first table's column.
    // An unknown name or index throws 3265.
    int FieldCount() const;
    Field Fields(int index);
    Field Fields(const QString& name);
    FieldValue operator[](const QString& name) { return Fields(name).Value(); }
    std::optional<int> FieldIndex(const QString& name) const;
    // Fields(fields[i]).Stored() into out[i] for i below count, in one call.
    void StoredRow(const int* fields, int count, StoredValue* out) const;

    // Editing (dynaset and table recordsets over one table).
    bool Updatable() const;
    void AddNew();                  // the new counter key is readable at once
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();                  // the current row; the position then has no current row
    EditMode GetEditMode() const;
    // The bookmark of the row added or changed last through this recordset (empty when none).
    QByteArray LastModified() const;

    void Close();
    bool IsOpen() const;

    struct Impl;

private:
    friend class Database;
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Called every few thousand steps of SQLite's work while a long statement runs; false stops the
// statement with error 3059 (err::Cancelled).
using ProgressTick = std::function<bool()>;

// Work on database files that the user may stop ("Отмена"), run on a thread of its own with the
// connections it opens there. While a CancelScope lives on a thread, the layer's long steps on that
// thread (an open: its check of the file's pages, its reading of the schema, its lock; a copy's
// parts and the check of the copy; VACUUM INTO; the look at an index's order) stop with 3059
// (err::Cancelled) soon after `cancel` is raised from any thread: also inside a step in which
// SQLite calls no progress tick (the check of the pages), and a copy goes in parts small enough on
// a slow disk that a stop waits for one read or write at most. What a stopped step made is undone
// and removed, as after any failure. The innermost scope of a thread counts.
class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>& cancel);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;
    // Whether this thread has a scope.
    static bool Active();
    // Whether the innermost scope of this thread has been told to stop (false without one).
    static bool Raised();
    // Throws 3059 when Raised().
    static void ThrowIfRaised();

    struct Watcher;

private:
    const std::atomic<bool>* outer_;
    std::unique_ptr<Watcher> watcher_;
};
// Makes a call that blocks (the check of a file's pages) and returns once it has ended, throwing
// what it threw: the caller's way of keeping its windows answering meanwhile.
using BlockingCall = std::function<void(const std::function<void()>& call)>;

class Database : public std::enable_shared_from_this<Database> {
public:
    // A new database file at path; 3010 ("уже существует") when the file exists, unless it is an
    // empty file (a name its caller took beforehand with an exclusive create).
    static std::shared_ptr<Database> Create(const QString& path);
    // Opens a file. Exclusive: no other connection may hold it while this one is open
    // (3045/3356 when another holds it). 3024/3044 when missing, 3343 when not a database.
    // The open first checks the file's pages on a connection of its own, through blocking when
    // given; tick, when given, is called while a check runs on the open connection (a file whose
    // interrupted write the open has rolled back); gate, when given, sees the file's schema first.
    static std::shared_ptr<Database> Open(const QString& path, bool exclusive = false,
                                          bool readOnly = false, const ProgressTick& tick = {},
                                          const SchemaGate& gate = {}, const BlockingCall& blocking = {});
    // Opens exclusively, for work, a file that CopyDatabase or CompactDatabaseInto has just written
    // and checked (a compacted file in place of the one that was open): as Open, without checking
    // its pages a second time.
    static std::shared_ptr<Database> OpenWrittenCopy(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& Name() const;  // the file's path
    bool IsOpen() const;
    void Close();

    // Runs an action query (INSERT, UPDATE, DELETE, DDL). The count of rows touched is
    // RecordsAffected() afterwards.
    void Execute(const QString& jetSql, const Params& params = {});
    int RecordsAffected() const;

    // A table name, a saved query name, or a SELECT / TRANSFORM text.
    std::unique_ptr<Recordset> OpenRecordset(const QString& source, int type = dbOpenDynaset,
                                             const Params& params = {});

    // The value of one field of the first row of a query (GetSqlValue's fast path: translated,
    // prepared and its field found once per text). nullopt when the query gives no row;
    // DaoError when it fails or lacks the field (3265).
    std::optional<FieldValue> FirstRowValue(const QString& jetSql, const QString& field,
                                            const Params& params = {});
    // Every field of the first row of a query, through the query's cached statement (the same
    // text run for many parameter values costs no new statement). False when the query gives no
    // row; DaoError when it fails. names, when given, gets the result's field names.
    bool FirstRowValues(const QString& jetSql, const Params& params, std::vector<FieldValue>& values,
                        QStringList* names = nullptr);

    // Schema.
    // CreateTableDef + Fields.Append + TableDefs.Append: a new table with these fields (a field
    // with dbAutoIncrField is the counter key) and indexes; 3010 when the name is taken.
    void CreateTable(const TableDef& def);
    std::vector<TableDef> TableDefs();           // user tables only, in creation order
    std::optional<TableDef> GetTableDef(const QString& name);
    bool TableExists(const QString& name);
    // CreateField + Fields.Append on an existing table.
    void AppendField(const QString& table, const FieldDef& field);
    void DeleteField(const QString& table, const QString& field);

    // Saved queries (stored as views); usable as tables in later SQL.
    // A TRANSFORM is stored as a view with one column per heading the data has now, or per
    // heading of `headings` when the caller knows them already.
    void CreateQueryDef(const QString& name, const QString& jetSql, const QStringList* headings = nullptr);
    void DeleteQueryDef(const QString& name);
    std::vector<QueryDef> QueryDefs();
    // The indexes whose entries are not in this program's order of texts (RUNOCASE): a file whose
    // indexes another program built under a collation of that name that orders otherwise. SQLite
    // takes such an index for damage (3343) at the first write that changes it, and the check of the
    // pages does not see it. Every index over a column of that collation is read once, in its own
    // order; a unique index two of whose keys are one in this order is named too. Empty when every
    // index is in order. An exclusive open for writing reads them beside its check of the pages (on
    // a connection and a thread of their own) and keeps what it found, the file held since.
    QStringList IndexesOutOfOrder();
    // Builds the indexes anew in this program's order (REINDEX), inside the current transaction like
    // any change. 3022 when a unique index has two keys that are one in that order.
    void RebuildIndexes(const QStringList& names);
    // Every entry of the file's schema, in the file's order. Reads the schema only: nothing of
    // the file runs (no view is evaluated, no trigger fires).
    std::vector<SchemaObject> SchemaObjects();

    // Transactions; nested calls are savepoints. Rollback undoes the innermost level.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionLevel() const;
    // A mark of the file's content as this connection reads it: two equal marks mean the same
    // content, nothing written in between by this connection or any other. None unless the
    // connection is reading inside a transaction with nothing of its own written yet.
    std::optional<QByteArray> ContentMark();

    // A number of the program's own kept in the file's header (0 in a new file), written inside
    // the current transaction like any change: how far the file was built.
    std::int32_t FileMark();
    void SetFileMark(std::int32_t mark);

    // While set, every statement of this connection calls tick as it works (an empty function
    // removes it). A statement that it stops inside a transaction rolls the whole transaction
    // back, as SQLite does with an interrupted write.
    void SetProgressTick(ProgressTick tick);
    // True while a tick runs on this thread (a statement is mid-step inside it): no statement may
    // run on the connection then. Whatever reads on its own (a list's rows read behind the scenes)
    // waits until the tick has returned.
    static bool InProgressTick();
    // One function of the program's, called on a tick's thread each time its outermost tick has
    // returned to the statement (InProgressTick() is false there from then on, until the next
    // tick): what waits for the tick's end looks again once that thread next handles events.
    // Null removes it. It must return at once and run no statement.
    static void SetTickEndedHook(void (*hook)());

    // The translated SQLite text of a Jet text (for tests and diagnostics).
    QString TranslateSql(const QString& jetSql);
    // The columns of a SELECT's result with the tables and columns they read (column_origins.h),
    // from the statement prepared, not run. DaoError when it does not prepare.
    std::vector<ResultColumn> ResultColumns(const QString& jetSql);

    // The rows written through this connection, for a reader that keeps rows it read: a mark of
    // now, and the rowids of the rows of a table added, changed or deleted since a mark (sorted,
    // each once). nullopt when the connection cannot tell: the mark is older than the rows it
    // keeps (tens of thousands), the schema changed, a statement wrote rows it did not see one by
    // one, or another connection (another program) committed to the file since. `others` is set
    // when rows of other tables were written too.
    std::uint64_t WriteMark();
    std::optional<std::vector<std::int64_t>> RowsWrittenSince(std::uint64_t mark, const QString& table,
                                                              bool* others = nullptr);

    // True when SQLite reads the rows of a SELECT one after another in the order it gives them,
    // an index giving its ORDER BY, so that its first rows come at once; false when it sorts the
    // rows or builds another temporary table of them before the first row (a long result then
    // costs its whole reading before its first row). DaoError when the text does not prepare.
    bool ReadsInOrder(const QString& jetSql);

    // SQLite's plan of a statement in SQLite's own text (as TranslateSql gives it, or as
    // WatchStatements tells it): one line per step of EXPLAIN QUERY PLAN, such as
    // "SEARCH EXAM USING INDEX ID (ID=?)" or "SCAN SPPRED". DaoError when it does not prepare.
    QStringList QueryPlan(const QString& sqliteSql);
    // For tests and diagnostics: every statement this connection starts from now on is told to
    // `watch` in SQLite's own text ("?" where values are bound); an empty function stops it.
    void WatchStatements(std::function<void(const QString& sqliteSql)> watch);

    // For the rest of platform/ only (backup API, VACUUM INTO, benchmarks).
    sqlite3* Handle() const;

    struct Impl;

private:
    explicit Database(std::unique_ptr<Impl> impl);
    static std::shared_ptr<Database> OpenFile(const QString& path, bool exclusive, bool readOnly, const ProgressTick& tick,
                                              const SchemaGate& gate, const BlockingCall& blocking, bool checkPages);
    std::unique_ptr<Impl> d;
};

// SetProgressTick for the life of the scope.
class TickScope {
public:
    TickScope(Database& db, ProgressTick tick) : db_(db) { db_.SetProgressTick(std::move(tick)); }
    ~TickScope()
    {
        try {
            if (db_.IsOpen()) db_.SetProgressTick({});
        } catch (...) {
        }
    }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    Database& db_;
};

// Copies the open database into a new file (SQLite's backup API), then checks the copy with
// PRAGMA quick_check. The source stays open and usable. DaoError on failure; no partial file left.
// tick, when given, is called between the parts of the copy (false stops it with 3059); the check
// of the copy goes through blocking when given.
// With replace, an existing file at targetPath is replaced by the checked copy in one rename: a
// whole file is under the name at every moment. The copy is written beside the target under a
// name PartFileBeside gives.
void CopyDatabase(Database& source, const QString& targetPath, const ProgressTick& tick = {},
                  const BlockingCall& blocking = {}, bool replace = false);
// Rewrites the file compactly into a new file (VACUUM INTO; the source's progress tick sees it),
// checked like CopyDatabase; with replace, over an existing file as CopyDatabase puts it.
void CompactDatabaseInto(Database& source, const QString& targetPath, const BlockingCall& blocking = {},
                         bool replace = false);
// A hidden name beside target for a file being written (platform::PartFileBeside: the id and start
// time of this process in it; the folder remembered for the start-up tidy). A file of that form
// whose process has ended is left over from a write that was stopped.
QString PartFileBeside(const QString& target);

// True when the file starts like a database file of this layer. Only the header is read: a file
// that is damaged further on, or that needs recovery from an interrupted write, is a database
// whose open says what is wrong with it.
bool LooksLikeDatabase(const QString& path);

namespace testing {
// Off: every appended column goes through its own ALTER TABLE at once, also inside a
// transaction (the reference that tests compare the one-step writing with). On by default.
void SetBatchedColumns(bool on);
// How many open-time checks of a file's pages (PRAGMA quick_check) this process has run.
int QuickChecksRun();
// How many bytes of stored texts this process has made into values (FieldValue) so far: a row read
// through a recordset's Edit, a field's Value(), a first-row value.
std::int64_t TextBytesConverted();
// How many bytes of long stored texts (over 256 KB each) this process's recordsets have copied
// into their rows so far, whether or not a value was made of them later.
std::int64_t LongTextBytesCopied();
}  // namespace testing

}  // namespace dao
