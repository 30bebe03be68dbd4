/*
 * Converts between the value kinds of VB and Jet: numbers, Booleans, dates, text, arrays and the
 * two kinds of nothing. Each constructor sets a type tag together with the matching variant
 * alternative, and the conversions switch on that tag before they read the variant, so the two
 * must change together or std::get throws. Text becomes a number through ValOf and a date through
 * ParseDateText, while numbers become text through DoubleText. Array contents sit behind a shared
 * pointer, so copies are cheap until one of them asks for write access.
 */
#include "platform/dao/field_value.h"

#include "platform/dao/jet_internal.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace dao {

namespace {

const QDate kOleEpoch(1899, 12, 30);

// Midnight counts as no time, so a date stored with 00:00:00 prints as a bare date.
bool HasTime(const QDateTime& dt)
{
    return dt.time().isValid() && dt.time() != QTime(0, 0);
}

// Dates travel with their wall-clock time in UTC so that no time zone shift can alter them.
QDateTime Normalised(const QDate& d, const QTime& t)
{
    // An invalid time would make the whole QDateTime invalid, so it is replaced by midnight.
    return QDateTime(d, t.isValid() ? t : QTime(0, 0), Qt::UTC);
}

// VB's Val over a text: blanks, tabs and line feeds skipped (also inside the number), "."
// as decimal point, &H / &O prefixes, exponent E or D; stops at the first character that
// cannot continue the number.
double ValOf(QStringView s)
{
    auto isBlank = [](QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && isBlank(s[i])) ++i;
    // Only an ampersand followed by H or O, in either case, selects a base; with any other letter
    // the text falls through to the decimal scan, which finds no digit and gives 0.
    if (i + 1 < n && s[i] == '&') {
        const QChar p = s[i + 1].toUpper();
        int base = p == 'H' ? 16 : p == 'O' ? 8 : 0;
        if (base) {
            i += 2;
            qint64 v = 0;
            bool any = false;
            for (; i < n; ++i) {
                if (isBlank(s[i])) continue;
                int dgt = -1;
                const QChar c = s[i].toUpper();
                if (c >= '0' && c <= '9') dgt = c.unicode() - '0';
                else if (base == 16 && c >= 'A' && c <= 'F') dgt = c.unicode() - 'A' + 10;
                if (dgt < 0 || dgt >= base) break;
                v = v * base + dgt;
                any = true;
                // Stopping as soon as 32 bits are exceeded keeps the next multiplication far from
                // overflowing qint64.
                if (v > 0xFFFFFFFFLL) break;
            }
            if (!any) return 0;
            // &H values up to FFFF / FFFFFFFF are signed 16- or 32-bit numbers in VB.
            if (v <= 0xFFFF) return double(qint16(quint16(v)));
            // So &HFFFF gives -1, &H10000 gives 65536 and &HFFFFFFFF gives -1.
            return double(qint32(quint32(v)));
        }
    }
    // The number is rebuilt here in plain ASCII, without blanks and with "e" as the only exponent
    // letter, before it is parsed: "1 2.5D3x" becomes "12.5e3".
    std::string buf;
    bool digits = false, dot = false, exp = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        buf += char(s[i].unicode());
        ++i;
    }
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (isBlank(c)) continue;
        if (c >= '0' && c <= '9') {
            buf += char(c.unicode());
            digits = true;
        } else if (c == '.' && !dot && !exp) {
            buf += '.';
            dot = true;
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits && !exp) {
            // Only an exponent when digits follow (an optional sign first).
            qsizetype j = i + 1;
            while (j < n && isBlank(s[j])) ++j;
            if (j < n && (s[j] == '-' || s[j] == '+')) ++j;
            while (j < n && isBlank(s[j])) ++j;
            // Without a digit the letter ends the number, so "12e" and "12 eggs" both give 12. The
            // check also guarantees that the reads of s[i] below stay inside the text.
            if (j >= n || !(s[j] >= '0' && s[j] <= '9')) break;
            buf += 'e';
            exp = true;
            ++i;
            while (i < n && isBlank(s[i])) ++i;
            // With a sign, i stays on it and the loop's own increment moves past it. Without one,
            // i steps back so that the same increment lands on the first exponent digit.
            if (s[i] == '-' || s[i] == '+') buf += char(s[i].unicode());
            else --i;
        } else {
            break;
        }
    }
    // A lone sign or point, or text with no leading number, counts as 0.
    if (!digits) return 0;
    return jet::detail::DecimalValue(buf).value_or(0);
}

