#pragma once
// The Jet SQL translator's shared parts: tokens, expressions with what is known of their type,
// scopes and the parser, whose methods live in jet_lexer.cpp, jet_expressions.cpp, jet_select.cpp,
// jet_changes.cpp, jet_ddl.cpp and jet_sql.cpp. Nothing outside platform/dao includes this.
#include "platform/dao/jet_sql.h"

#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dao::jet::translator {

// ---------------------------------------------------------------- tokens

enum class Tk : unsigned char { End, Word, Name, Str, Num, Date, Param, Op };

struct Token {
    Tk kind = Tk::End;
    std::string text;  // Word: as written; Name: inside the brackets; Str: unescaped; Date: ISO
    int pos = 0;       // byte offset in the source
    int keyword = -1;  // Word: index in kKeywords, or -1
};

// Words of Jet SQL's grammar, upper case. The first kReservedCount cannot name a column or a
// table without brackets.
extern const char* const kKeywords[];
constexpr int kReservedCount = 41;

[[noreturn]] void SyntaxError(const std::string& src, int pos);
// Whether an ASCII word is the upper-case word, without regard to case.
inline bool AsciiIEq(const char* a, size_t na, const char* upper)
{
    size_t i = 0;
    for (; i < na && upper[i]; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != upper[i]) return false;
    }
    return i == na && upper[i] == 0;
}

// Names compared as Jet compares them: without regard to case, in any script.
bool NameEq(const std::string& a, const std::string& b);
bool NameEq(const QString& a, const std::string& b);
std::vector<Token> Tokenize(const std::string& s);

// ---------------------------------------------------------------- output helpers

std::string QuoteIdent(const std::string& name);
std::string QuoteText(const std::string& text);

// ---------------------------------------------------------------- expressions

enum class VT : unsigned char { Unknown, Text, Int, Real, Bool, Date, Null };

inline bool Numeric(VT t) { return t == VT::Int || t == VT::Real || t == VT::Bool; }

struct Ex {
    std::string sql;
    VT type = VT::Unknown;
    bool pred = false;    // an SQLite truth value (1/0): written as -(...) where a value is wanted
    bool column = false;  // a plain column reference (it carries its own collation)
    bool agg = false;     // holds an aggregate
    std::string name;     // a column reference: the column's name
};

// The value of an expression where Jet wants a value: truth values become -1/0.
inline std::string Val(const Ex& e) { return e.pred ? "(-" + e.sql + ")" : e.sql; }

// The operand of "&" and of text functions: dates as dd.MM.yyyy.
inline std::string TextArg(const Ex& e) { return e.type == VT::Date ? "jet_dtext(" + e.sql + ")" : Val(e); }

// ---------------------------------------------------------------- scopes

struct Source {
    std::string alias;  // the name SQL refers to it by
    std::string table;  // empty for a subquery
    bool loaded = false;
    std::vector<SchemaColumn> columns;
    std::vector<std::pair<std::string, VT>> derived;  // columns of a subquery
    bool isDerived = false;
};

struct Scope {
    std::vector<Source> sources;
    Scope* parent = nullptr;
    std::vector<std::pair<std::string, VT>> aliases;  // result columns named with AS
};

// What one SELECT (without UNION / ORDER BY) was made of.
struct Core {
    std::string selectList, from, where, groupBy, having;
    bool distinct = false, joined = false, grouped = false, aggregate = false;
    long long top = -1;
    std::vector<std::pair<std::string, VT>> columns;
    std::string singleTable;  // when FROM is one plain table
    std::string firstRowid;   // "[T].rowid" of the first table of FROM, when it is a table

    std::string Sql() const
    {
        std::string s = "SELECT ";
        if (distinct) s += "DISTINCT ";
        s += selectList;
        if (!from.empty()) s += " FROM " + from;
        if (!where.empty()) s += " WHERE " + where;
        if (!groupBy.empty()) s += " GROUP BY " + groupBy;
        if (!having.empty()) s += " HAVING " + having;
        return s;
    }
};

