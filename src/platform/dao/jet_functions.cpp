// The VBA functions of Jet SQL, the "&" helper, jet_like and the RUNOCASE collation, registered
// on every SQLite connection. The translator writes the jet_* names; SQLite's own functions of
// the same Jet names (trim, instr, upper, ...) differ in Null handling, case or counting.
#include "platform/dao/dao_internal.h"
#include "platform/dao/jet_internal.h"
#include "platform/dao/jet_sql.h"
#include "platform/dao/jet_text.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace dao::jet {

using namespace detail;

namespace {

// ---- errors ----

// VBA's run-time errors that the functions raise, with Jet's numbers.
namespace vba {
constexpr int InvalidCall = 5;
constexpr int Overflow = 6;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int OutOfStringSpace = 14;
constexpr int InvalidUseOfNull = 94;
}  // namespace vba

// Thrown inside a function's body; the guard around every registered function turns it into the
// function's error result.
struct VbaError {
    int number;
};

[[noreturn]] void Raise(int number) { throw VbaError{number}; }

// The error result "number description", which the layer reads back as that Jet error.
void ResultError(sqlite3_context* ctx, int number, const QString& description) noexcept
{
    try {
        const std::string text = std::to_string(number) + " " +
                                  (description.isEmpty() ? ErrorDescription(number) : description).toStdString();
        sqlite3_result_error(ctx, text.data(), int(text.size()));
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// Inside a catch block: the exception in hand as the function's error result. No exception may
// leave a function that SQLite's C code called.
void ResultCurrentException(sqlite3_context* ctx) noexcept
{
    try {
        throw;
    } catch (const VbaError& e) {
        ResultError(ctx, e.number, {});
    } catch (const DaoError& e) {
        ResultError(ctx, e.number(), e.description());
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        try {
            ResultError(ctx, err::SyntaxErrorStatement,
                        ErrorDescription(err::SyntaxErrorStatement, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            sqlite3_result_error_nomem(ctx);
        }
    } catch (...) {
        ResultError(ctx, err::SyntaxErrorStatement, {});
    }
}

using ScalarFn = void (*)(sqlite3_context*, int, sqlite3_value**);
using FinalFn = void (*)(sqlite3_context*);

template <ScalarFn F>
void Guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) noexcept
{
    try {
        F(ctx, argc, argv);
    } catch (...) {
        ResultCurrentException(ctx);
    }
}

template <FinalFn F>
void GuardedFinal(sqlite3_context* ctx) noexcept
{
    try {
        F(ctx);
    } catch (...) {
        ResultCurrentException(ctx);
    }
}

// ---- argument helpers ----

bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// The text of a value as VB converts it (numbers in the Russian locale).
std::string ValueText(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return NumberText(sqlite3_value_double(v));
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return p ? std::string(p, size_t(sqlite3_value_bytes(v))) : std::string();
    }
    }
}

QString ValueQString(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    const std::string s = ValueText(v);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The longest text a result may be on this connection (SQLite's length limit).
std::size_t TextLimit(sqlite3_context* ctx)
{
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    return limit > 0 ? std::size_t(limit) : 0;
}

// A text result; one longer than the connection allows is VBA's "out of string space".
void ResultText(sqlite3_context* ctx, const std::string& s)
{
    if (s.size() > TextLimit(ctx)) Raise(vba::OutOfStringSpace);
    sqlite3_result_text64(ctx, s.data(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    // UTF-8 takes at least one byte per UTF-16 unit: a text already too long is not converted.
    if (std::size_t(s.size()) > TextLimit(ctx)) Raise(vba::OutOfStringSpace);
    const QByteArray b = s.toUtf8();
    if (std::size_t(b.size()) > TextLimit(ctx)) Raise(vba::OutOfStringSpace);
    sqlite3_result_text64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The number a text holds, as Jet converts a text argument: either decimal separator, True and
// False as -1 and 0. Type mismatch (13) for a text that is no number ("nan" and "inf" are
// words), overflow (6) for one beyond Double's range; one below its smallest magnitude is 0.
double TextNumber(const QString& text)
{
    QString s = text.trimmed();
    if (s.compare(u"True", Qt::CaseInsensitive) == 0) return -1;
    if (s.compare(u"False", Qt::CaseInsensitive) == 0) return 0;
    s.replace(u',', u'.');
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok) {
        if (!std::isfinite(d)) Raise(vba::TypeMismatch);
        return d;
    }
    const std::optional<double> decimal = DecimalValue(s.toStdString());
    if (!decimal) Raise(vba::TypeMismatch);
    if (!std::isfinite(*decimal)) Raise(vba::Overflow);
    return *decimal;
}

// A numeric argument: nullopt for Null; 13 for a text that is no number; 6 for a value beyond
// Double's range (an infinity).
std::optional<double> NumberOrNull(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    case SQLITE_INTEGER: return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (!std::isfinite(d)) Raise(vba::Overflow);
        return d;
    }
    default: return TextNumber(ValueQString(v));
    }
}

// A numeric argument that may not be Null (94).
double Number(sqlite3_value* v)
{
    const std::optional<double> d = NumberOrNull(v);
    if (!d) Raise(vba::InvalidUseOfNull);
    return *d;
}

// Reads a number the way Jet converts an argument, for the functions that take a value that is
// no number as false or as their default: false for Null and for anything that does not convert.
bool ValueNumber(sqlite3_value* v, double* out)
{
    try {
        const std::optional<double> d = NumberOrNull(v);
        if (!d) return false;
        *out = *d;
        return true;
    } catch (const VbaError&) {
        return false;
    }
}

void ResultNumber(sqlite3_context* ctx, double v)
{
    if (!std::isfinite(v)) Raise(vba::Overflow);
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        sqlite3_result_int64(ctx, sqlite3_int64(v));
    else
        sqlite3_result_double(ctx, v);
}

// Round half to even, as CInt/CLng do.
double BankersRound(double v)
{
    return std::nearbyint(v);  // default rounding mode: to nearest, ties to even
}

// A number converted to a whole number of [lo, hi] as VBA converts it: rounded half to even;
// overflow (6) outside the range.
qint64 Whole(double d, double lo, double hi)
{
    const double r = BankersRound(d);
    if (!(r >= lo && r <= hi)) Raise(vba::Overflow);
    return qint64(r);
}

constexpr double kIntegerMin = -32768.0, kIntegerMax = 32767.0;
constexpr double kLongMin = -2147483648.0, kLongMax = 2147483647.0;

// An argument VBA takes as a Long (a position, a length, a count, a character code).
qint64 LongArg(sqlite3_value* v) { return Whole(Number(v), kLongMin, kLongMax); }

// A whole operand of "\" and Mod: exact for integers, rounded half to even for other numbers;
// overflow (6) beyond the 64-bit range.
qint64 WholeOperand(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
    const double r = BankersRound(Number(v));
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Raise(vba::Overflow);
    return qint64(r);
}

// Dates are stored as ISO text; Jet functions also take "dd.MM.yyyy" texts.
bool ValueDateTime(sqlite3_value* v, QDateTime* out)
{
    if (IsNull(v)) return false;
    const QString s = ValueQString(v).trimmed();
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy H:mm:ss",
                          "dd.MM.yyyy"}) {
        QDateTime d = QDateTime::fromString(s, QString::fromLatin1(f));
        if (d.isValid()) {
            *out = d;
            return true;
        }
    }
    return false;
}

std::string IsoText(const QDateTime& d)
{
    if (d.time() == QTime(0, 0)) return d.date().toString(u"yyyy-MM-dd").toStdString();
    return d.toString(u"yyyy-MM-dd HH:mm:ss").toStdString();
}

// The dates Jet can hold: the years 100 to 9999.
bool InDateRange(const QDate& d) { return d.isValid() && d.year() >= 100 && d.year() <= 9999; }

// ---- scalar functions ----

// jet_cat(a, b, ...): Jet's "&": Null only when every operand is Null.
void FnCat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    bool allNull = true;
    std::string out;
    const std::size_t limit = TextLimit(ctx);
    for (int i = 0; i < argc; ++i) {
        if (IsNull(argv[i])) continue;
        allNull = false;
        out += ValueText(argv[i]);
        if (out.size() > limit) Raise(vba::OutOfStringSpace);
    }
    if (allNull) sqlite3_result_null(ctx);
    else ResultText(ctx, out);
}

// jet_dtext(d): a stored date as the text "&" and CStr give it.
void FnDateText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    ResultText(ctx, DateText(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                             sqlite3_value_bytes(argv[0])));
}