// The decimal comma means the result does not survive a trip back through ValOf, which accepts
// only a point: 1.5 gives "1,5", and that reads as 1.
QString DoubleText(double v)
{
    if (std::isnan(v)) return QStringLiteral("NaN");
    // Negative zero also compares equal to 0, so it never prints as "-0".
    if (v == 0) return QStringLiteral("0");
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0,3.
    QString s = QString::number(v, 'g', 15);
    s.replace('e', 'E');
    // VB writes two-digit exponents at least: 1E-05, 1E+15.
    const qsizetype e = s.indexOf('E');
    if (e >= 0) {
        QString mant = s.left(e);
        QString ex = s.mid(e + 1);
        QChar sign = '+';
        if (ex.startsWith('-') || ex.startsWith('+')) {
            sign = ex[0];
            ex = ex.mid(1);
        }
        while (ex.size() > 2 && ex.startsWith('0')) ex = ex.mid(1);
        if (ex.size() < 2) ex.prepend('0');
        s = mant + 'E' + sign + ex;
    }
    s.replace('.', ',');
    return s;
}

// Tries each date form with each time form; the whole trimmed text must fit, and the first match
// wins. Text that fits none gives an invalid QDateTime.
QDateTime ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    static const char* const dateForms[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd.MM.yy", "d.M.yy"};
    static const char* const timeForms[] = {"", " hh:mm:ss", " h:mm:ss", " hh:mm", " h:mm", "Thh:mm:ss"};
    for (const char* df : dateForms) {
        for (const char* tf : timeForms) {
            const QString form = QString::fromLatin1(df) + QString::fromLatin1(tf);
            QDateTime dt = QDateTime::fromString(t, form);
            if (dt.isValid()) {
                QDate d = dt.date();
                if (QString::fromLatin1(df).endsWith(QLatin1String("yy")) &&
                    !QString::fromLatin1(df).endsWith(QLatin1String("yyyy"))) {
                    // Two-digit years: 00-29 are 2000s, 30-99 1900s, as VB reads them.
                    const int yy = d.year() % 100;
                    d = QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
                }
                return Normalised(d, dt.time());
            }
        }
    }
    return {};
}

}  // namespace

FieldValue::FieldValue(bool v) : type_(ValueType::Boolean), v_(v) {}
// Stored as 32 bits like a Long, so both kinds read the same variant alternative and only the tag
// tells them apart.
FieldValue::FieldValue(std::int16_t v) : type_(ValueType::Integer), v_(std::int32_t(v)) {}
FieldValue::FieldValue(int v) : type_(ValueType::Long), v_(std::int32_t(v)) {}
FieldValue::FieldValue(std::int64_t v)
{
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        type_ = ValueType::Long;
        v_ = std::int32_t(v);
    } else {
        type_ = ValueType::Double;
        // Beyond 2^53 a double cannot hold every integer, so such values may be rounded.
        v_ = double(v);
    }
}
FieldValue::FieldValue(double v) : type_(ValueType::Double), v_(v) {}
FieldValue::FieldValue(const QDate& v)
{
    if (v.isValid()) {
        type_ = ValueType::Date;
        v_ = Normalised(v, QTime(0, 0));
    } else {
        // An invalid date becomes Null rather than a Date, so a value tagged Date always holds a
        // valid one.
        type_ = ValueType::Null;
    }
}
FieldValue::FieldValue(const QDateTime& v)
{
    if (v.isValid()) {
        type_ = ValueType::Date;
        v_ = Normalised(v.date(), v.time());
    } else {
        type_ = ValueType::Null;
    }
}
FieldValue::FieldValue(const QString& v) : type_(ValueType::Text), v_(v) {}
FieldValue::FieldValue(const char* utf8) : type_(ValueType::Text), v_(QString::fromUtf8(utf8)) {}
FieldValue::FieldValue(FieldArray v)
    : type_(ValueType::Array), v_(std::make_shared<FieldArray>(std::move(v)))
{
}

FieldValue FieldValue::Null()
{
    FieldValue f;
    f.type_ = ValueType::Null;
    return f;
}

bool FieldValue::isNumeric() const
{
    return type_ == ValueType::Integer || type_ == ValueType::Long || type_ == ValueType::Double ||
           type_ == ValueType::Boolean;
}

QString FieldValue::toString() const
{
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
    case ValueType::Array:
        return QString();
    case ValueType::Integer:
    case ValueType::Long:
        return QString::number(std::get<std::int32_t>(v_));
    case ValueType::Double:
        return DoubleText(std::get<double>(v_));
    case ValueType::Boolean:
        return std::get<bool>(v_) ? QStringLiteral("-1") : QStringLiteral("0");
    case ValueType::Date: {
        const QDateTime& dt = std::get<QDateTime>(v_);
        QString s = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        if (HasTime(dt)) s += dt.time().toString(QStringLiteral(" hh:mm:ss"));
        return s;
    }
    case ValueType::Text:
        return std::get<QString>(v_);
    }
    return QString();
}