// ---------------------------------------------------------------- parser

class Parser {
public:
    Parser(std::string src, const SchemaLookup& schema)
        : src_(std::move(src)), t_(Tokenize(src_)), schema_(schema)
    {
    }

    Translation Run();

private:
    // Token access.
    const Token& Cur() const { return t_[i_]; }
    const Token& Peek(size_t k = 1) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    static bool IsWord(const Token& t, const char* upper)
    {
        if (t.keyword >= 0) return kKeywords[t.keyword][0] == upper[0] && std::strcmp(kKeywords[t.keyword], upper) == 0;
        return t.kind == Tk::Word && AsciiIEq(t.text.data(), t.text.size(), upper);
    }
    static bool IsOp(const Token& t, const char* op) { return t.kind == Tk::Op && t.text == op; }
    bool AcceptWord(const char* upper)
    {
        if (!IsWord(Cur(), upper)) return false;
        ++i_;
        return true;
    }
    void ExpectWord(const char* upper)
    {
        if (!AcceptWord(upper)) Fail();
    }
    bool AcceptOp(const char* op)
    {
        if (!IsOp(Cur(), op)) return false;
        ++i_;
        return true;
    }
    void ExpectOp(const char* op)
    {
        if (!AcceptOp(op)) Fail();
    }
    [[noreturn]] void Fail() const { SyntaxError(src_, Cur().pos); }
    static bool Reserved(const Token& t);
    std::string TakeName();  // a Word (not reserved) or a [Name]

    // Statements.
    Translation Select();
    Translation Transform();
    void RefuseParametersOutsideFromAndWhere(size_t from, size_t pivotAt) const;
    Translation Insert();
    Translation Update();
    Translation Delete();
    Translation Create();
    Translation Drop();
    Translation Alter();
    void End();

    std::string SelectStatement(Scope* parent, Core* firstCore, int* cores, bool* hasOrder = nullptr);
    Core SelectCore(Scope& scope);
    std::string OrderBy(Scope& scope, const std::string& dropTerm = {});
    std::string From(Scope& scope, Core& core);
    std::string JoinChain(Scope& scope, Core& core);
    std::string TableTerm(Scope& scope, Core& core);
    std::string ColumnDef(std::string* columnName);

    // Expressions, loosest first.
    Ex Expr()
    {
        // Deeper nesting than any real query is refused rather than risking the stack.
        if (++depth_ > 200) Fail();
        Ex e = Or();
        --depth_;
        return e;
    }
    int SmallNumber()  // a whole number token (TOP n, a field size)
    {
        const Token& t = Cur();
        if (t.kind != Tk::Num || t.text.size() > 9 || t.text.find_first_not_of("0123456789") != std::string::npos) Fail();
        ++i_;
        return std::stoi(t.text);
    }
    Ex Or();
    Ex And();
    Ex Not();
    Ex Compare();
    Ex Concat();
    Ex Additive();
    Ex Mod();
    Ex IntDiv();
    Ex Multiplicative();
    Ex Unary();
    Ex Power();
    Ex Primary();
    Ex Function(const std::string& name);
    Ex ColumnRef();
    std::string Subquery();  // after "(" SELECT: returns the SQL, leaves ")" to the caller

    VT ColumnType(const std::string* qualifier, const std::string& name, bool* isAlias = nullptr);
    void Load(Source& s);

    std::string src_;
    std::vector<Token> t_;
    size_t i_ = 0;
    const SchemaLookup& schema_;
    Scope* scope_ = nullptr;
    int params_ = 0;
    int depth_ = 0;
    bool pivot_ = false;           // reading the value of a TRANSFORM
    std::string pivotRowid_;       // "[T].rowid" for First/Last in a crosstab
};

}  // namespace dao::jet::translator
