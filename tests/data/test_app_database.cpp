/*
 * Tests the helpers that read the program's database through the global AppDatabase, and a few
 * that need no database. The fixture creates a database file, fills one small table and puts the
 * open database into the global, where the helpers find it; closing sets the global back to null.
 * The plain readers turn a failure into an empty text or a zero count, while their Try forms
 * return no value, and the tests compare the two.
 */
#include "data/app_database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using dao::FieldArray;
using dao::FieldValue;

namespace {

class AppDatabaseTest : public ::testing::Test {
protected:
    // The tests rely on the insert order: IDG counts up by itself, so the three rows get 1, 2 and
    // 3. The second has a Null KURS for the Null case.
    void SetUp() override
    {
        const QString path = QDir(blankor::test::NewTempDir("app")).filePath("app.db");
        auto db = dao::Database::Create(path);
        dao::TableDef t;
        t.name = "SPGRUP";
        t.fields = {{"IDG", dao::dbLong, 4, dao::dbAutoIncrField | dao::dbFixedField},
                    {"NAIM", dao::dbText, 50, dao::dbVariableField},
                    {"KURS", dao::dbInteger, 2, dao::dbFixedField}};
        db->CreateTable(t);
        db->BeginTrans();
        db->Execute("INSERT INTO SPGRUP (NAIM, KURS) VALUES ('ПИ-21', 1)");
        db->Execute("INSERT INTO SPGRUP (NAIM, KURS) VALUES ('ЭК-22', NULL)");
        db->Execute("INSERT INTO SPGRUP (NAIM, KURS) VALUES ('БУ-23', 3)");
        db->CommitTrans();
        // Set only after the commit, so the helpers never meet a half-filled table.
        AppDatabase = db;
    }
    // Also runs after a test that has closed the database itself, so closing must bear being
    // repeated.
    void TearDown() override { CloseDatabase(); }
};

}  // namespace

TEST_F(AppDatabaseTest, GetSqlValueOutcomes)
{
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = 1", "NAIM"), FieldValue("ПИ-21"));
    // The field is found whatever its case, and a dbInteger column comes back as a 16-bit value.
    EXPECT_EQ(GetSqlValue("SELECT * FROM SPGRUP WHERE IDG = 1", "kurs"), FieldValue(std::int16_t(1)));
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = ?", "NAIM", {FieldValue(3)}), FieldValue("БУ-23"));
    // Several rows: the first in the query's order.
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP ORDER BY NAIM DESC", "NAIM"), FieldValue("ЭК-22"));
    // No row: the empty text, not Null and not 0; a Null field: Null.
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = 99", "NAIM"), FieldValue(""));
    EXPECT_TRUE(GetSqlValue("SELECT KURS FROM SPGRUP WHERE IDG = 2", "KURS").isNull());
    // Failures: the empty text.
    for (const auto& [sql, field] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SELECT NAIM FROM SPGRUP", "NOSUCH"},
             {"SELECT NAIM FROM SPGRUPP", "NAIM"},
             {"SELEC NAIM FROM SPGRUP", "NAIM"},
             {"SELECT NAIM FROM SPGRUP WHERE IDG = ?", "NAIM"}}) {
        // The plain form gives the same empty text as for a query without rows; only the Try form
        // shows the failure. A placeholder left without its parameter counts as one too.
        EXPECT_EQ(GetSqlValue(sql, field), FieldValue("")) << sql;
        EXPECT_FALSE(TryGetSqlValue(sql, field).has_value()) << sql;
    }
    // A check can tell "no row" from a failure.
    EXPECT_EQ(TryGetSqlValue("SELECT NAIM FROM SPGRUP WHERE NAIM = ?", "NAIM", {FieldValue("нет")}), FieldValue(""));

    // A value written a moment before is seen.
    AppDatabase->Execute("UPDATE SPGRUP SET NAIM = 'ПИ-31' WHERE IDG = 1");
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = 1", "NAIM"), FieldValue("ПИ-31"));

    CloseDatabase();
    EXPECT_EQ(AppDatabase, nullptr);
    // With no database open the readers still answer as for any failure instead of throwing.
    EXPECT_EQ(GetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = 1", "NAIM"), FieldValue(""));
    EXPECT_FALSE(TryGetSqlValue("SELECT NAIM FROM SPGRUP WHERE IDG = 1", "NAIM").has_value());
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPGRUP"), 0);
    CloseDatabase();  // nothing to close
}

TEST_F(AppDatabaseTest, GetRecordCount)
{
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPGRUP"), 3);
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPGRUP WHERE IDG > 5"), 0);
    EXPECT_EQ(GetRecordCount("SELECT * FROM SPGRUP WHERE KURS = ?", {FieldValue(3)}), 1);
    // Zero here means a failed query, above it meant no matching rows; TryGetRecordCount separates
    // the two.
    EXPECT_EQ(GetRecordCount("SELECT * FROM NOSUCH"), 0);
    EXPECT_FALSE(TryGetRecordCount("SELECT * FROM NOSUCH").has_value());
}

TEST_F(AppDatabaseTest, CloseRecordsetTwice)
{
    // CloseRecordset clears the caller's own variable, so the second call receives null and must
    // leave it so.
    auto rs = AppDatabase->OpenRecordset("SPGRUP");
    CloseRecordset(rs);
    EXPECT_EQ(rs, nullptr);
    CloseRecordset(rs);
    EXPECT_EQ(rs, nullptr);
}

TEST(AppDatabaseHelpers, KeyToId)
{
    // A text key needs a capital R: "r15" gives 0. A later R is passed over, so "R1R2" gives 12,
    // and a number comes back with its value unchanged.
    const struct {
        FieldValue key;
        double id;
    } cases[] = {{FieldValue("R15"), 15}, {FieldValue("R"), 0},    {FieldValue(""), 0},
                 {FieldValue("r15"), 0},  {FieldValue("R1R2"), 12}, {FieldValue("R 7"), 7},
                 {FieldValue("R-5"), 0},  {FieldValue(42), 42}};
    for (const auto& c : cases) EXPECT_EQ(KeyToId(c.key), FieldValue(c.id)) << c.key.toString().toStdString();
    // A Null key gives Empty, which callers can tell from the 0 of a text without a usable number.
    EXPECT_TRUE(KeyToId(FieldValue::Null()).isEmpty());
}

TEST(AppDatabaseHelpers, SafeUBoundAndDigitsOnly)
{
    // The result is the last index, not the count: one element gives 0, while an empty array and a
    // value that is no array both give -1.
    EXPECT_EQ(SafeUBound(FieldValue()), -1);
    EXPECT_EQ(SafeUBound(FieldValue(FieldArray{})), -1);
    EXPECT_EQ(SafeUBound(FieldValue(FieldArray{FieldValue(1)})), 0);
    EXPECT_EQ(SafeUBound(FieldValue("abc")), -1);

    EXPECT_EQ(DigitsOnly("№ 12-34б"), "1234");
    EXPECT_EQ(DigitsOnly(""), "");
    EXPECT_EQ(DigitsOnly("без цифр"), "");
    EXPECT_EQ(DigitsOnly("١٢3"), "3");  // other scripts' digits are dropped
}
