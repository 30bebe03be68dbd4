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
#include <string>

namespace dao::jet {

using namespace detail;

namespace {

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

void ResultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// Reads a number the way Jet converts an argument: numbers as they are, texts with either
// decimal separator; false when the text is not a number (type mismatch).
bool ValueNumber(sqlite3_value* v, double* out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: *out = double(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: *out = sqlite3_value_double(v); return true;
    case SQLITE_NULL: return false;
    default: {
        QString s = ValueQString(v).trimmed();
        if (s.compare(u"True", Qt::CaseInsensitive) == 0) { *out = -1; return true; }
        if (s.compare(u"False", Qt::CaseInsensitive) == 0) { *out = 0; return true; }
        s.replace(u',', u'.');
        bool ok = false;
        *out = s.toDouble(&ok);
        return ok;
    }
    }
}

void ResultNumber(sqlite3_context* ctx, double v)
{
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        sqlite3_result_int64(ctx, sqlite3_int64(v));
    else
        sqlite3_result_double(ctx, v);
}

void Error(sqlite3_context* ctx, const char* what) { sqlite3_result_error(ctx, what, -1); }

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

// Round half to even, as CInt/CLng do.
double BankersRound(double v)
{
    const double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    return r;
}

// ---- scalar functions ----

// jet_cat(a, b, ...): Jet's "&": Null only when every operand is Null.
void FnCat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    bool allNull = true;
    std::string out;
    for (int i = 0; i < argc; ++i) {
        if (IsNull(argv[i])) continue;
        allNull = false;
        out += ValueText(argv[i]);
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
// anything else adds; Null propagates.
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
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
        return;
    }
    double a = 0, b = 0;
    if (!ValueNumber(argv[0], &a) || !ValueNumber(argv[1], &b)) {
        Error(ctx, "Type mismatch");
        return;
    }
    if (ta == SQLITE_FLOAT || tb == SQLITE_FLOAT) sqlite3_result_double(ctx, a + b);
    else ResultNumber(ctx, a + b);
}

// jet_dadd(date, days), jet_ddiff(date, date): date arithmetic on ISO texts.
void FnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime d;
    double n = 0;
    if (!ValueDateTime(argv[0], &d) || !ValueNumber(argv[1], &n)) {
        sqlite3_result_null(ctx);
        return;
    }
    ResultText(ctx, IsoText(d.addMSecs(qint64(std::llround(n * 86400000.0)))));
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
    default: ResultNumber(ctx, VbVal(ValueQString(argv[0])));
    }
}

// Str: a leading blank for positive numbers, "." as the decimal point.
void FnStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double v = 0;
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!ValueNumber(argv[0], &v)) {
        Error(ctx, "Type mismatch");
        return;
    }
    std::string s = NumberText(v);
    for (char& c : s)
        if (c == ',') c = '.';
    if (v >= 0) s.insert(s.begin(), ' ');
    ResultText(ctx, s);
}

void FnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else ResultText(ctx, ValueText(argv[0]));
}

void Convert(sqlite3_context* ctx, sqlite3_value* v, double lo, double hi)
{
    double d = 0;
    if (IsNull(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!ValueNumber(v, &d)) {
        Error(ctx, "Type mismatch");
        return;
    }
    d = BankersRound(d);
    if (d < lo || d > hi) {
        Error(ctx, "Overflow");
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_int64(d));
}

void FnCInt(sqlite3_context* ctx, int, sqlite3_value** argv) { Convert(ctx, argv[0], -32768, 32767); }
void FnCLng(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Convert(ctx, argv[0], -2147483648.0, 2147483647.0);
}

void FnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &d)) Error(ctx, "Type mismatch");
    else sqlite3_result_double(ctx, d);
}

void FnCBool(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &d)) Error(ctx, "Type mismatch");
    else sqlite3_result_int(ctx, d != 0 ? -1 : 0);
}

// Mid(s, start[, length]): start from 1; a start below 1 or a negative length is an error.
void FnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    double start = 0, len = -1;
    if (!ValueNumber(argv[1], &start) || (argc > 2 && !IsNull(argv[2]) && !ValueNumber(argv[2], &len))) {
        Error(ctx, "Invalid use of Null");
        return;
    }
    start = BankersRound(start);
    if (argc > 2 && !IsNull(argv[2])) {
        len = BankersRound(len);
        if (len < 0) {
            Error(ctx, "Invalid procedure call or argument");
            return;
        }
    } else {
        len = -1;
    }
    if (start < 1) {
        Error(ctx, "Invalid procedure call or argument");
        return;
    }
    const QString s = ValueQString(argv[0]);
    if (start > double(s.size())) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    ResultText(ctx, s.mid(qsizetype(start - 1), len < 0 ? -1 : qsizetype(std::min(len, 1e9))));
}

void LeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    double n = 0;
    if (!ValueNumber(argv[1], &n)) {
        Error(ctx, "Invalid use of Null");
        return;
    }
    n = BankersRound(n);
    if (n < 0) {
        Error(ctx, "Invalid procedure call or argument");
        return;
    }
    const QString s = ValueQString(argv[0]);
    const qsizetype k = qsizetype(std::min(n, 1e9));
    ResultText(ctx, left ? s.left(k) : s.right(k));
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
    double start = 1;
    int first = 0;
    if (argc >= 3) {
        if (IsNull(argv[0])) {
            Error(ctx, "Invalid use of Null");
            return;
        }
        if (!ValueNumber(argv[0], &start)) {
            Error(ctx, "Type mismatch");
            return;
        }
        start = BankersRound(start);
        first = 1;
        if (start < 1) {
            Error(ctx, "Invalid procedure call or argument");
            return;
        }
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
    if (start > double(s1.size())) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (s2.isEmpty()) {
        sqlite3_result_int64(ctx, sqlite3_int64(start));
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
    if (!ValueDateTime(v, &d)) {
        Error(ctx, "Type mismatch");
        return;
    }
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

void FnDateSerial(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double y = 0, m = 0, d = 0;
    if (!ValueNumber(argv[0], &y) || !ValueNumber(argv[1], &m) || !ValueNumber(argv[2], &d)) {
        sqlite3_result_null(ctx);
        return;
    }
    int year = int(y);
    if (year >= 0 && year < 30) year += 2000;
    else if (year >= 30 && year < 100) year += 1900;
    const QDate date = QDate(year, 1, 1).addMonths(int(m) - 1).addDays(qint64(d) - 1);
    ResultText(ctx, date.toString(u"yyyy-MM-dd").toStdString());
}

void FnCDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime d;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueDateTime(argv[0], &d)) Error(ctx, "Type mismatch");
    else ResultText(ctx, IsoText(d));
}

void FnInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &d)) Error(ctx, "Type mismatch");
    else ResultNumber(ctx, std::floor(d));
}

void FnFix(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &d)) Error(ctx, "Type mismatch");
    else ResultNumber(ctx, std::trunc(d));
}

void FnSgn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double d = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &d)) Error(ctx, "Type mismatch");
    else sqlite3_result_int(ctx, d > 0 ? 1 : (d < 0 ? -1 : 0));
}

void FnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    double d = 0, places = 0;
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (!ValueNumber(argv[0], &d) || (argc > 1 && !ValueNumber(argv[1], &places))) {
        Error(ctx, "Type mismatch");
        return;
    }
    const double f = std::pow(10.0, places);
    const double r = BankersRound(d * f) / f;
    if (places <= 0) ResultNumber(ctx, r);
    else sqlite3_result_double(ctx, r);
}

void FnPow(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double a = 0, b = 0;
    if (IsNull(argv[0]) || IsNull(argv[1])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &a) || !ValueNumber(argv[1], &b)) Error(ctx, "Type mismatch");
    else ResultNumber(ctx, std::pow(a, b));
}

// "\": both operands rounded to whole numbers, then divided with the fraction dropped.
void FnIntDiv(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double a = 0, b = 0;
    if (IsNull(argv[0]) || IsNull(argv[1])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &a) || !ValueNumber(argv[1], &b)) Error(ctx, "Type mismatch");
    else if (BankersRound(b) == 0) Error(ctx, "Division by zero");
    else sqlite3_result_int64(ctx, sqlite3_int64(BankersRound(a)) / sqlite3_int64(BankersRound(b)));
}

void FnMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double a = 0, b = 0;
    if (IsNull(argv[0]) || IsNull(argv[1])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &a) || !ValueNumber(argv[1], &b)) Error(ctx, "Type mismatch");
    else if (BankersRound(b) == 0) Error(ctx, "Division by zero");
    else sqlite3_result_int64(ctx, sqlite3_int64(BankersRound(a)) % sqlite3_int64(BankersRound(b)));
}

void FnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double n = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &n) || n < 0) Error(ctx, "Invalid procedure call or argument");
    else ResultText(ctx, std::string(size_t(std::min(n, 1e6)), ' '));
}

void FnChr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    double n = 0;
    if (IsNull(argv[0])) sqlite3_result_null(ctx);
    else if (!ValueNumber(argv[0], &n) || n < 0 || n > 0xFFFF) Error(ctx, "Invalid procedure call or argument");
    else ResultText(ctx, QString(QChar(char16_t(n))));
}

void FnAsc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = ValueQString(argv[0]);
    if (s.isEmpty()) Error(ctx, "Invalid procedure call or argument");
    else sqlite3_result_int(ctx, s[0].unicode());
}

