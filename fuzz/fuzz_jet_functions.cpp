// The Jet functions and operators as SQL runs them: "SELECT <expression> AS v" on a database of
// the layer (its functions registered), the values as bound parameters or literals (see
// jet_expression.h). Rules:
// - at the start, a table of calls with the values (or Jet's error numbers) that Jet and VBA give
//   for them, written by hand from their rules: Val, Mid, Left, Right, InStr, CLng/CInt rounding
//   half to even, Int/Fix/Round, Format, Str, the date functions, "&" and "+" with Null, Like;
// - every input: the result is a value or Jet's error (a DaoError); no other C++ exception comes
//   out of SQLite's C code, and no trap, overflow or other undefined behaviour happens on the way
//   (the sanitizers stop the target); the value shows as its text;
// - and what holds of the expression's value, whatever it is, put back into further calls:
//   a text's Len counts its UTF-16 units, Mid(v, a, b) is its b units from a (fewer at its end),
//   Left(v, a - 1) & Mid(v, a) gives v back, InStr finds Mid(v, a, b) at a or before (nothing in
//   an empty text), Trim takes blanks only, UCase and LCase of a Latin or Cyrillic text agree
//   with Unicode's case and undo each other; a number's Str read back by Val is the number, CLng and Round round half to even,
//   Int and Fix are the floor and the truncation; a date's Year, Month, Day, Hour, Minute and
//   Second are its parts, and DateSerial of its parts and DateValue of its Format "dd.mm.yyyy"
//   give its day; a Null is Null to IsNull, Nz and Len and nothing to "&".
//
// The target's connection holds texts of up to 1 MiB (SQLite's length limit; the program's own
// connections keep SQLite's default of a billion bytes), and the functions answer a longer one
// with Jet's "out of string space", as at any limit. Without the cap one Space(78391846) took half
// a minute under the sanitizers: a run's time went to one long text instead of many inputs.
#include "fuzz_support.h"
#include "jet_expression.h"
#include "jet_known.h"

#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

using fuzz::Known;

std::shared_ptr<dao::Database> g_db;
constexpr int kLongestText = 1 << 20;

