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
    std::string sql;  // SQLite text (UTF-8); for Crosstab the query below, once the values are known
    // Crosstab: a query that lists the distinct pivot headings in ascending order; the layer runs
    // it and passes the values (as text) to buildCrosstab, which gives the final SELECT with one
    // column per heading, named by the heading.
    std::string pivotValuesSql;
    std::function<std::string(const std::vector<std::string>& headings)> buildCrosstab;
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

// Registers on a connection: the RUNOCASE collation, jet_like, the "&" helper and the VBA
// functions (IIf, Nz, IsNull, Val, Str, CStr, CInt, CLng, CDbl, Mid, Left, Right, Len, Trim,
// LTrim, RTrim, UCase, LCase, InStr, Format, Year, Month, Day, Date, Now, StrComp) and the
// aggregates First and Last.
void RegisterFunctions(sqlite3* db);

}  // namespace dao::jet
