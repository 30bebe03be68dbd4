// The VBA functions of Jet SQL as registered on an SQLite connection.
#include "platform/dao/jet_sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>

#include <string>

namespace {

// Checks the Jet functions on a bare in-memory SQLite connection, without the Database class. Eval
// translates one Jet expression, runs it and returns the first column of the first row as text, so
// a test is mostly a table of expressions and expected texts. The functions have to be registered
// before Eval runs anything, and each test has its own connection.
class JetFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        dao::jet::RegisterFunctions(db_);
    }
    // sqlite3_close refuses while a statement is still open, which is why Eval finalizes its
    // statement before it returns.
    void TearDown() override { sqlite3_close(db_); }

    // The value of a Jet expression as text ("NULL" for Null, "ERROR" when SQLite reports one).
    std::string Eval(const std::string& expr, const std::string& from = {})
    {
        const std::string sql = dao::jet::Translate(QString::fromStdString("SELECT " + expr + " AS v" + from)).sql;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "PREPARE: " + sql;
        std::string out;
        const int rc = sqlite3_step(st);
        // The type is asked for first because sqlite3_column_text returns a null pointer for Null,
        // which must not reach std::string. A query without any row leaves the result empty, which
        // differs from "NULL".
        if (rc == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL ? "NULL"
                                                            : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else if (rc != SQLITE_DONE)
            out = "ERROR";
        sqlite3_finalize(st);
        return out;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(JetFunctionsTest, VbaSemantics)
{
    // Several pairs mark a boundary between similar functions: CInt rounds halves to the even
    // number (2.5 gives 2, 3.5 gives 4), Int rounds down while Fix cuts (-2.5 gives -3 and -2),
    // and CStr writes a decimal comma where Str keeps the point and puts a space before a positive
    // number.
    const struct {
        const char* expr;
        const char* value;
    } cases[] = {
        {"Val(\"  12abc\")", "12"},
        {"Val(\"1.5\")", "1.5"},
        {"Val(Null)", "NULL"},
        {"Mid(\"Привет\", 2)", "ривет"},
        {"Mid(\"Привет\", 2, 3)", "рив"},
        {"Mid(\"abc\", 5)", ""},
        {"Mid(\"abc\", 1E300, 2)", "ERROR"},
        {"Mid(\"abc\", 2, -1)", "ERROR"},
        {"Mid(\"abc\", 0)", "ERROR"},
        {"Mid(Null, 1)", "NULL"},
        {"InStr(\"a b c\", \" \")", "2"},
        {"InStr(3, \"a b c\", \" \")", "4"},
        {"InStr(\"abc\", \"B\")", "2"},
        {"InStr(\"абв\", \"Б\")", "2"},
        {"InStr(\"abc\", \"\")", "1"},
        {"InStr(\"abc\", \"x\")", "0"},
        {"InStr(Null, \"a\")", "NULL"},
        {"Left(\"Привет\", 3)", "При"},
        {"Right(\"Привет\", 2)", "ет"},
        {"Left(\"abc\", -1)", "ERROR"},
        {"Len(\"Привет\")", "6"},
        {"Len(Null)", "NULL"},
        {"Trim(\"  a  \")", "a"},
        {"LTrim(\"  a \")", "a "},
        {"RTrim(\" a  \")", " a"},
        {"UCase(\"әлия ёж\")", "ӘЛИЯ ЁЖ"},
        {"LCase(\"ЁЛКА Ұ\")", "ёлка ұ"},
        {"CStr(2.5)", "2,5"},
        {"CStr(12)", "12"},
        {"CInt(2.5)", "2"},
        {"CInt(3.5)", "4"},
        {"CLng(\"12,5\")", "12"},
        {"CInt(40000)", "ERROR"},
        {"CLng(\"abc\")", "ERROR"},
        {"CDbl(\"2,5\")", "2.5"},
        {"Str(5)", " 5"},
        {"Str(-5)", "-5"},
        {"Str(2.5)", " 2.5"},
        {"Format(#3/1/2024#, \"dd.mm.yyyy\")", "01.03.2024"},
        {"Format(#3/1/2024#, \"MM\\/dd\\/yyyy\")", "03/01/2024"},
        {"Format(#3/1/2024 14:05:09#, \"hh:nn:ss\")", "14:05:09"},
        {"Format(2.5, \"0.00\")", "2,50"},
        {"Format(7, \"000\")", "007"},
        {"Format(#3/1/2024#, \"yyyymmdd\")", "20240301"},
        {"Format(12.5, \"000000000000000.000\")", "000000000000012,500"},
        {"Year(#3/1/2024#)", "2024"},
        {"Month(#3/1/2024#)", "3"},
        {"Day(#3/1/2024#)", "1"},
        {"Year(Null)", "NULL"},
        {"StrComp(\"abc\", \"ABC\")", "0"},
        {"StrComp(\"a\", \"b\")", "-1"},
        {"StrComp(\"abc\", \"ABC\", 0)", "1"},
        {"IIf(Null, 1, 2)", "2"},
        {"IIf(\"\" & Null = \"\", \"да\", \"нет\")", "да"},
        {"Nz(Null, 5)", "5"},
        {"IsNull(Null)", "-1"},
        {"IsNull(0)", "0"},
        {"Int(-2.5)", "-3"},
        {"Fix(-2.5)", "-2"},
        {"Abs(-3)", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
    EXPECT_EQ(Eval("Date()"), QDate::currentDate().toString(u"yyyy-MM-dd").toStdString());
    EXPECT_EQ(Eval("Year(Now())"), std::to_string(QDate::currentDate().year()));
    // The same date reads yyyy-MM-dd as a bare result but dd.MM.yyyy once "&" has turned it into
    // text.
    EXPECT_EQ(Eval("\"\" & Date()"), QDate::currentDate().toString(u"dd.MM.yyyy").toStdString());
}

TEST_F(JetFunctionsTest, FirstAndLastTakeTheRowsInOrder)
{
    ASSERT_EQ(sqlite3_exec(db_,
                           "CREATE TABLE T (K INTEGER PRIMARY KEY, G INTEGER, V VARCHAR(5));"
                           "INSERT INTO T VALUES (1, 1, NULL), (2, 1, 'b'), (3, 1, 'c'), (4, 2, 'd');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // First takes the Null of row 1 instead of skipping to 'b', and "&" turns that Null into an
    // empty text, hence "|c". Count does skip it and gives 2.
    EXPECT_EQ(Eval("First(V) & \"|\" & Last(V)", " FROM T WHERE G=1"), "|c");
    EXPECT_EQ(Eval("Count(V)", " FROM T WHERE G=1"), "2");
    // No row has G=3, yet an aggregate without GROUP BY still returns one row, holding Null.
    EXPECT_EQ(Eval("First(V)", " FROM T WHERE G=3"), "NULL");
}

}  // namespace
