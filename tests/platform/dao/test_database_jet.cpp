// The layer with texts in the Jet dialect, as the program writes them.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace dao;

namespace {

// Runs the callable and gives back the number of the DaoError it throws, or 0 when it finishes
// normally, so a call that wrongly succeeds fails the comparison with the expected number.
// Exceptions of other types pass through to the test.
template <typename F>
int ErrorOf(F&& f)
{
    try {
        f();
    } catch (const DaoError& e) {
        return e.number();
    }
    return 0;
}

// Each test gets its own newly created database, so a test may add, change or delete rows freely.
// Counter columns number the rows in insertion order, and the tests rely on that when they use
// literal IDs such as 1 to 3.
class JetDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::Create(QDir(blankor::test::NewTempDir("jet")).filePath("jet.mdb"));
        for (const char* sql : {
                 "CREATE TABLE SPBALL ([IDB] COUNTER, [OCEN] STRING(1), [OCENKZ] STRING(1), [NAIM] STRING(100), "
                 "[NAIMKZ] STRING(100));",
                 "CREATE INDEX PrimaryKey ON SPBALL (IDB) WITH PRIMARY;",
                 "CREATE TABLE SPSTUD ([ID] COUNTER, [IDG] INTEGER, [FAM] STRING(50), [DATER] DATETIME, [Otl] BIT, "
                 "[Kurs] SMALLINT, [PRIM] MEMO);",
                 "CREATE INDEX PrimaryKey ON SPSTUD (ID) WITH PRIMARY;",
                 "CREATE TABLE EXAM ([IDE] COUNTER, [ID] INTEGER, [IDD] INTEGER, [IDB] INTEGER);",
                 "CREATE INDEX PrimaryKey ON EXAM (IDE) WITH PRIMARY;",
             })
            db->Execute(sql);
        db->BeginTrans();
        // Date literals are month first: #03/01/2004# is 1 March 2004. The gaps matter to the
        // tests: the second and third SPSTUD rows give no Otl, and the third has no DATER either.
        // Reordering the rows would shift the counter values that EXAM refers to.
        for (const char* sql : {
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"5\", \"отлично\")",
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"4\", \"хорошо\")",
                 "INSERT INTO SPBALL (OCEN, NAIM) VALUES (\"х\", \"зачтено\")",
                 "INSERT INTO SPSTUD (IDG, FAM, DATER, Otl, Kurs) VALUES (1, \"Иванов\", #03/01/2004#, True, 1)",
                 "INSERT INTO SPSTUD (IDG, FAM, DATER, Kurs) VALUES (1, \"Петров\", #12/31/2003#, 2)",
                 "INSERT INTO SPSTUD (IDG, FAM, Kurs) VALUES (2, \"ёлкин\", 2)",
                 "INSERT INTO EXAM (ID, IDD, IDB) VALUES (1, 10, 1)",
                 "INSERT INTO EXAM (ID, IDD, IDB) VALUES (1, 11, 3)",
                 "INSERT INTO EXAM (ID, IDD, IDB) VALUES (2, 10, 2)",
                 "INSERT INTO EXAM (ID, IDD, IDB) VALUES (3, 12, 3)",
             })
            db->Execute(sql);
        db->CommitTrans();
    }

    // Reads one field from the row a fresh snapshot stands on after opening, so the query must
    // return a row. The field is looked up by name, which is why computed columns in the queries
    // carry an alias.
    FieldValue First(const QString& sql, const QString& field) { return db->OpenRecordset(sql, dbOpenSnapshot)->Fields(field).Value(); }

    std::shared_ptr<Database> db;
};

}  // namespace

