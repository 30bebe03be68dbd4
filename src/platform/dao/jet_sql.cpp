// The Jet SQL translator: a tokenizer and a recursive-descent parser that writes SQLite SQL
// while it reads. Expressions carry what is known of their type (from literals, functions and
// the schema lookup), so that "&", "+", Booleans and dates come out with Jet's meaning.
#include "platform/dao/jet_sql.h"

#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dao::jet {

namespace {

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
const char* const kKeywords[] = {
    "SELECT", "FROM", "WHERE", "GROUP", "BY", "ORDER", "HAVING", "UNION", "AS", "ON", "JOIN",
    "INNER", "LEFT", "RIGHT", "OUTER", "AND", "OR", "NOT", "XOR", "IS", "LIKE", "BETWEEN", "IN",
    "DISTINCT", "DISTINCTROW", "TOP", "PIVOT", "TRANSFORM", "INTO", "VALUES", "SET", "INSERT",
    "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "ASC", "DESC", "MOD", "EXISTS",
    // not reserved
    "ALL", "NULL", "TRUE", "FALSE", "DATE", "NOW", "PERCENT", "TABLE", "INDEX", "UNIQUE", "PRIMARY",
    "KEY", "CONSTRAINT", "WITH", "DISALLOW", "IGNORE", "ADD", "COLUMN"};
constexpr int kReservedCount = 41;

int KeywordOf(const std::string& word)
{
    if (word.size() > 11) return -1;
    char up[12];
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        up[i] = c;
    }
    up[word.size()] = 0;
    for (int k = 0; k < int(std::size(kKeywords)); ++k)
        if (up[0] == kKeywords[k][0] && std::strcmp(up, kKeywords[k]) == 0) return k;
    return -1;
}

[[noreturn]] void SyntaxError(const std::string& src, int pos)
{
    std::string frag = src.substr(size_t(std::min<int>(pos, int(src.size()))));
    QString text = QString::fromUtf8(frag.data(), qsizetype(frag.size())).trimmed();
    if (text.size() > 80) text = text.left(80) + QStringLiteral("...");
    if (text.isEmpty()) text = QString::fromUtf8(src.data(), qsizetype(src.size())).trimmed().right(80);
    throw DaoError::Make(err::SyntaxError, text);
}