QString FieldValue::toVbText() const
{
    if (type_ == ValueType::Boolean)
        return std::get<bool>(v_) ? QStringLiteral("True") : QStringLiteral("False");
    return toString();
}

double FieldValue::toDouble() const
{
    switch (type_) {
    case ValueType::Integer:
    case ValueType::Long:
        return std::get<std::int32_t>(v_);
    case ValueType::Double:
        return std::get<double>(v_);
    case ValueType::Boolean:
        return std::get<bool>(v_) ? -1.0 : 0.0;
    case ValueType::Date: {
        const QDateTime& dt = std::get<QDateTime>(v_);
        const double days = double(kOleEpoch.daysTo(dt.date()));
        const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
        // OLE dates before the epoch keep the time as a positive fraction of a negative day.
        return days >= 0 ? days + frac : days - frac;
    }
    case ValueType::Text:
        return ValOf(std::get<QString>(v_));
    default:
        return 0;
    }
}

std::int32_t FieldValue::toLong() const
{
    if (type_ == ValueType::Integer || type_ == ValueType::Long) return std::get<std::int32_t>(v_);
    if (type_ == ValueType::Boolean) return std::get<bool>(v_) ? -1 : 0;
    const double d = toDouble();
    if (std::isnan(d)) return 0;
    // 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);  // the default rounding mode rounds half to even
    // Values out of range are clamped, because casting them to a 32-bit integer would be undefined
    // behaviour.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

bool FieldValue::toBool() const
{
    switch (type_) {
    case ValueType::Boolean:
        return std::get<bool>(v_);
    case ValueType::Text: {
        // The words are tested first, since ValOf would read both of them as 0; other text is true
        // when its leading number is not zero.
        const QString t = std::get<QString>(v_).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
            t.compare(QStringLiteral("Истина"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
            t.compare(QStringLiteral("Ложь"), Qt::CaseInsensitive) == 0)
            return false;
        return ValOf(t) != 0;
    }
    default:
        return toDouble() != 0;
    }
}

QDateTime FieldValue::toDateTime() const
{
    switch (type_) {
    case ValueType::Date:
        return std::get<QDateTime>(v_);
    case ValueType::Text:
        return ParseDateText(std::get<QString>(v_));
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::Double: {
        const double d = toDouble();
        // The range check comes before the cast to qint64, so huge or infinite values never reach
        // it.
        if (std::isnan(d) || std::fabs(d) > 2958466) return {};
        const double whole = std::trunc(d);
        const double frac = std::fabs(d - whole);
        const QDate date = kOleEpoch.addDays(qint64(whole));
        return Normalised(date, QTime::fromMSecsSinceStartOfDay(int(std::llround(frac * 86400000.0)) % 86400000));
    }
    default:
        return {};
    }
}

QDate FieldValue::toDate() const
{
    const QDateTime dt = toDateTime();
    return dt.isValid() ? dt.date() : QDate();
}

const FieldArray& FieldValue::array() const
{
    // A static list, so the returned reference stays valid after the call.
    static const FieldArray empty;
    if (type_ != ValueType::Array) return empty;
    return *std::get<std::shared_ptr<FieldArray>>(v_);
}

FieldArray& FieldValue::array()
{
    // Asking for write access turns any other kind of value into an empty array and discards what
    // it held.
    if (type_ != ValueType::Array) {
        type_ = ValueType::Array;
        v_ = std::make_shared<FieldArray>();
    }
    auto& p = std::get<std::shared_ptr<FieldArray>>(v_);
    // Copies of a FieldValue share one list until this point. Call array() again after copying the
    // value, since a reference taken earlier points to the list both copies then share.
    if (p.use_count() > 1) p = std::make_shared<FieldArray>(*p);  // arrays are values in VB
    return *p;
}

bool FieldValue::operator==(const FieldValue& other) const
{
    // The tag decides first: Integer 1, Long 1 and Double 1 all differ, and so do Empty and Null.
    if (type_ != other.type_) return false;
    switch (type_) {
    case ValueType::Empty:
    case ValueType::Null:
        return true;
    case ValueType::Date: {
        const QDateTime& a = std::get<QDateTime>(v_);
        const QDateTime& b = std::get<QDateTime>(other.v_);
        return a.date() == b.date() && a.time() == b.time();
    }
    case ValueType::Array:
        // Compares element by element through this same operator, so nested arrays work as well.
        return array() == other.array();
    default:
        return v_ == other.v_;
    }
}

FieldValue FieldValue::Concat(const FieldValue& a, const FieldValue& b)
{
    if (a.isNull() && b.isNull()) return Null();
    // Goes through toString, so True & "x" gives "-1x", and Null with Empty gives an empty Text,
    // not Null.
    return FieldValue(a.toString() + b.toString());
}

}  // namespace dao