TEST_F(JetDatabaseTest, DdlReadsBackAsJetFields)
{
    const auto t = db->GetTableDef("SPBALL");
    ASSERT_TRUE(t);
    const struct {
        const char* name;
        // Attributes are DAO bit flags: 17 is dbAutoIncrField (16) plus dbFixedField (1) for the
        // counter, and 2 is dbVariableField for the texts.
        int type, size, attributes;
    } fields[] = {{"IDB", dbLong, 4, 17}, {"OCEN", dbText, 1, 2}, {"OCENKZ", dbText, 1, 2}, {"NAIM", dbText, 100, 2}, {"NAIMKZ", dbText, 100, 2}};
    ASSERT_EQ(t->fields.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t->fields[i].name, fields[i].name);
        EXPECT_EQ(t->fields[i].type, fields[i].type) << fields[i].name;
        EXPECT_EQ(t->fields[i].size, fields[i].size) << fields[i].name;
        EXPECT_EQ(t->fields[i].attributes, fields[i].attributes) << fields[i].name;
    }
    ASSERT_EQ(t->indexes.size(), 1u);
    EXPECT_EQ(t->indexes[0].name, "PrimaryKey");
    // The plus sign marks an ascending key column.
    EXPECT_EQ(t->indexes[0].fields, "+IDB");
    EXPECT_TRUE(t->indexes[0].primary);
    const auto s = db->GetTableDef("SPSTUD");
    EXPECT_EQ(s->field("Otl")->type, dbBoolean);
    EXPECT_EQ(s->field("Kurs")->type, dbInteger);
    EXPECT_EQ(s->field("DATER")->type, dbDate);
    EXPECT_EQ(s->field("PRIM")->type, dbMemo);
    EXPECT_EQ(s->indexes[0].name, "PrimaryKey");

    EXPECT_EQ(ErrorOf([&] { db->Execute("CREATE TABLE SPBALL ([IDB] COUNTER);"); }), err::ObjectExists);
    EXPECT_EQ(ErrorOf([&] { db->Execute("ALTER TABLE SPBALL DROP COLUMN NOSUCH;"); }), err::ItemNotFound);
    // IDB exists, but the primary index is built on it, so the error differs from the one for an
    // unknown column.
    EXPECT_EQ(ErrorOf([&] { db->Execute("ALTER TABLE SPBALL DROP COLUMN IDB;"); }), err::CannotDeleteField);

    // Text sizes hold for Jet's statements too, and nothing is written.
    EXPECT_EQ(ErrorOf([&] { db->Execute("INSERT INTO SPBALL (OCEN) VALUES (\"55\")"); }), err::FieldTooSmall);
    EXPECT_EQ(First("SELECT Count(*) AS N FROM SPBALL", "N"), FieldValue(3));
}

TEST_F(JetDatabaseTest, QueriesInJetDialect)
{
    EXPECT_EQ(First("SELECT FAM & \" (\" & Format(DATER, \"dd.mm.yyyy\") & \")\" AS T FROM SPSTUD WHERE (((SPSTUD.ID)=1));", "T"),
              FieldValue("Иванов (01.03.2004)"));
    EXPECT_EQ(First("SELECT Count(*) AS N FROM SPSTUD WHERE Otl = True", "N"), FieldValue(1));
    // The two rows inserted without Otl count as False; were they Null, Not Otl would be Null too
    // and the count would be 0.
    EXPECT_EQ(First("SELECT Count(*) AS N FROM SPSTUD WHERE Not Otl", "N"), FieldValue(2));
    // Both bounds are included, as each equals a stored date. The row with a Null date matches
    // neither way.
    EXPECT_EQ(First("SELECT Count(*) AS N FROM SPSTUD WHERE DATER BETWEEN #12/31/2003# AND #03/01/2004#", "N"), FieldValue(2));
    // The pattern has a capital Ё and the stored name a small one, so Like must ignore case for
    // Cyrillic as well.
    EXPECT_EQ(First("SELECT FAM FROM SPSTUD WHERE FAM Like \"Ё*\"", "FAM"), FieldValue("ёлкин"));
    EXPECT_EQ(First("SELECT IIf(IsNull(DATER), \"нет\", \"есть\") AS D FROM SPSTUD WHERE ID = 3", "D"), FieldValue("нет"));
    // Alphabetical order puts ё before И. Sorting by character code would return Иванов, since ё
    // (U+0451) comes after И (U+0418).
    EXPECT_EQ(First("SELECT TOP 1 FAM FROM SPSTUD ORDER BY FAM", "FAM"), FieldValue("ёлкин"));

    // The aggregate has to come back as a date, not as the raw stored value.
    EXPECT_EQ(First("SELECT Max(DATER) AS M FROM SPSTUD", "M"), FieldValue(QDate(2004, 3, 1)));
    EXPECT_EQ(First("SELECT Nz(DATER, #01/02/2000#) AS M FROM SPSTUD WHERE ID = 3", "M"), FieldValue(QDate(2000, 1, 2)));

    // Run-time errors of VBA functions keep VBA's numbers.
    EXPECT_EQ(ErrorOf([&] { First("SELECT Mid(FAM, 2, -1) AS M FROM SPSTUD", "M"); }), 5);
    EXPECT_EQ(ErrorOf([&] { First("SELECT CInt(\"abc\") AS M FROM SPSTUD", "M"); }), 13);

    // A date column reads back as a date, a Boolean one as a Boolean.
    auto rs = db->OpenRecordset("select * from spstud where id=1;");
    EXPECT_EQ(rs->Fields("dater").Value(), FieldValue(QDate(2004, 3, 1)));
    EXPECT_EQ(rs->Fields("otl").Value(), FieldValue(true));
    EXPECT_EQ(rs->Fields("KURS").Value(), FieldValue(std::int16_t(1)));
    EXPECT_TRUE(rs->Updatable());
}