// jet_add(a, b): "+" when the operands' types are not known in advance: two texts concatenate,
// anything else adds; Null propagates. A sum beyond the range of its type is an overflow (6).
void FnAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
        ResultText(ctx, ValueText(argv[0]) + ValueText(argv[1]));
        return;
    }
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        sqlite3_int64 sum = 0;
        if (__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &sum))
            Raise(vba::Overflow);
        sqlite3_result_int64(ctx, sum);
        return;
    }
    const double sum = Number(argv[0]) + Number(argv[1]);
    if (!std::isfinite(sum)) Raise(vba::Overflow);
    if (ta == SQLITE_FLOAT || tb == SQLITE_FLOAT) sqlite3_result_double(ctx, sum);
    else ResultNumber(ctx, sum);
}

// jet_dadd(date, days), jet_ddiff(date, date): date arithmetic on ISO texts. A date that is no
// date gives Null; a result outside the years 100 to 9999 is an overflow (6).
void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime d;
    const std::optional<double> days = NumberOrNull(argv[1]);
    if (!ValueDateTime(argv[0], &d) || !days) {
        sqlite3_result_null(ctx);
        return;
    }
    // The whole range of dates is about 3.6 million days.
    if (std::fabs(*days) > 4e6) Raise(vba::Overflow);
    const QDateTime r = d.addMSecs(qint64(std::llround(*days * 86400000.0)));
    if (!InDateRange(r.date())) Raise(vba::Overflow);
    ResultText(ctx, IsoText(r));
}

void FnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime a, b;
    if (!ValueDateTime(argv[0], &a) || !ValueDateTime(argv[1], &b)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultNumber(ctx, double(b.msecsTo(a)) / 86400000.0);
}

void FnLike(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
    if (!pattern) {
        pattern = new LikePattern(ValueQString(argv[1]));
        sqlite3_set_auxdata(ctx, 1, pattern, [](void* p) { delete static_cast<LikePattern*>(p); });
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
        if (!pattern) {  // SQLite dropped it at once: match with a temporary one
            sqlite3_result_int(ctx, LikePattern(ValueQString(argv[1])).Match(ValueQString(argv[0])));
            return;
        }
    }
    sqlite3_result_int(ctx, pattern->Match(ValueQString(argv[0])) ? 1 : 0);
}

void FnIIf(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double c = 0;
    const bool truth = !IsNull(argv[0]) && ValueNumber(argv[0], &c) && c != 0;
    sqlite3_result_value(ctx, argv[truth ? 1 : 2]);
}

void FnIsNull(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_int(ctx, IsNull(argv[0]) ? -1 : 0);
}

void FnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (!IsNull(argv[0])) sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1) sqlite3_result_value(ctx, argv[1]);
    else sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

void FnVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: sqlite3_result_value(ctx, argv[0]); return;
    default: ResultNumber(ctx, VbVal(ValueQString(argv[0])));  // beyond Double's range: 6
    }
}

// Str: a leading blank for positive numbers, "." as the decimal point.
void FnStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> v = NumberOrNull(argv[0]);
    if (!v) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = NumberText(*v);
    for (char& c : s)
        if (c == ',') c = '.';
    if (*v >= 0) s.insert(s.begin(), ' ');
    ResultText(ctx, s);
}

void FnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else ResultText(ctx, ValueText(argv[0]));
}

void Convert(sqlite3_context* ctx, sqlite3_value* v, double lo, double hi)
{
    const std::optional<double> d = NumberOrNull(v);
    if (!d) sqlite3_result_null(ctx);
    else sqlite3_result_int64(ctx, Whole(*d, lo, hi));
}

void FnCInt(sqlite3_context* ctx, int, sqlite3_value** argv) { Convert(ctx, argv[0], kIntegerMin, kIntegerMax); }
void FnCLng(sqlite3_context* ctx, int, sqlite3_value** argv) { Convert(ctx, argv[0], kLongMin, kLongMax); }

void FnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) sqlite3_result_null(ctx);
    else sqlite3_result_double(ctx, *d);
}

void FnCBool(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) sqlite3_result_null(ctx);
    else sqlite3_result_int(ctx, *d != 0 ? -1 : 0);
}

// Mid(s, start[, length]): start from 1; a start below 1 or a negative length is an invalid
// call (5). A Null length is no length: the rest of the text.
void FnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 start = LongArg(argv[1]);
    qint64 len = -1;
    if (argc > 2 && !IsNull(argv[2])) {
        len = LongArg(argv[2]);
        if (len < 0) Raise(vba::InvalidCall);
    }
    if (start < 1) Raise(vba::InvalidCall);
    const QString s = ValueQString(argv[0]);
    if (start > s.size()) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    ResultText(ctx, s.mid(qsizetype(start - 1), qsizetype(len)));
}

void LeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = LongArg(argv[1]);
    if (n < 0) Raise(vba::InvalidCall);
    const QString s = ValueQString(argv[0]);
    ResultText(ctx, left ? s.left(qsizetype(n)) : s.right(qsizetype(n)));
}

void FnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, true); }
void FnRight(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, false); }

