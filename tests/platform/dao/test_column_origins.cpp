// What the layer tells of a statement's result columns before any row is read: each column's
// name and the table and column it reads, as SQLite's own parse has them.
#include "platform/dao/column_origins.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ColumnOrigins : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dao::Database::Create(QDir(blankor::test::NewTempDir(QStringLiteral("origins"))).filePath("o.mdb"));
        db->Execute("CREATE TABLE SPGRUP ([IDG] COUNTER, [NAIM] STRING(50));");
        db->Execute("CREATE TABLE SPSTUD ([ID] COUNTER, [IDG] INTEGER, [FAM] STRING(60), [NAIM] STRING(20));");
        db->CreateQueryDef("Students", "SELECT SPSTUD.*, SPGRUP.NAIM AS GroupName FROM SPSTUD LEFT JOIN SPGRUP ON "
                                       "SPSTUD.IDG = SPGRUP.IDG");
    }
    std::shared_ptr<dao::Database> db;
};

TEST_F(ColumnOrigins, TheLibraryIsBuiltToReportThem) { EXPECT_TRUE(dao::ColumnOriginsKnown()); }

// Each result column as "name=table.origin" ("name=" for an expression).
QStringList Described(const std::vector<dao::ResultColumn>& columns)
{
    QStringList out;
    for (const dao::ResultColumn& c : columns)
        out << c.name + QLatin1Char('=') + (c.origin.isEmpty() ? QString() : c.table + QLatin1Char('.') + c.origin);
    return out;
}

TEST_F(ColumnOrigins, NamesTablesAndColumnsOfEveryResult)
{
    const struct {
        const char* sql;
        QStringList expected;
    } cases[] = {
        {"SELECT * FROM SPSTUD", {"ID=SPSTUD.ID", "IDG=SPSTUD.IDG", "FAM=SPSTUD.FAM", "NAIM=SPSTUD.NAIM"}},
        // An alias, a column renamed to its own name, an expression, a joined table's column of a
        // name the first table has too.
        {"SELECT s.FAM AS Surname, s.IDG AS IDG, IIf(s.IDG > 0, \"да\", \"\") AS InGroup, g.NAIM, s.NAIM "
         "FROM SPSTUD AS s LEFT JOIN SPGRUP AS g ON s.IDG = g.IDG WHERE s.ID = ?",
         {"Surname=SPSTUD.FAM", "IDG=SPSTUD.IDG", "InGroup=", "NAIM=SPGRUP.NAIM", "NAIM=SPSTUD.NAIM"}},
        // Through a subquery and a saved query, to the table the value is stored in.
        {"SELECT [Inner].[FAM] FROM (SELECT FAM FROM SPSTUD) AS [Inner]", {"FAM=SPSTUD.FAM"}},
        {"SELECT ID, GroupName FROM Students", {"ID=SPSTUD.ID", "GroupName=SPGRUP.NAIM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<dao::ResultColumn> columns;
        ASSERT_NO_THROW(columns = db->ResultColumns(QString::fromUtf8(c.sql)));
        EXPECT_EQ(Described(columns), c.expected);
    }
}

TEST_F(ColumnOrigins, TheFirstOfANameIsFoundAsARecordsetFindsIt)
{
    const auto columns = db->ResultColumns(
        "SELECT SPSTUD.*, SPGRUP.* FROM SPSTUD LEFT JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG");
    for (const char* name : {"naim", "[NAIM]", "IDG"}) {
        const dao::ResultColumn* c = dao::FindResultColumn(columns, QString::fromUtf8(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->table, "SPSTUD") << name;
        EXPECT_TRUE(c->IsTableColumn()) << name;
    }
    EXPECT_EQ(dao::FindResultColumn(columns, "Nothing"), nullptr);
    const auto renamed = db->ResultColumns("SELECT FAM AS NAIM, 1 AS ID FROM SPSTUD");
    EXPECT_FALSE(dao::FindResultColumn(renamed, "NAIM")->IsTableColumn());
    EXPECT_FALSE(dao::FindResultColumn(renamed, "ID")->IsTableColumn());
}

TEST_F(ColumnOrigins, AStatementThatDoesNotPrepareIsAnError)
{
    for (const char* sql : {"SELECT Nothing FROM SPSTUD", "SELECT * FROM Nowhere", "DELETE FROM SPSTUD"}) {
        EXPECT_THROW(db->ResultColumns(QString::fromUtf8(sql)), dao::DaoError) << sql;
    }
    // Nothing was run: the table is as it was.
    db->Execute("INSERT INTO SPSTUD (FAM) VALUES ('а')");
    EXPECT_THROW(db->ResultColumns("DELETE FROM SPSTUD"), dao::DaoError);
    EXPECT_EQ(db->FirstRowValue("SELECT Count(*) AS n FROM SPSTUD", "n")->toLong(), 1);
}

}  // namespace
