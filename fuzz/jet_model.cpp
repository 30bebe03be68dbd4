/*
 * Builds a Jet expression from input bytes and, in the same pass, works out its answer on each row
 * of the known table. Read starts Expr, which recurses through Binary, Function and TextFunction
 * and ends in Leaf; each Node carries the Jet text beside one Cell per row, and Apply joins the
 * parts' cells row by row. A cell that is not known makes the whole expression above it not known
 * on that row, so a doubt ends as nullopt and not as a wrong answer. The bytes are read in a fixed
 * order, which decides what expression an input means.
 */
#include "jet_model.h"

#include <QStringList>

#include <cmath>
#include <functional>

namespace fuzz::model {

namespace {

// A value of the model on one row; nullopt where the model does not know it. Dates are kept
// apart from the three kinds of Value: only "&", comparisons, IsNull, Nz and IIf take them.
struct Cell {
    bool known = true;
    Value value;
    // While this is set, value.kind stays Null, so every test of the kind has to ask for a date
    // first.
    std::optional<QDate> date;
    bool passed = false;  // a date that IIf or Nz gave (see Joined)
};

using Row = std::vector<Cell>;

// The value is left at kind Null, which is why the Is... tests look at known before they look at
// the kind.
Cell Unknown()
{
    Cell c;
    c.known = false;
    return c;
}

// The defaults of Cell are exactly a known Null: known, no date, kind Null.
Cell Null()
{
    return {};
}

// The bound is the same on both sides, so -2147483648 is given up along with 2147483648. Infinity
// and NaN are caught first. Fractions within the bound pass.
Cell Number(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
        return Unknown();  // Jet's Long overflows: beyond the model
    Cell c;
    c.value.kind = Value::Number;
    c.value.number = v;
    return c;
}

Cell Text(const QString& t)
{
    Cell c;
    c.value.kind = Value::Text;
    c.value.text = t;
    return c;
}

Cell Date(const QDate& d)
{
    Cell c;
    c.date = d;
    return c;
}

// Jet's True is -1, and it is kept as a plain number so that it can go on into arithmetic: True +
// 1 is 0.
Cell Bool(bool v)
{
    return Number(v ? -1 : 0);
}

// Sets the mark only on a date; any other cell leaves with the mark off.
Cell Passed(Cell c)
{
    c.passed = c.date.has_value();
    return c;
}

// Both guards are needed: a date and a cell that is not known carry kind Null too and would
// otherwise pass for Null.
bool IsNull(const Cell& c)
{
    return c.known && !c.date && c.value.kind == Value::Null;
}

bool IsNumber(const Cell& c)
{
    return c.known && !c.date && c.value.kind == Value::Number;
}

bool IsText(const Cell& c)
{
    return c.known && !c.date && c.value.kind == Value::Text;
}

// A number counts as a truth value by its value alone, so a 0 from column n may stand beside And,
// while 7 may not and makes Logic give up.
bool IsBoolean(const Cell& c)
{
    return IsNumber(c) && (c.value.number == -1 || c.value.number == 0);
}

// The text "&" makes of a value: a whole number's digits, a fraction with the decimal comma
// of the program's Russian settings, a date as dd.mm.yyyy.
std::optional<QString> Joined(const Cell& c)
{
    // Not known for a date that IIf or Nz gave: the layer joins the ISO text the file keeps, and
    // reads a calculated text that looks like one back as a date (fuzz/corpus/pending.txt).
    if (c.date && c.passed)
        return std::nullopt;
    // Asked before the kind, since a date's kind is Null and it would join as an empty text.
    if (c.date)
        return c.date->toString(QStringLiteral("dd.MM.yyyy"));
    switch (c.value.kind) {
    case Value::Null:
        return QString();
    case Value::Text:
        return c.value.text;
    case Value::Number:
        // The cast fits because Number keeps values within a Long's range. It also turns the -0.0
        // that 0 * -3 gives into "0".
        if (c.value.number == std::trunc(c.value.number))
            return QString::number(qint64(c.value.number));
        // Fifteen significant digits, then the comma: 2.5 becomes "2,5".
        return QString::number(c.value.number, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return std::nullopt;
}

// The place of a character in Jet's order of texts: digits, Latin, then Cyrillic, case not
// counted; nullopt for a character whose place the model does not hold (symbols, blanks, "ё"
// and "й", which sort with "е" and "и" at a finer level).
std::optional<int> Rank(QChar ch)
{
    const char16_t c = QChar(ch).toLower().unicode();
    // The three groups get ranges that cannot meet: digits 0 to 9, Latin from 100 to 125, Cyrillic
    // from 200. Only the order of these numbers matters, not their distance.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return 100 + (c - u'a');
    if (c >= u'а' && c <= u'я' && c != u'й')
        return 200 + (c - u'а');
    return std::nullopt;
}

// -1, 0 or 1, or nullopt when the order is not the model's to tell.
std::optional<int> CompareTexts(const QString& a, const QString& b)
{
    // Equality comes first because it needs no ranks: "a*" and "A*" are equal although "*" has no
    // place in the order.
    if (a.toLower() == b.toLower())
        return 0;
    // The first difference decides, so a symbol behind it does no harm: "A*B" against "1" is
    // settled by 100 over 1. A symbol met before any difference ends the comparison as not known.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        const std::optional<int> x = Rank(a[i]), y = Rank(b[i]);
        if (!x || !y)
            return std::nullopt;
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
    // The common part is equal here, so only the longer text's tail is left to decide. A blank or
    // symbol in it, as in "a " against "a", leaves the order not known.
    for (const QString* t : {&a, &b})
        for (const QChar ch : *t)
            if (!Rank(ch))
                return std::nullopt;
    // One text is now the beginning of the other, case aside, and the sizes differ, since texts
    // equal throughout were answered at the top.
    return a.size() < b.size() ? -1 : 1;
}

// Only two values of the same kind have an order here; a text with a number, or a date with
// either, gives nullopt. Comparison takes Null out beforehand.
std::optional<int> Compare(const Cell& a, const Cell& b)
{
    if (a.date && b.date)
        return *a.date < *b.date ? -1 : *a.date == *b.date ? 0 : 1;
    if (IsNumber(a) && IsNumber(b))
        return a.value.number < b.value.number ? -1 : a.value.number == b.value.number ? 0 : 1;
    if (IsText(a) && IsText(b))
        return CompareTexts(a.value.text, b.value.text);
    return std::nullopt;
}

// Like without regard to case: * any text, ? one character, # one digit, [list], [!list], [a-z].
bool LikeAt(const QString& s, qsizetype i, const QString& p, qsizetype j)
{
    while (j < p.size()) {
        const QChar pc = p[j];
        if (pc == QLatin1Char('*')) {
            // Tries every length for the star, from nothing to the whole rest, hence k <=
            // s.size(). The recursive call answers for the remaining pattern, so the loop outside
            // has nothing left to do. For "abc" Like "*c" the match comes at k = 2.
            for (qsizetype k = i; k <= s.size(); ++k)
                if (LikeAt(s, k, p, j + 1))
                    return true;
            return false;
        }
        // Everything but the star uses up one character, so a text that has run out fails: "a" is
        // not Like "a?".
        if (i >= s.size())
            return false;
        const QChar sc = s[i].toLower();
        // Nothing to test: the check above has made sure that there is a character to take.
        if (pc == QLatin1Char('?')) {
        } else if (pc == QLatin1Char('#')) {
            // isDigit also accepts digits of other scripts; the bound at "9" leaves only 0 to 9.
            if (!sc.isDigit() || sc.unicode() > u'9')
                return false;
        } else if (pc == QLatin1Char('[')) {
            // The closing bracket is not checked for, because each bracketed piece of PatternOf
            // brings its own.
            const qsizetype close = p.indexOf(QLatin1Char(']'), j + 1);
            QString list = p.mid(j + 1, close - j - 1);
            const bool negated = list.startsWith(QLatin1Char('!'));
            if (negated)
                list.remove(0, 1);
            bool in = false;
            for (qsizetype k = 0; k < list.size(); ++k) {
                // A range needs a character on both sides of the dash, so a dash at either end of
                // the list is an ordinary character. In "[a-b]" the step at k = 0 handles all
                // three characters.
                if (k + 2 < list.size() && list[k + 1] == QLatin1Char('-')) {
                    in = in || (sc >= list[k].toLower() && sc <= list[k + 2].toLower());
                    k += 2;
                } else {
                    in = in || sc == list[k].toLower();
                }
            }
            // Fails when the character is missing from a plain list or present in a negated one:
            // "a" against "[!a]" has in and negated both true.
            if (in == negated)
                return false;
            // Left on the bracket itself, as the common step below moves past it.
            j = close;
        } else if (sc != pc.toLower()) {
            return false;
        }
        ++i;
        ++j;
    }
    // The pattern has to cover the whole text: "ab" is not Like "a".
    return i == s.size();
}

// The model's texts: letters of both cases and both alphabets, digits, a blank, "*", quotes.
const char* const kAlphabet[] = {"a", "b", "A", "B", "я", "Я", "ж", "Ж", "1", "2", " ", "*", "\"", "'"};
// The entries are strings and not characters, since a Cyrillic letter takes two bytes in UTF-8;
// the count is therefore of entries.
constexpr int kLetters = int(sizeof kAlphabet / sizeof kAlphabet[0]);

// Pick's answers start at 0, so the length runs from 0 to longest and the empty text is among the
// cases.
QString TextOf(Input& in, int longest)
{
    QString t;
    const int n = in.Pick(longest + 1);
    for (int i = 0; i < n; ++i)
        t += QString::fromUtf8(kAlphabet[in.Pick(kLetters)]);
    return t;
}

// A quote inside a Jet text is written twice: a"b becomes "a""b". Without this the literal would
// end early.
QString Quoted(const QString& t)
{
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A Like pattern of the alphabet's letters and digits and the wildcards, with its Jet text.
QString PatternOf(Input& in)
{
    // A bracketed piece must be closed within itself, as LikeAt relies on it. "[*]" stands for a
    // real star, which texts of the alphabet can hold.
    static const char* const pieces[] = {"a", "B", "я", "Ж", "1", "*", "?", "#", "[ab]", "[!a]", "[a-b]", "[*]", "[я]"};
    QString p;
    // From 0 to 4 pieces; the empty pattern matches only the empty text.
    const int n = in.Pick(5);
    for (int i = 0; i < n; ++i)
        p += QString::fromUtf8(pieces[in.Pick(int(sizeof pieces / sizeof pieces[0]))]);
    return p;
}

// rows[r] is the answer for KnownTable()[r]. The jet text must stand whole when put into a larger
// expression, so operators bracket themselves.
struct Node {
    QString jet;
    Row rows;
};

Node Leaf(Input& in)
{
    const std::vector<TableRow>& table = KnownTable();
    Node out;
    auto each = [&](const std::function<Cell(const TableRow&)>& f) {
        for (const TableRow& r : table)
            out.rows.push_back(f(r));
    };
    switch (in.Pick(10)) {
    case 0:
        out.jet = QStringLiteral("Null");
        each([](const TableRow&) { return Null(); });
        break;
    case 1: {
        // The remainder keeps the sign, so v runs from -20 to 20; a byte read as -128 gives -2.
        const int v = int(std::int8_t(in.Byte())) % 21;
        // The brackets keep the sign apart from an operator in front of it: n - (-3).
        out.jet = v < 0 ? QStringLiteral("(%1)").arg(v) : QString::number(v);
        each([v](const TableRow&) { return Number(v); });
        break;
    }
    case 2: {
        const QString t = TextOf(in, 6);
        out.jet = Quoted(t);
        each([t](const TableRow&) { return Text(t); });
        break;
    }
    case 3: {
        const bool v = in.Flag();
        out.jet = v ? QStringLiteral("True") : QStringLiteral("False");
        each([v](const TableRow&) { return Bool(v); });
        break;
    }
    case 4:
        out.jet = QStringLiteral("s");
        each([](const TableRow& r) { return r.s ? Text(*r.s) : Null(); });
        break;
    case 5:
        out.jet = QStringLiteral("n");
        each([](const TableRow& r) { return r.n ? Number(*r.n) : Null(); });
        break;
    case 6:
        out.jet = QStringLiteral("b");
        each([](const TableRow& r) { return Bool(r.b); });
        break;
    case 7:
        out.jet = QStringLiteral("d");
        each([](const TableRow& r) { return r.d ? Date(*r.d) : Null(); });
        break;
    case 8: {
        // The first four are dates of the known table, so that equality with column d can come out
        // true; the last is in no row.
        static const QDate days[] = {QDate(2001, 3, 15), QDate(1999, 12, 1), QDate(2003, 1, 2), QDate(2003, 2, 1),
                                     QDate(2003, 2, 2)};
        const QDate d = days[in.Pick(5)];
        // A Jet date literal puts the month first: 1 February 2003 is #2/1/2003#. The table also
        // holds 2 January 2003, so swapped parts would show in the answers.
        out.jet = QStringLiteral("#%1/%2/%3#").arg(d.month()).arg(d.day()).arg(d.year());
        each([d](const TableRow&) { return Date(d); });
        break;
    }
    default:
        out.jet = QStringLiteral("x");
        each([](const TableRow& r) { return r.x ? Number(*r.x) : Null(); });
        break;
    }
    return out;
}

// Declared ahead because the builders below call Expr for their parts and Expr calls them in turn.
Node Expr(Input& in, int depth);

// The same function of the parts' cells on every row.
Node Apply(const QString& jet, const std::vector<Node>& parts, const std::function<Cell(const std::vector<Cell>&)>& f)
{
    Node out;
    out.jet = jet;
    for (size_t r = 0; r < KnownTable().size(); ++r) {
        std::vector<Cell> cells;
        bool known = true;
        for (const Node& p : parts) {
            cells.push_back(p.rows[r]);
            known = known && p.rows[r].known;
        }
        // f never meets a cell that is not known, so the rules need not test for one. The price is
        // that an IIf is given up on a row even when only the part it does not take is in doubt.
        out.rows.push_back(known ? f(cells) : Unknown());
    }
    return out;
}

Node Binary(Input& in, int depth, const char* op, const std::function<Cell(const Cell&, const Cell&)>& f)
{
    // Two declarators, so a is surely read from the input before b. As arguments of one call their
    // order would be left to the compiler, and the same bytes could mean another expression.
    const Node a = Expr(in, depth + 1), b = Expr(in, depth + 1);
    return Apply(QLatin1Char('(') + a.jet + QLatin1Char(' ') + QString::fromLatin1(op) + QLatin1Char(' ') + b.jet + QLatin1Char(')'),
                 {a, b}, [&](const std::vector<Cell>& c) { return f(c[0], c[1]); });
}

Node Function(Input& in, int depth, const char* name, int arguments, const std::function<Cell(const std::vector<Cell>&)>& f)
{
    std::vector<Node> parts;
    QStringList texts;
    for (int i = 0; i < arguments; ++i) {
        parts.push_back(Expr(in, depth + 1));
        texts << parts.back().jet;
    }
    return Apply(QString::fromLatin1(name) + QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')'), parts, f);
}

// A function of a text and small whole numbers written as they stand.
Node TextFunction(Input& in, int depth, const char* name, int numbers, int lowest,
                  const std::function<QString(const QString&, const std::vector<int>&)>& f)
{
    const Node s = Expr(in, depth + 1);
    std::vector<int> args;
    QString jet = QString::fromLatin1(name) + QLatin1Char('(') + s.jet;
    for (int i = 0; i < numbers; ++i) {
        // Six values from lowest up: 0 to 5 for Left and Right, 1 to 6 for both numbers of Mid.
        args.push_back(lowest + in.Pick(6));
        jet += QStringLiteral(", ") + QString::number(args.back());
    }
    return Apply(jet + QLatin1Char(')'), {s}, [&](const std::vector<Cell>& c) {
        if (IsNull(c[0]))
            return Null();
        // A number or a date given to a text function is left as not known.
        if (!IsText(c[0]))
            return Unknown();
        return Text(f(c[0].value.text, args));
    });
}

Cell Arithmetic(const Cell& a, const Cell& b, const std::function<double(double, double)>& f)
{
    // Null wins over a number or a text, but Null with a date is not the model's to tell.
    if (IsNull(a) || IsNull(b))
        return (a.date || b.date) ? Unknown() : Null();
    if (IsNumber(a) && IsNumber(b))
        return Number(f(a.value.number, b.value.number));
    return Unknown();
}

Cell Comparison(const Cell& a, const Cell& b, const std::function<bool(int)>& f)
{
    if (IsNull(a) || IsNull(b))
        return Null();
    const std::optional<int> order = Compare(a, b);
    return order ? Bool(f(*order)) : Unknown();
}

// And, Or: three-valued over True, False and Null.
Cell Logic(const Cell& a, const Cell& b, bool isAnd)
{
    if (!(IsBoolean(a) || IsNull(a)) || !(IsBoolean(b) || IsNull(b)))
        return Unknown();
    // nullopt means Null in these two, not a value that the model does not know; Apply has kept
    // those away.
    const std::optional<bool> x = IsNull(a) ? std::nullopt : std::optional<bool>(a.value.number != 0);
    const std::optional<bool> y = IsNull(b) ? std::nullopt : std::optional<bool>(b.value.number != 0);
    if (isAnd) {
        // A single False settles And even beside Null; True And Null stays Null. Or below mirrors
        // this with True.
        if ((x && !*x) || (y && !*y))
            return Bool(false);
        return x && y ? Bool(true) : Null();
    }
    if ((x && *x) || (y && *y))
        return Bool(true);
    return x && y ? Bool(false) : Null();
}

Node Expr(Input& in, int depth)
{
    // Every part is read one level deeper, so at most four operations nest and the recursion ends
    // whatever the input holds.
    if (depth >= 4)
        return Leaf(in);
    // Wider than the cases: 22 to 25 fall to default, so an expression can also end in a leaf
    // before the depth limit.
    switch (in.Pick(26)) {
    case 0:
        return Binary(in, depth, "&", [](const Cell& a, const Cell& b) {
            // Only two Nulls give Null. With one, Joined supplies an empty text, so Null & 5 is
            // "5".
            if (IsNull(a) && IsNull(b))
                return Null();
            const std::optional<QString> x = Joined(a), y = Joined(b);
            return x && y ? Text(*x + *y) : Unknown();
        });
    case 1:
        return Binary(in, depth, "+", [](const Cell& a, const Cell& b) {
            if (IsText(a) && IsText(b))
                return Text(a.value.text + b.value.text);
            if ((IsText(a) && IsNull(b)) || (IsNull(a) && IsText(b)))
                return Null();
            // A text with a number gets here as well and comes out as not known.
            return Arithmetic(a, b, std::plus<double>());
        });
    case 2:
        return Binary(in, depth, "-", [](const Cell& a, const Cell& b) { return Arithmetic(a, b, std::minus<double>()); });
    case 3:
        return Binary(in, depth, "*", [](const Cell& a, const Cell& b) { return Arithmetic(a, b, std::multiplies<double>()); });
    case 4:
        return Binary(in, depth, "=", [](const Cell& a, const Cell& b) { return Comparison(a, b, [](int o) { return o == 0; }); });
    case 5:
        return Binary(in, depth, "<>", [](const Cell& a, const Cell& b) { return Comparison(a, b, [](int o) { return o != 0; }); });
    case 6:
        return Binary(in, depth, "<", [](const Cell& a, const Cell& b) { return Comparison(a, b, [](int o) { return o < 0; }); });
    case 7:
        return Binary(in, depth, ">=", [](const Cell& a, const Cell& b) { return Comparison(a, b, [](int o) { return o >= 0; }); });
    case 8:
        return Binary(in, depth, "And", [](const Cell& a, const Cell& b) { return Logic(a, b, true); });
    case 9:
        return Binary(in, depth, "Or", [](const Cell& a, const Cell& b) { return Logic(a, b, false); });
    case 10: {
        const Node a = Expr(in, depth + 1);
        return Apply(QStringLiteral("(Not ") + a.jet + QLatin1Char(')'), {a}, [](const std::vector<Cell>& c) {
            if (IsNull(c[0]))
                return Null();
            return IsBoolean(c[0]) ? Bool(c[0].value.number == 0) : Unknown();
        });
    }
    case 11: {
        const Node a = Expr(in, depth + 1);
        // Read after the operand, in the order of the written text. The lambda may hold it by
        // reference, since Apply is done with the lambda before it returns.
        const QString pattern = PatternOf(in);
        return Apply(QLatin1Char('(') + a.jet + QStringLiteral(" Like ") + Quoted(pattern) + QLatin1Char(')'), {a},
                     [&](const std::vector<Cell>& c) {
                         if (IsNull(c[0]))
                             return Null();
                         return IsText(c[0]) ? Bool(LikeAt(c[0].value.text, 0, pattern, 0)) : Unknown();
                     });
    }
    case 12:
        return Function(in, depth, "IIf", 3, [](const std::vector<Cell>& c) {
            if (!IsNull(c[0]) && !IsNumber(c[0]))
                return Unknown();
            // Any number but 0 counts as true, so a condition of 5 takes the second part; Null and
            // 0 take the third.
            return Passed(IsNull(c[0]) || c[0].value.number == 0 ? c[2] : c[1]);
        });
    case 13:
        return Function(in, depth, "Nz", 2, [](const std::vector<Cell>& c) { return Passed(IsNull(c[0]) ? c[1] : c[0]); });
    case 14:
        return Function(in, depth, "IsNull", 1, [](const std::vector<Cell>& c) { return Bool(IsNull(c[0])); });
    case 15:
        return Function(in, depth, "Len", 1, [](const std::vector<Cell>& c) {
            if (IsNull(c[0]))
                return Null();
            return IsText(c[0]) ? Number(double(c[0].value.text.size())) : Unknown();
        });
    case 16:
        return TextFunction(in, depth, "UCase", 0, 0, [](const QString& s, const std::vector<int>&) { return s.toUpper(); });
    case 17:
        return TextFunction(in, depth, "LCase", 0, 0, [](const QString& s, const std::vector<int>&) { return s.toLower(); });
    case 18:
        return TextFunction(in, depth, "Left", 1, 0, [](const QString& s, const std::vector<int>& n) { return s.left(n[0]); });
    case 19:
        return TextFunction(in, depth, "Right", 1, 0, [](const QString& s, const std::vector<int>& n) { return s.right(n[0]); });
    case 20:
        // Jet counts from 1 and mid from 0: Mid("петров", 2, 3) is mid(1, 3), "етр". A start
        // beyond the end gives an empty text.
        return TextFunction(in, depth, "Mid", 2, 1,
                            [](const QString& s, const std::vector<int>& n) { return s.mid(n[0] - 1, n[1]); });
    case 21:
        return Function(in, depth, "InStr", 2, [](const std::vector<Cell>& c) {
            if (IsNull(c[0]) || IsNull(c[1]))
                return Null();
            if (!IsText(c[0]) || !IsText(c[1]))
                return Unknown();
            // 0 in an empty text, even for an empty text sought (which is found at 1 in any
            // other); found at the same place with and without regard to case, or not known.
            if (c[0].value.text.isEmpty())
                return Number(0);
            const qsizetype exact = c[0].value.text.indexOf(c[1].value.text);
            const qsizetype folded = c[0].value.text.toLower().indexOf(c[1].value.text.toLower());
            // Seeking "b" in "A*B" gives -1 exactly and 2 folded, so the answer is not known; "B"
            // gives 2 both times and so 3. When both miss, -1 + 1 is Jet's 0.
            return exact == folded ? Number(double(exact + 1)) : Unknown();
        });
    default:
        return Leaf(in);
    }
}

}  // namespace

// Built once and kept for the whole run. The order of the rows is the order of every Node's cells
// and of perRow, and the rows between them hold a Null in each column that allows one.
const std::vector<TableRow>& KnownTable()
{
    static const std::vector<TableRow> rows = {
        {1, QStringLiteral("Иванов"), 7, true, QDate(2001, 3, 15), 2.5},
        {2, std::nullopt, std::nullopt, false, QDate(1999, 12, 1), std::nullopt},
        {3, QStringLiteral("петров"), -3, true, std::nullopt, -1},
        {4, QStringLiteral("A*B"), 0, false, QDate(2003, 1, 2), 10},
        {5, QStringLiteral("x1y"), 12, false, QDate(2003, 2, 1), 0},
    };
    return rows;
}

Expression Read(Input& in)
{
    const Node n = Expr(in, 0);
    Expression out;
    out.jet = n.jet;
    for (const Cell& c : n.rows) {
        // Value has no kind for a date, so a date as the final answer is reported as not known;
        // dates are checked only through the operations that use them. Column d alone still gives
        // a known Null on the third row.
        if (!c.known || c.date)
            out.perRow.push_back(std::nullopt);
        else
            out.perRow.push_back(c.value);
    }
    return out;
}

}  // namespace fuzz::model
