// The repairs run at start and the shifting of display order.
#include "data/repairs.h"

#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "support/full_disk.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using dao::FieldValue;

// The structure check must succeed twice on the same new path, first with true and then with
// false, before the database is opened. EXPECT is used because the fatal ASSERT macros cannot
// stand in a function that returns a value.
std::shared_ptr<dao::Database> NewDatabase()
{
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("db"))).filePath(QStringLiteral("bkkaz.mdb"));
    EXPECT_TRUE(CheckDbStructure(path, true));
    EXPECT_TRUE(CheckDbStructure(path, false));
    return dao::Database::Open(path, true);
}

// "key:sort" of the rows of one table, in key order.
QString Sorts(dao::Database& db, const QString& table, const QString& key)
{
    // A Null SORT leaves nothing after the colon, as in "5:". When SORT itself is passed as the
    // key, both halves show the same number and the result lists just the order values present.
    QStringList out;
    auto rs = db.OpenRecordset("SELECT " + key + ", SORT FROM " + table + " ORDER BY " + key, dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(0).Value().toString() + ":" + rs->Fields(1).Value().toString();
    return out.join(' ');
}

// Each test starts with a new database in which two tables hold rows of two parents each. The keys
// follow the order of insertion: EXAM rows 1 to 5 belong to student 1 and 6 to 8 to student 2;
// SPNAGR rows 1 to 3 belong to group 1 and 4 to 5 to group 2. The expected strings below depend on
// that order.
class RepairsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        db = NewDatabase();
        // Student 1: SORT 1..4 and one row without SORT; student 2: SORT 1..3.
        for (int sort : {1, 2, 3, 4})
            db->Execute("INSERT INTO EXAM (ID, SORT) VALUES (1, ?)", {FieldValue(sort)});
        // Takes key 5. A row without an order value must never be given one by a shift.
        db->Execute("INSERT INTO EXAM (ID, SORT) VALUES (1, Null)");
        for (int sort : {1, 2, 3})
            db->Execute("INSERT INTO EXAM (ID, SORT) VALUES (2, ?)", {FieldValue(sort)});
        // Group 1: SORT 1..3; group 2: SORT 1..2.
        for (int sort : {1, 2, 3})
            db->Execute("INSERT INTO SPNAGR (IDG, SORT) VALUES (1, ?)", {FieldValue(sort)});
        for (int sort : {1, 2})
            db->Execute("INSERT INTO SPNAGR (IDG, SORT) VALUES (2, ?)", {FieldValue(sort)});
    }
    std::shared_ptr<dao::Database> db;
};

}  // namespace

TEST_F(RepairsTest, ShiftSortOrder)
{
    const QString examBefore = "1:1 2:2 3:3 4:4 5: 6:1 7:2 8:3";
    const QString nagrBefore = "1:1 2:2 3:3 4:1 5:2";
    ASSERT_EQ(Sorts(*db, "EXAM", "IDE"), examBefore);
    // A shift adds 1 to each SORT above afterSort among the rows of one parent. After 2 for
    // student 1, SORT 3 and 4 become 4 and 5, leaving 3 free for a new row. The result is false
    // when nothing moved: 4 is already the last, parent 7 has no rows, and the table name "EXAM"
    // in capitals is not recognised.
    struct Case {
        int afterSort, parentId;
        const char* table;
        bool result;
        const char* exam;
        const char* nagr;
    } cases[] = {
        {2, 1, "exam", true, "1:1 2:2 3:4 4:5 5: 6:1 7:2 8:3", "1:1 2:2 3:3 4:1 5:2"},
        {0, 2, "exam", true, "1:1 2:2 3:3 4:4 5: 6:2 7:3 8:4", "1:1 2:2 3:3 4:1 5:2"},
        {4, 1, "exam", false, "1:1 2:2 3:3 4:4 5: 6:1 7:2 8:3", "1:1 2:2 3:3 4:1 5:2"},
        {9, 7, "exam", false, "1:1 2:2 3:3 4:4 5: 6:1 7:2 8:3", "1:1 2:2 3:3 4:1 5:2"},
        {1, 1, "spnagr", true, "1:1 2:2 3:3 4:4 5: 6:1 7:2 8:3", "1:1 2:3 3:4 4:1 5:2"},
        {2, 1, "EXAM", false, "1:1 2:2 3:3 4:4 5: 6:1 7:2 8:3", "1:1 2:2 3:3 4:1 5:2"},
    };
    for (const auto& c : cases) {
        // Puts the starting order back from the keys, so the cases do not build on each other: key
        // 6 gives SORT 1 again, and key 5 goes back to Null.
        db->Execute("UPDATE EXAM SET SORT = IIf(IDE > 5, IDE - 5, IIf(IDE = 5, Null, IDE))");
        db->Execute("UPDATE SPNAGR SET SORT = IIf(IDN > 3, IDN - 3, IDN)");
        ASSERT_EQ(Sorts(*db, "EXAM", "IDE"), examBefore);
        ASSERT_EQ(Sorts(*db, "SPNAGR", "IDN"), nagrBefore);
        ui::Dialogs::ClearScript();
        const std::string label = std::to_string(c.afterSort) + " " + c.table;
        EXPECT_EQ(ShiftSortOrder(*db, c.afterSort, c.parentId, c.table), c.result) << label;
        EXPECT_EQ(Sorts(*db, "EXAM", "IDE"), c.exam) << label;
        EXPECT_EQ(Sorts(*db, "SPNAGR", "IDN"), c.nagr) << label;
        EXPECT_TRUE(ui::Dialogs::Shown().empty()) << label;
    }
}

