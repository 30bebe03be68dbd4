/*
 * Checks the forward-only recordset: it must give the rows a snapshot gives, refuse what needs
 * going back or writing, and let go of its statement when closed or dropped. The fixture builds
 * two small joined tables for each test. Most tests open a recordset, read it with ReadAll and
 * catch refusals with ErrorOf, which turns a thrown error into a value to compare. Reading uses
 * the recordset up, so the order of calls matters: ReadAll returns only the rows from the current
 * one on, and leaves the recordset at Eof.
 */
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace dao;

namespace {

// Runs the call and returns the DaoError it throws, or one with number 0 if it throws none, so a
// call that wrongly succeeds fails the comparison with the expected number. Other exceptions pass
// through.
template <typename F>
DaoError ErrorOf(F&& f)
{
    try {
        f();
    } catch (const DaoError& e) {
        return e;
    }
    return DaoError(0, QString());
}

// Every row of the recordset from its current one, each as its fields' texts joined by "|".
QStringList ReadAll(Recordset& rs)
{
    QStringList rows;
    while (!rs.Eof()) {
        QStringList cells;
        for (int i = 0; i < rs.FieldCount(); ++i) {
            const FieldValue v = rs.Fields(i).Value();
            // Null gets a mark of its own, as its text is empty and would look the same as an
            // empty string.
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << cells.join('|');
        rs.MoveNext();
    }
    return rows;
}

class ForwardOnlyTest : public ::testing::Test {
protected:
    // The query mixes plain, joined and computed columns. The left join keeps a student whose
    // group does not exist, and TAG is Null for IDs 1 and 2.
    const QString kStudents = QStringLiteral(
        "SELECT S.ID, S.FAM, G.NAIM AS GRP, S.BORN, iif(S.ID > 2, \"старший\", Null) AS TAG "
        "FROM SPSTUD AS S LEFT JOIN SPGRUP AS G ON S.IDG = G.IDG ORDER BY S.FAM");

    void SetUp() override
    {
        path = QDir(blankor::test::NewTempDir("fwd")).filePath("test.db");
        db = Database::Create(path);
        db->CreateTable({"SPGRUP",
                         {{"IDG", dbLong, 4, dbAutoIncrField | dbFixedField}, {"NAIM", dbText, 10, dbVariableField}},
                         {{"PrimaryKey", "+IDG", true, true}}});
        db->CreateTable({"SPSTUD",
                         {{"ID", dbLong, 4, dbAutoIncrField | dbFixedField},
                          {"IDG", dbLong, 4, dbFixedField},
                          {"FAM", dbText, 30, dbVariableField},
                          {"BORN", dbDate, 8, dbFixedField}},
                         {{"PrimaryKey", "+ID", true, true}}});
        // The autoincrement gives this group IDG 1, the number three of the students carry. Group
        // 7 has no row, so GRP is Null for Ким.
        db->Execute("INSERT INTO SPGRUP (NAIM) VALUES ('ПИ-21')");
        const struct {
            int group;
            const char* fam;
            QDate born;
        } students[] = {{1, "Сидоров", QDate(2004, 5, 1)},
                        {1, "Абаев", QDate()},
                        {7, "Ким", QDate(2003, 12, 31)},
                        {1, "Петрова", QDate(2005, 1, 9)}};
        // The IDs follow the order of the list, 1 to 4, while the query sorts by FAM; the two
        // orders differ, so a lost sort would show.
        for (const auto& s : students)
            db->Execute("INSERT INTO SPSTUD (IDG, FAM, BORN) VALUES (?, ?, ?)",
                        {FieldValue(s.group), FieldValue(s.fam), s.born.isValid() ? FieldValue(s.born) : FieldValue::Null()});
    }

    QString path;
    std::shared_ptr<Database> db;
};

TEST_F(ForwardOnlyTest, ReadsTheSameRowsAsASnapshot)
{
    auto snapshot = db->OpenRecordset(kStudents, dbOpenSnapshot);
    // The snapshot supplies the expected rows; the checks on its size and first row keep two
    // equally wrong results from passing as equal.
    const QStringList expected = ReadAll(*snapshot);
    ASSERT_EQ(expected.size(), 4);
    EXPECT_EQ(expected[0], "2|Абаев|ПИ-21|<null>|<null>");

    auto rs = db->OpenRecordset(kStudents, dbOpenForwardOnly);
    EXPECT_FALSE(rs->Bof());
    EXPECT_FALSE(rs->Updatable());
    // A field is found by its qualified name and in another letter case. Reading fields must not
    // move the recordset, as ReadAll below still expects all the rows.
    EXPECT_EQ(rs->Fields("s.fam").Value().toString(), "Абаев");
    EXPECT_EQ(rs->Fields("BORN").Type(), dbDate);
    EXPECT_EQ(rs->Fields("GRP").Value().toString(), "ПИ-21");
    EXPECT_EQ(ReadAll(*rs), expected);
    EXPECT_TRUE(rs->Eof());
    // Bof stays false after the end of a result that had rows; only an empty one reports both Bof
    // and Eof.
    EXPECT_FALSE(rs->Bof());
    // The count is available here because the end has been reached; part-way it is refused.
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(ErrorOf([&] { rs->Fields(0).Value(); }).number(), err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }).number(), err::NoCurrentRecord);

