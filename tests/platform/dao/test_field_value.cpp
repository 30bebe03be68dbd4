/*
 * Checks how a FieldValue converts to text, number, boolean and date, and how values are joined,
 * compared and copied. No database is involved and the tests share no state, so each can be read
 * and run alone. Text and number conversions run through tables of a value and its expected
 * result; the other rules are checked one by one. Output and input rules are not mirror images:
 * numbers are written with a decimal comma but read with a decimal point.
 */
#include "platform/dao/field_value.h"

#include <gtest/gtest.h>

using dao::FieldArray;
using dao::FieldValue;
using dao::ValueType;

TEST(FieldValue, TextAsAmpersandGivesIt)
{
    // The double sum 0.1 + 0.2 is slightly above 0.3 and still gives "0,3", so the text is rounded
    // to fewer digits than the double holds. Null and empty both give an empty text.
    const struct {
        FieldValue value;
        const char* text;
    } cases[] = {
        {FieldValue(), ""},
        {FieldValue::Null(), ""},
        {FieldValue(15), "15"},
        {FieldValue(std::int16_t(-7)), "-7"},
        {FieldValue(1.5), "1,5"},
        {FieldValue(0.1 + 0.2), "0,3"},
        {FieldValue(2.0), "2"},
        {FieldValue(0.00001), "1E-05"},
        {FieldValue(1e15), "1E+15"},
        {FieldValue(true), "-1"},
        {FieldValue(false), "0"},
        {FieldValue(QDate(2024, 3, 1)), "01.03.2024"},
        {FieldValue(QDateTime(QDate(2024, 3, 1), QTime(13, 5))), "01.03.2024 13:05:00"},
        {FieldValue("Иванов"), "Иванов"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.toString(), QString::fromUtf8(c.text)) << c.text;
    // toString gives a boolean as its number, -1 or 0; toVbText gives it as a word.
    EXPECT_EQ(FieldValue(true).toVbText(), "True");
    EXPECT_EQ(FieldValue(false).toVbText(), "False");
}

TEST(FieldValue, NumbersReadAsVbDoes)
{
    // Text is read up to the first character that cannot continue the number, with blanks skipped:
    // "1 2 3" is 123, "12,5" stops at the comma and gives 12, and "1e" gives 1. D marks an
    // exponent as E does, so "2D2" is 200. Dates count days from 30 December 1899, which makes 1
    // January 1900 day 2.
    const struct {
        FieldValue value;
        double number;
    } cases[] = {
        {FieldValue(" 12.5abc"), 12.5}, {FieldValue("1 2 3"), 123},  {FieldValue("&H10"), 16},
        {FieldValue("1e3"), 1000},      {FieldValue("2D2"), 200},    {FieldValue("abc"), 0},
        {FieldValue("-4"), -4},         {FieldValue("12,5"), 12},    {FieldValue::Null(), 0},
        {FieldValue(), 0},              {FieldValue(true), -1},      {FieldValue(QDate(1900, 1, 1)), 2},
        {FieldValue("\t\n7"), 7},       {FieldValue("1e"), 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.value.toDouble(), c.number) << c.value.toString().toStdString();

    // CLng rounds half to even.
    EXPECT_EQ(FieldValue(2.5).toLong(), 2);
    EXPECT_EQ(FieldValue(3.5).toLong(), 4);
    EXPECT_EQ(FieldValue(-2.5).toLong(), -2);
    // The text is read as 7.5 first and then rounded to the even neighbour, 8.
    EXPECT_EQ(FieldValue("7.5").toLong(), 8);
}

TEST(FieldValue, BooleansAndDates)
{
    EXPECT_TRUE(FieldValue("True").toBool());
    EXPECT_TRUE(FieldValue("-1").toBool());
    EXPECT_FALSE(FieldValue("False").toBool());
    EXPECT_FALSE(FieldValue("0").toBool());
    EXPECT_TRUE(FieldValue("истина").toBool());
    EXPECT_FALSE(FieldValue("Ложь").toBool());
    EXPECT_FALSE(FieldValue::Null().toBool());
    EXPECT_TRUE(FieldValue(5).toBool());

    EXPECT_EQ(FieldValue("01.03.2024").toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(FieldValue("2024-03-01").toDate(), QDate(2024, 3, 1));
    // 45352 is the count of days from 30 December 1899 to 1 March 2024.
    EXPECT_EQ(FieldValue(45352.0).toDate(), QDate(2024, 3, 1));
    EXPECT_FALSE(FieldValue("abc").toDateTime().isValid());
    // An invalid QDate becomes Null, not a date value.
    EXPECT_TRUE(FieldValue(QDate()).isNull());
}

TEST(FieldValue, ConcatAndEquality)
{
    // Null survives only when both sides are Null; beside a text it counts as empty. Two empty
    // values join to an empty text, not to Null.
    EXPECT_TRUE(FieldValue::Concat(FieldValue::Null(), FieldValue::Null()).isNull());
    EXPECT_EQ(FieldValue::Concat(FieldValue::Null(), FieldValue("a")), FieldValue("a"));
    EXPECT_EQ(FieldValue::Concat(FieldValue(1), FieldValue(true)), FieldValue("1-1"));
    EXPECT_EQ(FieldValue::Concat(FieldValue(), FieldValue()), FieldValue(""));

    EXPECT_EQ(FieldValue::Null(), FieldValue::Null());
    EXPECT_NE(FieldValue::Null(), FieldValue(""));
    // Equality compares the type too, so a Long 1 and an Integer 1 differ.
    EXPECT_NE(FieldValue(1), FieldValue(std::int16_t(1)));
    EXPECT_EQ(FieldValue(std::int64_t(5)).type(), ValueType::Long);
    // A 64-bit integer becomes a Long if it fits 32 bits; 5000000000 is above 2147483647 and
    // becomes a Double.
    EXPECT_EQ(FieldValue(std::int64_t(5000000000LL)).type(), ValueType::Double);
    EXPECT_EQ(FieldValue(qint64(7)), FieldValue(7));
}

TEST(FieldValue, ArraysAreValues)
{
    FieldValue a(FieldArray{FieldValue(1), FieldValue("x")});
    FieldValue b = a;
    // Growing the copy must leave the original at two elements.
    b.array().push_back(FieldValue(3));
    EXPECT_EQ(a.array().size(), 2u);
    EXPECT_EQ(b.array().size(), 3u);
    EXPECT_TRUE(FieldValue("x").array().empty());
}