TEST_F(RepairsTest, ShiftSortOrderStopsAtTheFirstFailedSave)
{
    // Student 3 has five rows; the save of the third one to move (SORT 3) is refused.
    db->Execute("DELETE * FROM EXAM");
    for (int sort : {1, 2, 3, 4, 5})
        db->Execute("INSERT INTO EXAM (ID, SORT) VALUES (3, ?)", {FieldValue(sort)});
    char* error = nullptr;
    // The trigger is created through the raw SQLite handle. RAISE(ABORT) undoes only the refused
    // statement and leaves the transaction open, so taking back the earlier moves is left to
    // ShiftSortOrder. Rows move from the highest SORT down: 5 to 6, 4 to 5, then 3 is refused. In
    // that order no two rows share a number on the way.
    ASSERT_EQ(sqlite3_exec(db->Handle(),
                           "CREATE TRIGGER refuse BEFORE UPDATE ON EXAM WHEN old.SORT = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, &error),
              SQLITE_OK);
    EXPECT_FALSE(ShiftSortOrder(*db, 0, 3, "exam"));
    // The rows of SORT 5 and 4 had moved before the refusal; they are moved back.
    EXPECT_EQ(Sorts(*db, "EXAM", "SORT"), "1:1 2:2 3:3 4:4 5:5");
    // The transaction opened for the shift must not stay open after the failure.
    EXPECT_EQ(db->TransactionLevel(), 0);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.startsWith("Не удалось добавить строку. Ошибка: "));
    EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
    EXPECT_EQ(ui::Dialogs::Shown()[0].caption, ui::kProgramTitle);

    // Inside a caller's transaction only its own part is undone.
    ui::Dialogs::ClearScript();
    db->BeginTrans();
    // The trigger looks at the old value, so changing 1 to 10 is allowed. This row is moved to 11
    // by the shift and must return to 10, the caller's uncommitted value, not to 1.
    db->Execute("UPDATE EXAM SET SORT = 10 WHERE SORT = 1");
    EXPECT_FALSE(ShiftSortOrder(*db, 1, 3, "exam"));
    EXPECT_EQ(db->TransactionLevel(), 1);
    EXPECT_EQ(Sorts(*db, "EXAM", "SORT"), "2:2 3:3 4:4 5:5 10:10");
    // The caller still owns its transaction and can drop its own change, which brings SORT 1 back.
    db->Rollback();
    EXPECT_EQ(Sorts(*db, "EXAM", "SORT"), "1:1 2:2 3:3 4:4 5:5");
}

TEST_F(RepairsTest, RegistrationNumberKeys)
{
    // REGNOMF and REGNOMMEDF are copies holding only the digits of REGNOM and REGNOMMED, with
    // leading zeros kept: "№ 0 01-23 к" gives "00123". A source that is empty, Null or without
    // digits clears its copy to Null. The exception is a "0" already in REGNOMMEDF, which stays
    // over a Null source, while "8" and "9" are cleared.
    struct Case {
        FieldValue regnom, regnomf, regnommed, regnommedf;
        const char* f;     // expected REGNOMF; "null" for Null
        const char* medf;  // expected REGNOMMEDF
    } cases[] = {
        {"№ 0 01-23 к", FieldValue::Null(), FieldValue::Null(), FieldValue::Null(), "00123", "null"},
        {"15", "15", "М-7", FieldValue::Null(), "15", "7"},
        {"", "555", FieldValue::Null(), FieldValue::Null(), "null", "null"},            // number cleared
        {FieldValue::Null(), "556", "", "8", "null", "null"},                            // both cleared
        {"б/н", "557", "б/н", "9", "null", "null"},                                     // no digits
        {"0045", "0045", FieldValue::Null(), "0", "0045", "0"},                          // the card's "0" stays
        {"27", "26", "0", "0", "27", "0"},
    };
    db->Execute("DELETE * FROM SPSTUD");
    for (const auto& c : cases)
        db->Execute("INSERT INTO SPSTUD (REGNOM, REGNOMF, REGNOMMED, REGNOMMEDF) VALUES (?, ?, ?, ?)",
                    {c.regnom, c.regnomf, c.regnommed, c.regnommedf});
    UpdateRegNomKeys(*db);

    // Rows come back in order of insertion, so the loop can walk the cases and the records side by
    // side.
    auto rs = db->OpenRecordset("SELECT REGNOM, REGNOMF, REGNOMMEDF FROM SPSTUD ORDER BY ID", dao::dbOpenSnapshot);
    for (const auto& c : cases) {
        ASSERT_FALSE(rs->Eof());
        const auto show = [](const FieldValue& v) { return v.isNull() ? QString("null") : v.toString(); };
        EXPECT_EQ(show(rs->Fields("REGNOMF").Value()), QString::fromUtf8(c.f)) << c.regnom.toString().toStdString();
        EXPECT_EQ(show(rs->Fields("REGNOMMEDF").Value()), QString::fromUtf8(c.medf)) << c.regnom.toString().toStdString();
        rs->MoveNext();
    }

    // The registration book's number range 1..600 finds only the rows that hold a number.
    auto book = db->OpenRecordset(
        "select regnom from spstud where iif(not isnull(regnomf),val(regnomf),0)>=1 and "
        "iif(not isnull(regnomf),val(regnomf),601)<=600 order by id",
        dao::dbOpenSnapshot);
    // For a Null copy the first IIf gives 0 and the second 601, both outside the range. The old
    // copies 555, 556 and 557 lie inside it, so a copy left uncleared would show up here. "00123"
    // counts as 123 and "0045" as 45.
    QStringList found;
    for (; !book->Eof(); book->MoveNext())
        found << book->Fields(0).Value().toString();
    EXPECT_EQ(found.join('|'), "№ 0 01-23 к|15|0045|27");

    // A second pass changes nothing.
    UpdateRegNomKeys(*db);
    // The three are the rows whose REGNOM is empty, Null or "б/н".
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS n FROM SPSTUD WHERE IsNull(REGNOMF)", dao::dbOpenSnapshot)
                  ->Fields("n").Value().toLong(),
              3);
}

