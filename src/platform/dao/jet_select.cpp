// The Jet SQL translator's queries: SELECT with its FROM, UNION and ORDER BY, and TRANSFORM.
#include "platform/dao/jet_translator.h"

namespace dao::jet::translator {

// Reads SELECT statements token by token and writes the SQLite text as it goes. SelectStatement
// runs SelectCore once per SELECT of a UNION; SelectCore calls From, JoinChain and TableTerm,
// which fill the Scope with sources before the select list and the later clauses are parsed
// against it. The token index i_ is shared state that SelectCore and Transform move back and
// forth, so the place where each step leaves it matters. Transform uses the same SelectCore, then
// leaves closures that build a crosstab's final text once its headings are known and read the
// headings back from such a text.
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
    // TableTerm and JoinChain call each other for parenthesised joins, so A INNER JOIN (B LEFT
    // JOIN C ON ...) ON ... keeps its grouping, while all the tables land in the one scope.
    std::string left = TableTerm(scope, core);
    for (;;) {
        const char* kind = nullptr;
        if (IsWord(Cur(), "INNER") && IsWord(Peek(), "JOIN")) {
            kind = " INNER JOIN ";
            i_ += 2;
        } else if ((IsWord(Cur(), "LEFT") || IsWord(Cur(), "RIGHT"))) {
            const bool isLeft = IsWord(Cur(), "LEFT");
            // k is the distance to the JOIN word: 1 in LEFT JOIN, 2 in LEFT OUTER JOIN. The index
            // then moves k + 1 tokens, past JOIN itself, to the right-hand table.
            size_t k = 1;
            if (IsWord(Peek(1), "OUTER")) k = 2;
            if (!IsWord(Peek(k), "JOIN")) Fail();
            i_ += k + 1;
            kind = isLeft ? " LEFT JOIN " : " RIGHT JOIN ";
        } else if (IsWord(Cur(), "JOIN")) {
            kind = " INNER JOIN ";
            ++i_;
        } else {
            // Any other token, such as a comma, WHERE or a closing parenthesis, belongs to the
            // caller and is left unread.
            return left;
        }
        core.joined = true;
        // The right-hand table must be read before ON: TableTerm adds it to the scope, and the
        // condition names its columns.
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
    // Parentheses alone don't count as a join: FROM (A) still yields singleTable A, while A, B or
    // a derived table leaves it empty. Select() turns this name into the mark of an editable
    // query.
    if (!core.joined && scope.sources.size() == 1 && !scope.sources[0].isDerived)
        core.singleTable = scope.sources[0].table;
    return out;
}

// ---- SELECT

Core Parser::SelectCore(Scope& scope)
{
    ExpectWord("SELECT");
    Core core;
    // A subquery replaces scope_ while it is read, so the enclosing SELECT's scope is kept here
    // and put back at the end.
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
    // 0 can stand for "no FROM", because SELECT has already been consumed and FROM can't be the
    // first token.
    size_t fromAt = 0;
    {
        // Only a FROM at depth 0 belongs to this SELECT. In SELECT (SELECT x FROM B) FROM A the
        // inner one is passed over at depth 1 and the scan stops at the FROM before A.
        int depth = 0;
        for (size_t j = i_; j < t_.size(); ++j) {
            const Token& t = t_[j];
            if (t.kind == Tk::End) break;
            if (IsOp(t, "(")) ++depth;
            else if (IsOp(t, ")")) {
                // The parenthesis closed here was opened outside this SELECT, so its text ends.
                // Without the stop, (SELECT 1) FROM T would lend the outer FROM to the inner
                // query.
                if (--depth < 0) break;
            } else if (depth == 0 && t.kind == Tk::Word) {
                if (IsWord(t, "FROM")) {
                    fromAt = j;
                    break;
                }
                // These words end the part that can hold this SELECT's FROM: in SELECT 1 UNION
                // SELECT a FROM T, the FROM belongs to the second SELECT.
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
        // Back to the select list, now that the scope knows the tables; afterFrom remembers where
        // WHERE, GROUP BY and the rest go on.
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
                // The alias enters the scope after its own expression has been read, so the
                // expression can't refer to itself. ORDER BY later gets the same scope, with the
                // aliases in it.
                scope.aliases.push_back({name, e.type});
            } else if (e.column) {
                name = e.name;
            }
            // One entry per written item, with an empty name for an unnamed expression; a bare *
            // adds none. For a derived table this list becomes the columns its outer query sees.
            core.columns.push_back({name, e.type});
        }
        if (!core.selectList.empty()) core.selectList += ", ";
        core.selectList += item;
        if (!AcceptOp(",")) break;
    }
    if (fromAt) {
        // The list must end exactly at the FROM found by the scan. In SELECT a b FROM T the parser
        // stops at b, and jumping on to afterFrom would silently lose it.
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
        // Compared before the collation and DESC are added, so a term on the pivot expression is
        // dropped whichever direction it has. Its ASC or DESC is still consumed below, and when
        // every term is dropped the result is empty.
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
    // The parent is the scope of the enclosing query, or null at the top level.
    first->parent = parent;
    *firstCore = SelectCore(*first);
    *cores = 1;
    std::vector<std::string> parts{firstCore->Sql()};
    std::vector<bool> alls;
    std::vector<std::unique_ptr<Scope>> others;
    while (IsWord(Cur(), "UNION")) {
        ++i_;
        // alls[k] tells which operator stands between parts[k] and parts[k + 1], so it has one
        // entry fewer than parts.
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
    // Regrouping leaves the result unchanged only when the operators are all the same; a mix of
    // UNION and UNION ALL depends on its left-to-right order. More than 400 parts also means that
    // alls isn't empty, so front() is valid.
    if (uniform && parts.size() > kMaxTerms) {
        const char* op = alls.front() ? " UNION ALL " : " UNION ";
        // Each pass packs up to 400 parts into one sub-select: 1000 parts become three, of 400,
        // 400 and 200. The loop repeats while the number of groups is itself above the limit.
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
    // SQLite wants LIMIT after ORDER BY, so the sort decides which rows TOP keeps. A negative top
    // means that none was given, while TOP 0 gives LIMIT 0.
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
    // The table is named only when each result row stands for one row of it; a join, grouping,
    // DISTINCT, aggregate or UNION breaks that link.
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
    // Clause words count at depth 0 only, so a parameter inside a subquery takes the clause around
    // that subquery: allowed within WHERE, refused within the select list. WHERE d > ? GROUP BY a
    // passes, and HAVING Sum(x) > ? is an error at the parameter's position.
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
    // The value comes first in the text but names columns of a FROM not yet read, so it is skipped
    // here and parsed from this position later.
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
    // buildCrosstab writes GROUP BY unconditionally, so a SELECT without one can't be used.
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
    // SelectCore has put the former scope back, while the pivot, ORDER BY and the value still have
    // to be read against this SELECT's tables.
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
            // Headings after IN must be literals: a text, a number or a date. A column or an
            // expression fails.
            if (t.kind == Tk::Str) fixed.push_back(QuoteText(t.text));
            else if (t.kind == Tk::Num) fixed.push_back(t.text);
            else if (t.kind == Tk::Date) fixed.push_back("jet_dtext(" + QuoteText(t.text) + ")");
            else Fail();
            ++i_;
            if (!AcceptOp(",")) break;
        }
        ExpectOp(")");
    }
    // The end of the statement is kept because the parser now goes back for ORDER BY and the
    // value, and returns here for End().
    const size_t endAt = i_;
    std::string order;
    if (orderAt) {
        i_ = orderAt;
        // An ORDER BY term on the pivot expression sorts the headings, which come sorted anyway.
        order = OrderBy(*scope, pivotSql);
    }
    // The value, with its aggregates filtered to one heading each.
    i_ = valueAt;
    // While pivot_ is set, the aggregates of the value leave the character \x01 where
    // buildCrosstab later puts the heading condition. The flag must be cleared right after, so
    // that no other expression carries the mark.
    pivot_ = true;
    pivotRowid_ = core.firstRowid;
    const Ex value = Expr();
    pivot_ = false;
    // An alias of the value is read and dropped, since the result columns take their names from
    // the headings.
    if (AcceptWord("AS")) TakeName();
    if (!IsWord(Cur(), "SELECT")) Fail();
    // The heading condition sits inside an aggregate; a value without one couldn't be split by
    // heading.
    if (!value.agg) Fail();
    i_ = endAt;
    // The local scope dies with this method, so the parser must not keep a pointer to it.
    scope_ = nullptr;
    End();

    Translation tr;
    tr.kind = StatementKind::Crosstab;
    if (hasFixed) {
        for (const std::string& v : fixed) {
            if (!tr.pivotValuesSql.empty()) tr.pivotValuesSql += " UNION ALL ";
            // jet_cstr gives the listed values the same text form as headingSql, against which
            // buildCrosstab compares them.
            tr.pivotValuesSql += "SELECT jet_cstr(" + v + ")";
        }
    } else {
        // Column 1 is the heading text, column 2 the raw value it is sorted by: 2 comes before 10,
        // though as texts "10" would come first. The WHERE text gets parentheses because an OR in
        // it would otherwise bind more loosely than the added AND.
        tr.pivotValuesSql = "SELECT DISTINCT " + headingSql + ", (" + pivotSql + ") FROM " + core.from +
                            " WHERE " + (core.where.empty() ? std::string() : "(" + core.where + ") AND ") + "(" +
                            pivotSql + ") IS NOT NULL ORDER BY 2 COLLATE RUNOCASE";
    }
    const std::string valueSql = Val(value);
    const Core c = core;
    // Everything is captured by value, because the function is called after the parser and its
    // scope are gone.
    tr.buildCrosstab = [c, valueSql, headingSql, order](const std::vector<std::string>& headings) {
        std::string sql = "SELECT " + c.selectList;
        std::vector<std::string> done;
        for (const std::string& h : headings) {
            // Two pivot values can share one text, and an IN list can repeat itself; a second
            // column of the same name is left out.
            if (std::find(done.begin(), done.end(), h) != done.end()) continue;
            done.push_back(h);
            const std::string cond = headingSql + " = " + QuoteText(h);
            std::string v;
            v.reserve(valueSql.size() + cond.size() * 2);
            // A value with several aggregates holds several marks, and each gets the same
            // condition for this heading.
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
        // The length test comes first: it keeps the subtraction from wrapping below zero and stops
        // prefix and tail from overlapping in a short text.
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
                    // A doubled quote stands for one, so 'it''s' reads as it's; inside brackets
                    // the first ] ends the name.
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
        // For the text of buildCrosstab({}), prefix and tail meet, the loop doesn't run, and the
        // result is an empty list rather than nullopt.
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
            // The item is built again from the heading just read and compared as a whole, which
            // also checks the later aggregates and the alias. Its length tells where the next item
            // starts.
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

}  // namespace dao::jet::translator