void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else sqlite3_result_int64(ctx, ValueQString(argv[0]).size());
}

void FnUCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else ResultText(ctx, VbUCase(ValueQString(argv[0])));
}

void FnLCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else ResultText(ctx, VbLCase(ValueQString(argv[0])));
}

// InStr([start, ]s1, s2[, compare]): compared without regard to case unless compare is 0.
void FnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    qint64 start = 1;
    int first = 0;
    if (argc >= 3) {
        start = LongArg(argv[0]);
        first = 1;
        if (start < 1) Raise(vba::InvalidCall);
    }
    if (IsNull(argv[first]) || IsNull(argv[first + 1])) {
        sqlite3_result_null(ctx);
        return;
    }
    Qt::CaseSensitivity cs = Qt::CaseInsensitive;
    if (argc >= 4) {
        double c = 1;
        if (ValueNumber(argv[3], &c) && c == 0) cs = Qt::CaseSensitive;
    }
    const QString s1 = ValueQString(argv[first]), s2 = ValueQString(argv[first + 1]);
    if (start > s1.size()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (s2.isEmpty()) {
        sqlite3_result_int64(ctx, start);
        return;
    }
    const qsizetype at = s1.indexOf(s2, qsizetype(start - 1), cs);
    sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

void FnStrComp(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    double mode = 1;
    if (argc > 2) ValueNumber(argv[2], &mode);
    const QString a = ValueQString(argv[0]), b = ValueQString(argv[1]);
    const int r = mode == 0 ? QString::compare(a, b, Qt::CaseSensitive) : CompareText(a, b);
    sqlite3_result_int(ctx, r < 0 ? -1 : (r > 0 ? 1 : 0));
}

void DatePart(sqlite3_context* ctx, sqlite3_value* v, int part)
{
    QDateTime d;
    if (IsNull(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!ValueDateTime(v, &d)) Raise(vba::TypeMismatch);
    int r = 0;
    switch (part) {
    case 0: r = d.date().year(); break;
    case 1: r = d.date().month(); break;
    case 2: r = d.date().day(); break;
    case 3: r = d.time().hour(); break;
    case 4: r = d.time().minute(); break;
    default: r = d.time().second(); break;
    }
    sqlite3_result_int(ctx, r);
}

void FnYear(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 0); }
void FnMonth(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 1); }
void FnDay(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 2); }
void FnHour(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 3); }
void FnMinute(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 4); }
void FnSecond(sqlite3_context* ctx, int, sqlite3_value** argv) { DatePart(ctx, argv[0], 5); }

void FnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    ResultText(ctx, QDate::currentDate().toString(u"yyyy-MM-dd").toStdString());
}

void FnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    ResultText(ctx, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss").toStdString());
}

// DateSerial(year, month, day): each part an Integer (overflow 6 beyond it), years 0 to 29 in
// this century and 30 to 99 in the last; months and days beyond their range count on into the
// next year or month. A date outside the years 100 to 9999 is an invalid call (5). A Null part
// gives Null.
void FnDateSerial(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> y = NumberOrNull(argv[0]), m = NumberOrNull(argv[1]), d = NumberOrNull(argv[2]);
    if (!y || !m || !d) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 year = Whole(*y, kIntegerMin, kIntegerMax);
    const qint64 month = Whole(*m, kIntegerMin, kIntegerMax);
    const qint64 day = Whole(*d, kIntegerMin, kIntegerMax);
    if (year >= 0 && year < 30) year += 2000;
    else if (year >= 30 && year < 100) year += 1900;
    const qint64 months = year * 12 + (month - 1);  // whole months since the year 0
    const qint64 y0 = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const QDate date = QDate(int(y0), int(months - y0 * 12) + 1, 1).addDays(day - 1);
    if (!InDateRange(date)) Raise(vba::InvalidCall);
    ResultText(ctx, date.toString(u"yyyy-MM-dd").toStdString());
}

void FnCDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime d;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueDateTime(argv[0], &d)) Raise(vba::TypeMismatch);
    else ResultText(ctx, IsoText(d));
}

void FnInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) sqlite3_result_null(ctx);
    else ResultNumber(ctx, std::floor(*d));
}

void FnFix(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) sqlite3_result_null(ctx);
    else ResultNumber(ctx, std::trunc(*d));
}

void FnSgn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) sqlite3_result_null(ctx);
    else sqlite3_result_int(ctx, *d > 0 ? 1 : (*d < 0 ? -1 : 0));
}