    // A table by name reads its rows in stored order.
    auto table = db->OpenRecordset("SPSTUD", dbOpenForwardOnly);
    EXPECT_EQ(ReadAll(*table), QStringList({"1|1|Сидоров|01.05.2004", "2|1|Абаев|<null>", "3|7|Ким|31.12.2003",
                                            "4|1|Петрова|09.01.2005"}));
}

TEST_F(ForwardOnlyTest, EmptyResultIsAtEofAtOnce)
{
    auto rs = db->OpenRecordset("SELECT FAM FROM SPSTUD WHERE IDG = 99", dbOpenForwardOnly);
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(rs->RecordCount(), 0);
    // The fields are known without any row: a right name is found and only reading its value
    // fails, while a wrong name fails as not found.
    EXPECT_EQ(rs->FieldCount(), 1);
    EXPECT_EQ(ErrorOf([&] { rs->Fields("FAM").Value(); }).number(), err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }).number(), err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM"); }).number(), err::ItemNotFound);
}

TEST_F(ForwardOnlyTest, BackwardMovesPositionsAndEditingAreRefused)
{
    auto rs = db->OpenRecordset(kStudents, dbOpenForwardOnly);
    // Moves to the second row, Ким, so that an unwanted move in either direction would show in the
    // checks at the end.
    rs->MoveNext();
    // The calls run one after another on the same recordset, so a refusal must leave it usable for
    // the next. RecordCount is among them because the end has not been reached yet.
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"MoveFirst", [&] { rs->MoveFirst(); }},
        {"MoveLast", [&] { rs->MoveLast(); }},
        {"MovePrevious", [&] { rs->MovePrevious(); }},
        {"RecordCount", [&] { rs->RecordCount(); }},
        {"AbsolutePosition", [&] { rs->AbsolutePosition(); }},
        {"SetAbsolutePosition", [&] { rs->SetAbsolutePosition(0); }},
        {"Bookmark", [&] { rs->Bookmark(); }},
        {"SetBookmark", [&] { rs->SetBookmark(QByteArray(4, '\1')); }},
        {"FindFirst", [&] { rs->FindFirst("FAM = 'Ким'"); }},
        {"FindNext", [&] { rs->FindNext("FAM = 'Ким'"); }},
        {"FindPrevious", [&] { rs->FindPrevious("FAM = 'Ким'"); }},
        {"FindLast", [&] { rs->FindLast("FAM = 'Ким'"); }},
        {"AddNew", [&] { rs->AddNew(); }},
        {"Edit", [&] { rs->Edit(); }},
        {"Delete", [&] { rs->Delete(); }},
    };
    for (const auto& [name, call] : refused) {
        const DaoError e = ErrorOf(call);
        EXPECT_EQ(e.number(), err::NotSupported) << name;
        EXPECT_EQ(e.description(), "Операция не поддерживается для этого типа объекта.") << name;
    }
    // Nothing moved and nothing was written.
    EXPECT_EQ(rs->Fields("FAM").Value().toString(), "Ким");
    // Ким, Петрова and Сидоров are left: the current row and the two after it.
    EXPECT_EQ(ReadAll(*rs).size(), 3);
    EXPECT_EQ(db->FirstRowValue("SELECT Count(*) AS N FROM SPSTUD", "N")->toLong(), 4);
}

