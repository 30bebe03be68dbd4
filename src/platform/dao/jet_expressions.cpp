// The Jet SQL translator's expressions: operators, literals, column references and functions,
// each written as SQLite SQL with what is known of its type.
#include "platform/dao/jet_translator.h"

namespace dao::jet::translator {

namespace {

// Folds the field type codes into the few types the translator reasons with. Currency counts as
// Real, and a code not listed gives Unknown, the same answer as for a column not found.
VT TypeOfCode(int code)
{
    switch (code) {
    case dbBoolean: return VT::Bool;
    case dbByte:
    case dbInteger:
    case dbLong: return VT::Int;
    case dbCurrency:
    case dbSingle:
    case dbDouble: return VT::Real;
    case dbDate: return VT::Date;
    case dbText:
    case dbMemo: return VT::Text;
    default: return VT::Unknown;
    }
}

// ---------------------------------------------------------------- functions

enum FnFlags : unsigned { kAgg = 1, kTextArgs = 2, kSameType = 4 };

// How Function() writes one Jet function: sql is the name it gets, minArgs and maxArgs bound the
// argument count, and type is the result's unless kSameType takes that of the first argument.
// kTextArgs passes the arguments through TextArg() instead of Val(); kAgg marks an aggregate,
// which gets a FILTER clause in a crosstab.
struct FnInfo {
    const char* jet;  // lower case
    const char* sql;
    int minArgs, maxArgs;
    VT type;
    unsigned flags;
};

// Searched by lower-case name without a trailing "$"; iif, isnull, nz and count(*) are dealt with
// in Function() before the search. max and min have to stay at one argument: with more, SQLite's
// functions of these names are scalar and no longer aggregate.
const FnInfo kFunctions[] = {
    {"abs", "abs", 1, 1, VT::Unknown, kSameType},
    {"asc", "jet_asc", 1, 1, VT::Int, kTextArgs},
    {"ascw", "jet_asc", 1, 1, VT::Int, kTextArgs},
    {"avg", "avg", 1, 1, VT::Real, kAgg},
    {"cbool", "jet_cbool", 1, 1, VT::Bool, 0},
    {"ccur", "jet_cdbl", 1, 1, VT::Real, 0},
    {"cdate", "jet_cdate", 1, 1, VT::Date, 0},
    {"cdbl", "jet_cdbl", 1, 1, VT::Real, 0},
    {"chr", "jet_chr", 1, 1, VT::Text, 0},
    {"chrw", "jet_chr", 1, 1, VT::Text, 0},
    {"cint", "jet_cint", 1, 1, VT::Int, 0},
    {"clng", "jet_clng", 1, 1, VT::Int, 0},
    {"count", "count", 1, 1, VT::Int, kAgg},
    {"csng", "jet_cdbl", 1, 1, VT::Real, 0},
    {"cstr", "jet_cstr", 1, 1, VT::Text, kTextArgs},
    {"date", "jet_date", 0, 0, VT::Date, 0},
    {"dateserial", "jet_dateserial", 3, 3, VT::Date, 0},
    {"datevalue", "jet_cdate", 1, 1, VT::Date, 0},
    {"day", "jet_day", 1, 1, VT::Int, 0},
    {"first", "jet_first", 1, 1, VT::Unknown, kAgg | kSameType},
    {"fix", "jet_fix", 1, 1, VT::Unknown, 0},
    {"format", "jet_format", 1, 2, VT::Text, 0},
    {"hour", "jet_hour", 1, 1, VT::Int, 0},
    {"instr", "jet_instr", 2, 4, VT::Int, kTextArgs},
    {"int", "jet_int", 1, 1, VT::Unknown, 0},
    {"last", "jet_last", 1, 1, VT::Unknown, kAgg | kSameType},
    {"lcase", "jet_lcase", 1, 1, VT::Text, kTextArgs},
    {"left", "jet_left", 2, 2, VT::Text, kTextArgs},
    {"len", "jet_len", 1, 1, VT::Int, kTextArgs},
    {"ltrim", "ltrim", 1, 1, VT::Text, kTextArgs},
    {"max", "max", 1, 1, VT::Unknown, kAgg | kSameType},
    {"mid", "jet_mid", 2, 3, VT::Text, kTextArgs},
    {"min", "min", 1, 1, VT::Unknown, kAgg | kSameType},
    {"minute", "jet_minute", 1, 1, VT::Int, 0},
    {"month", "jet_month", 1, 1, VT::Int, 0},
    {"now", "jet_now", 0, 0, VT::Date, 0},
    {"replace", "jet_replace", 3, 3, VT::Text, kTextArgs},
    {"right", "jet_right", 2, 2, VT::Text, kTextArgs},
    {"round", "jet_round", 1, 2, VT::Unknown, 0},
    {"rtrim", "rtrim", 1, 1, VT::Text, kTextArgs},
    {"second", "jet_second", 1, 1, VT::Int, 0},
    {"sgn", "jet_sgn", 1, 1, VT::Int, 0},
    {"space", "jet_space", 1, 1, VT::Text, 0},
    {"str", "jet_str", 1, 1, VT::Text, 0},
    {"strcomp", "jet_strcomp", 2, 3, VT::Int, kTextArgs},
    {"sum", "sum", 1, 1, VT::Unknown, kAgg | kSameType},
    {"trim", "trim", 1, 1, VT::Text, kTextArgs},
    {"ucase", "jet_ucase", 1, 1, VT::Text, kTextArgs},
    {"val", "jet_val", 1, 1, VT::Real, kTextArgs},
    {"year", "jet_year", 1, 1, VT::Int, 0},
};

const FnInfo* FindFunction(const std::string& lower)
{
    for (const FnInfo& f : kFunctions)
        if (lower == f.jet) return &f;
    return nullptr;
}

// Folds ASCII letters only, 'A' (65) to 'a' (97); the bytes of other UTF-8 letters stay as they
// are.
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

}  // namespace

// Words with a keyword number from 0 to kReservedCount - 1 cannot serve as names; those with a
// negative number or one from kReservedCount up still can. The numbering must therefore keep the
// reserved words below that bound.
bool Parser::Reserved(const Token& t)
{
    return t.kind == Tk::Word && t.keyword >= 0 && t.keyword < kReservedCount;
}

std::string Parser::TakeName()
{
    const Token& t = Cur();
    if (t.kind == Tk::Name || (t.kind == Tk::Word && !Reserved(t))) {
        ++i_;
        return t.text;
    }
    Fail();
}

void Parser::End()
{
    AcceptOp(";");
    if (Cur().kind != Tk::End) Fail();
}

void Parser::Load(Source& s)
{
    if (s.loaded) return;
    // Set before the lookup, so that a table the schema does not know is asked for only once; the
    // types of its columns are then Unknown.
    s.loaded = true;
    if (s.isDerived || !schema_) return;
    if (auto cols = schema_(QString::fromUtf8(s.table.data(), qsizetype(s.table.size()))))
        s.columns = std::move(*cols);
}

// Looks a name up from the innermost query outwards. Within one scope the sources come before the
// AS aliases, so a real column hides an alias of the same name. A name not found and a column of
// unmapped type both give Unknown; a caller that must tell them apart has to look again, as
// Primary() does for Date.
VT Parser::ColumnType(const std::string* qualifier, const std::string& name, bool* isAlias)
{
    for (Scope* sc = scope_; sc; sc = sc->parent) {
        for (Source& s : sc->sources) {
            if (qualifier && !NameEq(s.alias, *qualifier)) continue;
            Load(s);
            if (s.isDerived) {
                for (const auto& c : s.derived)
                    if (NameEq(c.first, name)) return c.second;
            } else {
                for (const SchemaColumn& c : s.columns)
                    if (NameEq(c.name, name)) return TypeOfCode(c.type);
            }
            // The first source of that alias settles it: a column missing there is not sought in
            // outer scopes.
            if (qualifier) return VT::Unknown;
        }
        if (!qualifier) {
            for (const auto& a : sc->aliases)
                if (NameEq(a.first, name)) {
                    // Only ever set to true, so the caller has to start it at false.
                    if (isAlias) *isAlias = true;
                    return a.second;
                }
        }
    }
    return VT::Unknown;
}

// ---- expressions

Ex Parser::Or()
{
    // The grammar goes from the loosest operator to the tightest: Or, And, Not, Compare, Concat,
    // Additive, Mod, IntDiv, Multiplicative, Unary, Power, Primary. Each binary level wraps what
    // it combines in parentheses or a function call, so that SQLite's own precedence cannot
    // regroup it.
    Ex l = And();
    while (IsWord(Cur(), "OR") || IsWord(Cur(), "XOR")) {
        // XOR compares the two truths: 3 XOR 5 becomes (3 <> 0) <> (5 <> 0), that is 1 <> 1, hence
        // 0. Comparing 3 <> 5 directly would give 1.
        const bool x = IsWord(Cur(), "XOR");
        ++i_;
        Ex r = And();
        if (x)
            l.sql = "((" + l.sql + ") <> 0) <> ((" + r.sql + ") <> 0)";
        else
            l.sql = l.sql + " OR " + r.sql;
        l.sql = "(" + l.sql + ")";
        l.type = VT::Bool;
        // pred marks a SQLite truth, 1 or 0, as against Jet's True, which Primary() writes as -1.
        l.pred = true;
        l.column = false;
        l.agg = l.agg || r.agg;
    }
    return l;
}

Ex Parser::And()
{
    Ex l = Not();
    while (AcceptWord("AND")) {
        Ex r = Not();
        l.sql = "(" + l.sql + " AND " + r.sql + ")";
        l.type = VT::Bool;
        l.pred = true;
        l.column = false;
        l.agg = l.agg || r.agg;
    }
    return l;
}

Ex Parser::Not()
{
    if (AcceptWord("NOT")) {
        // Bounds the recursion, so that a long run of NOT cannot exhaust the stack; Unary() counts
        // in the same depth_.
        if (++depth_ > 200) Fail();
        Ex e = Not();
        --depth_;
        e.sql = "(NOT " + e.sql + ")";
        e.type = VT::Bool;
        e.pred = true;
        e.column = false;
        return e;
    }
    return Compare();
}

Ex Parser::Compare()
{
    Ex l = Concat();
    for (;;) {
        const Token& t = Cur();
        if (t.kind == Tk::Op && (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" ||
                                 t.text == "<=" || t.text == ">=")) {
            const std::string op = t.text;
            ++i_;
            Ex r = Concat();
            std::string left = Val(l);
            // Two computed texts compare as Jet compares text: in the database's order, case ignored.
            if (!l.column && !r.column && (l.type == VT::Text || r.type == VT::Text))
                left += " COLLATE RUNOCASE";
            l.sql = "(" + left + " " + op + " " + Val(r) + ")";
            l.agg = l.agg || r.agg;
        } else if (IsWord(t, "IS")) {
            ++i_;
            const bool neg = AcceptWord("NOT");
            ExpectWord("NULL");
            l.sql = "(" + Val(l) + (neg ? " IS NOT NULL)" : " IS NULL)");
        } else {
            bool neg = false;
            // NOT is taken only once the token after it is known to be LIKE, IN or BETWEEN, so neg
            // is true only where one of the branches below uses it.
            if (IsWord(t, "NOT") && (IsWord(Peek(), "LIKE") || IsWord(Peek(), "IN") || IsWord(Peek(), "BETWEEN"))) {
                neg = true;
                ++i_;
            }
            if (AcceptWord("LIKE")) {
                Ex r = Concat();
                l.sql = std::string(neg ? "(NOT " : "(") + "jet_like(" + TextArg(l) + ", " + TextArg(r) + "))";
                l.agg = l.agg || r.agg;
            } else if (AcceptWord("BETWEEN")) {
                // The bounds are read by Concat(), which is tighter than And(), so the AND between
                // them is not taken for the logical one: x BETWEEN 1 AND 5 AND y reads 1 and 5
                // here and leaves AND y to And().
                Ex lo = Concat();
                ExpectWord("AND");
                Ex hi = Concat();
                l.sql = "(" + Val(l) + (neg ? " NOT BETWEEN " : " BETWEEN ") + Val(lo) + " AND " + Val(hi) + ")";
                l.agg = l.agg || lo.agg || hi.agg;
            } else if (AcceptWord("IN")) {
                ExpectOp("(");
                std::string list;
                if (IsWord(Cur(), "SELECT")) {
                    list = Subquery();
                } else {
                    for (;;) {
                        Ex item = Expr();
                        if (!list.empty()) list += ", ";
                        list += Val(item);
                        if (!AcceptOp(",")) break;
                    }
                }
                ExpectOp(")");
                l.sql = "(" + Val(l) + (neg ? " NOT IN (" : " IN (") + list + "))";
            } else {
                if (neg) Fail();
                return l;
            }
        }
        l.type = VT::Bool;
        l.pred = true;
        l.column = false;
    }
}

Ex Parser::Concat()
{
    // A whole chain becomes one call: a & b & c gives jet_cat(a, b, c). A lone operand passes
    // through untouched, so Compare() still knows a column as one.
    Ex first = Additive();
    if (!IsOp(Cur(), "&")) return first;
    Ex out;
    out.sql = "jet_cat(" + TextArg(first);
    out.agg = first.agg;
    while (AcceptOp("&")) {
        Ex r = Additive();
        out.sql += ", " + TextArg(r);
        out.agg = out.agg || r.agg;
    }
    out.sql += ")";
    out.type = VT::Text;
    return out;
}

Ex Parser::Additive()
{
    Ex l = Mod();
    for (;;) {
        const bool plus = IsOp(Cur(), "+");
        if (!plus && !IsOp(Cur(), "-")) return l;
        ++i_;
        Ex r = Mod();
        const std::string a = Val(l), b = Val(r);
        VT type = VT::Unknown;
        // A date moves by a number through jet_dadd, and a subtraction adds the negated number: d
        // - 1 becomes jet_dadd(d, -(1)).
        if (l.type == VT::Date && Numeric(r.type)) {
            l.sql = "jet_dadd(" + a + ", " + (plus ? b : "-(" + b + ")") + ")";
            type = VT::Date;
        } else if (plus && r.type == VT::Date && Numeric(l.type)) {
            // The operands swap places, as jet_dadd takes the date first.
            l.sql = "jet_dadd(" + b + ", " + a + ")";
            type = VT::Date;
        } else if (!plus && l.type == VT::Date && r.type == VT::Date) {
            l.sql = "jet_ddiff(" + a + ", " + b + ")";
            type = VT::Real;
        } else if (!plus || (Numeric(l.type) && Numeric(r.type)) ||
                   (Numeric(l.type) && r.type == VT::Null) || (l.type == VT::Null && Numeric(r.type))) {
            // Every other minus comes here whatever its types, while "+" needs two numbers, or a
            // number and a Null, because with text it may mean joining.
            l.sql = "(" + a + (plus ? " + " : " - ") + b + ")";
            type = (l.type == VT::Int || l.type == VT::Bool) && (r.type == VT::Int || r.type == VT::Bool)
                       ? VT::Int
                       : (Numeric(l.type) && Numeric(r.type) ? VT::Real : VT::Unknown);
        } else if (l.type == VT::Text && r.type == VT::Text && !l.column && !r.column) {
            l.sql = "(" + a + " || " + b + ")";  // Null propagates, as with Jet's "+"
            type = VT::Text;
        } else {
            // Decided row by row: a column declared as text (or a saved query's computed column)
            // may still hold numbers, which add.
            if (l.type == VT::Text && r.type == VT::Text) type = VT::Text;
            l.sql = "jet_add(" + a + ", " + b + ")";
        }
        // Assigned last, since the branches above still test the left operand's own type.
        l.type = type;
        l.pred = false;
        l.column = false;
        l.agg = l.agg || r.agg;
    }
}

// IntDiv() and Multiplicative() bind tighter, so 7 MOD 2 * 3 comes out as jet_mod(7, (2 * 3));
// Additive() reads its operands through here, so 10 + 7 MOD 3 is 10 + jet_mod(7, 3).
Ex Parser::Mod()
{
    Ex l = IntDiv();
    while (AcceptWord("MOD")) {
        Ex r = IntDiv();
        l.sql = "jet_mod(" + Val(l) + ", " + Val(r) + ")";
        l.type = VT::Int;
        l.pred = l.column = false;
        l.agg = l.agg || r.agg;
    }
    return l;
}

Ex Parser::IntDiv()
{
    Ex l = Multiplicative();
    while (AcceptOp("\\")) {
        Ex r = Multiplicative();
        l.sql = "jet_idiv(" + Val(l) + ", " + Val(r) + ")";
        l.type = VT::Int;
        l.pred = l.column = false;
        l.agg = l.agg || r.agg;
    }
    return l;
}

Ex Parser::Multiplicative()
{
    Ex l = Unary();
    for (;;) {
        const bool mul = IsOp(Cur(), "*");
        if (!mul && !IsOp(Cur(), "/")) return l;
        ++i_;
        Ex r = Unary();
        if (mul) {
            l.sql = "(" + Val(l) + " * " + Val(r) + ")";
            l.type = (l.type == VT::Int && r.type == VT::Int) ? VT::Int : (Numeric(l.type) && Numeric(r.type) ? VT::Real : VT::Unknown);
        } else {
            // Jet's "/" always divides as floating point; by zero it is an error, not Null.
            l.sql = "jet_div(" + Val(l) + ", " + Val(r) + ")";
            l.type = VT::Real;
        }
        l.pred = l.column = false;
        l.agg = l.agg || r.agg;
    }
}

// Minus takes the whole power after it: -2 ^ 2 becomes (-jet_pow(2, 2)), which is -4.
Ex Parser::Unary()
{
    if (AcceptOp("-")) {
        if (++depth_ > 200) Fail();
        Ex e = Unary();
        --depth_;
        // A plain number takes the sign directly, 5 becoming -5. SQL with other characters in it,
        // such as a function call or 1e-5 with its own minus, goes into parentheses instead.
        if (!e.sql.empty() && e.sql[0] >= '0' && e.sql[0] <= '9' && e.sql.find_first_not_of("0123456789.eE+") == std::string::npos)
            e.sql = "-" + e.sql;  // a negative number literal
        else
            e.sql = "(-" + Val(e) + ")";
        e.pred = e.column = false;
        if (!Numeric(e.type)) e.type = VT::Unknown;
        // Minus True is -(-1), the number 1 and no longer a Yes/No value.
        if (e.type == VT::Bool) e.type = VT::Int;
        return e;
    }
    while (AcceptOp("+")) {
    }
    if (IsOp(Cur(), "-")) return Unary();
    return Power();
}

// Powers group to the left: 2 ^ 3 ^ 2 is jet_pow(jet_pow(2, 3), 2), so 64. A negative exponent
// goes through Unary(), which takes the powers after it too: in 2 ^ -3 ^ 2 the exponent is -(3 ^
// 2).
Ex Parser::Power()
{
    Ex l = Primary();
    while (AcceptOp("^")) {
        Ex r = IsOp(Cur(), "-") ? Unary() : Primary();
        l.sql = "jet_pow(" + Val(l) + ", " + Val(r) + ")";
        l.type = VT::Real;
        l.pred = l.column = false;
        l.agg = l.agg || r.agg;
    }
    return l;
}

std::string Parser::Subquery()
{
    Core core;
    int cores = 0;
    // The current scope becomes the parent, so that ColumnType() finds the outer query's columns
    // from inside the subquery. What comes back in core and cores is not needed here.
    return SelectStatement(scope_, &core, &cores);
}

Ex Parser::Primary()
{
    const Token& t = Cur();
    Ex e;
    switch (t.kind) {
    case Tk::Num:
        ++i_;
        e.sql = t.text;
        e.type = t.text.find_first_of(".eE") == std::string::npos ? VT::Int : VT::Real;
        return e;
    case Tk::Str:
        ++i_;
        e.sql = QuoteText(t.text);
        e.type = VT::Text;
        return e;
    case Tk::Date:
        ++i_;
        e.sql = QuoteText(t.text);
        e.type = VT::Date;
        return e;
    case Tk::Param:
        ++i_;
        // Counts the statement's parameters; SQLite numbers each bare "?" by where it stands in
        // the SQL.
        ++params_;
        e.sql = "?";
        return e;
    case Tk::Op:
        if (t.text == "(") {
            ++i_;
            if (IsWord(Cur(), "SELECT")) {
                e.sql = "(" + Subquery() + ")";
                ExpectOp(")");
                return e;
            }
            Ex inner = Expr();
            ExpectOp(")");
            inner.sql = "(" + inner.sql + ")";  // a parenthesised column keeps its collation
            return inner;
        }
        Fail();
    case Tk::Name:
        return ColumnRef();
    case Tk::Word: {
        if (IsWord(t, "TRUE") || IsWord(t, "FALSE")) {
            ++i_;
            e.sql = IsWord(t, "TRUE") ? "-1" : "0";
            e.type = VT::Bool;
            return e;
        }
        if (IsWord(t, "NULL")) {
            ++i_;
            e.sql = "NULL";
            e.type = VT::Null;
            return e;
        }
        if (IsWord(t, "EXISTS")) {
            ++i_;
            ExpectOp("(");
            if (!IsWord(Cur(), "SELECT")) Fail();
            e.sql = "(EXISTS (" + Subquery() + "))";
            ExpectOp(")");
            e.type = VT::Bool;
            e.pred = true;
            return e;
        }
        // LEFT and RIGHT are reserved, yet before a parenthesis they name functions. Other
        // reserved words that get this far are refused just below.
        if (IsOp(Peek(), "(") && (!Reserved(t) || IsWord(t, "LEFT") || IsWord(t, "RIGHT"))) {
            std::string name = Lower(t.text);
            if (!name.empty() && name.back() == '$') name.pop_back();
            i_ += 2;
            return Function(name);
        }
        if (Reserved(t)) Fail();
        // Date and Now may stand without parentheses.
        if (IsWord(t, "DATE") || IsWord(t, "NOW")) {
            // A column called Date or Now goes before the function. Unknown can mean a column of
            // unmapped type as well as none, hence the second search by name alone; a following
            // "." or "!" makes the word a qualifier.
            const VT known = ColumnType(nullptr, t.text);
            if (known == VT::Unknown && !IsOp(Peek(), ".") && !IsOp(Peek(), "!")) {
                bool isColumn = false;
                for (Scope* sc = scope_; sc && !isColumn; sc = sc->parent)
                    for (Source& s : sc->sources) {
                        Load(s);
                        for (const SchemaColumn& c : s.columns)
                            if (NameEq(c.name, t.text)) isColumn = true;
                    }
                if (!isColumn) {
                    ++i_;
                    e.sql = IsWord(t, "DATE") ? "jet_date()" : "jet_now()";
                    e.type = VT::Date;
                    return e;
                }
            }
        }
        return ColumnRef();
    }
    default: Fail();
    }
}

Ex Parser::ColumnRef()
{
    std::string first = TakeName();
    Ex e;
    e.column = true;
    if ((IsOp(Cur(), ".") || IsOp(Cur(), "!")) &&
        (Peek().kind == Tk::Name || Peek().kind == Tk::Word || IsOp(Peek(), "*"))) {
        ++i_;
        if (AcceptOp("*")) {
            e.sql = QuoteIdent(first) + ".*";
            e.column = false;
            return e;
        }
        const std::string second = TakeName();
        e.sql = QuoteIdent(first) + "." + QuoteIdent(second);
        e.type = ColumnType(&first, second);
        e.name = second;
        return e;
    }
    e.sql = QuoteIdent(first);
    bool alias = false;
    e.type = ColumnType(nullptr, first, &alias);
    e.name = first;
    e.column = !alias;  // a result column named with AS is an expression: it has no collation
    return e;
}

// Reads the arguments and writes the call; name is in lower case and without "$", as Primary()
// passes it. The forms with SQL of their own come first, then the table, and a name found in
// neither goes to SQLite as it stands.
Ex Parser::Function(const std::string& name)
{
    // Cur() is just after "(".
    Ex e;
    if (name == "count" && IsOp(Cur(), "*") && IsOp(Peek(), ")")) {
        i_ += 2;
        // A crosstab cell without rows is empty, not 0.
        e.sql = pivot_ ? "nullif(count(*) FILTER (WHERE \x01), 0)" : "count(*)";
        e.type = VT::Int;
        e.agg = true;
        return e;
    }
    std::vector<Ex> args;
    if (!AcceptOp(")")) {
        for (;;) {
            args.push_back(Expr());
            if (AcceptOp(")")) break;
            ExpectOp(",");
        }
    }
    bool agg = false;
    for (const Ex& a : args) agg = agg || a.agg;
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi) Fail();
    };
    if (name == "iif") {
        argc(3, 3);
        // The condition goes in as it is, since CASE tests only its truth; the two results go
        // through Val(), as their values count.
        e.sql = "CASE WHEN " + args[0].sql + " THEN " + Val(args[1]) + " ELSE " + Val(args[2]) + " END";
        const VT a = args[1].type, b = args[2].type;
        // A Null branch takes the other's type: iif(x, 1, Null) is Int, while iif(x, 1, 'a') is
        // Unknown.
        e.type = a == b ? a : (a == VT::Null ? b : (b == VT::Null ? a : VT::Unknown));
        e.agg = agg;
        return e;
    }
    if (name == "isnull") {
        argc(1, 1);
        e.sql = "(" + Val(args[0]) + " IS NULL)";
        e.type = VT::Bool;
        e.pred = true;
        e.agg = agg;
        return e;
    }
    if (name == "nz") {
        argc(1, 2);
        e.sql = "coalesce(" + Val(args[0]) + ", " + (args.size() > 1 ? Val(args[1]) : std::string("''")) + ")";
        e.type = args.size() > 1 && args[1].type != args[0].type ? VT::Unknown : args[0].type;
        e.agg = agg;
        return e;
    }
    const FnInfo* f = FindFunction(name);
    if (!f) {  // not a Jet function we know: SQLite reports it when it is not one of its own
        e.sql = name + "(";
        for (size_t k = 0; k < args.size(); ++k) e.sql += (k ? ", " : "") + Val(args[k]);
        e.sql += ")";
        e.agg = agg;
        return e;
    }
    argc(size_t(f->minArgs), size_t(f->maxArgs));
    std::string sqlName = f->sql;
    std::vector<std::string> argSql;
    for (const Ex& a : args) argSql.push_back((f->flags & kTextArgs) ? TextArg(a) : Val(a));
    // Comes after argc() has checked the count: the table allows first and last one argument, but
    // their crosstab forms take pivotRowid_ as a second.
    if ((f->flags & kAgg) && pivot_ && !pivotRowid_.empty() && (name == "first" || name == "last")) {
        sqlName = name == "first" ? "jet_firstby" : "jet_lastby";
        argSql.push_back(pivotRowid_);
    }
    e.sql = sqlName + "(";
    for (size_t k = 0; k < argSql.size(); ++k) e.sql += (k ? ", " : "") + argSql[k];
    e.sql += ")";
    if ((f->flags & kAgg) && pivot_) {
        // The \x01 is no SQL: it holds the place of a condition and has to be replaced before the
        // statement runs. FILTER is valid only right after the aggregate's own call, so nullif()
        // goes around both.
        e.sql += " FILTER (WHERE \x01)";
        if (name == "count") e.sql = "nullif(" + e.sql + ", 0)";
    }
    e.type = (f->flags & kSameType) && !args.empty() ? args[0].type : f->type;
    // A sum of Yes/No values is a number: three times Yes adds up to -3.
    if (e.type == VT::Bool && (f->flags & kSameType) && (f->flags & kAgg) && name == "sum") e.type = VT::Int;
    e.agg = agg || (f->flags & kAgg);
    return e;
}

}  // namespace dao::jet::translator