// Round(value[, places]): half to even; places from 0 up (a negative count is an invalid call).
void FnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const std::optional<double> d = NumberOrNull(argv[0]);
    if (!d) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 places = argc > 1 ? LongArg(argv[1]) : 0;
    if (places < 0) Raise(vba::InvalidCall);
    double r = *d;
    const double f = std::pow(10.0, double(std::min<qint64>(places, 400)));
    const double scaled = *d * f;
    // At 2^52 and beyond a double has no fraction left to round.
    if (std::isfinite(scaled) && std::fabs(scaled) < 4503599627370496.0) r = BankersRound(scaled) / f;
    if (places == 0) ResultNumber(ctx, r);
    else sqlite3_result_double(ctx, r);
}

// "^": an invalid call (5) where the power is undefined (0 to a negative power, a negative
// number to a fractional one), an overflow (6) beyond Double's range.
void FnPow(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> a = NumberOrNull(argv[0]), b = NumberOrNull(argv[1]);
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    if (*a == 0 && *b < 0) Raise(vba::InvalidCall);
    const double r = std::pow(*a, *b);
    if (std::isnan(r)) Raise(vba::InvalidCall);
    ResultNumber(ctx, r);
}

// "\" and Mod: both operands rounded to whole numbers, then divided with the fraction dropped.
// A divisor of 0 is a division by zero (11); an operand or a quotient beyond the 64-bit range an
// overflow (6).
void FnIntDiv(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 a = WholeOperand(argv[0]), b = WholeOperand(argv[1]);
    if (b == 0) Raise(vba::DivisionByZero);
    if (a == std::numeric_limits<qint64>::min() && b == -1) Raise(vba::Overflow);
    sqlite3_result_int64(ctx, a / b);
}

// "/": always as floating point. A divisor of 0 is a division by zero (11), 0 / 0 an overflow (6),
// as VBA has them; a quotient beyond Double's range an overflow (6).
void FnDivide(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::optional<double> a = NumberOrNull(argv[0]), b = NumberOrNull(argv[1]);
    if (!a || !b) {
        sqlite3_result_null(ctx);
        return;
    }
    if (*b == 0) Raise(*a == 0 ? vba::Overflow : vba::DivisionByZero);
    const double q = *a / *b;
    if (!std::isfinite(q)) Raise(vba::Overflow);
    sqlite3_result_double(ctx, q);
}

void FnMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0]) || IsNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 a = WholeOperand(argv[0]), b = WholeOperand(argv[1]);
    if (b == 0) Raise(vba::DivisionByZero);
    sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
}

// Space(n): n blanks; a negative count is an invalid call (5), one longer than a text may be
// VBA's "out of string space" (14).
void FnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = LongArg(argv[0]);
    if (n < 0) Raise(vba::InvalidCall);
    if (std::size_t(n) > TextLimit(ctx)) Raise(vba::OutOfStringSpace);
    ResultText(ctx, std::string(std::size_t(n), ' '));
}

// Chr(code) and ChrW: the character of a UTF-16 code 0 to 65535; another code is an invalid
// call (5).
void FnChr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 n = LongArg(argv[0]);
    if (n < 0 || n > 0xFFFF) Raise(vba::InvalidCall);
    ResultText(ctx, QString(QChar(char16_t(n))));
}

void FnAsc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = ValueQString(argv[0]);
    if (s.isEmpty()) Raise(vba::InvalidCall);
    sqlite3_result_int(ctx, s[0].unicode());
}

void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = ValueQString(argv[0]);
    const QString from = ValueQString(argv[1]);
    if (!from.isEmpty()) {
        const QString to = ValueQString(argv[2]);
        // A result longer than a text may be is refused before it is made.
        const double grown = double(s.size()) + double(s.count(from, Qt::CaseInsensitive)) *
                                                    (double(to.size()) - double(from.size()));
        if (grown > double(TextLimit(ctx))) Raise(vba::OutOfStringSpace);
        s.replace(from, to, Qt::CaseInsensitive);
    }
    ResultText(ctx, s);
}