TEST_F(ForwardOnlyTest, ClosingMidwayLetsTheStatementGo)
{
    auto rs = db->OpenRecordset(kStudents, dbOpenForwardOnly);
    rs->MoveNext();
    // Three rows are still unread at this point. After the close even Eof throws, so IsOpen is the
    // one to ask.
    rs->Close();
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_EQ(ErrorOf([&] { rs->Fields(0).Value(); }).number(), err::ObjectClosed);
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }).number(), err::ObjectClosed);
    EXPECT_EQ(ErrorOf([&] { rs->Eof(); }).number(), err::ObjectClosed);

    // A recordset dropped part-way holds nothing either: the table can be dropped afterwards,
    // which SQLite refuses while a statement still reads it.
    db->OpenRecordset("SELECT * FROM SPGRUP, SPSTUD", dbOpenForwardOnly)->MoveNext();
    // This one reads SPGRUP, not the table being dropped, and the drop still fails: SQLite refuses
    // DROP TABLE while another SELECT on the connection is unfinished. Releasing the last pointer
    // must end that statement, or the second drop would fail too.
    auto held = db->OpenRecordset("SELECT * FROM SPGRUP", dbOpenForwardOnly);
    EXPECT_NE(ErrorOf([&] { db->Execute("DROP TABLE SPSTUD"); }).number(), 0);
    held.reset();
    db->Execute("DROP TABLE SPSTUD");
    EXPECT_FALSE(db->TableExists("SPSTUD"));

    // Closing the database under an open one.
    auto orphan = db->OpenRecordset("SELECT * FROM SPGRUP", dbOpenForwardOnly);
    // The recordset outlives its open database, so its calls must report a closed object and not
    // touch the connection. Closing it afterwards must not throw.
    db->Close();
    EXPECT_EQ(ErrorOf([&] { orphan->Fields(0).Value(); }).number(), err::ObjectClosed);
    EXPECT_EQ(ErrorOf([&] { orphan->MoveNext(); }).number(), err::ObjectClosed);
    orphan->Close();
}

TEST_F(ForwardOnlyTest, BindsParameters)
{
    const QString sql = "SELECT FAM FROM SPSTUD WHERE IDG = ? AND FAM <> ? ORDER BY FAM DESC";
    // Values are bound in the order of the question marks: group 1 without Абаев, in descending
    // order.
    auto rs = db->OpenRecordset(sql, dbOpenForwardOnly, {FieldValue(1), FieldValue("Абаев")});
    EXPECT_EQ(ReadAll(*rs), QStringList({"Сидоров", "Петрова"}));
    // A quote in a value is only a character of it.
    auto none = db->OpenRecordset(sql, dbOpenForwardOnly, {FieldValue(1), FieldValue("x' OR '1'='1")});
    // No name equals the odd value, so the inequality keeps all three students of group 1.
    EXPECT_EQ(ReadAll(*none).size(), 3);
    // Two question marks with one value are refused when the recordset is opened, not at the first
    // read.
    EXPECT_EQ(ErrorOf([&] { db->OpenRecordset(sql, dbOpenForwardOnly, {FieldValue(1)}); }).number(),
              err::TooFewParameters);
}

// Four readers use one SQL text with different values. The first is left part-way, and the others
// must not disturb its place or its bound value.
TEST_F(ForwardOnlyTest, CachedStatementStaysUsableWhileOneIsPartWay)
{
    const QString sql = "SELECT FAM FROM SPSTUD WHERE IDG = ? ORDER BY FAM";
    auto first = db->OpenRecordset(sql, dbOpenForwardOnly, {FieldValue(1)});
    EXPECT_EQ(first->Fields(0).Value().toString(), "Абаев");
    first->MoveNext();

    // The same text, read to the end by others in the meantime, with other values.
    auto snapshot = db->OpenRecordset(sql, dbOpenSnapshot, {FieldValue(7)});
    EXPECT_EQ(ReadAll(*snapshot), QStringList({"Ким"}));
    EXPECT_EQ(db->FirstRowValue(sql, "FAM", {FieldValue(7)})->toString(), "Ким");
    auto second = db->OpenRecordset(sql, dbOpenForwardOnly, {FieldValue(1)});
    EXPECT_EQ(ReadAll(*second), QStringList({"Абаев", "Петрова", "Сидоров"}));
    // A write to another table on the same connection must not end the open read either.
    db->Execute("UPDATE SPGRUP SET NAIM = 'ЭК-22'");

    // The first reader goes on from Петрова, where it stopped. Its count is 3, as the row passed
    // before this call is counted too.
    EXPECT_EQ(ReadAll(*first), QStringList({"Петрова", "Сидоров"}));
    EXPECT_EQ(first->RecordCount(), 3);
}

}  // namespace