// Calls with what Jet gives for them.
void CheckKnownValues()
{
    const struct {
        const char* expression;
        Known value;
    } cases[] = {
        // Val reads digits, blanks between them, a sign, a point, an exponent, &H and &O.
        {"Val(\"12abc\")", Known::Num(12)},
        {"Val(\"  1 2 3\")", Known::Num(123)},
        {"Val(\"&HFF\")", Known::Num(255)},
        {"Val(\"&O17\")", Known::Num(15)},
        {"Val(\"1.5e3\")", Known::Num(1500)},
        {"Val(\"-.5\")", Known::Num(-0.5)},
        {"Val(\"1,5\")", Known::Num(1)},
        {"Val(\"\")", Known::Num(0)},
        {"Val(\"abc\")", Known::Num(0)},
        // Mid, Left, Right, Len count characters.
        {"Mid(\"Привет\", 2, 3)", Known::Txt("рив")},
        {"Mid(\"abc\", 2)", Known::Txt("bc")},
        {"Mid(\"abc\", 5)", Known::Txt("")},
        {"Mid(\"abc\", 0, 1)", Known::Err(5)},
        {"Mid(\"abc\", 1, -1)", Known::Err(5)},
        {"Mid(Null, 1, 1)", Known::Nul()},
        {"Left(\"abc\", 10)", Known::Txt("abc")},
        {"Left(\"abc\", 0)", Known::Txt("")},
        {"Left(\"abc\", -1)", Known::Err(5)},
        {"Right(\"Привет\", 3)", Known::Txt("вет")},
        {"Len(\"Привет\")", Known::Num(6)},
        {"Len(\"\")", Known::Num(0)},
        {"Len(Null)", Known::Nul()},
        // InStr: the first position, 1 for an empty text sought, 0 when not found.
        {"InStr(\"абвгд\", \"вг\")", Known::Num(3)},
        {"InStr(3, \"abcabc\", \"b\")", Known::Num(5)},
        {"InStr(\"abc\", \"\")", Known::Num(1)},
        {"InStr(\"\", \"a\")", Known::Num(0)},
        {"InStr(\"\", \"\")", Known::Num(0)},
        {"InStr(1, \"abc\", \"d\")", Known::Num(0)},
        {"InStr(Null, \"a\")", Known::Nul()},
        {"InStr(0, \"a\", \"a\")", Known::Err(5)},
        // Conversions round half to even.
        {"CLng(2.5)", Known::Num(2)},
        {"CLng(3.5)", Known::Num(4)},
        {"CLng(-2.5)", Known::Num(-2)},
        {"CLng(-3.5)", Known::Num(-4)},
        {"CInt(0.5)", Known::Num(0)},
        {"CInt(1.5)", Known::Num(2)},
        {"CLng(\"12\")", Known::Num(12)},
        {"CLng(2147483647.4)", Known::Num(2147483647)},
        {"CLng(2147483648)", Known::Err(6)},
        {"CInt(40000)", Known::Err(6)},
        {"CLng(\"abc\")", Known::Err(13)},
        {"Int(-2.5)", Known::Num(-3)},
        {"Int(2.9)", Known::Num(2)},
        {"Fix(-2.5)", Known::Num(-2)},
        {"Int(Null)", Known::Nul()},
        {"Round(2.5)", Known::Num(2)},
        {"Round(3.5)", Known::Num(4)},
        {"Round(-2.5)", Known::Num(-2)},
        {"Round(0.125, 2)", Known::Num(0.12)},
        {"Abs(-3)", Known::Num(3)},
        {"Abs(Null)", Known::Nul()},
        {"Sgn(-2)", Known::Num(-1)},
        {"Sgn(0)", Known::Num(0)},
        // Format and Str: the program's Russian settings for Format and CStr, a point for Str.
        {"Format(#3/5/2020#, \"dd.mm.yyyy\")", Known::Txt("05.03.2020")},
        {"Format(#3/5/2020 14:07:09#, \"hh:nn:ss\")", Known::Txt("14:07:09")},
        {"Format(1234.5, \"0.00\")", Known::Txt("1234,50")},
        {"Format(5, \"000\")", Known::Txt("005")},
        {"Str(5)", Known::Txt(" 5")},
        {"Str(-5)", Known::Txt("-5")},
        {"Str(2.5)", Known::Txt(" 2.5")},
        {"CStr(2.5)", Known::Txt("2,5")},
        // Dates: #m/d/yyyy# literals, DateSerial carrying over, the parts of a date and time.
        {"#1/2/2003#", Known::Day(2003, 1, 2)},
        {"Year(#12/31/1999#)", Known::Num(1999)},
        {"Month(#2/29/2000#)", Known::Num(2)},
        {"Day(#2/29/2000#)", Known::Num(29)},
        {"Year(Null)", Known::Nul()},
        {"Hour(#1/1/2000 13:45:10#)", Known::Num(13)},
        {"Minute(#1/1/2000 13:45:10#)", Known::Num(45)},
        {"Second(#1/1/2000 13:45:10#)", Known::Num(10)},
        {"DateSerial(2001, 2, 29)", Known::Day(2001, 3, 1)},
        {"DateSerial(2000, 13, 1)", Known::Day(2001, 1, 1)},
        {"DateSerial(2000, 0, 1)", Known::Day(1999, 12, 1)},
        {"DateSerial(1999, 3, 0)", Known::Day(1999, 2, 28)},
        {"DateSerial(10000, 1, 1)", Known::Err(5)},
        {"DateValue(\"15.03.2001\")", Known::Day(2001, 3, 15)},
        {"CDate(\"01.02.2003\")", Known::Day(2003, 2, 1)},
        // Texts.
        {"UCase(\"ёлка Жук\")", Known::Txt("ЁЛКА ЖУК")},
        {"LCase(\"ПРИВЕТ Ёж\")", Known::Txt("привет ёж")},
        {"UCase(Null)", Known::Nul()},
        {"Trim(\"  a b  \")", Known::Txt("a b")},
        {"LTrim(\"  a \")", Known::Txt("a ")},
        {"RTrim(\" a  \")", Known::Txt(" a")},
        {"Space(3)", Known::Txt("   ")},
        {"Space(-1)", Known::Err(5)},
        {"Replace(\"a-b-c\", \"-\", \"+\")", Known::Txt("a+b+c")},
        {"StrComp(\"a\", \"b\")", Known::Num(-1)},
        {"StrComp(\"b\", \"a\")", Known::Num(1)},
        {"StrComp(\"a\", \"a\")", Known::Num(0)},
        {"StrComp(Null, \"a\")", Known::Nul()},
        {"AscW(\"Я\")", Known::Num(1071)},
        {"ChrW(1071)", Known::Txt("Я")},
        {"ChrW(70000)", Known::Err(5)},
        // Operators: Mod and \ round their operands, "&" takes Null for "", "+" keeps it.
        {"7 Mod 3", Known::Num(1)},
        {"-7 Mod 3", Known::Num(-1)},
        {"7.5 Mod 2", Known::Num(0)},
        {"7 \\ 2", Known::Num(3)},
        {"-7 \\ 2", Known::Num(-3)},
        {"5 / 2", Known::Num(2.5)},
        {"1 / 0", Known::Err(11)},
        {"0 / 0", Known::Err(6)},
        {"\"abc\" / 2", Known::Err(13)},
        {"\"3\" / 2", Known::Num(1.5)},
        {"1 \\ 0", Known::Err(11)},
        {"2 ^ 10", Known::Num(1024)},
        {"\"a\" & Null", Known::Txt("a")},
        {"Null & Null", Known::Nul()},
        {"1 & 2", Known::Txt("12")},
        {"\"a\" + Null", Known::Nul()},
        {"\"a\" + \"b\"", Known::Txt("ab")},
        // True is -1; Null is unknown to comparisons and And/Or.
        {"True", Known::True()},
        {"False", Known::False()},
        {"1 = 1", Known::True()},
        {"1 < 2", Known::True()},
        {"Null = Null", Known::Nul()},
        {"Null And False", Known::False()},
        {"Null Or True", Known::True()},
        {"Null And True", Known::Nul()},
        {"Not Null", Known::Nul()},
        {"CBool(5)", Known::True()},
        {"IIf(Null, 1, 2)", Known::Num(2)},
        {"IIf(1 > 0, \"да\", \"нет\")", Known::Txt("да")},
        {"Nz(Null, 5)", Known::Num(5)},
        {"Nz(3, 5)", Known::Num(3)},
        {"IsNull(Null)", Known::True()},
        {"IsNull(1)", Known::False()},
        // Like: * any text, ? one character, # one digit, [...] a list; letters in either case.
        {"\"abc\" Like \"a*\"", Known::True()},
        {"\"abc\" Like \"A?C\"", Known::True()},
        {"\"Иванов\" Like \"иван*\"", Known::True()},
        {"\"a1\" Like \"a#\"", Known::True()},
        {"\"ab\" Like \"a#\"", Known::False()},
        {"\"a*b\" Like \"a[*]b\"", Known::True()},
        {"\"axb\" Like \"a[*]b\"", Known::False()},
        {"\"b\" Like \"[!a]\"", Known::True()},
        {"\"k\" Like \"[a-m]\"", Known::True()},
        {"Null Like \"*\"", Known::Nul()},
    };
    QStringList wrong;
    for (const auto& c : cases) {
        const QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + QStringLiteral(" AS v");
        const QString diff = fuzz::Differences(fuzz::Run(*g_db, sql), {{c.value}});
        if (!diff.isEmpty())
            wrong << QString::fromUtf8(c.expression) + QStringLiteral(": ") + diff;
    }
    if (!wrong.isEmpty())
        fuzz::Fail("Jet's known values", wrong.join(QLatin1Char('\n')));
}

