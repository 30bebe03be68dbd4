// The Jet SQL translator's entry: a statement read by a recursive-descent parser that writes
// SQLite SQL while it reads (its parts: jet_translator.h). Expressions carry what is known of
// their type (from literals, functions and the schema lookup), so that "&", "+", Booleans and
// dates come out with Jet's meaning. Also the layer's storage conventions.
#include "platform/dao/jet_translator.h"

#include <optional>

namespace dao::jet {

namespace translator {

// Turns Jet SQL into SQLite SQL and maps Jet's field types and index names to SQLite's and back.
// Translate builds a parser for one text, and Run picks the method for the statement by its first
// word, then adds the parameter count to whatever came back. The storage functions work in pairs:
// ColumnDefinition writes a declaration that FieldTypeFromDeclared can read again, and it names
// the size check so that FieldTooSmallColumn finds the column in SQLite's error message.
// SqliteIndexName and JetIndexName are such a pair too. A change on one side needs the matching
// change on the other.
Translation Parser::Run()
{
    Translation tr;
    const Token& t = Cur();
    if (IsWord(t, "SELECT")) tr = Select();
    else if (IsOp(t, "(") && IsWord(Peek(), "SELECT")) {
        // "(SELECT ...) UNION (SELECT ...)": the parentheses of the first part are dropped.
        ++i_;
        Core core;
        int cores = 0;
        std::string first = SelectStatement(nullptr, &core, &cores);
        ExpectOp(")");
        // singleTable stays empty on this path, even for a lone (SELECT * FROM T), so the result
        // isn't marked as editable.
        tr.kind = StatementKind::Select;
        tr.sql = first;
        // Without a parenthesis, SelectStatement consumes the UNIONs that follow by itself; with
        // one it stops at the closing parenthesis, and this loop picks up the next UNION.
        while (IsWord(Cur(), "UNION")) {
            ++i_;
            const bool all = AcceptWord("ALL");
            const bool paren = AcceptOp("(");
            Core c;
            int n = 0;
            tr.sql += (all ? " UNION ALL " : " UNION ") + SelectStatement(nullptr, &c, &n);
            if (paren) ExpectOp(")");
        }
        End();
    } else if (IsWord(t, "TRANSFORM")) tr = Transform();
    else if (IsWord(t, "INSERT")) tr = Insert();
    else if (IsWord(t, "UPDATE")) tr = Update();
    else if (IsWord(t, "DELETE")) tr = Delete();
    else if (IsWord(t, "CREATE")) tr = Create();
    else if (IsWord(t, "DROP")) tr = Drop();
    else if (IsWord(t, "ALTER")) tr = Alter();
    else {
        QString text = QString::fromUtf8(src_.data(), qsizetype(src_.size())).trimmed();
        // Long texts are cut to 80 characters and "..." to keep the message readable.
        if (text.size() > 80) text = text.left(80) + QStringLiteral("...");
        throw DaoError(err::SyntaxErrorStatement,
                       QStringLiteral("Недопустимая инструкция SQL; предполагалось 'DELETE', 'INSERT', "
                                      "'PROCEDURE', 'SELECT' или 'UPDATE': '%1'.")
                           .arg(text));
    }
    // Set after the dispatch because the assignments to tr above replace the whole object. params_
    // has its final value only once the statement is fully read.
    tr.parameterCount = params_;
    return tr;
}

}  // namespace translator

using translator::Parser;
using translator::QuoteIdent;

Translation Translate(const QString& jetSql, const SchemaLookup& schema)
{
    Parser parser(jetSql.toStdString(), schema);
    return parser.Run();
}

QString SqliteIndexName(const QString& table, const QString& jetIndexName)
{
    // Index PrimaryKey of table Orders becomes Orders~PrimaryKey.
    return table + QStringLiteral("~") + jetIndexName;
}

QString JetIndexName(const QString& table, const QString& sqliteIndexName)
{
    const QString prefix = table + QStringLiteral("~");
    // The table name is matched without regard to case: with table orders, Orders~PrimaryKey still
    // gives PrimaryKey. A name without the prefix comes back unchanged.
    if (sqliteIndexName.startsWith(prefix, Qt::CaseInsensitive)) return sqliteIndexName.mid(prefix.size());
    return sqliteIndexName;
}

// ---------------------------------------------------------------- storage conventions

std::optional<QString> FieldTooSmallColumn(const QString& sqliteMessage)
{
    const QString prefix = QStringLiteral("CHECK constraint failed: ") + QLatin1String(kFieldSizeConstraintPrefix);
    // Searched anywhere in the message, so text in front of it does no harm; everything after the
    // prefix is taken as the column's name. Failures of other CHECK constraints don't match and
    // give nullopt.
    const qsizetype at = sqliteMessage.indexOf(prefix);
    if (at < 0) return std::nullopt;
    return sqliteMessage.mid(at + prefix.size()).trimmed();
}

std::string ColumnDefinition(const QString& nameIn, int type, int size, int attributes)
{
    const std::string name = nameIn.toStdString();
    const std::string q = QuoteIdent(name);
    // The counter attribute is tested before the type, so it wins whatever type is passed.
    if (attributes & dbAutoIncrField) return q + " INTEGER PRIMARY KEY AUTOINCREMENT";
    switch (type) {
    case dbBoolean: return q + " BOOLEAN DEFAULT 0";
    case dbByte: return q + " TINYINT";
    case dbInteger: return q + " SMALLINT";
    case dbLong: return q + " INTEGER";
    case dbCurrency: return q + " CURRENCY";
    case dbSingle: return q + " FLOAT";
    case dbDouble: return q + " DOUBLE";
    case dbDate: return q + " DATETIME";
    case dbMemo: return q + " TEXT COLLATE RUNOCASE";
    case dbLongBinary: return q + " BLOB";
    case dbText:
    default: {
        // A size outside 1 to 255 becomes 255: 50 stays 50, while 0 and 300 both give 255. Type
        // codes not listed above are also declared as text.
        const int n = size > 0 && size <= 255 ? size : 255;
        const std::string len = std::to_string(n);
        // SQLite doesn't enforce the length in VARCHAR(n), so the CHECK has to do it. The
        // constraint's name holds the plain column name, which FieldTooSmallColumn cuts out again.
        return q + " VARCHAR(" + len + ") COLLATE RUNOCASE CONSTRAINT " +
               QuoteIdent(std::string(kFieldSizeConstraintPrefix) + name) + " CHECK(length(" + q + ")<=" + len + ")";
    }
    }
}

JetFieldType FieldTypeFromDeclared(const QString& declaredType, bool primaryKey)
{
    const QString d = declaredType.trimmed().toUpper();
    // Only the leading word decides the type: VARCHAR(50) gives VARCHAR, and the number in
    // parentheses is read separately.
    qsizetype end = 0;
    while (end < d.size() && (d[end].isLetter() || d[end] == u'_')) ++end;
    const QString word = d.left(end);
    int size = -1;
    const qsizetype open = d.indexOf(u'(');
    if (open >= 0) {
        const qsizetype close = d.indexOf(u')', open);
        bool ok = false;
        // Only the part before a comma counts, so (10,2) gives 10. With no closing parenthesis the
        // rest of the text is tried, and if it is no number, size stays -1.
        const int n = d.mid(open + 1, close < 0 ? -1 : close - open - 1).section(u',', 0, 0).trimmed().toInt(&ok);
        if (ok) size = n;
    }
    // Must come before the plain INTEGER case below, which would report a counter as an ordinary
    // Long.
    if (primaryKey && (word == u"INTEGER" || word == u"INT")) return {dbLong, 4, dbAutoIncrField | dbFixedField};
    // A declared length is reported as it stands, even above 255; a missing or non-positive one
    // becomes 255.
    if (word == u"VARCHAR" || word == u"NVARCHAR" || word == u"CHAR" || word == u"CHARACTER")
        return {dbText, size > 0 ? size : 255, dbVariableField};
    if (word == u"TEXT" || word == u"CLOB" || word.isEmpty()) return {dbMemo, 0, dbVariableField};
    if (word == u"BOOLEAN" || word == u"BIT") return {dbBoolean, 1, dbFixedField};
    if (word == u"TINYINT" || word == u"BYTE") return {dbByte, 1, dbFixedField};
    if (word == u"SMALLINT") return {dbInteger, 2, dbFixedField};
    if (word == u"INTEGER" || word == u"INT" || word == u"BIGINT") return {dbLong, 4, dbFixedField};
    if (word == u"CURRENCY") return {dbCurrency, 8, dbFixedField};
    // FLOAT is Single here because ColumnDefinition declares Single that way. In
    // FieldTypeFromJetName the same word means Double, so the two tables must not be merged.
    if (word == u"FLOAT" || word == u"SINGLE") return {dbSingle, 4, dbFixedField};
    if (word == u"DOUBLE" || word == u"REAL") return {dbDouble, 8, dbFixedField};
    if (word == u"DATETIME" || word == u"DATE") return {dbDate, 8, dbFixedField};
    if (word == u"BLOB") return {dbLongBinary, 0, dbVariableField};
    // An unknown declared type is reported as Memo, so this function has a result for any column.
    return {dbMemo, 0, dbVariableField};
}

std::optional<JetFieldType> FieldTypeFromJetName(const QString& typeName, int size)
{
    const QString w = typeName.trimmed().toUpper();
    // Compares the whole name, not a leading word: TEXT(50) wouldn't match, and the length has to
    // come in through size.
    auto is = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names)
            if (w == QStringView(n)) return true;
        return false;
    };
    if (is({u"COUNTER", u"AUTOINCREMENT", u"IDENTITY"})) return JetFieldType{dbLong, 4, dbAutoIncrField | dbFixedField};
    if (is({u"BIT", u"YESNO", u"LOGICAL", u"LOGICAL1", u"BOOLEAN"})) return JetFieldType{dbBoolean, 1, dbFixedField};
    if (is({u"BYTE", u"TINYINT", u"INTEGER1"})) return JetFieldType{dbByte, 1, dbFixedField};
    if (is({u"SMALLINT", u"SHORT", u"INTEGER2"})) return JetFieldType{dbInteger, 2, dbFixedField};
    if (is({u"INTEGER", u"INT", u"LONG", u"INTEGER4"})) return JetFieldType{dbLong, 4, dbFixedField};
    if (is({u"SINGLE", u"REAL", u"FLOAT4", u"IEEESINGLE"})) return JetFieldType{dbSingle, 4, dbFixedField};
    if (is({u"DOUBLE", u"FLOAT", u"FLOAT8", u"IEEEDOUBLE", u"NUMBER", u"NUMERIC", u"DECIMAL"}))
        return JetFieldType{dbDouble, 8, dbFixedField};
    if (is({u"CURRENCY", u"MONEY"})) return JetFieldType{dbCurrency, 8, dbFixedField};
    if (is({u"DATETIME", u"DATE", u"TIME", u"TIMESTAMP"})) return JetFieldType{dbDate, 8, dbFixedField};
    // TEXT in Jet DDL is a sized Text field, whereas a column declared TEXT in SQLite is read as
    // Memo. The size is capped: 50 stays, 300 becomes 255, and the default -1 gives 255.
    if (is({u"TEXT", u"STRING", u"VARCHAR", u"CHAR", u"CHARACTER", u"ALPHANUMERIC", u"NVARCHAR", u"NCHAR"}))
        return JetFieldType{dbText, size > 0 ? std::min(size, 255) : 255, dbVariableField};
    if (is({u"MEMO", u"LONGTEXT", u"LONGCHAR", u"NOTE", u"NTEXT"})) return JetFieldType{dbMemo, 0, dbVariableField};
    if (is({u"LONGBINARY", u"OLEOBJECT", u"GENERAL", u"IMAGE"})) return JetFieldType{dbLongBinary, 0, dbVariableField};
    // Unlike FieldTypeFromDeclared, no fallback type is chosen; the caller has to handle an
    // unknown name.
    return std::nullopt;
}

}  // namespace dao::jet
