#pragma once
// The Jet SQL translator: one tokenizer and expression parser that turns a Jet text into
// SQLite's dialect. Every SQL text of the program passes through it (Database does that).
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace dao::jet {

// What the translator may ask of the database it translates for: the columns of a table or
// saved query, with Jet's type code (dao::FieldType), so that "&" can write a date column as
// dd.MM.yyyy and "SELECT *" can be resolved. Returns nullopt for an unknown name.
struct SchemaColumn {
    QString name;
    int type = 0;
};
using SchemaLookup = std::function<std::optional<std::vector<SchemaColumn>>(const QString& table)>;

enum class StatementKind {
    Select,
    Crosstab,  // TRANSFORM ... PIVOT: see Translation::pivotValuesSql and buildCrosstab
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    AlterTable,
    DropTable,
    DropIndex,
    Other,
};

struct Translation {
    StatementKind kind = StatementKind::Other;
    std::string sql;  // SQLite text (UTF-8); for Crosstab the row headings alone (buildCrosstab({}))
    // Crosstab: a query that lists the distinct pivot headings in ascending order; the layer runs
    // it and passes the values (as text, column 0 of its rows) to buildCrosstab, which gives
    // the final SELECT with one column per heading, named by the heading. First/Last in the
    // value take the row with the lowest/highest rowid of the first table of FROM (which must be
    // a table, not a saved query). "?" parameters may stand in FROM and WHERE only: both queries
    // then hold the same parameters in the same order.
    std::string pivotValuesSql;
    std::function<std::string(const std::vector<std::string>& headings)> buildCrosstab;
    // Crosstab: the headings of a text that buildCrosstab gives, in their order; nullopt for a
    // text it gives for no headings at all.
    std::function<std::optional<std::vector<std::string>>(const std::string& sql)> crosstabHeadings;
    // Number of "?" parameters the text holds.
    int parameterCount = 0;
    // SELECT over a single table (no join, no grouping, no DISTINCT, no UNION): the table's name.
    // Dynasets over such a query can be edited.
    QString singleTable;
};

// Throws dao::DaoError (3075 syntax error, 3000 for a statement it cannot read) on bad input.
Translation Translate(const QString& jetSql, const SchemaLookup& schema = {});

// The name under which an index of a Jet table is kept in SQLite (Jet's names, such as
// "PrimaryKey", repeat across tables; SQLite's are global) and back.
QString SqliteIndexName(const QString& table, const QString& jetIndexName);
QString JetIndexName(const QString& table, const QString& sqliteIndexName);

// ---- Storage conventions of Jet fields ----
//
// A Text(n) column is declared
//   [NAME] VARCHAR(n) COLLATE RUNOCASE CONSTRAINT [jet_size:NAME] CHECK(length([NAME])<=n)
// so a longer value fails with SQLite's message "CHECK constraint failed: jet_size:NAME".
// The layer reports that as Jet error 3163 (field too small): FieldTooSmallColumn() recognises
// the message and gives the column's name.
inline constexpr const char* kFieldSizeConstraintPrefix = "jet_size:";

// The column's name when an SQLite error message is the failure of a Text size check.
std::optional<QString> FieldTooSmallColumn(const QString& sqliteMessage);

// The SQLite column definition of a Jet field (dao::FieldType code, DAO size, DAO attributes):
// a counter (attributes with dbAutoIncrField) is INTEGER PRIMARY KEY AUTOINCREMENT, Text(n)
// VARCHAR(n) COLLATE RUNOCASE with its size check, Memo TEXT COLLATE RUNOCASE, Boolean BOOLEAN
// DEFAULT 0, Byte TINYINT, Integer SMALLINT, Long INTEGER, Single FLOAT, Double DOUBLE,
// Currency CURRENCY, Date DATETIME, LongBinary BLOB. UTF-8, ready for CREATE TABLE or ALTER
// TABLE ... ADD COLUMN.
std::string ColumnDefinition(const QString& name, int type, int size, int attributes);

// Back from SQLite's declared type (PRAGMA table_info's "type", with or without a length) and
// the primary-key flag to what DAO reports: Text size in characters, Memo 0, Long 4, Integer 2,
// Byte 1, Boolean 1, Single 4, Double 8, Currency 8, Date 8; attributes 17 for a counter, 1 for
// numbers, dates and Booleans, 2 for Text and Memo.
struct JetFieldType {
    int type = 10;
    int size = 255;
    int attributes = 2;
};
JetFieldType FieldTypeFromDeclared(const QString& declaredType, bool primaryKey);

// Jet DDL type name ("COUNTER", "STRING", "TEXT", "BIT", "LONG", ...) with its optional size to
// a field type; nullopt for a name Jet does not know.
std::optional<JetFieldType> FieldTypeFromJetName(const QString& typeName, int size = -1);

// Registers on a connection: the RUNOCASE collation, jet_like, the "&" helper and the VBA
// functions (IIf, Nz, IsNull, Val, Str, CStr, CInt, CLng, CDbl, Mid, Left, Right, Len, Trim,
// LTrim, RTrim, UCase, LCase, InStr, Format, Year, Month, Day, Date, Now, StrComp) and the
// aggregates First and Last. SQLite's result code (SQLITE_OK when every one is registered).
//
// Each function gives a value or Jet's run-time error as an SQLite error whose message is the
// number, a blank and the Russian description ("13 Несоответствие типа."; the layer reports it
// as that DaoError): type mismatch 13 for an argument that is no number ("nan", "inf" and other
// words included), overflow 6 for a value beyond the range it must be converted to (a Long
// position or count, an Integer part of DateSerial, a 64-bit operand of "\" and Mod, a Double),
// division by zero 11, invalid procedure call 5 (a position below 1, a negative count or
// length, a character code outside 0 to 65535, a date outside the years 100 to 9999), out of
// string space 14 for a text longer than SQLite's length limit, invalid use of Null 94 for a
// Null where a number must be. No C++ exception and no hardware trap leaves a function: any
// other failure is an error result too (out of memory as SQLite's own). Every function is
// registered SQLITE_INNOCUOUS (none has a side effect), the pure ones SQLITE_DETERMINISTIC.
int RegisterFunctions(sqlite3* db);

}  // namespace dao::jet
