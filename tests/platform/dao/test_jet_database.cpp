// Jet SQL through the database layer: DDL as the schema writes it, the program's queries,
// bound parameters and the crosstab of the registration books.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace dao;

namespace {

// Runs Jet SQL through Database on a new file for each test: SetUp creates the file, then the
// tables, then the rows, and the tests read them back with OpenRecordset or provoke a DaoError
// from Execute. Translation, parameter binding, result types and error numbers are thus checked
// together. The expected values depend on the counter numbers that SetUp's insert order produces.
class JetDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::Create(QDir(blankor::test::NewTempDir("jet")).filePath("t.mdb"));
        for (const char* ddl : {
                 "CREATE TABLE SPBALL ([IDB] COUNTER, [OCEN] STRING(1), [OCENKZ] STRING(1), [NAIM] STRING(100), [NAIMKZ] STRING(100));",
                 "CREATE INDEX PrimaryKey ON SPBALL (IDB) WITH PRIMARY;",
                 "CREATE TABLE SPSTUD ([ID] COUNTER, [IDG] INTEGER, [FAM] STRING(50), [otl] BIT, [Dat] DATETIME);",
                 "CREATE INDEX PrimaryKey ON SPSTUD (ID) WITH PRIMARY;",
                 "CREATE TABLE SPPRED ([IDD] COUNTER, [NAIM] STRING(255), [isnotpred] BIT);",
                 "CREATE TABLE EXAM ([IDE] COUNTER, [ID] INTEGER, [IDD] INTEGER, [IDB] INTEGER, [CH] STRING(20), [viddokum] SMALLINT);",
                 "CREATE INDEX PrimaryKey ON EXAM (IDE) WITH PRIMARY;",
             })
            db->Execute(QString::fromUtf8(ddl));
        // Order matters: the COUNTER columns number the rows 1, 2, 3 as they go in, and the EXAM
        // rows name their partners by those numbers. IDB 2 is mark "5", IDB 3 is mark "4" and IDD
        // 2 is "Раздел", the entry with isnotpred True. A row inserted ahead of these would shift
        // the expected results.
        for (const char* row : {
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"х\", \"х\")",
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"5\", \"отлично\")",
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"4\", \"хорошо\")",
                 "INSERT INTO SPSTUD (IDG, FAM, otl, Dat) VALUES (1, \"Иванов\", True, #6/30/2024#)",
                 "INSERT INTO SPSTUD (IDG, FAM, otl) VALUES (1, \"ахметова\", False)",
                 "INSERT INTO SPPRED (NAIM, isnotpred) VALUES (\"Математика\", False)",
                 "INSERT INTO SPPRED (NAIM, isnotpred) VALUES (\"Раздел\", True)",
                 "INSERT INTO SPPRED (NAIM, isnotpred) VALUES (\"Физика\", False)",
                 "INSERT INTO EXAM (ID, IDD, IDB, CH, viddokum) VALUES (1, 1, 2, \"72\", 0)",
                 "INSERT INTO EXAM (ID, IDD, IDB, CH, viddokum) VALUES (1, 3, 3, \"36\", 0)",
                 "INSERT INTO EXAM (ID, IDD, IDB, CH, viddokum) VALUES (1, 1, 3, \"72\", 0)",
                 "INSERT INTO EXAM (ID, IDD, IDB, CH, viddokum) VALUES (2, 3, 2, \"36\", 0)",
                 "INSERT INTO EXAM (ID, IDD, IDB, CH, viddokum) VALUES (2, 2, 1, Null, 0)",
             })
            db->Execute(QString::fromUtf8(row));
    }

    std::shared_ptr<Database> db;
};

TEST_F(JetDatabaseTest, CountAliasInBracketsReadsBothWays)
{
    auto rs = db->OpenRecordset("SELECT Count(EXAM.IDE) AS [CountID] From EXAM WHERE (((EXAM.ID)=1));", dbOpenSnapshot);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("[CountID]").Value().toLong(), 3);
    EXPECT_EQ(rs->Fields("CountID").Value().toLong(), 3);
}