// A disk that fills up part-way through the refresh of the copies leaves every student as he was:
// no copy is written one by one after the database gave up the pass's transaction.
TEST_F(RepairsTest, RegistrationNumberCopiesOnAFullDiskStayAsTheyWere)
{
    db->Execute("DELETE * FROM SPSTUD");
    db->BeginTrans();
    // Every row has digits in both numbers, for example "№ 17-0000-0000" would give "1700000000",
    // so a pass that succeeded would fill both copies in all 2000 rows.
    for (int i = 0; i < 2000; ++i)
        db->Execute("INSERT INTO SPSTUD (REGNOM, REGNOMMED) VALUES (?, ?)",
                    {FieldValue(QString("№ %1-0000-0000").arg(i)), FieldValue(QString("М-%1-0000-0000").arg(i))});
    db->CommitTrans();
    ASSERT_TRUE(blankor::test::FillDiskAfter(*db, 3));
    UpdateRegNomKeys(*db);
    // The inserts set neither copy, so a single value found here would be one that outlived the
    // failed pass.
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) AS n FROM SPSTUD WHERE Not IsNull(REGNOMF) Or Not IsNull(REGNOMMEDF)",
                                dao::dbOpenSnapshot)
                  ->Fields("n").Value().toLong(),
              0);
    EXPECT_EQ(db->TransactionLevel(), 0);
    // Unlike a failed shift, a failed refresh shows the user no message.
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST_F(RepairsTest, MissingExamDocumentFamilyBecomesZero)
{
    // Keys 2 and 6 keep the values 3 and 1, one under each student. The other six become Null and
    // must turn into 0, without regard to the parent or to a missing SORT.
    db->Execute("UPDATE EXAM SET VidDokum = IIf(IDE = 2, 3, IIf(IDE = 6, 1, Null))");
    FillMissingExamDocKind(*db);
    QStringList values;
    auto rs = db->OpenRecordset("SELECT VidDokum FROM EXAM ORDER BY IDE", dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        values << rs->Fields(0).Value().toString();
    EXPECT_EQ(values.join(' '), "0 3 0 0 0 1 0 0");
}

// The overloads without a database argument work on the global AppDatabase.
TEST_F(RepairsTest, SharedConnection)
{
    // Without a connection the calls do nothing.
    AppDatabase.reset();
    FillMissingExamDocKind();
    UpdateRegNomKeys();
    EXPECT_FALSE(ShiftSortOrder(2, 1, "exam"));

    // With one they work on it.
    AppDatabase = db;
    db->Execute("UPDATE EXAM SET VidDokum = Null");
    FillMissingExamDocKind();
    EXPECT_EQ(GetRecordCount("select * from exam where isnull(viddokum);"), 0);
    // Only SORT 4 of student 1 lies above 3, so key 4 alone changes, to 5.
    EXPECT_TRUE(ShiftSortOrder(3, 1, "exam"));
    EXPECT_EQ(Sorts(*db, "EXAM", "IDE"), "1:1 2:2 3:3 4:5 5: 6:1 7:2 8:3");
    // Releases the global's share of the connection, so that later tests do not find this test's
    // database in it; the fixture still holds its own.
    AppDatabase.reset();
}
