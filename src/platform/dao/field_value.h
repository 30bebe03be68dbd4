#pragma once
// FieldValue: the tagged value in which field values, list keys and intermediate results travel,
// with the conversions of Visual Basic that the rest of the program relies on.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

namespace dao {

class FieldValue;
using FieldArray = std::vector<FieldValue>;

enum class ValueType : std::uint8_t {
    Empty,    // never assigned (VB Empty)
    Null,     // a database Null
    Integer,  // 16-bit
    Long,     // 32-bit
    Double,
    Boolean,  // True is -1 when converted to a number
    Date,     // a date, with a time when one is set
    Text,
    Array,
};

class FieldValue {
public:
    FieldValue() = default;  // Empty
    FieldValue(bool v);
    FieldValue(std::int16_t v);
    FieldValue(int v);         // Long
    FieldValue(std::int64_t v);  // Long when it fits, else Double
    // qint64 and sqlite3_int64 where they are not std::int64_t.
    template <typename T, std::enable_if_t<std::is_same_v<T, long long> && !std::is_same_v<T, std::int64_t>, int> = 0>
    FieldValue(T v) : FieldValue(std::int64_t(v)) {}
    FieldValue(double v);
    FieldValue(const QDate& v);
    FieldValue(const QDateTime& v);
    FieldValue(const QString& v);
    FieldValue(const char* utf8);
    FieldValue(FieldArray v);

    static FieldValue Null();
    static FieldValue FromDateTime(const QDateTime& v) { return FieldValue(v); }

    ValueType type() const { return type_; }
    bool isEmpty() const { return type_ == ValueType::Empty; }
    bool isNull() const { return type_ == ValueType::Null; }
    bool isNumeric() const;  // Integer, Long, Double, Boolean
    bool isText() const { return type_ == ValueType::Text; }
    bool isDate() const { return type_ == ValueType::Date; }
    bool isArray() const { return type_ == ValueType::Array; }

    // VB conversions. Text: Null and Empty give "", a Boolean "-1"/"0" as Jet's & gives it
    // (use toVbText for VB's "True"/"False"), a date "dd.MM.yyyy" (with " hh:mm:ss" when a time is
    // set), a Double with a decimal comma and no trailing zeros.
    QString toString() const;
    QString toVbText() const;
    // Numbers: Null and Empty give 0; text is read as VB's Val reads it.
    double toDouble() const;
    std::int32_t toLong() const;  // rounded half to even, as CLng
    bool toBool() const;          // non-zero number, "True"/"-1" text
    QDateTime toDateTime() const; // invalid when not a date
    QDate toDate() const;
    const FieldArray& array() const;  // empty list when not an array
    FieldArray& array();

    // Same type and same value (Null equals Null here; this is not VB's three-valued "=").
    bool operator==(const FieldValue& other) const;
    bool operator!=(const FieldValue& other) const { return !(*this == other); }

    // Jet's "&": Null only when both sides are Null, otherwise Null counts as "".
    static FieldValue Concat(const FieldValue& a, const FieldValue& b);

private:
    ValueType type_ = ValueType::Empty;
    std::variant<std::monostate, std::int32_t, double, bool, QDateTime, QString,
                 std::shared_ptr<FieldArray>>
        v_;
};

// "" & value: the text that VB code gets when it appends the empty text.
inline QString Str(const FieldValue& v) { return v.toString(); }

}  // namespace dao
