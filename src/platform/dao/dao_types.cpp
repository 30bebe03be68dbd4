// Declared types, value conversions and binding between FieldValue and SQLite.
#include "platform/dao/dao_internal.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <cmath>
#include <limits>

namespace dao::detail {

// Carries values between SQLite's storage and the program's FieldValue in both directions. On the
// way out, ReadColumn takes a result column's storage class and raw value and passes them to
// Convert, which the column's Conv steers; ConvertedText and AppendConvertedText give the same
// result as text, with shortcuts for common kinds. On the way in, CoerceForColumn fits a value to
// a Jet column type or throws, and BindValue writes a FieldValue into a statement parameter. Dates
// are stored as ISO text, so IsoText and ParseIso have to agree on the format.
QString QuoteIdent(const QString& name)
{
    QString n = name;
    // An inner quote is doubled, as SQL requires: a"b becomes "a""b". Without this the name would
    // end at its own quote.
    n.replace('"', QLatin1String("\"\""));
    return '"' + n + '"';
}

// Trimming comes before the bracket test, so " [Orders] " and "orders" both give ORDERS. One pair
// of brackets is removed, and spaces inside it stay part of the key. The length test keeps a lone
// "[" as it is.
QString NameKey(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith('[') && n.endsWith(']')) n = n.mid(1, n.size() - 2);
    return n.toUpper();
}

JetColumnType FromDeclaredType(const QString& declared, bool counter)
{
    const jet::JetFieldType t = jet::FieldTypeFromDeclared(declared, counter);
    return {t.type, t.size, t.attributes};
}

QString ColumnDefinitionSql(const FieldDef& f)
{
    return QString::fromStdString(jet::ColumnDefinition(f.name, f.type, f.size, f.attributes));
}

// dbByte shares Conv::Integer because both fit a 16-bit value. A type not listed here gets Auto,
// where the stored value itself decides what comes back.
Conv ConvForJetType(int t)
{
    switch (t) {
    case dbBoolean: return Conv::Boolean;
    case dbByte:
    case dbInteger: return Conv::Integer;
    case dbLong: return Conv::Long;
    case dbCurrency:
    case dbSingle:
    case dbDouble: return Conv::Double;
    case dbDate: return Conv::Date;
    case dbText:
    case dbMemo: return Conv::Text;
    default: return Conv::Auto;
    }
}