// Format(value, pattern) for the patterns the program uses: date patterns (d, dd, m, mm, mmm?,
// yy, yyyy, h, hh, n, nn, s, ss, "/" and "." as written, "\x" literal), the named formats
// "Short Date", "Long Date", "General Date", "Short Time", and number patterns of "0", "#", "."
// and "," (decimal comma in the output).
QString FormatNumber(double v, const QString& pattern)
{
    const qsizetype dot = pattern.indexOf(u'.');
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    int minFrac = 0, maxFrac = 0;
    for (QChar c : fracPart) {
        if (c == u'0') ++minFrac, ++maxFrac;
        else if (c == u'#') ++maxFrac;
    }
    int minInt = 0;
    for (QChar c : intPart)
        if (c == u'0') ++minInt;
    const bool group = intPart.contains(u',');
    const bool neg = v < 0;
    // A double has no digit beyond the 1074th place after the point: more places are zeros.
    QString digits = QString::number(std::fabs(v), 'f', std::min(maxFrac, 1074));
    QString ip = digits, fp;
    const qsizetype p = digits.indexOf(u'.');
    if (p >= 0) {
        ip = digits.left(p);
        fp = digits.mid(p + 1);
    }
    qsizetype keep = fp.size();
    while (keep > minFrac && fp[keep - 1] == u'0') --keep;
    fp.truncate(keep);
    if (fp.size() < minFrac) fp.append(QString(minFrac - fp.size(), u'0'));
    if (ip == u"0" && minInt == 0) ip.clear();
    if (ip.size() < minInt) ip.prepend(QString(minInt - ip.size(), u'0'));
    if (group && ip.size() > 3) {
        QString grouped;
        grouped.reserve(ip.size() + ip.size() / 3);
        for (qsizetype i = 0; i < ip.size(); ++i) {
            if (i > 0 && (ip.size() - i) % 3 == 0) grouped.append(QChar(0x00A0));
            grouped.append(ip[i]);
        }
        ip = grouped;
    }
    QString out = ip;
    if (!fp.isEmpty()) out += u',' + fp;
    if (neg) out.prepend(u'-');
    return out;
}

QString FormatDate(const QDateTime& d, const QString& pattern)
{
    const QString named = pattern.trimmed().toLower();
    if (named == u"short date") return d.toString(u"dd.MM.yyyy");
    if (named == u"long date") return QLocale(QLocale::Russian).toString(d.date(), QLocale::LongFormat);
    if (named == u"short time") return d.toString(u"HH:mm");
    if (named == u"long time") return d.toString(u"H:mm:ss");
    if (named.isEmpty() || named == u"general date")
        return QString::fromStdString(DateText(IsoText(d).c_str(), int(IsoText(d).size())));
    QString out;
    const QString p = pattern;
    bool afterHour = false;
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p[i];
        if (c == u'\\' && i + 1 < p.size()) {
            out += p[i + 1];
            i += 2;
            continue;
        }
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < p.size() && p[i + run].toLower() == lc) ++run;
        if (lc == u'd') {
            if (run >= 4) out += QLocale(QLocale::Russian).dayName(d.date().dayOfWeek());
            else if (run == 3) out += QLocale(QLocale::Russian).dayName(d.date().dayOfWeek(), QLocale::ShortFormat);
            else out += run == 2 ? QString::asprintf("%02d", d.date().day()) : QString::number(d.date().day());
        } else if (lc == u'm' && !afterHour) {
            if (run >= 4) out += QLocale(QLocale::Russian).monthName(d.date().month());
            else if (run == 3) out += QLocale(QLocale::Russian).monthName(d.date().month(), QLocale::ShortFormat);
            else out += run == 2 ? QString::asprintf("%02d", d.date().month()) : QString::number(d.date().month());
        } else if (lc == u'm' || lc == u'n') {
            out += run >= 2 ? QString::asprintf("%02d", d.time().minute()) : QString::number(d.time().minute());
            afterHour = false;
        } else if (lc == u'y') {
            out += run >= 3 ? QString::number(d.date().year()) : QString::asprintf("%02d", d.date().year() % 100);
        } else if (lc == u'h') {
            out += run >= 2 ? QString::asprintf("%02d", d.time().hour()) : QString::number(d.time().hour());
            afterHour = true;
            i += run;
            continue;
        } else if (lc == u's') {
            out += run >= 2 ? QString::asprintf("%02d", d.time().second()) : QString::number(d.time().second());
        } else {
            out += QString(run, c);
        }
        if (lc != u':') afterHour = false;
        i += run;
    }
    return out;
}

void FnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString pattern = argc > 1 && !IsNull(argv[1]) ? ValueQString(argv[1]) : QString();
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_TEXT) {
        QDateTime d;
        if (ValueDateTime(argv[0], &d) && !pattern.isEmpty()) {
            ResultText(ctx, FormatDate(d, pattern));
            return;
        }
        double v = 0;
        if (!pattern.isEmpty() && ValueNumber(argv[0], &v)) {
            ResultText(ctx, FormatNumber(v, pattern));
            return;
        }
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (pattern.isEmpty()) {
        ResultText(ctx, ValueText(argv[0]));
        return;
    }
    ResultText(ctx, FormatNumber(Number(argv[0]), pattern));
}

// ---- aggregates ----