bool AsciiIEq(const char* a, size_t na, const char* upper)
{
    size_t i = 0;
    for (; i < na && upper[i]; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != upper[i]) return false;
    }
    return i == na && upper[i] == 0;
}

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool NameEq(const std::string& a, const std::string& b)
{
    if (a.size() == b.size()) {
        bool same = true;
        for (size_t i = 0; i < a.size() && same; ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = char(x + 32);
            if (y >= 'A' && y <= 'Z') y = char(y + 32);
            same = x == y;
        }
        if (same) return true;
    }
    if (IsAscii(a) && IsAscii(b)) return false;
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

bool NameEq(const QString& a, const std::string& b)
{
    if (IsAscii(b)) return a.compare(QLatin1StringView(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
    return a.compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// "#m/d/yyyy[ h:nn[:ss][ AM|PM]]#", "#yyyy-mm-dd#" or "#h:nn:ss#" to ISO text.
bool ParseDateLiteral(const std::string& in, std::string* iso)
{
    const QString s = QString::fromUtf8(in.data(), qsizetype(in.size())).simplified();
    QStringList parts = s.split(u' ', Qt::SkipEmptyParts);
    QDate date(1899, 12, 30);
    QTime time(0, 0);
    bool hasDate = false, hasTime = false;
    int pm = -1;
    for (const QString& part : parts) {
        if (part.compare(u"AM", Qt::CaseInsensitive) == 0) { pm = 0; continue; }
        if (part.compare(u"PM", Qt::CaseInsensitive) == 0) { pm = 1; continue; }
        if (part.contains(u':')) {
            const QStringList t = part.split(u':');
            if (t.size() < 2 || t.size() > 3) return false;
            bool ok1 = false, ok2 = false, ok3 = true;
            const int h = t[0].toInt(&ok1), m = t[1].toInt(&ok2), sec = t.size() > 2 ? t[2].toInt(&ok3) : 0;
            if (!ok1 || !ok2 || !ok3) return false;
            time = QTime(h, m, sec);
            if (!time.isValid()) return false;
            hasTime = true;
            continue;
        }
        const QChar sep = part.contains(u'/') ? u'/' : (part.contains(u'-') ? u'-' : (part.contains(u'.') ? u'.' : QChar()));
        if (sep.isNull()) return false;
        const QStringList d = part.split(sep);
        if (d.size() != 3) return false;
        bool ok[3];
        int v[3];
        for (int k = 0; k < 3; ++k) v[k] = d[k].toInt(&ok[k]);
        if (!ok[0] || !ok[1] || !ok[2]) return false;
        int y, m, day;
        if (d[0].size() == 4) {  // yyyy-mm-dd
            y = v[0], m = v[1], day = v[2];
        } else if (sep == u'.') {  // dd.mm.yyyy
            day = v[0], m = v[1], y = v[2];
        } else {  // month first, as Jet reads "#03/01/2024#"
            m = v[0], day = v[1], y = v[2];
        }
        if (d[2].size() <= 2 && d[0].size() != 4) y += y < 30 ? 2000 : 1900;
        date = QDate(y, m, day);
        if (!date.isValid()) return false;
        hasDate = true;
    }
    if (!hasDate && !hasTime) return false;
    if (pm >= 0 && hasTime) {
        int h = time.hour() % 12;
        if (pm == 1) h += 12;
        time = QTime(h, time.minute(), time.second());
    }
    std::string out = date.toString(u"yyyy-MM-dd").toStdString();
    if (hasTime && time != QTime(0, 0)) out += " " + time.toString(u"HH:mm:ss").toStdString();
    else if (!hasDate) out += " 00:00:00";
    *iso = out;
    return true;
}

std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
    const size_t n = s.size();
    size_t i = 0;
    auto wordChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(s[i + 1]) == 0xA0) {  // no-break space
            i += 2;
            continue;
        }
        Token t;
        t.pos = int(i);
        const bool afterName = !out.empty() && (out.back().kind == Tk::Word || out.back().kind == Tk::Name);
        if ((c >= '0' && c <= '9') || (c == '.' && !afterName && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            size_t j = i;
            while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < n && s[k] >= '0' && s[k] <= '9') {
                    while (k < n && s[k] >= '0' && s[k] <= '9') ++k;
                    j = k;
                }
            }
            if (j < n && wordChar(static_cast<unsigned char>(s[j]))) SyntaxError(s, int(i));
            t.kind = Tk::Num;
            t.text = s.substr(i, j - i);
            if (t.text[0] == '.') t.text.insert(t.text.begin(), '0');
            if (t.text.back() == '.') t.text.pop_back();
            i = j;
        } else if (wordChar(c)) {
            size_t j = i;
            while (j < n && wordChar(static_cast<unsigned char>(s[j]))) ++j;
            if (j < n && s[j] == '$') ++j;  // Mid$, Trim$
            t.kind = Tk::Word;
            t.text = s.substr(i, j - i);
            t.keyword = KeywordOf(t.text);
            i = j;
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            if (close == std::string::npos || close == i + 1) SyntaxError(s, int(i));
            t.kind = Tk::Name;
            t.text = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"' || c == '\'') {
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) SyntaxError(s, int(i));
                if (static_cast<unsigned char>(s[j]) == c) {
                    if (j + 1 < n && static_cast<unsigned char>(s[j + 1]) == c) {
                        v += char(c);
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            t.kind = Tk::Str;
            t.text = std::move(v);
            i = j + 1;
        } else if (c == '#') {
            const size_t close = s.find('#', i + 1);
            if (close == std::string::npos) SyntaxError(s, int(i));
            if (!ParseDateLiteral(s.substr(i + 1, close - i - 1), &t.text)) SyntaxError(s, int(i));
            t.kind = Tk::Date;
            i = close + 1;
        } else if (c == '?') {
            t.kind = Tk::Param;
            t.text = "?";
            ++i;
        } else {
            t.kind = Tk::Op;
            if (i + 1 < n && ((c == '<' && (s[i + 1] == '=' || s[i + 1] == '>')) || (c == '>' && s[i + 1] == '='))) {
                t.text = s.substr(i, 2);
                i += 2;
            } else if (std::strchr("=<>+-*/\\^&(),.!;", int(c)) && c != 0) {
                t.text = std::string(1, char(c));
                ++i;
            } else {
                SyntaxError(s, int(i));
            }
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.kind = Tk::End;
    end.pos = int(n);
    out.push_back(end);
    return out;
}

// ---------------------------------------------------------------- output helpers

std::string QuoteIdent(const std::string& name)
{
    if (name.find(']') == std::string::npos) return "[" + name + "]";
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string QuoteText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

enum class VT : unsigned char { Unknown, Text, Int, Real, Bool, Date, Null };

bool Numeric(VT t) { return t == VT::Int || t == VT::Real || t == VT::Bool; }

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

struct Ex {
    std::string sql;
    VT type = VT::Unknown;
    bool pred = false;    // an SQLite truth value (1/0): written as -(...) where a value is wanted
    bool column = false;  // a plain column reference (it carries its own collation)
    bool agg = false;     // holds an aggregate
    std::string name;     // a column reference: the column's name
};

// The value of an expression where Jet wants a value: truth values become -1/0.
std::string Val(const Ex& e) { return e.pred ? "(-" + e.sql + ")" : e.sql; }

// The operand of "&" and of text functions: dates as dd.MM.yyyy.
std::string TextArg(const Ex& e) { return e.type == VT::Date ? "jet_dtext(" + e.sql + ")" : Val(e); }

// ---------------------------------------------------------------- functions

enum FnFlags : unsigned { kAgg = 1, kTextArgs = 2, kSameType = 4 };

struct FnInfo {
    const char* jet;  // lower case
    const char* sql;
    int minArgs, maxArgs;
    VT type;
    unsigned flags;
};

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

std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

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
    s.loaded = true;
    if (s.isDerived || !schema_) return;
    if (auto cols = schema_(QString::fromUtf8(s.table.data(), qsizetype(s.table.size()))))
        s.columns = std::move(*cols);
}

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
            if (qualifier) return VT::Unknown;
        }
        if (!qualifier) {
            for (const auto& a : sc->aliases)
                if (NameEq(a.first, name)) {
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
    Ex l = And();
    while (IsWord(Cur(), "OR") || IsWord(Cur(), "XOR")) {
        const bool x = IsWord(Cur(), "XOR");
        ++i_;
        Ex r = And();
        if (x)
            l.sql = "((" + l.sql + ") <> 0) <> ((" + r.sql + ") <> 0)";
        else
            l.sql = l.sql + " OR " + r.sql;
        l.sql = "(" + l.sql + ")";
        l.type = VT::Bool;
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
            if (IsWord(t, "NOT") && (IsWord(Peek(), "LIKE") || IsWord(Peek(), "IN") || IsWord(Peek(), "BETWEEN"))) {
                neg = true;
                ++i_;
            }
            if (AcceptWord("LIKE")) {
                Ex r = Concat();
                l.sql = std::string(neg ? "(NOT " : "(") + "jet_like(" + TextArg(l) + ", " + TextArg(r) + "))";
                l.agg = l.agg || r.agg;
            } else if (AcceptWord("BETWEEN")) {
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
        if (l.type == VT::Date && Numeric(r.type)) {
            l.sql = "jet_dadd(" + a + ", " + (plus ? b : "-(" + b + ")") + ")";
            type = VT::Date;
        } else if (plus && r.type == VT::Date && Numeric(l.type)) {
            l.sql = "jet_dadd(" + b + ", " + a + ")";
            type = VT::Date;
        } else if (!plus && l.type == VT::Date && r.type == VT::Date) {
            l.sql = "jet_ddiff(" + a + ", " + b + ")";
            type = VT::Real;
        } else if (!plus || (Numeric(l.type) && Numeric(r.type)) ||
                   (Numeric(l.type) && r.type == VT::Null) || (l.type == VT::Null && Numeric(r.type))) {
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
        l.type = type;
        l.pred = false;
        l.column = false;
        l.agg = l.agg || r.agg;
    }
}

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
            // Jet's "/" always divides as floating point.
            l.sql = "(1.0 * " + Val(l) + " / " + Val(r) + ")";
            l.type = VT::Real;
        }
        l.pred = l.column = false;
        l.agg = l.agg || r.agg;
    }
}

Ex Parser::Unary()
{
    if (AcceptOp("-")) {
        if (++depth_ > 200) Fail();
        Ex e = Unary();
        --depth_;
        if (!e.sql.empty() && e.sql[0] >= '0' && e.sql[0] <= '9' && e.sql.find_first_not_of("0123456789.eE+") == std::string::npos)
            e.sql = "-" + e.sql;  // a negative number literal
        else
            e.sql = "(-" + Val(e) + ")";
        e.pred = e.column = false;
        if (!Numeric(e.type)) e.type = VT::Unknown;
        if (e.type == VT::Bool) e.type = VT::Int;
        return e;
    }
    while (AcceptOp("+")) {
    }
    if (IsOp(Cur(), "-")) return Unary();
    return Power();
}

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
        if (IsOp(Peek(), "(") && (!Reserved(t) || IsWord(t, "LEFT") || IsWord(t, "RIGHT"))) {
            std::string name = Lower(t.text);
            if (!name.empty() && name.back() == '$') name.pop_back();
            i_ += 2;
            return Function(name);
        }
        if (Reserved(t)) Fail();
        // Date and Now may stand without parentheses.
        if (IsWord(t, "DATE") || IsWord(t, "NOW")) {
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
        e.sql = "CASE WHEN " + args[0].sql + " THEN " + Val(args[1]) + " ELSE " + Val(args[2]) + " END";
        const VT a = args[1].type, b = args[2].type;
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
    if ((f->flags & kAgg) && pivot_ && !pivotRowid_.empty() && (name == "first" || name == "last")) {
        sqlName = name == "first" ? "jet_firstby" : "jet_lastby";
        argSql.push_back(pivotRowid_);
    }
    e.sql = sqlName + "(";
    for (size_t k = 0; k < argSql.size(); ++k) e.sql += (k ? ", " : "") + argSql[k];
    e.sql += ")";
    if ((f->flags & kAgg) && pivot_) {
        e.sql += " FILTER (WHERE \x01)";
        if (name == "count") e.sql = "nullif(" + e.sql + ", 0)";
    }
    e.type = (f->flags & kSameType) && !args.empty() ? args[0].type : f->type;
    if (e.type == VT::Bool && (f->flags & kSameType) && (f->flags & kAgg) && name == "sum") e.type = VT::Int;
    e.agg = agg || (f->flags & kAgg);
    return e;
}

// ---- FROM

std::string Parser::TableTerm(Scope& scope, Core& core)
{
    if (AcceptOp("(")) {
        if (IsWord(Cur(), "SELECT")) {
            Core sub;
            int cores = 0;
            const std::string sql = SelectStatement(scope_, &sub, &cores);
            ExpectOp(")");
            Source s;
            s.isDerived = true;
            s.loaded = true;
            s.derived = sub.columns;
            std::string out = "(" + sql + ")";
            if (AcceptWord("AS") || Cur().kind == Tk::Name || (Cur().kind == Tk::Word && !Reserved(Cur()))) {
                s.alias = TakeName();
                out += " AS " + QuoteIdent(s.alias);
            }
            scope.sources.push_back(std::move(s));
            core.joined = true;  // not a plain table
            return out;
        }
        if (++depth_ > 200) Fail();
        std::string inner = JoinChain(scope, core);
        --depth_;
        ExpectOp(")");
        return "(" + inner + ")";
    }
    Source s;
    s.table = TakeName();
    s.alias = s.table;
    std::string out = QuoteIdent(s.table);
    if (AcceptWord("AS") || Cur().kind == Tk::Name || (Cur().kind == Tk::Word && !Reserved(Cur()))) {
        s.alias = TakeName();
        out += " AS " + QuoteIdent(s.alias);
    }
    if (core.firstRowid.empty() && scope.sources.empty()) core.firstRowid = QuoteIdent(s.alias) + ".rowid";
    scope.sources.push_back(std::move(s));
    return out;
}

std::string Parser::JoinChain(Scope& scope, Core& core)
{
    std::string left = TableTerm(scope, core);
    for (;;) {
        const char* kind = nullptr;
        if (IsWord(Cur(), "INNER") && IsWord(Peek(), "JOIN")) {
            kind = " INNER JOIN ";
            i_ += 2;
        } else if ((IsWord(Cur(), "LEFT") || IsWord(Cur(), "RIGHT"))) {
            const bool isLeft = IsWord(Cur(), "LEFT");
            size_t k = 1;
            if (IsWord(Peek(1), "OUTER")) k = 2;
            if (!IsWord(Peek(k), "JOIN")) Fail();
            i_ += k + 1;
            kind = isLeft ? " LEFT JOIN " : " RIGHT JOIN ";
        } else if (IsWord(Cur(), "JOIN")) {
            kind = " INNER JOIN ";
            ++i_;
        } else {
            return left;
        }
        core.joined = true;
        std::string right = TableTerm(scope, core);
        ExpectWord("ON");
        Ex cond = Expr();
        left += kind + right + " ON " + cond.sql;
    }
}

std::string Parser::From(Scope& scope, Core& core)
{
    std::string out = JoinChain(scope, core);
    while (AcceptOp(",")) {
        core.joined = true;
        out += ", " + JoinChain(scope, core);
    }
    if (!core.joined && scope.sources.size() == 1 && !scope.sources[0].isDerived)
        core.singleTable = scope.sources[0].table;
    return out;
}

// ---- SELECT

Core Parser::SelectCore(Scope& scope)
{
    ExpectWord("SELECT");
    Core core;
    Scope* saved = scope_;
    scope_ = &scope;
    for (;;) {
        if (AcceptWord("DISTINCT")) core.distinct = true;
        else if (AcceptWord("DISTINCTROW") || AcceptWord("ALL")) {
        } else if (IsWord(Cur(), "TOP") && Peek().kind == Tk::Num) {
            ++i_;
            core.top = SmallNumber();
            if (IsWord(Cur(), "PERCENT")) Fail();
        } else break;
    }
    // The select list names columns of the tables in FROM: read FROM first.
    const size_t listStart = i_;
    size_t fromAt = 0;
    {
        int depth = 0;
        for (size_t j = i_; j < t_.size(); ++j) {
            const Token& t = t_[j];
            if (t.kind == Tk::End) break;
            if (IsOp(t, "(")) ++depth;
            else if (IsOp(t, ")")) {
                if (--depth < 0) break;
            } else if (depth == 0 && t.kind == Tk::Word) {
                if (IsWord(t, "FROM")) {
                    fromAt = j;
                    break;
                }
                if (IsWord(t, "WHERE") || IsWord(t, "UNION") || IsWord(t, "ORDER") || IsWord(t, "GROUP") ||
                    IsWord(t, "HAVING") || IsWord(t, "PIVOT"))
                    break;
            } else if (depth == 0 && IsOp(t, ";")) {
                break;
            }
        }
    }
    size_t afterFrom = 0;
    if (fromAt) {
        i_ = fromAt + 1;
        core.from = From(scope, core);
        afterFrom = i_;
        i_ = listStart;
    }
    // The select list.
    for (;;) {
        std::string item;
        if (AcceptOp("*")) {
            item = "*";
        } else {
            Ex e = Expr();
            item = Val(e);
            core.aggregate = core.aggregate || e.agg;
            std::string name;
            if (AcceptWord("AS")) {
                name = TakeName();
                item += " AS " + QuoteIdent(name);
                scope.aliases.push_back({name, e.type});
            } else if (e.column) {
                name = e.name;
            }
            core.columns.push_back({name, e.type});
        }
        if (!core.selectList.empty()) core.selectList += ", ";
        core.selectList += item;
        if (!AcceptOp(",")) break;
    }
    if (fromAt) {
        if (i_ != fromAt) Fail();
        i_ = afterFrom;
    }
    if (AcceptWord("WHERE")) core.where = Expr().sql;
    if (IsWord(Cur(), "GROUP") && IsWord(Peek(), "BY")) {
        i_ += 2;
        core.grouped = true;
        for (;;) {
            Ex g = Expr();
            if (!core.groupBy.empty()) core.groupBy += ", ";
            core.groupBy += Val(g);
            if (!AcceptOp(",")) break;
        }
    }
    if (AcceptWord("HAVING")) core.having = Expr().sql;
    scope_ = saved;
    return core;
}

std::string Parser::OrderBy(Scope& scope, const std::string& dropTerm)
{
    Scope* saved = scope_;
    scope_ = &scope;
    std::string out;
    for (;;) {
        Ex e = Expr();
        std::string term = Val(e);
        const bool drop = !dropTerm.empty() && term == dropTerm;
        // Texts sort in the database's order; a plain column brings its own collation.
        if (!e.column && !Numeric(e.type) && e.type != VT::Date && e.type != VT::Null) term += " COLLATE RUNOCASE";
        if (AcceptWord("DESC")) term += " DESC";
        else AcceptWord("ASC");
        if (!drop) {
            if (!out.empty()) out += ", ";
            out += term;
        }
        if (!AcceptOp(",")) break;
    }
    scope_ = saved;
    return out;
}

std::string Parser::SelectStatement(Scope* parent, Core* firstCore, int* cores, bool* hasOrder)
{
    // Each SELECT of a UNION has its own scope; ORDER BY reads the first one.
    auto first = std::make_unique<Scope>();
    first->parent = parent;
    *firstCore = SelectCore(*first);
    *cores = 1;
    std::vector<std::string> parts{firstCore->Sql()};
    std::vector<bool> alls;
    std::vector<std::unique_ptr<Scope>> others;
    while (IsWord(Cur(), "UNION")) {
        ++i_;
        alls.push_back(AcceptWord("ALL"));
        others.push_back(std::make_unique<Scope>());
        others.back()->parent = parent;
        const bool paren = AcceptOp("(");
        parts.push_back(SelectCore(*others.back()).Sql());
        if (paren) ExpectOp(")");
        ++*cores;
    }
    std::string sql;
    const bool uniform = std::all_of(alls.begin(), alls.end(), [&](bool a) { return a == alls.front(); });
    // SQLite takes at most 500 SELECTs in one compound; longer chains of the same operator
    // (a range check may build one branch per number) are grouped into sub-selects.
    constexpr size_t kMaxTerms = 400;
    if (uniform && parts.size() > kMaxTerms) {
        const char* op = alls.front() ? " UNION ALL " : " UNION ";
        while (parts.size() > kMaxTerms) {
            std::vector<std::string> grouped;
            for (size_t at = 0; at < parts.size(); at += kMaxTerms) {
                std::string chunk;
                for (size_t k = at; k < std::min(parts.size(), at + kMaxTerms); ++k) chunk += (k > at ? op : "") + parts[k];
                grouped.push_back("SELECT * FROM (" + chunk + ")");
            }
            parts.swap(grouped);
        }
        for (size_t k = 0; k < parts.size(); ++k) sql += (k ? op : "") + parts[k];
    } else {
        sql = parts[0];
        for (size_t k = 1; k < parts.size(); ++k) sql += (alls[k - 1] ? " UNION ALL " : " UNION ") + parts[k];
    }
    if (IsWord(Cur(), "ORDER") && IsWord(Peek(), "BY")) {
        i_ += 2;
        sql += " ORDER BY " + OrderBy(*first);
        if (hasOrder) *hasOrder = true;
    }
    if (firstCore->top >= 0) sql += " LIMIT " + std::to_string(firstCore->top);
    return sql;
}

Translation Parser::Select()
{
    Translation tr;
    tr.kind = StatementKind::Select;
    Core core;
    int cores = 0;
    tr.sql = SelectStatement(nullptr, &core, &cores);
    End();
    if (cores == 1 && !core.joined && !core.grouped && !core.distinct && !core.aggregate &&
        !core.singleTable.empty())
        tr.singleTable = QString::fromUtf8(core.singleTable.data(), qsizetype(core.singleTable.size()));
    return tr;
}

// A crosstab's headings are read by a query of its FROM and WHERE alone, bound with the same
// values as the crosstab: a parameter anywhere else (the value, the SELECT list, GROUP BY, HAVING,
// ORDER BY, the pivot) would shift the values the headings query gets, so such a crosstab is
// refused rather than answered with wrong headings. `from` is the TRANSFORM's value, `pivotAt`
// the token after PIVOT; the pivot expression itself is checked from there.
void Parser::RefuseParametersOutsideFromAndWhere(size_t from, size_t pivotAt) const
{
    enum class Clause { Other, From, Where };
    Clause clause = Clause::Other;
    int depth = 0;
    for (size_t k = from; k < t_.size() && t_[k].kind != Tk::End; ++k) {
        const Token& t = t_[k];
        if (k >= pivotAt) {
            clause = Clause::Other;
        } else if (IsOp(t, "(")) {
            ++depth;
        } else if (IsOp(t, ")")) {
            --depth;
        } else if (depth == 0 && t.kind == Tk::Word) {
            if (IsWord(t, "FROM")) clause = Clause::From;
            else if (IsWord(t, "WHERE")) clause = Clause::Where;
            else if (IsWord(t, "GROUP") || IsWord(t, "HAVING") || IsWord(t, "ORDER") || IsWord(t, "PIVOT"))
                clause = Clause::Other;
        }
        if (t.kind == Tk::Param && clause == Clause::Other) SyntaxError(src_, t.pos);
    }
}

// TRANSFORM value [AS alias] SELECT ... [ORDER BY ...] PIVOT expr [IN (values)]
Translation Parser::Transform()
{
    ExpectWord("TRANSFORM");
    const size_t valueAt = i_;
    int depth = 0;
    while (Cur().kind != Tk::End && !(depth == 0 && IsWord(Cur(), "SELECT"))) {
        if (IsOp(Cur(), "(")) ++depth;
        else if (IsOp(Cur(), ")")) --depth;
        ++i_;
    }
    if (Cur().kind == Tk::End) Fail();
    auto scope = std::make_unique<Scope>();
    Core core = SelectCore(*scope);
    if (!core.grouped) Fail();
    size_t orderAt = 0;
    if (IsWord(Cur(), "ORDER") && IsWord(Peek(), "BY")) {
        i_ += 2;
        orderAt = i_;
        // Skip the terms for now: the pivot expression decides which of them stay.
        int d = 0;
        while (Cur().kind != Tk::End && !(d == 0 && IsWord(Cur(), "PIVOT"))) {
            if (IsOp(Cur(), "(")) ++d;
            else if (IsOp(Cur(), ")")) --d;
            ++i_;
        }
    }
    ExpectWord("PIVOT");
    RefuseParametersOutsideFromAndWhere(valueAt, i_);
    scope_ = scope.get();
    const Ex pivot = Concat();  // "IN (...)" after it lists the headings
    const std::string pivotSql = Val(pivot);
    // Headings are the texts Jet shows: numbers with the decimal comma, dates as dd.MM.yyyy.
    const std::string headingSql = "jet_cstr(" + TextArg(pivot) + ")";
    std::vector<std::string> fixed;
    bool hasFixed = false;
    if (AcceptWord("IN")) {
        hasFixed = true;
        ExpectOp("(");
        for (;;) {
            const Token& t = Cur();
            if (t.kind == Tk::Str) fixed.push_back(QuoteText(t.text));
            else if (t.kind == Tk::Num) fixed.push_back(t.text);
            else if (t.kind == Tk::Date) fixed.push_back("jet_dtext(" + QuoteText(t.text) + ")");
            else Fail();
            ++i_;
            if (!AcceptOp(",")) break;
        }
        ExpectOp(")");
    }
    const size_t endAt = i_;
    std::string order;
    if (orderAt) {
        i_ = orderAt;
        // An ORDER BY term on the pivot expression sorts the headings, which come sorted anyway.
        order = OrderBy(*scope, pivotSql);
    }
    // The value, with its aggregates filtered to one heading each.
    i_ = valueAt;
    pivot_ = true;
    pivotRowid_ = core.firstRowid;
    const Ex value = Expr();
    pivot_ = false;
    if (AcceptWord("AS")) TakeName();
    if (!IsWord(Cur(), "SELECT")) Fail();
    if (!value.agg) Fail();
    i_ = endAt;
    scope_ = nullptr;
    End();

    Translation tr;
    tr.kind = StatementKind::Crosstab;
    if (hasFixed) {
        for (const std::string& v : fixed) {
            if (!tr.pivotValuesSql.empty()) tr.pivotValuesSql += " UNION ALL ";
            tr.pivotValuesSql += "SELECT jet_cstr(" + v + ")";
        }
    } else {
        tr.pivotValuesSql = "SELECT DISTINCT " + headingSql + ", (" + pivotSql + ") FROM " + core.from +
                            " WHERE " + (core.where.empty() ? std::string() : "(" + core.where + ") AND ") + "(" +
                            pivotSql + ") IS NOT NULL ORDER BY 2 COLLATE RUNOCASE";
    }
    const std::string valueSql = Val(value);
    const Core c = core;
    tr.buildCrosstab = [c, valueSql, headingSql, order](const std::vector<std::string>& headings) {
        std::string sql = "SELECT " + c.selectList;
        std::vector<std::string> done;
        for (const std::string& h : headings) {
            if (std::find(done.begin(), done.end(), h) != done.end()) continue;
            done.push_back(h);
            const std::string cond = headingSql + " = " + QuoteText(h);
            std::string v;
            v.reserve(valueSql.size() + cond.size() * 2);
            for (char ch : valueSql) {
                if (ch == '\x01') v += cond;
                else v += ch;
            }
            sql += ", " + v + " AS " + QuoteIdent(h);
        }
        sql += " FROM " + c.from;
        if (!c.where.empty()) sql += " WHERE " + c.where;
        sql += " GROUP BY " + c.groupBy;
        if (!c.having.empty()) sql += " HAVING " + c.having;
        if (!order.empty()) sql += " ORDER BY " + order;
        return sql;
    };
    tr.sql = tr.buildCrosstab({});
    tr.crosstabHeadings = [build = tr.buildCrosstab, prefix = "SELECT " + c.selectList, valueSql,
                           headingSql](const std::string& sql) -> std::optional<std::vector<std::string>> {
        // buildCrosstab(h1, h2, ...) is prefix + item(h1) + item(h2) + ... + tail. Each item names
        // its heading first in the condition of the value's aggregates (or, without one, in its
        // alias): the heading read there gives the whole item, which must stand there as it is.
        const std::string tail = build({}).substr(prefix.size());
        if (sql.size() < prefix.size() + tail.size() || sql.compare(0, prefix.size(), prefix) != 0 ||
            sql.compare(sql.size() - tail.size(), tail.size(), tail) != 0)
            return std::nullopt;
        const size_t end = sql.size() - tail.size();
        const size_t mark = valueSql.find('\x01');
        // The quoted text that starts at p (its quote doubled inside it), up to end.
        const auto unquote = [&](size_t p, char open, char close) -> std::optional<std::string> {
            if (p >= end || sql[p] != open) return std::nullopt;
            std::string text;
            for (++p; p < end; ++p) {
                if (sql[p] != close) {
                    text += sql[p];
                } else if (open != '[' && p + 1 < end && sql[p + 1] == close) {
                    text += close;
                    ++p;
                } else {
                    return text;
                }
            }
            return std::nullopt;
        };
        std::vector<std::string> headings;
        for (size_t at = prefix.size(); at < end;) {
            std::optional<std::string> heading;
            if (mark != std::string::npos) {
                const std::string lead = ", " + valueSql.substr(0, mark) + headingSql + " = ";
                if (sql.compare(at, lead.size(), lead) == 0) heading = unquote(at + lead.size(), '\'', '\'');
            } else {
                const std::string lead = ", " + valueSql + " AS ";
                if (sql.compare(at, lead.size(), lead) == 0) {
                    const size_t p = at + lead.size();
                    heading = p < end && sql[p] == '[' ? unquote(p, '[', ']') : unquote(p, '"', '"');
                }
            }
            if (!heading) return std::nullopt;
            const std::string whole = build({*heading});
            const std::string item = whole.substr(prefix.size(), whole.size() - prefix.size() - tail.size());
            if (item.empty() || item.size() > end - at || sql.compare(at, item.size(), item) != 0) return std::nullopt;
            headings.push_back(*heading);
            at += item.size();
        }
        return headings;
    };
    return tr;
}

// ---- data changes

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

// ---- DDL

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
    if (!type) SyntaxError(src_, t_[i_ - 1].pos);
    std::string def = ColumnDefinition(QString::fromUtf8(name.data(), qsizetype(name.size())), type->type, type->size,
                                       type->attributes);
    for (;;) {
        if (IsWord(Cur(), "NOT") && IsWord(Peek(), "NULL")) {
            i_ += 2;
            def += " NOT NULL";
        } else if (AcceptWord("NULL")) {
        } else if (IsWord(Cur(), "CONSTRAINT") || IsWord(Cur(), "PRIMARY") || IsWord(Cur(), "UNIQUE")) {
            if (AcceptWord("CONSTRAINT")) TakeName();
            if (AcceptWord("PRIMARY")) {
                ExpectWord("KEY");
                if (!(type->attributes & dbAutoIncrField)) def += " PRIMARY KEY";
            } else if (AcceptWord("UNIQUE")) {
                def += " UNIQUE";
            } else if (IsWord(Cur(), "NOT") && IsWord(Peek(), "NULL")) {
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
        if (AcceptWord("DESC")) cols += " DESC";
        else AcceptWord("ASC");
        if (!AcceptOp(",")) break;
    }
    ExpectOp(")");
    bool primary = false;
    if (AcceptWord("WITH")) {
        for (;;) {
            if (AcceptWord("PRIMARY")) primary = true;
            else if (AcceptWord("DISALLOW") || AcceptWord("IGNORE")) ExpectWord("NULL");
            else break;
        }
    }
    End();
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
    ExpectWord("ON");
    const std::string table = TakeName();
    End();
    tr.kind = StatementKind::DropIndex;
    tr.sql = "DROP INDEX " + QuoteIdent(SqliteIndexName(QString::fromUtf8(table.data(), qsizetype(table.size())),
                                                         QString::fromUtf8(index.data(), qsizetype(index.size())))
                                            .toStdString());
    return tr;
}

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
        tr.kind = StatementKind::Select;
        tr.sql = first;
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
        if (text.size() > 80) text = text.left(80) + QStringLiteral("...");
        throw DaoError(err::SyntaxErrorStatement,
                       QStringLiteral("Недопустимая инструкция SQL; предполагалось 'DELETE', 'INSERT', "
                                      "'PROCEDURE', 'SELECT' или 'UPDATE': '%1'.")
                           .arg(text));
    }
    tr.parameterCount = params_;
    return tr;
}

}  // namespace