namespace {

// Reads exactly n bytes without looking for a terminator, so the caller must know they exist. One
// non-digit makes the whole result -1, which cannot be mistaken for a value since a sign is not
// accepted.
inline int Digits(const unsigned char* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (also with "T"), else an invalid value.
QDateTime ParseIso(const unsigned char* s, int n)
{
    // The length is settled before any byte is indexed; the fixed positions below rely on it. 16
    // is the form without seconds, "2024-03-05 14:30".
    if (n != 10 && n != 19 && n != 16) return {};
    if (s[4] != '-' || s[7] != '-') return {};
    const int y = Digits(s, 4), m = Digits(s + 5, 2), d = Digits(s + 8, 2);
    if (y < 0 || m < 0 || d < 0) return {};
    const QDate date(y, m, d);
    if (!date.isValid()) return {};
    // UTC has no daylight-saving gaps, so each stored wall-clock time stays valid and unshifted.
    if (n == 10) return QDateTime(date, QTime(0, 0), Qt::UTC);
    if (s[10] != ' ' && s[10] != 'T') return {};
    const int hh = Digits(s + 11, 2), mm = Digits(s + 14, 2);
    const int ss = n == 19 ? Digits(s + 17, 2) : 0;
    if (hh < 0 || mm < 0 || ss < 0 || s[13] != ':' || (n == 19 && s[16] != ':')) return {};
    const QTime time(hh, mm, ss);
    if (!time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

// On false, out may already have been overwritten, so callers must look at the result first.
bool ParseNumber(const QString& text, double& out)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Decimal commas are accepted: "1,5" gives 1.5. Grouped digits are not: "1,234.5" turns into
    // "1.234.5" and fails.
    t.replace(',', '.');
    bool ok = false;
    out = t.toDouble(&ok);
    // "nan" and "inf" are words, not numbers; a number beyond Double's range does not convert.
    return ok && std::isfinite(out);
}

}  // namespace

std::atomic<std::int64_t> g_textBytesConverted{0};
std::atomic<std::int64_t> g_longTextBytesCopied{0};

// Turns one stored value into what the column's type promises. SQLite lets a column hold a value
// of another storage class, so every conv must cope with each kind; where the value does not fit
// the type, it comes back by its storage class instead of being lost.
FieldValue Convert(int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv)
{
    auto textValue = [&] {
        // Relaxed order is enough: this is a running total and no other data is published through
        // it.
        g_textBytesConverted.fetch_add(len, std::memory_order_relaxed);
        return FieldValue(QString::fromUtf8(text, len));
    };
    auto byStorage = [&] {
        switch (kind) {
        case SQLITE_INTEGER: return FieldValue(std::int64_t(i));
        case SQLITE_FLOAT: return FieldValue(d);
        default: return textValue();
        }
    };
    // Null is handled before conv is looked at, so a Null in a Boolean column stays Null and does
    // not become False.
    if (kind == SQLITE_NULL) return FieldValue::Null();
    switch (conv) {
    case Conv::Text:
        if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) return textValue();
        if (kind == SQLITE_INTEGER) return FieldValue(QString::number(i));
        return FieldValue(FieldValue(d).toString());
    case Conv::Long:
        return byStorage();
    case Conv::Integer:
        // A number outside 16 bits is not cut down: 40000 in such a column comes back through
        // byStorage with its full value.
        if (kind == SQLITE_INTEGER && i >= -32768 && i <= 32767) return FieldValue(std::int16_t(i));
        return byStorage();
    case Conv::Double:
        if (kind == SQLITE_INTEGER) return FieldValue(double(i));
        return byStorage();
    case Conv::Boolean:
        if (kind == SQLITE_INTEGER) return FieldValue(i != 0);
        if (kind == SQLITE_FLOAT) return FieldValue(d != 0);
        return FieldValue(textValue().toBool());
    case Conv::Date:
        if (kind == SQLITE_TEXT) {
            // Text that is no valid date, such as "2024-13-05", is returned as text, so the reader
            // still sees what is stored.
            const QDateTime dt = ParseIso(reinterpret_cast<const unsigned char*>(text), len);
            if (dt.isValid()) return FieldValue(dt);
            return textValue();
        }
        // A number in a date column is taken as a date serial, by way of FieldValue's own
        // conversion from Double.
        if (kind == SQLITE_INTEGER) return FieldValue(FieldValue(double(i)).toDateTime());
        if (kind == SQLITE_FLOAT) return FieldValue(FieldValue(d).toDateTime());
        return textValue();
    case Conv::Auto:
        // A calculated column (Max, First, IIf, Nz over a date column) gives a date back the
        // way the file stores dates.
        if (kind == SQLITE_TEXT && (len == 10 || len == 19) && text[4] == '-') {
            const QDateTime dt = ParseIso(reinterpret_cast<const unsigned char*>(text), len);
            if (dt.isValid()) return FieldValue(dt);
        }
        return byStorage();
    }
    return FieldValue::Null();
}

// The shortcuts here must give the same text as Convert(...).toString(); whatever they do not
// cover falls out of the switch to that call at the end.
QString ConvertedText(int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv)
{
    switch (kind) {
    case SQLITE_NULL: return QString();
    case SQLITE_INTEGER:
        // Double, Boolean and Date columns show an integer in another form, and values beyond 32
        // bits are left to FieldValue's formatting, so these go the long way.
        if (conv != Conv::Double && conv != Conv::Boolean && conv != Conv::Date && i >= INT32_MIN && i <= INT32_MAX)
            return QString::number(i);
        break;
    case SQLITE_TEXT:
        switch (conv) {
        case Conv::Text:
        case Conv::Long:
        case Conv::Integer:
        case Conv::Double: return QString::fromUtf8(text, len);
        case Conv::Auto:
            // A text shaped like a date leaves the shortcut, since Convert may turn it into a date
            // that prints differently.
            if (!((len == 10 || len == 19) && text[4] == '-')) return QString::fromUtf8(text, len);
            break;
        case Conv::Date:
            // Only the date-only form is rearranged here; a text with a time goes through Convert.
            if (len == 10) {
                const auto* s = reinterpret_cast<const unsigned char*>(text);
                const int y = Digits(s, 4), m = Digits(s + 5, 2), dd = Digits(s + 8, 2);
                if (s[4] != '-' || s[7] != '-' || y < 0 || m < 0 || dd < 0 || !QDate::isValid(y, m, dd))
                    return QString::fromUtf8(text, len);
                // The stored digits are copied into their new places, "2024-03-05" giving
                // "05.03.2024", without building a QDateTime. Years below 1000 are left to the
                // general conversion.
                if (y >= 1000) {
                    // dd.MM.yyyy
                    const char16_t out[10] = {char16_t(s[8]), char16_t(s[9]), u'.', char16_t(s[5]), char16_t(s[6]),
                                              u'.', char16_t(s[0]), char16_t(s[1]), char16_t(s[2]), char16_t(s[3])};
                    return QString(reinterpret_cast<const QChar*>(out), 10);
                }
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
    return Convert(kind, i, d, text, len, conv).toString();
}

void AppendConvertedText(QString& to, int kind, sqlite3_int64 i, double d, const char* text, int len, Conv conv)
{
    // These are the cases in which ConvertedText returns the text unchanged; the two conditions
    // must be altered together, or appending and converting would give different results.
    const bool plain = kind == SQLITE_TEXT &&
                       (conv == Conv::Text || conv == Conv::Long || conv == Conv::Integer || conv == Conv::Double ||
                        (conv == Conv::Auto && !((len == 10 || len == 19) && text[4] == '-')));
    if (!plain) {
        to += ConvertedText(kind, i, d, text, len, conv);
        return;
    }
    // The UTF-8 bytes decoded in place, as QString::fromUtf8 decodes them.
    const qsizetype at = to.size();
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so len units are enough room.
    // "Да" is 4 bytes but 2 units; the truncate below drops the 2 left over.
    to.resize(at + len);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QChar* end = decoder.appendToBuffer(to.data() + at, QByteArrayView(text, len));
    to.truncate(end - to.constData());
}

FieldValue ReadColumn(sqlite3_stmt* st, int col, Conv conv)
{
    // The type is asked for first, because SQLite leaves it undefined once a column call has
    // converted the value.
    const int t = sqlite3_column_type(st, col);
    switch (t) {
    case SQLITE_NULL: return FieldValue::Null();
    case SQLITE_INTEGER: return Convert(t, sqlite3_column_int64(st, col), 0, nullptr, 0, conv);
    case SQLITE_FLOAT: return Convert(t, 0, sqlite3_column_double(st, col), nullptr, 0, conv);
    default: {
        // sqlite3_column_text goes before sqlite3_column_bytes, so the length is that of the UTF-8
        // text. Blobs come this way too but keep their kind, so Convert does not try them as
        // dates.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return Convert(t, 0, 0, p, sqlite3_column_bytes(st, col), conv);
    }
    }
}

static QByteArray IsoText(const QDateTime& dt)
{
    // Midnight is stored as the date alone, so a value without a time gets the 10-character form
    // and others the 19-character one. ParseIso reads both.
    if (dt.time().isValid() && dt.time() != QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
    return dt.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

// Index counts from 1, as SQLite numbers parameters. Empty and Null are both stored as NULL; an
// array has no stored form and throws 3464.
void BindValue(sqlite3_stmt* st, int index, const FieldValue& v)
{
    switch (v.type()) {
    case ValueType::Empty:
    case ValueType::Null: sqlite3_bind_null(st, index); break;
    case ValueType::Integer:
    case ValueType::Long: sqlite3_bind_int64(st, index, v.toLong()); break;
    case ValueType::Double: sqlite3_bind_double(st, index, v.toDouble()); break;
    // True is stored as -1, VB's value for it. Reading accepts any nonzero number as True.
    case ValueType::Boolean: sqlite3_bind_int(st, index, v.toBool() ? -1 : 0); break;
    case ValueType::Date: {
        const QByteArray b = IsoText(v.toDateTime());
        // SQLITE_TRANSIENT makes SQLite take its own copy; b is destroyed at the end of this
        // block, before the statement is stepped.
        sqlite3_bind_text(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Text: {
        const QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case ValueType::Array: throw DaoError::Make(err::DataTypeMismatch);
    }
}

FieldValue CoerceForColumn(const FieldValue& v, int jetType, int size)
{
    // Null passes for every column type; whether the column allows it is not decided here.
    if (v.isNull() || v.isEmpty()) return FieldValue::Null();
    if (v.isArray()) throw DaoError::Make(err::DataTypeConversion);
    // Gives the value as a Double: numbers and dates directly, other values by parsing their text.
    // False means there is no number in it, and out is then not to be used.
    auto number = [&](double& out) {
        if (v.isNumeric()) {
            out = v.toDouble();
            return true;
        }
        if (v.isDate()) {
            out = v.toDouble();
            return true;
        }
        return ParseNumber(v.toString(), out);
    };
    switch (jetType) {
    case dbText:
    case dbMemo: {
        const QString s = v.toString();
        if (jetType == dbText && size > 0) {
            qsizetype chars = s.size();
            // Size counts characters, while QString counts UTF-16 units. A character outside the
            // basic plane takes two units, so its low surrogate is not counted.
            for (QChar c : s)
                if (c.isLowSurrogate()) --chars;
            if (chars > size) throw DaoError::Make(err::FieldTooSmall);
        }
        return FieldValue(s);
    }
    case dbBoolean: {
        if (v.type() == ValueType::Boolean) return v;
        if (v.isNumeric()) return FieldValue(v.toDouble() != 0);
        const QString t = v.toString().trimmed();
        // Words are tried before numbers, in English and Russian and in any letter case. Other
        // text must parse as a number: "2" gives True, "0" False, "maybe" throws 3421.
        for (const char* yes : {"True", "Да", "Yes", "On", "Истина"})
            if (t.compare(QString::fromUtf8(yes), Qt::CaseInsensitive) == 0) return FieldValue(true);
        for (const char* no : {"False", "Нет", "No", "Off", "Ложь"})
            if (t.compare(QString::fromUtf8(no), Qt::CaseInsensitive) == 0) return FieldValue(false);
        double d = 0;
        if (number(d)) return FieldValue(d != 0);
        throw DaoError::Make(err::DataTypeConversion);
    }
    case dbByte:
    case dbInteger:
    case dbLong: {
        double d = 0;
        if (!number(d)) throw DaoError::Make(err::DataTypeConversion);
        // In the default rounding mode halves go to the even neighbour, as in VB: 2.5 gives 2 and
        // 3.5 gives 4.
        const double r = std::nearbyint(d);
        const double lo = jetType == dbByte ? 0 : jetType == dbInteger ? -32768 : -2147483648.0;
        const double hi = jetType == dbByte ? 255 : jetType == dbInteger ? 32767 : 2147483647.0;
        // The range is tested after rounding: for dbInteger 32767.4 fits as 32767, but 32767.5
        // rounds to 32768 and throws 3349. Written as a negated condition, it also catches NaN,
        // which fails both comparisons and must not reach the cast.
        if (!(r >= lo && r <= hi)) throw DaoError::Make(err::FieldOverflow);
        if (jetType == dbLong) return FieldValue(int(r));
        return FieldValue(std::int16_t(r));
    }
    case dbSingle:
    case dbDouble:
    case dbCurrency: {
        double d = 0;
        if (!number(d)) throw DaoError::Make(err::DataTypeConversion);
        // ParseNumber already refuses infinite values in text, so this concerns values that arrive
        // as numbers.
        if (!std::isfinite(d)) throw DaoError::Make(err::FieldOverflow);
        return FieldValue(d);
    }
    case dbDate: {
        if (v.isDate()) return v;
        // Numbers and text both go through FieldValue's date conversion; a result that is no valid
        // date throws 3421.
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) throw DaoError::Make(err::DataTypeConversion);
        return FieldValue(dt);
    }
    default:
        return v;
    }
}

}  // namespace dao::detail
