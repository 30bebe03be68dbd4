// The Jet SQL translator's DDL: CREATE TABLE and INDEX, DROP, ALTER TABLE.
#include "platform/dao/jet_translator.h"

namespace dao::jet::translator {

// Reads one column as a CREATE TABLE list or ALTER TABLE ADD holds it: name, type, optional size,
// then constraints in whatever order they come. The cursor stops on the first token that is none
// of these, so the caller sees the comma or closing parenthesis itself. The name also goes to
// columnName when that is not null.
std::string Parser::ColumnDef(std::string* columnName)
{
    const std::string name = TakeName();
    if (columnName) *columnName = name;
    if (Cur().kind != Tk::Word) Fail();
    const std::string typeName = Cur().text;
    ++i_;
    int size = -1;
    if (AcceptOp("(")) {
        size = SmallNumber();
        if (AcceptOp(",")) {  // DECIMAL(p, s): the scale is not kept
            if (Cur().kind != Tk::Num) Fail();
            ++i_;
        }
        ExpectOp(")");
    }
    const auto type = FieldTypeFromJetName(QString::fromUtf8(typeName.data(), qsizetype(typeName.size())), size);
    // The cursor is past the type by now, so the error points at the token before it: the type's
    // name, or the closing parenthesis if a size followed.
    if (!type) SyntaxError(src_, t_[i_ - 1].pos);
    std::string def = ColumnDefinition(QString::fromUtf8(name.data(), qsizetype(name.size())), type->type, type->size,
                                       type->attributes);
    for (;;) {
        if (IsWord(Cur(), "NOT") && IsWord(Peek(), "NULL")) {
            i_ += 2;
            def += " NOT NULL";
        } else if (AcceptWord("NULL")) {
        } else if (IsWord(Cur(), "CONSTRAINT") || IsWord(Cur(), "PRIMARY") || IsWord(Cur(), "UNIQUE")) {
            // A constraint's name is read and dropped: the SQL written here has none.
            if (AcceptWord("CONSTRAINT")) TakeName();
            if (AcceptWord("PRIMARY")) {
                ExpectWord("KEY");
                // For an auto-increment column the words are consumed, but nothing is added to
                // what ColumnDefinition wrote.
                if (!(type->attributes & dbAutoIncrField)) def += " PRIMARY KEY";
            } else if (AcceptWord("UNIQUE")) {
                def += " UNIQUE";
            } else if (IsWord(Cur(), "NOT") && IsWord(Peek(), "NULL")) {
                // Reached only after CONSTRAINT and a name, as the loop's first test takes a plain
                // NOT NULL.
                i_ += 2;
                def += " NOT NULL";
            } else {
                Fail();
            }
        } else {
            break;
        }
    }
    return def;
}

Translation Parser::Create()
{
    ExpectWord("CREATE");
    Translation tr;
    if (AcceptWord("TABLE")) {
        const std::string table = TakeName();
        ExpectOp("(");
        std::string defs;
        for (;;) {
            std::string item;
            // An item that opens with one of these words is a constraint of the whole table, any
            // other a column. After CONSTRAINT and a name only PRIMARY KEY or UNIQUE will do.
            if (IsWord(Cur(), "CONSTRAINT") || IsWord(Cur(), "PRIMARY") || IsWord(Cur(), "UNIQUE")) {
                if (AcceptWord("CONSTRAINT")) TakeName();
                if (AcceptWord("PRIMARY")) {
                    ExpectWord("KEY");
                    item = "PRIMARY KEY (";
                } else {
                    ExpectWord("UNIQUE");
                    item = "UNIQUE (";
                }
                ExpectOp("(");
                for (bool firstCol = true;; firstCol = false) {
                    item += (firstCol ? "" : ", ") + QuoteIdent(TakeName());
                    if (!AcceptOp(",")) break;
                }
                ExpectOp(")");
                item += ")";
            } else {
                item = ColumnDef(nullptr);
            }
            defs += (defs.empty() ? "" : ", ") + item;
            if (!AcceptOp(",")) break;
        }
        ExpectOp(")");
        End();
        tr.kind = StatementKind::CreateTable;
        tr.sql = "CREATE TABLE " + QuoteIdent(table) + " (" + defs + ")";
        return tr;
    }
    const bool unique = AcceptWord("UNIQUE");
    ExpectWord("INDEX");
    const std::string index = TakeName();
    ExpectWord("ON");
    const std::string table = TakeName();
    ExpectOp("(");
    std::string cols;
    for (;;) {
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(TakeName());
        // ASC is consumed and left out, since SQLite sorts ascending by default.
        if (AcceptWord("DESC")) cols += " DESC";
        else AcceptWord("ASC");
        if (!AcceptOp(",")) break;
    }
    ExpectOp(")");
    bool primary = false;
    // The options follow one another without commas. PRIMARY makes the index unique, just as
    // UNIQUE before INDEX does.
    if (AcceptWord("WITH")) {
        for (;;) {
            if (AcceptWord("PRIMARY")) primary = true;
            else if (AcceptWord("DISALLOW") || AcceptWord("IGNORE")) ExpectWord("NULL");
            else break;
        }
    }
    End();
    // SQLite keeps index names for the whole database, not per table, so the name is made from
    // table and index together. Drop() has to build it by the same call, or it would not find the
    // index.
    const QString sqliteName = SqliteIndexName(QString::fromUtf8(table.data(), qsizetype(table.size())),
                                               QString::fromUtf8(index.data(), qsizetype(index.size())));
    tr.kind = StatementKind::CreateIndex;
    tr.sql = std::string("CREATE ") + (unique || primary ? "UNIQUE " : "") + "INDEX " +
             QuoteIdent(sqliteName.toStdString()) + " ON " + QuoteIdent(table) + " (" + cols + ")";
    return tr;
}

Translation Parser::Drop()
{
    ExpectWord("DROP");
    Translation tr;
    if (AcceptWord("TABLE")) {
        const std::string table = TakeName();
        End();
        tr.kind = StatementKind::DropTable;
        tr.sql = "DROP TABLE " + QuoteIdent(table);
        return tr;
    }
    ExpectWord("INDEX");
    const std::string index = TakeName();
    // SQLite's DROP INDEX takes no table; it is read here because the index's name in the database
    // is built from it.
    ExpectWord("ON");
    const std::string table = TakeName();
    End();
    tr.kind = StatementKind::DropIndex;
    tr.sql = "DROP INDEX " + QuoteIdent(SqliteIndexName(QString::fromUtf8(table.data(), qsizetype(table.size())),
                                                         QString::fromUtf8(index.data(), qsizetype(index.size())))
                                            .toStdString());
    return tr;
}

// One statement adds or drops one column: End() follows at once, so a comma and a second column
// are refused. The word COLUMN may be left out in both forms.
Translation Parser::Alter()
{
    ExpectWord("ALTER");
    ExpectWord("TABLE");
    const std::string table = TakeName();
    Translation tr;
    tr.kind = StatementKind::AlterTable;
    if (AcceptWord("ADD")) {
        AcceptWord("COLUMN");
        const std::string def = ColumnDef(nullptr);
        End();
        tr.sql = "ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " + def;
        return tr;
    }
    ExpectWord("DROP");
    AcceptWord("COLUMN");
    const std::string column = TakeName();
    End();
    tr.sql = "ALTER TABLE " + QuoteIdent(table) + " DROP COLUMN " + QuoteIdent(column);
    return tr;
}

}  // namespace dao::jet::translator