Translation Translate(const QString& jetSql, const SchemaLookup& schema)
{
    Parser parser(jetSql.toStdString(), schema);
    return parser.Run();
}

QString SqliteIndexName(const QString& table, const QString& jetIndexName)
{
    return table + QStringLiteral("~") + jetIndexName;
}

QString JetIndexName(const QString& table, const QString& sqliteIndexName)
{
    const QString prefix = table + QStringLiteral("~");
    if (sqliteIndexName.startsWith(prefix, Qt::CaseInsensitive)) return sqliteIndexName.mid(prefix.size());
    return sqliteIndexName;
}

// ---------------------------------------------------------------- storage conventions

std::optional<QString> FieldTooSmallColumn(const QString& sqliteMessage)
{
    const QString prefix = QStringLiteral("CHECK constraint failed: ") + QLatin1String(kFieldSizeConstraintPrefix);
    const qsizetype at = sqliteMessage.indexOf(prefix);
    if (at < 0) return std::nullopt;
    return sqliteMessage.mid(at + prefix.size()).trimmed();
}

std::string ColumnDefinition(const QString& nameIn, int type, int size, int attributes)
{
    const std::string name = nameIn.toStdString();
    const std::string q = QuoteIdent(name);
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
        const int n = size > 0 && size <= 255 ? size : 255;
        const std::string len = std::to_string(n);
        return q + " VARCHAR(" + len + ") COLLATE RUNOCASE CONSTRAINT " +
               QuoteIdent(std::string(kFieldSizeConstraintPrefix) + name) + " CHECK(length(" + q + ")<=" + len + ")";
    }
    }
}