TEST_F(JetDatabaseTest, TypedValuesAndParameters)
{
    // The pattern arrives as the bound value of the ?, not as SQL text, and its * still works as
    // Jet's wildcard. "ахметова" does not match, so one row is left and MoveNext runs straight to
    // Eof.
    auto rs = db->OpenRecordset(
        "SELECT FAM & \" \" & Dat & \" \" & otl AS t, IIf([otl],\"Да\",\"\") AS otls FROM SPSTUD WHERE FAM Like ? ORDER BY FAM;",
        dbOpenSnapshot, {FieldValue(QStringLiteral("И*"))});
    ASSERT_FALSE(rs->Eof());
    // Inside "&" a date is written day first with dots and True becomes -1, although the inserted
    // literal #6/30/2024# is month first.
    EXPECT_EQ(rs->Fields("t").Value().toString(), QStringLiteral("Иванов 30.06.2024 -1"));
    EXPECT_EQ(rs->Fields("otls").Value().toString(), QStringLiteral("Да"));
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());

    auto all = db->OpenRecordset("SELECT FAM FROM SPSTUD ORDER BY FAM", dbOpenSnapshot);
    // In plain code point order the capital "И" would come before the small "а", so "ахметова" in
    // front shows that ORDER BY ignores case.
    EXPECT_EQ(all->Fields("FAM").Value().toString(), QStringLiteral("ахметова"));
}

TEST_F(JetDatabaseTest, TooLongTextIs3163)
{
    try {
        // OCEN is STRING(1) and "55" has two characters. Without ADD_FAILURE a successful insert
        // would skip the catch block and pass unnoticed.
        db->Execute("INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"55\", \"пять\")");
        ADD_FAILURE() << "inserted";
    } catch (const DaoError& e) {
        EXPECT_EQ(e.number(), err::FieldTooSmall);
    }
    try {
        db->Execute("SELECT * FROM SPBALL WHERE OCEN = \"5");
        ADD_FAILURE() << "translated";
    } catch (const DaoError& e) {
        EXPECT_EQ(e.number(), err::SyntaxError);
    }
}

TEST_F(JetDatabaseTest, CrosstabOfGrades)
{
    auto rs = db->OpenRecordset(
        "TRANSFORM First(SPBALL.OCEN) AS [FOCEN] SELECT SPSTUD.ID FROM ((EXAM INNER JOIN SPSTUD ON EXAM.ID = SPSTUD.ID) "
        "INNER JOIN SPBALL ON EXAM.IDB = SPBALL.IDB) INNER JOIN SPPRED ON EXAM.IDD = SPPRED.IDD  Where Not sppred.isnotpred  "
        "and viddokum = 0 GROUP BY SPSTUD.ID, SPSTUD.FAM ORDER BY SPSTUD.FAM, cstr([SPPRED].[NAIM] & \" (\" & EXAM.ch & \")\") "
        "PIVOT cstr([SPPRED].[NAIM] & \" (\" & EXAM.ch & \")\");",
        dbOpenSnapshot);
    // ID plus one column per heading. The Where drops the "Раздел" row before headings are
    // collected; otherwise a fourth column "Раздел ()" would appear.
    ASSERT_EQ(rs->FieldCount(), 3);
    EXPECT_EQ(rs->Fields(1).Name(), QStringLiteral("Математика (72)"));
    EXPECT_EQ(rs->Fields(2).Name(), QStringLiteral("Физика (36)"));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields("ID").Value().toLong(), 2);  // "ахметова" sorts first
    // Student 2 has no row for "Математика (72)", and a cell without rows is Null, not an empty
    // text.
    EXPECT_TRUE(rs->Fields(1).Value().isNull());
    EXPECT_EQ(rs->Fields(2).Value().toString(), QStringLiteral("5"));
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("Математика (72)").Value().toString(), QStringLiteral("5"));  // the first of two rows
    EXPECT_EQ(rs->Fields("Физика (36)").Value().toString(), QStringLiteral("4"));
}

}  // namespace
