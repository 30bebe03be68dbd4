// The VBA functions of Jet SQL with operands out of their range: each gives Jet's run-time error
// through the database layer (or its value), never a wrong value, a crash or an exception.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

using namespace dao;

namespace {

class JetFunctionErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::Create(QDir(blankor::test::NewTempDir("jetfn")).filePath("t.mdb"));
        // Columns without a declared type: "+" cannot know their types in advance.
        ASSERT_EQ(sqlite3_exec(db->Handle(),
                               "CREATE TABLE R (K INTEGER PRIMARY KEY, A, B);"
                               "INSERT INTO R VALUES (1, 9223372036854775807, 1), (2, 1, 2), (3, -9223372036854775807, -2);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    // The value of a Jet expression as text, "NULL", or "#" and the Jet error number.
    std::string Eval(const std::string& expr, const std::string& from = {})
    {
        try {
            auto rs = db->OpenRecordset(QString::fromStdString("SELECT " + expr + " AS v" + from), dbOpenSnapshot);
            if (rs->Eof()) return "no row";
            const FieldValue v = rs->Fields(0).Value();
            return v.isNull() ? "NULL" : v.toString().toStdString();
        } catch (const DaoError& e) {
            lastError = e.description().toStdString();
            return "#" + std::to_string(e.number());
        }
    }

    std::shared_ptr<Database> db;
    std::string lastError;
};

TEST_F(JetFunctionErrors, OutOfRangeOperandsGiveJetsErrors)
{
    const struct {
        const char* expr;
        const char* result;
    } cases[] = {
        // "\" and Mod: whole operands within 64 bits, a divisor that is not 0.
        {"1e300 \\ -1", "#6"},
        {"(-9223372036854775807 - 1) \\ -1", "#6"},
        {"(-9223372036854775807 - 1) Mod -1", "0"},
        {"-9223372036854775807 \\ 9223372036854775807", "-1"},
        {"9.3e18 \\ 1", "#6"},
        {"-1e19 Mod 3", "#6"},
        {"7 \\ 0", "#11"},
        {"7 Mod 0.4", "#11"},
        {"7.5 \\ 2", "4"},
        {"-7 Mod 3", "-1"},
        {"\"nan\" \\ 2", "#13"},
        {"Null Mod 2", "NULL"},
        // "/": a divisor of 0 is a division by zero, 0 / 0 an overflow, as VBA has them.
        {"7 / 0", "#11"},
        {"0 / 0", "#6"},
        {"\"nan\" / 2", "#13"},
        {"1e300 / 1e-300", "#6"},
        {"Null / 0", "NULL"},
        // Conversions: texts that are no number, values beyond the type.
        {"CInt(\"nan\")", "#13"},
        {"CInt(\"inf\")", "#13"},
        {"CLng(\"-Infinity\")", "#13"},
        {"CLng(\"1e400\")", "#6"},
        {"CDbl(\"1e-400\")", "0"},
        {"CInt(32767.5)", "#6"},
        {"CInt(-32768.5)", "-32768"},
        {"CLng(2147483647.4)", "2147483647"},
        {"Int(\"nan\")", "#13"},
        {"Str(\"inf\")", "#13"},
        {"Val(\"1e400\")", "#6"},
        {"Val(\" 1.5e1x\")", "15"},
        // Positions, lengths, counts and codes are Longs.
        {"Mid(\"abc\", \"nan\")", "#13"},
        {"Mid(\"abc\", 1E300, 2)", "#6"},
        {"Mid(\"abc\", 2147483648)", "#6"},
        {"Mid(\"abc\", 2147483647)", ""},
        {"Mid(\"abc\", 2, \"inf\")", "#13"},
        {"Mid(\"abc\", 2, 1e10)", "#6"},
        {"Mid(\"abc\", 2, 1e9)", "bc"},
        {"Mid(\"abc\", Null)", "#94"},
        {"Mid(\"abc\", 0)", "#5"},
        {"Left(\"abc\", \"nan\")", "#13"},
        {"Left(\"abc\", 1e10)", "#6"},
        {"Left(\"abc\", 2147483647)", "abc"},
        {"Right(\"abc\", -1)", "#5"},
        {"InStr(\"nan\", \"abc\", \"b\")", "#13"},
        {"InStr(1e300, \"abc\", \"b\")", "#6"},
        {"InStr(0, \"abc\", \"b\")", "#5"},
        {"InStr(2147483647, \"abc\", \"b\")", "0"},
        {"InStr(2, \"abcb\", \"b\")", "2"},
        {"Chr(\"nan\")", "#13"},
        {"Chr(1e300)", "#6"},
        {"Chr(65536)", "#5"},
        {"Chr(-1)", "#5"},
        {"Chr(65.5)", "B"},
        {"Space(\"nan\")", "#13"},
        {"Space(\"inf\")", "#13"},
        {"Space(1e10)", "#6"},
        {"Space(2000000000)", "#14"},
        {"Space(-1)", "#5"},
        {"\"[\" & Space(3) & \"]\"", "[   ]"},
        // DateSerial: Integer parts, a date of the years 100 to 9999.
        {"DateSerial(2020, 3000000000, 1)", "#6"},
        {"DateSerial(\"nan\", 1, 1)", "#13"},
        {"DateSerial(2020, 14, 1)", "01.02.2021"},
        {"DateSerial(2020, 1, 0)", "31.12.2019"},
        {"DateSerial(2020, -1, 31)", "01.12.2019"},
        {"DateSerial(99, 1, 1)", "01.01.1999"},
        {"DateSerial(9999, 12, 32)", "#5"},
        {"DateSerial(-1, 1, 1)", "#5"},
        {"DateSerial(2020, Null, 1)", "NULL"},
        // Date arithmetic stays within the dates.
        {"#1/1/2000# + 1e10", "#6"},
        {"#12/31/9999# + 1", "#6"},
        {"#1/1/2000# + 1", "02.01.2000"},
        // Round, "^".
        {"Round(2.5)", "2"},
        {"Round(1.2345, 2)", "1,23"},
        {"Round(1.5, 400)", "1,5"},
        {"Round(1, -1)", "#5"},
        {"Round(1, \"nan\")", "#13"},
        {"0 ^ -1", "#5"},
        {"(-8) ^ 0.5", "#5"},
        {"10 ^ 400", "#6"},
        {"2 ^ 10", "1024"},
        // "+" of two operands whose types only the row tells: a sum beyond 64 bits.
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    EXPECT_EQ(Eval("A + B", " FROM R WHERE K = 1"), "#6");
    EXPECT_EQ(Eval("A + B", " FROM R WHERE K = 2"), "3");
    EXPECT_EQ(Eval("A + B", " FROM R WHERE K = 3"), "#6");

    // The user reads the error's Russian description.
    EXPECT_EQ(Eval("1e300 \\ -1"), "#6");
    EXPECT_EQ(lastError, "Переполнение.");
    EXPECT_EQ(Eval("7 Mod 0"), "#11");
    EXPECT_EQ(lastError, "Деление на ноль.");
    EXPECT_EQ(Eval("CInt(\"nan\")"), "#13");
    EXPECT_EQ(lastError, "Несоответствие типа.");
}

// The functions as a file's own SQL calls them (a trigger or a view of the file, not the
// translator): the same errors, never a trap.
TEST_F(JetFunctionErrors, RawCallsGiveErrorsToo)
{
    const struct {
        const char* sql;
        int number;
    } cases[] = {
        {"SELECT jet_mod(-9223372036854775807-1, -1)", 0},
        {"SELECT jet_idiv(-9223372036854775807-1, -1)", 6},
        {"SELECT jet_idiv(1e999, 1)", 6},
        {"SELECT jet_mod(1, 0)", 11},
        {"SELECT jet_space('nan')", 13},
        {"SELECT jet_dateserial(2020, 3000000000, 1)", 6},
        {"SELECT jet_add(9223372036854775807, 1)", 6},
        {"SELECT jet_chr(1e999)", 6},
        {"SELECT jet_round(1, 9223372036854775807)", 6},
        {"SELECT jet_format(1e999, '0')", 6},
        {"SELECT jet_format(1, '0.' || replace(zeroblob(2000), x'00', '0'))", 0},
        {"SELECT jet_store('nan', 4)", 3464},
        {"SELECT jet_store('inf', 7)", 3464},
    };
    for (const auto& c : cases) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db->Handle(), c.sql, -1, &st, nullptr), SQLITE_OK) << c.sql;
        const int rc = sqlite3_step(st);
        const std::string msg = sqlite3_errmsg(db->Handle());
        sqlite3_finalize(st);
        if (c.number == 0) {
            EXPECT_EQ(rc, SQLITE_ROW) << c.sql << ": " << msg;
        } else {
            EXPECT_EQ(rc, SQLITE_ERROR) << c.sql;
            EXPECT_EQ(msg.substr(0, msg.find(' ')), std::to_string(c.number)) << c.sql << ": " << msg;
        }
    }
}

}  // namespace