// First/Last: the value of the first / last row the aggregate sees, Null included.
struct FirstState {
    sqlite3_value* value;
    int set;
};

void FirstStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<FirstState*>(sqlite3_aggregate_context(ctx, sizeof(FirstState)));
    if (!s || s->set) return;
    s->value = sqlite3_value_dup(argv[0]);
    s->set = 1;
}

void LastStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<FirstState*>(sqlite3_aggregate_context(ctx, sizeof(FirstState)));
    if (!s) return;
    if (s->value) sqlite3_value_free(s->value);
    s->value = sqlite3_value_dup(argv[0]);
    s->set = 1;
}

void FirstFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<FirstState*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->value) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_value(ctx, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

// jet_firstby(value, key) / jet_lastby: the value of the row with the lowest / highest key
// (the crosstab passes the row id of its first table, so that First is the lowest row's value).
struct ByState {
    sqlite3_value* value;
    sqlite3_value* key;
};

template <bool Lowest>
void ByStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<ByState*>(sqlite3_aggregate_context(ctx, sizeof(ByState)));
    if (!s) return;
    bool take = !s->key;
    if (!take) {
        const int ta = sqlite3_value_numeric_type(argv[1]);
        const int tb = sqlite3_value_numeric_type(s->key);
        if (ta != SQLITE_NULL && tb != SQLITE_NULL) {
            const double a = sqlite3_value_double(argv[1]), b = sqlite3_value_double(s->key);
            take = Lowest ? a < b : a > b;
        }
    }
    if (!take) return;
    if (s->value) sqlite3_value_free(s->value);
    if (s->key) sqlite3_value_free(s->key);
    s->value = sqlite3_value_dup(argv[0]);
    s->key = sqlite3_value_dup(argv[1]);
}

void ByFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<ByState*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->value) {
        sqlite3_result_null(ctx);
    } else {
        sqlite3_result_value(ctx, s->value);
    }
    if (s) {
        if (s->value) sqlite3_value_free(s->value);
        if (s->key) sqlite3_value_free(s->key);
        s->value = s->key = nullptr;
    }
}