TEST_F(JetDatabaseTest, Crosstab)
{
    // Each distinct IDD becomes a column after the row heading ID: 10, 11 and 12, hence four
    // fields. Student 1 has grade rows 1 and 3 in subjects 10 and 11, giving "5" and "х".
    auto rs = db->OpenRecordset(
        "TRANSFORM First(SPBALL.OCEN) AS [FOCEN] SELECT EXAM.ID FROM EXAM INNER JOIN SPBALL ON EXAM.IDB = SPBALL.IDB "
        "GROUP BY EXAM.ID ORDER BY EXAM.ID PIVOT EXAM.IDD;",
        dbOpenSnapshot);
    ASSERT_EQ(rs->FieldCount(), 4);
    EXPECT_EQ(rs->Fields(1).Name(), "10");
    EXPECT_EQ(rs->Fields(2).Name(), "11");
    EXPECT_EQ(rs->Fields(3).Name(), "12");
    EXPECT_EQ(rs->Fields("10").Value(), FieldValue("5"));
    EXPECT_EQ(rs->Fields("11").Value(), FieldValue("х"));
    // Student 1 has no EXAM row for subject 12, so that cell is Null.
    EXPECT_TRUE(rs->Fields("12").Value().isNull());
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Fields("12").Value(), FieldValue("х"));
}

TEST_F(JetDatabaseTest, FindWithJetConditions)
{
    auto rs = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID");
    rs->FindFirst("FAM Like \"П*\"");
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("ID").Value(), FieldValue(2));
    rs->FindFirst("DATER = #03/01/2004#");
    EXPECT_EQ(rs->Fields("ID").Value(), FieldValue(1));
    // The search goes on from the row found just before, ID 1, so ID 2 is the first later row with
    // Otl False.
    rs->FindNext("Otl = False");
    EXPECT_EQ(rs->Fields("ID").Value(), FieldValue(2));
    // The value is bound to the question mark instead of being written into the condition, and the
    // field is named in Jet's table-and-bang form.
    rs->FindFirst("[SPSTUD]![FAM] = ?", {FieldValue("ёлкин")});
    EXPECT_EQ(rs->Fields("ID").Value(), FieldValue(3));
}

TEST_F(JetDatabaseTest, ResizingATextColumn)
{
    // The way the structure upgrade rebuilds a column with another size.
    db->Execute("CREATE TABLE SPOTD ([IDO] COUNTER, [NAIM] STRING(50), [NAIMKZ] STRING(50));");
    db->Execute("INSERT INTO SPOTD (NAIM) VALUES (\"  Отделение  \")");
    db->AppendField("SPOTD", {"NAIM2", dbText, 255, 0});
    // The texts must be in NAIM2 before NAIM is dropped, and copied back before NAIM2 goes;
    // otherwise they are lost.
    db->Execute("UPDATE SPOTD SET  SPOTD.NAIM2 = Trim([SPOTD]![NAIM]);");
    db->Execute("ALTER TABLE SPOTD DROP COLUMN NAIM;");
    db->AppendField("SPOTD", {"NAIM", dbText, 255, 0});
    db->Execute("UPDATE SPOTD SET  SPOTD.NAIM = Trim([SPOTD]![NAIM2]);");
    db->Execute("ALTER TABLE SPOTD DROP COLUMN NAIM2;");
    const auto t = db->GetTableDef("SPOTD");
    ASSERT_EQ(t->fields.size(), 3u);
    // The rebuilt column lands at the end: the order is now IDO, NAIMKZ, NAIM.
    EXPECT_EQ(t->fields[2].name, "NAIM");
    EXPECT_EQ(t->fields[2].size, 255);
    EXPECT_EQ(First("SELECT NAIM FROM SPOTD", "NAIM"), FieldValue("Отделение"));
    db->Execute("DELETE * FROM SPOTD");
    EXPECT_EQ(db->RecordsAffected(), 1);
}

TEST_F(JetDatabaseTest, InsertSelectKeepsTheOrder)
{
    // Descending IDB 3, 2, 1 yields IDD 103, 102, 101. The IDE counter grows in insertion order,
    // so the lowest new IDE must hold 103.
    db->Execute("INSERT INTO EXAM (ID, IDD, IDB) SELECT 9, IDB + 100, IDB FROM SPBALL ORDER BY IDB DESC");
    auto rs = db->OpenRecordset("SELECT IDD FROM EXAM WHERE ID = 9 ORDER BY IDE", dbOpenSnapshot);
    EXPECT_EQ(rs->Fields("IDD").Value(), FieldValue(103));
}