void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (IsNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = ValueQString(argv[0]);
    const QString from = ValueQString(argv[1]);
    if (!from.isEmpty()) s.replace(from, ValueQString(argv[2]), Qt::CaseInsensitive);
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
    QString digits = QString::number(std::fabs(v), 'f', maxFrac);
    QString ip = digits, fp;
    const qsizetype p = digits.indexOf(u'.');
    if (p >= 0) {
        ip = digits.left(p);
        fp = digits.mid(p + 1);
    }
    while (fp.size() > minFrac && fp.endsWith(u'0')) fp.chop(1);
    if (ip == u"0" && minInt == 0) ip.clear();
    while (ip.size() < minInt) ip.prepend(u'0');
    if (group) {
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3) ip.insert(i, QChar(0x00A0));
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
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < p.size() && p[i + run].toLower() == lc) ++run;
        if (c == u'\\' && i + 1 < p.size()) {
            out += p[i + 1];
            i += 2;
            continue;
        }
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
    ResultText(ctx, FormatNumber(sqlite3_value_double(argv[0]), pattern));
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

using ScalarFn = void (*)(sqlite3_context*, int, sqlite3_value**);

struct Scalar {
    const char* name;
    int args;  // -1: any number
    ScalarFn fn;
    bool deterministic;
};

const Scalar kScalars[] = {
    {"jet_cat", -1, FnCat, true},
    {"jet_dtext", 1, FnDateText, true},
    {"jet_add", 2, FnAdd, true},
    {"jet_dadd", 2, FnDateAdd, true},
    {"jet_ddiff", 2, FnDateDiff, true},
    {"jet_like", 2, FnLike, true},
    {"jet_iif", 3, FnIIf, true},
    {"jet_isnull", 1, FnIsNull, true},
    {"jet_nz", 1, FnNz, true},
    {"jet_nz", 2, FnNz, true},
    {"jet_val", 1, FnVal, true},
    {"jet_str", 1, FnStr, true},
    {"jet_cstr", 1, FnCStr, true},
    {"jet_cint", 1, FnCInt, true},
    {"jet_clng", 1, FnCLng, true},
    {"jet_cdbl", 1, FnCDbl, true},
    {"jet_cbool", 1, FnCBool, true},
    {"jet_mid", 2, FnMid, true},
    {"jet_mid", 3, FnMid, true},
    {"jet_left", 2, FnLeft, true},
    {"jet_right", 2, FnRight, true},
    {"jet_len", 1, FnLen, true},
    {"jet_ucase", 1, FnUCase, true},
    {"jet_lcase", 1, FnLCase, true},
    {"jet_instr", 2, FnInStr, true},
    {"jet_instr", 3, FnInStr, true},
    {"jet_instr", 4, FnInStr, true},
    {"jet_strcomp", 2, FnStrComp, true},
    {"jet_strcomp", 3, FnStrComp, true},
    {"jet_year", 1, FnYear, true},
    {"jet_month", 1, FnMonth, true},
    {"jet_day", 1, FnDay, true},
    {"jet_hour", 1, FnHour, true},
    {"jet_minute", 1, FnMinute, true},
    {"jet_second", 1, FnSecond, true},
    {"jet_date", 0, FnDate, false},
    {"jet_now", 0, FnNow, false},
    {"jet_dateserial", 3, FnDateSerial, true},
    {"jet_cdate", 1, FnCDate, true},
    {"jet_int", 1, FnInt, true},
    {"jet_fix", 1, FnFix, true},
    {"jet_sgn", 1, FnSgn, true},
    {"jet_round", 1, FnRound, true},
    {"jet_round", 2, FnRound, true},
    {"jet_pow", 2, FnPow, true},
    {"jet_idiv", 2, FnIntDiv, true},
    {"jet_mod", 2, FnMod, true},
    {"jet_space", 1, FnSpace, true},
    {"jet_chr", 1, FnChr, true},
    {"jet_asc", 1, FnAsc, true},
    {"jet_replace", 3, FnReplace, true},
    {"jet_format", 1, FnFormat, true},
    {"jet_format", 2, FnFormat, true},
    {"jet_store", 2, FnStore, true},
};

}  // namespace

void RegisterFunctions(sqlite3* db)
{
    sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr, Collate);
    for (const Scalar& s : kScalars) {
        const int flags = SQLITE_UTF8 | (s.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function(db, s.name, s.args, flags, nullptr, s.fn, nullptr, nullptr);
    }
    sqlite3_create_function(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, FirstStep, FirstFinal);
    sqlite3_create_function(db, "jet_last", 1, SQLITE_UTF8, nullptr, nullptr, LastStep, FirstFinal);
    sqlite3_create_function(db, "jet_firstby", 2, SQLITE_UTF8, nullptr, nullptr, ByStep<true>, ByFinal);
    sqlite3_create_function(db, "jet_lastby", 2, SQLITE_UTF8, nullptr, nullptr, ByStep<false>, ByFinal);
}

}  // namespace dao::jet