// The one row of a query of the layer, or nothing when Jet refused it.
std::optional<std::vector<dao::FieldValue>> Row(const QString& sql, const dao::Params& params)
{
    fuzz::Rows r = fuzz::Run(*g_db, sql, params);
    if (r.error || r.rows.size() != 1)
        return std::nullopt;
    return std::move(r.rows[0]);
}

bool LatinOrCyrillic(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80 && !(c.unicode() >= 0x400 && c.unicode() <= 0x4FF))
            return false;
    return true;
}

QString WithoutBlanks(QString s)
{
    while (s.startsWith(QLatin1Char(' ')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// A text of the form the file keeps dates in: the layer reads such a calculated text back as a
// date (a known fault, fuzz/corpus/pending.txt), so that it is not compared.
bool LooksLikeStoredDate(const QString& t)
{
    static const QRegularExpression stored(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$"));
    return stored.match(t).hasMatch();
}

void CheckText(const QString& v, fuzz::Input& in, const QString& seen)
{
    if (v.size() > 4096)
        return;
    const int a = 1 + in.Pick(int(v.size()) + 2), b = in.Pick(int(v.size()) + 2);
    const std::optional<std::vector<dao::FieldValue>> r =
        Row(QStringLiteral("SELECT Len(?) AS l, Mid(?, ?, ?) AS m, Left(?, ?) & Mid(?, ?) AS lm, "
                           "InStr(?, Mid(?, ?, ?)) AS i, Trim(?) AS t, UCase(?) AS u, LCase(?) AS lc"),
            {v, v, a, b, v, a - 1, v, a, v, v, a, b, v, v, v});
    FUZZ_CHECK(r, seen + QStringLiteral(": Len, Mid, Left, InStr, Trim, UCase, LCase refused a text"));
    const QString what = seen + QStringLiteral(" with a = %1, b = %2: ").arg(a).arg(b);
    FUZZ_CHECK((*r)[0].toDouble() == double(v.size()), what + QStringLiteral("Len ") + fuzz::Shown((*r)[0]));
    const QString mid = v.mid(a - 1, b);
    FUZZ_CHECK(LooksLikeStoredDate(mid) || ((*r)[1].isText() && (*r)[1].toString() == mid),
               what + QStringLiteral("Mid ") + fuzz::Shown((*r)[1]));
    FUZZ_CHECK(LooksLikeStoredDate(v) || (*r)[2].toString() == v, what + QStringLiteral("Left & Mid ") + fuzz::Shown((*r)[2]));
    const double found = (*r)[3].toDouble();
    FUZZ_CHECK(v.isEmpty() ? found == 0 : mid.isEmpty() ? found == 1 : found >= 1 && found <= a,
               what + QStringLiteral("InStr ") + fuzz::Shown((*r)[3]));
    FUZZ_CHECK(LooksLikeStoredDate(WithoutBlanks(v)) || (*r)[4].toString() == WithoutBlanks(v),
               what + QStringLiteral("Trim ") + fuzz::Shown((*r)[4]));
    if (!LatinOrCyrillic(v) || LooksLikeStoredDate(v))
        return;
    const QString upper = (*r)[5].toString(), lower = (*r)[6].toString();
    FUZZ_CHECK(upper == v.toUpper() && lower == v.toLower(),
               what + QStringLiteral("UCase ") + fuzz::Shown((*r)[5]) + QStringLiteral(", LCase ") + fuzz::Shown((*r)[6]));
    const std::optional<std::vector<dao::FieldValue>> back =
        Row(QStringLiteral("SELECT UCase(?) AS u, LCase(?) AS l"), {lower, upper});
    FUZZ_CHECK(back && (*back)[0].toString() == upper && (*back)[1].toString() == lower,
               what + QStringLiteral("UCase(LCase) and LCase(UCase)"));
}

void CheckNumber(double v, const QString& seen)
{
    if (!std::isfinite(v))
        return;
    const std::optional<std::vector<dao::FieldValue>> r =
        Row(QStringLiteral("SELECT Val(Str(?)) AS s, Int(?) AS i, Fix(?) AS f, Sgn(?) AS g, Abs(?) AS a"), {v, v, v, v, v});
    FUZZ_CHECK(r, seen + QStringLiteral(": Val(Str), Int, Fix, Sgn, Abs refused a number"));
    const double back = (*r)[0].toDouble();
    FUZZ_CHECK(std::fabs(back - v) <= 1e-14 * std::fabs(v) + 1e-300, seen + QStringLiteral(": Val(Str) ") + fuzz::Shown((*r)[0]));
    FUZZ_CHECK((*r)[1].toDouble() == std::floor(v), seen + QStringLiteral(": Int ") + fuzz::Shown((*r)[1]));
    FUZZ_CHECK((*r)[2].toDouble() == std::trunc(v), seen + QStringLiteral(": Fix ") + fuzz::Shown((*r)[2]));
    FUZZ_CHECK((*r)[3].toDouble() == double((v > 0) - (v < 0)), seen + QStringLiteral(": Sgn ") + fuzz::Shown((*r)[3]));
    FUZZ_CHECK((*r)[4].toDouble() == std::fabs(v), seen + QStringLiteral(": Abs ") + fuzz::Shown((*r)[4]));
    // Half to even, as the processor rounds by default.
    const fuzz::Rows clng = fuzz::Run(*g_db, QStringLiteral("SELECT CLng(?) AS c"), {v});
    if (std::fabs(v) < 2147483647.5 && std::nearbyint(v) <= 2147483647.0 && std::nearbyint(v) >= -2147483648.0)
        FUZZ_CHECK(!clng.error && clng.rows.size() == 1 && clng.rows[0][0].toDouble() == std::nearbyint(v),
                   seen + QStringLiteral(": CLng ") + (clng.error ? QString::number(*clng.error) : fuzz::Shown(clng.rows[0][0])));
    else
        FUZZ_CHECK(clng.error == 6, seen + QStringLiteral(": CLng beyond a Long, not overflow"));
    if (std::fabs(v) < 1e15) {
        const std::optional<std::vector<dao::FieldValue>> round = Row(QStringLiteral("SELECT Round(?) AS r"), {v});
        FUZZ_CHECK(round && (*round)[0].toDouble() == std::nearbyint(v),
                   seen + QStringLiteral(": Round ") + (round ? fuzz::Shown((*round)[0]) : QStringLiteral("refused")));
    }
}

void CheckDate(const QDateTime& v, const QString& seen)
{
    const std::optional<std::vector<dao::FieldValue>> r =
        Row(QStringLiteral("SELECT Year(?) AS y, Month(?) AS m, Day(?) AS d, Hour(?) AS h, Minute(?) AS n, Second(?) AS s, "
                           "DateSerial(Year(?), Month(?), Day(?)) AS ds"),
            {v, v, v, v, v, v, v, v, v});
    FUZZ_CHECK(r, seen + QStringLiteral(": the parts of a date refused"));
    const QDate day = v.date();
    const QTime time = v.time();
    const double parts[] = {double(day.year()), double(day.month()), double(day.day()),
                            double(time.hour()), double(time.minute()), double(time.second())};
    for (int i = 0; i < 6; ++i)
        FUZZ_CHECK((*r)[size_t(i)].toDouble() == parts[i], seen + QStringLiteral(": part %1 is ").arg(i) + fuzz::Shown((*r)[size_t(i)]));
    FUZZ_CHECK((*r)[6].isDate() && (*r)[6].toDateTime() == QDateTime(day, QTime(0, 0)),
               seen + QStringLiteral(": DateSerial of its parts ") + fuzz::Shown((*r)[6]));
    if (day.year() >= 1000) {
        const std::optional<std::vector<dao::FieldValue>> f =
            Row(QStringLiteral("SELECT Format(?, \"dd.mm.yyyy\") AS f, DateValue(Format(?, \"dd.mm.yyyy\")) AS d"), {v, v});
        FUZZ_CHECK(f && (*f)[0].toString() == day.toString(QStringLiteral("dd.MM.yyyy")) && (*f)[1].isDate() &&
                       (*f)[1].toDateTime() == QDateTime(day, QTime(0, 0)),
                   seen + QStringLiteral(": Format and DateValue ") + (f ? fuzz::Shown((*f)[0]) + QStringLiteral(", ") + fuzz::Shown((*f)[1]) : QStringLiteral("refused")));
    }
}

void CheckNull(const QString& seen)
{
    const std::optional<std::vector<dao::FieldValue>> r = Row(
        QStringLiteral("SELECT IsNull(?) AS i, Nz(?, 1) AS n, ? & \"x\" AS c, Len(?) AS l"), {dao::FieldValue::Null(),
            dao::FieldValue::Null(), dao::FieldValue::Null(), dao::FieldValue::Null()});
    FUZZ_CHECK(r && (*r)[0].toDouble() == -1 && (*r)[1].toDouble() == 1 && (*r)[2].toString() == QStringLiteral("x") &&
                   (*r)[3].isNull(),
               seen + QStringLiteral(": IsNull, Nz, & and Len of Null"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    g_db = dao::Database::Create(QDir(fuzz::Folder()).filePath(QStringLiteral("jet_functions.mdb")));
    sqlite3_limit(g_db->Handle(), SQLITE_LIMIT_LENGTH, kLongestText);
    CheckKnownValues();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const fuzz::Expression e = fuzz::ReadExpression(in);
    // BLANKOR_FUZZ_SHOW=1 prints each expression (to look at an input that a run kept).
    static const bool show = qEnvironmentVariableIsSet("BLANKOR_FUZZ_SHOW");
    if (show) {
        QStringList values;
        for (const auto& p : e.params)
            values << p.toString().left(40);
        std::fprintf(stderr, "%s [%s]\n", qPrintable(e.sql), qPrintable(values.join(QStringLiteral(", "))));
    }
    std::optional<dao::FieldValue> value;
    try {
        std::unique_ptr<dao::Recordset> rs = g_db->OpenRecordset(e.sql, dao::dbOpenSnapshot, e.params);
        if (!rs->Eof()) {
            const dao::FieldValue v = rs->Fields(0).Value();
            const QString shown = rs->Fields(0).Text();
            FUZZ_CHECK(v.isNull() || v.toString() == shown, e.sql + QStringLiteral(": ") + v.toString() +
                                                              QStringLiteral(" shown as ") + shown);
            value = v;
        }
        rs->Close();
    } catch (const dao::DaoError&) {
        // Jet's error for the expression: a right answer.
    } catch (const std::exception& x) {
        fuzz::Fail("only Jet's errors come out of a query", e.sql + QStringLiteral(": ") + QString::fromUtf8(x.what()));
    }
    if (!value)
        return 0;
    // What holds of the value, whatever the expression was; the bytes after the expression
    // choose the positions.
    const QString seen = e.sql + QStringLiteral(" = ") + fuzz::Shown(*value);
    try {
        if (value->isNull())
            CheckNull(seen);
        else if (value->isText())
            CheckText(value->toString(), in, seen);
        else if (value->isDate())
            CheckDate(value->toDateTime(), seen);
        else if (value->isNumeric())
            CheckNumber(value->toDouble(), seen);
    } catch (const std::exception& x) {
        fuzz::Fail("only Jet's errors come out of a query", seen + QStringLiteral(": ") + QString::fromUtf8(x.what()));
    }
    return 0;
}
