// The Jet SQL translator's data changes: INSERT, UPDATE and DELETE.
#include "platform/dao/jet_translator.h"

namespace dao::jet::translator {

namespace {

// An assigned value as the target column stores it: Yes/No as -1 / 0, dates as dates, numbers
// in their range, through the same conversion as a recordset's field assignment (jet_store);
// what does not convert is refused. Text columns keep SQLite's own conversion and their size
// check; a column of unknown type is left alone.
std::string StoredAs(const std::string& value, int jetType)
{
    switch (jetType) {
    case 1:   // dbBoolean
    case 2:   // dbByte
    case 3:   // dbInteger
    case 4:   // dbLong
    case 5:   // dbCurrency
    case 6:   // dbSingle
    case 7:   // dbDouble
    case 8:   // dbDate
        return "jet_store(" + value + ", " + std::to_string(jetType) + ")";
    default:
        return value;
    }
}

}  // namespace

// ---- data changes

Translation Parser::Insert()
{
    ExpectWord("INSERT");
    ExpectWord("INTO");
    const std::string table = TakeName();
    std::string sql = "INSERT INTO " + QuoteIdent(table);
    Source target;
    target.table = table;
    Load(target);
    const auto typeOf = [&target](const std::string& col) {
        for (const SchemaColumn& c : target.columns)
            if (NameEq(c.name, col)) return c.type;
        return 0;
    };
    std::vector<int> types;  // of the columns the values go to, in order
    bool listed = false;
    if (IsOp(Cur(), "(") && !IsWord(Peek(), "SELECT")) {
        ++i_;
        listed = true;
        sql += " (";
        for (bool firstCol = true;; firstCol = false) {
            std::string col = TakeName();
            if (AcceptOp(".") || AcceptOp("!")) col = TakeName();
            sql += (firstCol ? "" : ", ") + QuoteIdent(col);
            types.push_back(typeOf(col));
            if (!AcceptOp(",")) break;
        }
        ExpectOp(")");
        sql += ")";
    }
    if (!listed)
        for (const SchemaColumn& c : target.columns) types.push_back(c.type);
    if (AcceptWord("VALUES")) {
        ExpectOp("(");
        sql += " VALUES (";
        Scope empty;
        scope_ = &empty;
        for (size_t k = 0;; ++k) {
            sql += (k == 0 ? "" : ", ") + StoredAs(Val(Expr()), k < types.size() ? types[k] : 0);
            if (!AcceptOp(",")) break;
        }
        scope_ = nullptr;
        ExpectOp(")");
        sql += ")";
    } else {
        const bool paren = AcceptOp("(");
        if (!IsWord(Cur(), "SELECT")) Fail();
        Core core;
        int cores = 0;
        sql += " " + SelectStatement(nullptr, &core, &cores);
        if (paren) ExpectOp(")");
    }
    End();
    Translation tr;
    tr.kind = StatementKind::Insert;
    tr.sql = sql;
    return tr;
}

Translation Parser::Update()
{
    ExpectWord("UPDATE");
    Scope scope;
    scope_ = &scope;
    Core core;
    const std::string target = TakeName();
    Source s;
    s.table = target;
    s.alias = target;
    std::string head = "UPDATE " + QuoteIdent(target);
    if (AcceptWord("AS") || Cur().kind == Tk::Name || (Cur().kind == Tk::Word && !Reserved(Cur()) && !IsWord(Cur(), "SET"))) {
        s.alias = TakeName();
        head += " AS " + QuoteIdent(s.alias);
    }
    scope.sources.push_back(std::move(s));
    // UPDATE a INNER JOIN b ON c SET ...: SQLite's UPDATE ... FROM with the join condition.
    std::string from, joinCond;
    while (IsWord(Cur(), "INNER") || IsWord(Cur(), "JOIN")) {
        AcceptWord("INNER");
        ExpectWord("JOIN");
        const std::string term = TableTerm(scope, core);
        ExpectWord("ON");
        const Ex cond = Expr();
        from += (from.empty() ? "" : ", ") + term;
        joinCond += (joinCond.empty() ? "" : " AND ") + cond.sql;
    }
    ExpectWord("SET");
    Source& updated = scope.sources.front();
    Load(updated);
    std::string sets;
    for (;;) {
        std::string col = TakeName();
        if (AcceptOp(".") || AcceptOp("!")) col = TakeName();  // SQLite wants the bare column
        ExpectOp("=");
        const Ex v = Expr();
        int type = 0;
        for (const SchemaColumn& c : updated.columns)
            if (NameEq(c.name, col)) type = c.type;
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(col) + " = " + StoredAs(Val(v), type);
        if (!AcceptOp(",")) break;
    }
    std::string sql = head + " SET " + sets;
    if (!from.empty()) sql += " FROM " + from;
    std::string where;
    if (AcceptWord("WHERE")) where = Expr().sql;
    if (!joinCond.empty()) where = where.empty() ? joinCond : "(" + joinCond + ") AND " + where;
    if (!where.empty()) sql += " WHERE " + where;
    scope_ = nullptr;
    End();
    Translation tr;
    tr.kind = StatementKind::Update;
    tr.sql = sql;
    return tr;
}

Translation Parser::Delete()
{
    ExpectWord("DELETE");
    // DELETE * FROM t, DELETE t.* FROM t, DELETE FROM t
    if (!IsWord(Cur(), "FROM")) {
        if (AcceptOp("*")) {
        } else {
            TakeName();
            if (AcceptOp(".") || AcceptOp("!")) {
                if (!AcceptOp("*")) TakeName();
            }
        }
    }
    ExpectWord("FROM");
    Scope scope;
    scope_ = &scope;
    Core core;
    const std::string from = From(scope, core);
    if (core.joined || core.singleTable.empty()) Fail();
    std::string sql = "DELETE FROM " + from;
    if (AcceptWord("WHERE")) sql += " WHERE " + Expr().sql;
    scope_ = nullptr;
    End();
    Translation tr;
    tr.kind = StatementKind::Delete;
    tr.sql = sql;
    return tr;
}

}  // namespace dao::jet::translator