int Collate(void*, int na, const void* a, int nb, const void* b)
{
    return CollateUtf8(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

// jet_store(value, type): the value as a column of that Jet type stores it, through the one
// conversion of field assignments (dao::detail::CoerceForColumn). A value that does not convert is
// Jet's type mismatch (3464); one out of range an overflow (3349).
void FnStore(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    FieldValue v;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: v = FieldValue(static_cast<double>(sqlite3_value_int64(argv[0]))); break;
    case SQLITE_FLOAT: v = FieldValue(sqlite3_value_double(argv[0])); break;
    default: v = FieldValue(ValueQString(argv[0])); break;
    }
    const int type = sqlite3_value_int(argv[1]);
    FieldValue stored;
    try {
        stored = dao::detail::CoerceForColumn(v, type, 0);
    } catch (const DaoError& e) {
        const int number = e.number() == err::DataTypeConversion ? err::DataTypeMismatch : e.number();
        const std::string text = std::to_string(number) + " " + ErrorDescription(number).toStdString();
        sqlite3_result_error(ctx, text.c_str(), int(text.size()));
        return;
    }
    if (stored.isNull() || stored.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (type) {
    case dbBoolean: sqlite3_result_int(ctx, stored.toBool() ? -1 : 0); break;
    case dbByte:
    case dbInteger:
    case dbLong: sqlite3_result_int64(ctx, stored.toLong()); break;
    case dbDate: ResultText(ctx, IsoText(stored.toDateTime())); break;
    default: sqlite3_result_double(ctx, stored.toDouble()); break;
    }
}

// How SQLite may use a function. Every function here only computes its result from its
// arguments (the clock's for Date and Now): none writes, reads a file or keeps state, so all are
// SQLITE_INNOCUOUS, callable from the schema of a file with trusted_schema off. A function with
// any side effect would be registered SQLITE_DIRECTONLY instead, out of every file's reach.
constexpr int kPure = SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC;  // the same arguments, the same result
constexpr int kClock = SQLITE_INNOCUOUS;                         // reads the clock

struct Scalar {
    const char* name;
    int args;  // -1: any number
    ScalarFn fn;
    int flags;
};

const Scalar kScalars[] = {
    {"jet_cat", -1, Guarded<FnCat>, kPure},
    {"jet_dtext", 1, Guarded<FnDateText>, kPure},
    {"jet_add", 2, Guarded<FnAdd>, kPure},
    {"jet_dadd", 2, Guarded<FnDateAdd>, kPure},
    {"jet_ddiff", 2, Guarded<FnDateDiff>, kPure},
    {"jet_like", 2, Guarded<FnLike>, kPure},
    {"jet_iif", 3, Guarded<FnIIf>, kPure},
    {"jet_isnull", 1, Guarded<FnIsNull>, kPure},
    {"jet_nz", 1, Guarded<FnNz>, kPure},
    {"jet_nz", 2, Guarded<FnNz>, kPure},
    {"jet_val", 1, Guarded<FnVal>, kPure},
    {"jet_str", 1, Guarded<FnStr>, kPure},
    {"jet_cstr", 1, Guarded<FnCStr>, kPure},
    {"jet_cint", 1, Guarded<FnCInt>, kPure},
    {"jet_clng", 1, Guarded<FnCLng>, kPure},
    {"jet_cdbl", 1, Guarded<FnCDbl>, kPure},
    {"jet_cbool", 1, Guarded<FnCBool>, kPure},
    {"jet_mid", 2, Guarded<FnMid>, kPure},
    {"jet_mid", 3, Guarded<FnMid>, kPure},
    {"jet_left", 2, Guarded<FnLeft>, kPure},
    {"jet_right", 2, Guarded<FnRight>, kPure},
    {"jet_len", 1, Guarded<FnLen>, kPure},
    {"jet_ucase", 1, Guarded<FnUCase>, kPure},
    {"jet_lcase", 1, Guarded<FnLCase>, kPure},
    {"jet_instr", 2, Guarded<FnInStr>, kPure},
    {"jet_instr", 3, Guarded<FnInStr>, kPure},
    {"jet_instr", 4, Guarded<FnInStr>, kPure},
    {"jet_strcomp", 2, Guarded<FnStrComp>, kPure},
    {"jet_strcomp", 3, Guarded<FnStrComp>, kPure},
    {"jet_year", 1, Guarded<FnYear>, kPure},
    {"jet_month", 1, Guarded<FnMonth>, kPure},
    {"jet_day", 1, Guarded<FnDay>, kPure},
    {"jet_hour", 1, Guarded<FnHour>, kPure},
    {"jet_minute", 1, Guarded<FnMinute>, kPure},
    {"jet_second", 1, Guarded<FnSecond>, kPure},
    {"jet_date", 0, Guarded<FnDate>, kClock},
    {"jet_now", 0, Guarded<FnNow>, kClock},
    {"jet_dateserial", 3, Guarded<FnDateSerial>, kPure},
    {"jet_cdate", 1, Guarded<FnCDate>, kPure},
    {"jet_int", 1, Guarded<FnInt>, kPure},
    {"jet_fix", 1, Guarded<FnFix>, kPure},
    {"jet_sgn", 1, Guarded<FnSgn>, kPure},
    {"jet_round", 1, Guarded<FnRound>, kPure},
    {"jet_round", 2, Guarded<FnRound>, kPure},
    {"jet_pow", 2, Guarded<FnPow>, kPure},
    {"jet_div", 2, Guarded<FnDivide>, kPure},
    {"jet_idiv", 2, Guarded<FnIntDiv>, kPure},
    {"jet_mod", 2, Guarded<FnMod>, kPure},
    {"jet_space", 1, Guarded<FnSpace>, kPure},
    {"jet_chr", 1, Guarded<FnChr>, kPure},
    {"jet_asc", 1, Guarded<FnAsc>, kPure},
    {"jet_replace", 3, Guarded<FnReplace>, kPure},
    {"jet_format", 1, Guarded<FnFormat>, kPure},
    {"jet_format", 2, Guarded<FnFormat>, kPure},
    {"jet_store", 2, Guarded<FnStore>, kPure},
};

}  // namespace

int RegisterFunctions(sqlite3* db)
{
    int rc = sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr, Collate);
    for (const Scalar& s : kScalars)
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, s.name, s.args, SQLITE_UTF8 | s.flags, nullptr, s.fn, nullptr, nullptr);
    const struct {
        const char* name;
        int args;
        ScalarFn step;
        FinalFn final;
    } aggregates[] = {
        {"jet_first", 1, Guarded<FirstStep>, GuardedFinal<FirstFinal>},
        {"jet_last", 1, Guarded<LastStep>, GuardedFinal<FirstFinal>},
        {"jet_firstby", 2, Guarded<ByStep<true>>, GuardedFinal<ByFinal>},
        {"jet_lastby", 2, Guarded<ByStep<false>>, GuardedFinal<ByFinal>},
    };
    for (const auto& a : aggregates)
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, a.name, a.args, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, a.step,
                                         a.final);
    return rc;
}

}  // namespace dao::jet