JetFieldType FieldTypeFromDeclared(const QString& declaredType, bool primaryKey)
{
    const QString d = declaredType.trimmed().toUpper();
    qsizetype end = 0;
    while (end < d.size() && (d[end].isLetter() || d[end] == u'_')) ++end;
    const QString word = d.left(end);
    int size = -1;
    const qsizetype open = d.indexOf(u'(');
    if (open >= 0) {
        const qsizetype close = d.indexOf(u')', open);
        bool ok = false;
        const int n = d.mid(open + 1, close < 0 ? -1 : close - open - 1).section(u',', 0, 0).trimmed().toInt(&ok);
        if (ok) size = n;
    }
    if (primaryKey && (word == u"INTEGER" || word == u"INT")) return {dbLong, 4, dbAutoIncrField | dbFixedField};
    if (word == u"VARCHAR" || word == u"NVARCHAR" || word == u"CHAR" || word == u"CHARACTER")
        return {dbText, size > 0 ? size : 255, dbVariableField};
    if (word == u"TEXT" || word == u"CLOB" || word.isEmpty()) return {dbMemo, 0, dbVariableField};
    if (word == u"BOOLEAN" || word == u"BIT") return {dbBoolean, 1, dbFixedField};
    if (word == u"TINYINT" || word == u"BYTE") return {dbByte, 1, dbFixedField};
    if (word == u"SMALLINT") return {dbInteger, 2, dbFixedField};
    if (word == u"INTEGER" || word == u"INT" || word == u"BIGINT") return {dbLong, 4, dbFixedField};
    if (word == u"CURRENCY") return {dbCurrency, 8, dbFixedField};
    if (word == u"FLOAT" || word == u"SINGLE") return {dbSingle, 4, dbFixedField};
    if (word == u"DOUBLE" || word == u"REAL") return {dbDouble, 8, dbFixedField};
    if (word == u"DATETIME" || word == u"DATE") return {dbDate, 8, dbFixedField};
    if (word == u"BLOB") return {dbLongBinary, 0, dbVariableField};
    return {dbMemo, 0, dbVariableField};
}

std::optional<JetFieldType> FieldTypeFromJetName(const QString& typeName, int size)
{
    const QString w = typeName.trimmed().toUpper();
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
    if (is({u"TEXT", u"STRING", u"VARCHAR", u"CHAR", u"CHARACTER", u"ALPHANUMERIC", u"NVARCHAR", u"NCHAR"}))
        return JetFieldType{dbText, size > 0 ? std::min(size, 255) : 255, dbVariableField};
    if (is({u"MEMO", u"LONGTEXT", u"LONGCHAR", u"NOTE", u"NTEXT"})) return JetFieldType{dbMemo, 0, dbVariableField};
    if (is({u"LONGBINARY", u"OLEOBJECT", u"GENERAL", u"IMAGE"})) return JetFieldType{dbLongBinary, 0, dbVariableField};
    return std::nullopt;
}

}  // namespace dao::jet
