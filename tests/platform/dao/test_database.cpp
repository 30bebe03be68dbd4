/*
 * Runs the database layer against real SQLite files in a temporary folder and checks its behaviour
 * towards callers who expect Jet: error numbers, field types, recordset movement, counter keys,
 * transactions and copies. The fixture makes one file with a group table and a student table, and
 * the tests rely on the keys those rows get, 1 to 3 and 1 to 4. A test acts through the layer and
 * then often reads the same data through plain SQLite, so that a mistake made alike in writing and
 * reading still shows. Expected failures go through one helper that turns a thrown error into its
 * number. Tests that need the file to themselves close the fixture's connection first.
 */
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dao;

namespace {

// Runs the call and gives the Jet error number it throws (0 when it throws none).
template <typename F>
int ErrorOf(F&& f)
{
    // Only DaoError is caught here. An exception of another type leaves the helper and fails the
    // test, so it can't pass for an expected Jet error.
    try {
        f();
    } catch (const DaoError& e) {
        // Every failure that the tests provoke through this helper is also checked for having a
        // message, whatever its number.
        EXPECT_FALSE(e.description().isEmpty());
        return e.number();
    }
    // A call that quietly succeeds gives 0, which differs from the expected error number and so
    // fails the comparison at the caller.
    return 0;
}

// Seven fields of seven different types. The description serves twice: CreateTable builds the
// table from it, and TableDefsReportJetTypes compares what is read back with it, so sizes and
// attributes must be written here exactly as the layer reports them, such as size 0 for the memo.
TableDef GroupTable()
{
    TableDef t;
    t.name = "SPGRUP";
    t.fields = {{"IDG", dbLong, 4, dbAutoIncrField | dbFixedField},
                {"NAIM", dbText, 10, dbVariableField},
                {"KURS", dbInteger, 2, dbFixedField},
                {"ACTIVE", dbBoolean, 1, dbFixedField},
                {"DATEV", dbDate, 8, dbFixedField},
                {"SUMMA", dbDouble, 8, dbFixedField},
                {"NOTE", dbMemo, 0, dbVariableField}};
    // The sign before a field name is its direction, + for ascending and - for descending. The two
    // flags after it are primary and unique.
    t.indexes = {{"PrimaryKey", "+IDG", true, true}};
    return t;
}

// NAIM stands in this table and in the group table on purpose: the tests of field lookup need a
// name that two joined tables share. The second index has two fields in opposite directions, and
// it also makes IDG a column that can't be deleted.
TableDef StudentTable()
{
    TableDef t;
    t.name = "SPSTUD";
    t.fields = {{"ID", dbLong, 4, dbAutoIncrField | dbFixedField},
                {"IDG", dbLong, 4, dbFixedField},
                {"NAIM", dbText, 50, dbVariableField},
                {"REGNOM", dbText, 20, dbVariableField}};
    t.indexes = {{"PrimaryKey", "+ID", true, true}, {"ByGroup", "+IDG;-NAIM", false, false}};
    return t;
}

// GoogleTest builds a new fixture object for each test, so every test starts from its own folder,
// file and rows and may change or close them freely.
class DatabaseTest : public ::testing::Test {
protected:
    // The rows are added in a fixed order to empty tables, so the counters give groups 1 to 3 and
    // students 1 to 4. Many expected values below depend on this; a row added here shifts the next
    // keys, 4 and 5, that the tests wait for.
    void SetUp() override
    {
        dir = blankor::test::NewTempDir("dao");
        path = QDir(dir).filePath("test.db");
        db = Database::Create(path);
        db->CreateTable(GroupTable());
        db->CreateTable(StudentTable());
        const char* groups[] = {"ПИ-21", "ЭК-22", "БУ-23"};
        int k = 1;
        // A braced list is evaluated from left to right, so k++ has taken effect before the date
        // is built. The first group gets KURS 1 and 2024-03-02, the second 2 and 2024-03-03, the
        // third 3 and 2024-03-04.
        for (const char* g : groups)
            db->Execute("INSERT INTO SPGRUP (NAIM, KURS, DATEV) VALUES (?, ?, ?)",
                        {FieldValue(g), FieldValue(k++), FieldValue(QDate(2024, 3, k))});
        const struct {
            int idg;
            const char* naim;
        } students[] = {{1, "Иванов"}, {1, "Петров"}, {2, "Сидоров"}, {3, "Алиев"}};
        // By name the students sort as 4, 1, 2, 3, which differs from their key order, so a test
        // can tell the two orders apart. The leading zeros of REGNOM would be lost if the value
        // were ever stored as a number.
        for (const auto& s : students)
            db->Execute("INSERT INTO SPSTUD (IDG, NAIM, REGNOM) VALUES (?, ?, ?)",
                        {FieldValue(s.idg), FieldValue(s.naim), FieldValue("00123")});
    }

    // The raw stored value, as SQLite holds it.
    QString Raw(const char* sql)
    {
        // Goes past the layer's own conversions and gives the first column of the first row as
        // text. No row, a Null and a text that doesn't prepare all give an empty string: SQLite
        // leaves the statement null on a failed prepare, and stepping or finalizing a null
        // statement does no harm.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->Handle(), sql, -1, &st, nullptr);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The text belongs to the statement, so it has to be copied into the QString before the
        // statement is finalized.
        sqlite3_finalize(st);
        return out;
    }

    // The same reading for a connection other than the fixture's, needed where the fixture's own
    // one is already closed.
    static QString Raw(const std::shared_ptr<Database>& on, const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(on->Handle(), sql, -1, &st, nullptr);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

    // The folder holds every file a test makes beside the fixture's database, which lets
    // CopyAndCompact count them to find leftovers.
    QString dir, path;
    std::shared_ptr<Database> db;
};

}  // namespace

// Each kind of failure must keep its own number. In particular, a missing file in a folder that
// exists is told apart from a missing folder, both when opening and when creating.
TEST_F(DatabaseTest, CreateAndOpenFailures)
{
    // SetUp has already made this file, and creating it again must be refused and not replace it.
    EXPECT_EQ(ErrorOf([&] { Database::Create(path); }), err::ObjectExists);
    EXPECT_EQ(ErrorOf([&] { Database::Create(dir + "/нет/новая.db"); }), err::PathNotFound);
    // A folder nobody may write into, even root.
    EXPECT_EQ(ErrorOf([&] { Database::Create("/proc/blankor-test.db"); }), err::CannotOpen);
    EXPECT_EQ(ErrorOf([&] { CopyDatabase(*db, "/proc/blankor-test.db"); }), err::CannotOpen);
    EXPECT_EQ(ErrorOf([&] { Database::Open(dir + "/нет.db"); }), err::FileNotFound);
    EXPECT_EQ(ErrorOf([&] { Database::Open(dir + "/нет/нет.db"); }), err::PathNotFound);

    // Long enough to hold a database header, but with none of its contents, so the refusal can't
    // come from the length alone.
    QFile text(QDir(dir).filePath("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_EQ(ErrorOf([&] { Database::Open(text.fileName()); }), err::UnrecognizedFormat);
    EXPECT_FALSE(LooksLikeDatabase(text.fileName()));

    // SQLite by itself takes a file of zero length for a new, empty database. The layer has to
    // turn it away as an unknown format.
    QFile empty(QDir(dir).filePath("empty.mdb"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(ErrorOf([&] { Database::Open(empty.fileName()); }), err::UnrecognizedFormat);
    EXPECT_TRUE(LooksLikeDatabase(path));

    // A database file damaged past its header.
    const QString damaged = QDir(dir).filePath("damaged.db");
    CopyDatabase(*db, damaged);
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // An SQLite file starts with a header of 100 bytes. Writing from there on keeps the header
    // whole and ruins the schema page behind it, so the damage can't be noticed by the file's
    // first bytes.
    f.seek(100);
    f.write(QByteArray(8000, '\xAB'));
    f.close();
    // The open and the first read are tried together, because the damage may be reported by either
    // of them; the number must be the same.
    const int n = ErrorOf([&] {
        auto broken = Database::Open(damaged);
        broken->OpenRecordset("SELECT * FROM SPSTUD");
    });
    EXPECT_EQ(n, err::UnrecognizedFormat);
}

// A file's own SQL cannot corrupt it, nor call the program's functions except as innocuous ones;
// the layer's own schema writes (appended columns in one step) still work.
TEST_F(DatabaseTest, ConnectionsAreDefensiveAndDistrustTheFilesSchema)
{
    // An exclusive open needs the file free, so the fixture's connection goes first. The loop then
    // makes the same demands on a shared and on an exclusive connection.
    db->Close();
    for (const bool exclusive : {false, true}) {
        auto open = Database::Open(path, exclusive);
        sqlite3* h = open->Handle();
        char* msg = nullptr;
        EXPECT_NE(sqlite3_exec(h, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x' WHERE name = 'SPGRUP'",
                               nullptr, nullptr, &msg),
                  SQLITE_OK);
        sqlite3_free(msg);
        // With this setting off, views and other schema objects of the file may call only
        // functions registered as innocuous, which the view below depends on.
        EXPECT_EQ(Raw(open, "PRAGMA trusted_schema"), "0");
        // Both columns are added within one transaction and must be there after its commit. They
        // are deleted again below because the second pass of the loop works on the same file,
        // where adding them once more would be an error.
        open->BeginTrans();
        open->AppendField("SPGRUP", FieldDef{"EXTRA1", dbLong, 4, dbFixedField});
        open->AppendField("SPGRUP", FieldDef{"EXTRA2", dbText, 10, dbVariableField});
        open->CommitTrans();
        ASSERT_TRUE(open->GetTableDef("SPGRUP"));
        EXPECT_TRUE(open->GetTableDef("SPGRUP")->field("EXTRA2"));
        open->DeleteField("SPGRUP", "EXTRA1");
        open->DeleteField("SPGRUP", "EXTRA2");
        // The program's functions may stand in a view of the file: every one is innocuous.
        ASSERT_EQ(sqlite3_exec(h, "CREATE VIEW fv AS SELECT jet_mod(7, 4) AS m, jet_now() AS n", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(Raw(open, "SELECT m FROM fv"), "3");
        // The view has to go too, or creating it in the second pass would fail.
        ASSERT_EQ(sqlite3_exec(h, "DROP VIEW fv", nullptr, nullptr, nullptr), SQLITE_OK);
        open->Close();
    }
}

TEST_F(DatabaseTest, ExclusiveOpenKeepsOthersOut)
{
    db->Close();
    auto holder = Database::Open(path, true);
    // Either of the two numbers is accepted, since both tell the caller that somebody else holds
    // the file.
    const int shared = ErrorOf([&] { Database::Open(path); });
    EXPECT_TRUE(shared == err::FileInUse || shared == err::LockedByAnotherUser) << shared;
    const int second = ErrorOf([&] { Database::Open(path, true); });
    EXPECT_TRUE(second == err::FileInUse || second == err::LockedByAnotherUser) << second;

    // Another process is kept out as well.
    const QByteArray p = path.toUtf8();
    // A connection within this process could be refused by bookkeeping in memory. A forked process
    // with plain SQLite and none of the layer's code shows that the lock is on the file itself.
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* other = nullptr;
        int code = 0;
        if (sqlite3_open_v2(p.constData(), &other, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            code = sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        // The child leaves at once with _exit, so it runs no destructors of the inherited objects
        // and no further tests. Its SQLite result travels in the exit status, where SQLITE_BUSY
        // fits. A failed open leaves 0, which the parent counts as a failure as well.
        _exit(code & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), SQLITE_BUSY);

    // The holder works as usual, and once it closes the file opens again.
    holder->Execute("UPDATE SPGRUP SET KURS = 4 WHERE IDG = 1");
    EXPECT_EQ(holder->RecordsAffected(), 1);
    // Closing must give up the lock, which the second exclusive open then proves.
    holder->Close();
    auto again = Database::Open(path, true);
    EXPECT_TRUE(again->IsOpen());
}

// Reads back the structure of both tables and compares it with the descriptions they were created
// from, so type, size, attributes and index directions must all survive storage in SQLite.
TEST_F(DatabaseTest, TableDefsReportJetTypes)
{
    const auto defs = db->TableDefs();
    // The counts are asserted before any element is used, here and below, because a shorter list
    // would be read past its end.
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, "SPGRUP");
    EXPECT_EQ(defs[1].name, "SPSTUD");
    const auto expected = GroupTable();
    ASSERT_EQ(defs[0].fields.size(), expected.fields.size());
    for (size_t i = 0; i < expected.fields.size(); ++i) {
        SCOPED_TRACE(expected.fields[i].name.toStdString());
        EXPECT_EQ(defs[0].fields[i].name, expected.fields[i].name);
        EXPECT_EQ(defs[0].fields[i].type, expected.fields[i].type);
        EXPECT_EQ(defs[0].fields[i].size, expected.fields[i].size);
        EXPECT_EQ(defs[0].fields[i].attributes, expected.fields[i].attributes);
    }
    // "PrimaryKey" in both tables, kept under Jet's name.
    ASSERT_EQ(defs[0].indexes.size(), 1u);
    // SQLite keeps index names unique in the whole file, while in Jet they need to be unique only
    // within a table. The same name can come back for both tables only because the layer
    // translates it.
    EXPECT_EQ(defs[0].indexes[0].name, "PrimaryKey");
    EXPECT_EQ(defs[0].indexes[0].fields, "+IDG");
    EXPECT_TRUE(defs[0].indexes[0].primary);
    ASSERT_EQ(defs[1].indexes.size(), 2u);
    EXPECT_EQ(defs[1].indexes[0].name, "PrimaryKey");
    EXPECT_EQ(defs[1].indexes[1].name, "ByGroup");
    EXPECT_EQ(defs[1].indexes[1].fields, "+IDG;-NAIM");
    EXPECT_FALSE(defs[1].indexes[1].primary);
    // Table names are matched without regard to case, as in Jet.
    EXPECT_TRUE(db->TableExists("spgrup"));
    EXPECT_FALSE(db->TableExists("SPNET"));
    EXPECT_FALSE(db->GetTableDef("SPNET").has_value());
    EXPECT_EQ(ErrorOf([&] { db->CreateTable(GroupTable()); }), err::ObjectExists);
}

// Index names with quotes of either kind read back as they were made: the unique ones unique,
// none an error of the text that lists them.
TEST_F(DatabaseTest, IndexNamesWithQuotesReadBack)
{
    TableDef t;
    t.name = "QUOTES";
    t.fields = {{"ID", dbLong, 4, dbAutoIncrField | dbFixedField}, {"A", dbLong, 4, dbFixedField},
                {"B", dbLong, 4, dbFixedField}, {"C", dbLong, 4, dbFixedField}};
    // The names hold no quote, a single one, double ones and both kinds. A name put unescaped into
    // an SQL string breaks on the single quote, and one put unescaped into a quoted identifier
    // breaks on the double quote.
    t.indexes = {{"PrimaryKey", "+ID", true, true},
                 {"it's", "+A", false, true},
                 {"say \"hi\"", "-B", false, true},
                 {"it's \"both\"", "+C", false, false}};
    db->CreateTable(t);
    const auto def = db->GetTableDef("QUOTES");
    ASSERT_TRUE(def);
    ASSERT_EQ(def->indexes.size(), t.indexes.size());
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        SCOPED_TRACE(t.indexes[i].name.toStdString());
        EXPECT_EQ(def->indexes[i].name, t.indexes[i].name);
        EXPECT_EQ(def->indexes[i].fields, t.indexes[i].fields);
        EXPECT_EQ(def->indexes[i].unique, t.indexes[i].unique);
        EXPECT_EQ(def->indexes[i].primary, t.indexes[i].primary);
    }
}

TEST_F(DatabaseTest, AppendAndDeleteField)
{
    // This recordset is opened with the very text used again after the change, and it stays open
    // while columns are added. A column list remembered by statement text would therefore show up
    // as a wrong count below.
    auto before = db->OpenRecordset("SELECT * FROM SPSTUD", dbOpenSnapshot);
    EXPECT_EQ(before->FieldCount(), 4);
    // The attributes are passed as 0, and the layer fills them in from the type: fixed for the
    // Boolean, variable for the text. The second call also names the table in another case.
    db->AppendField("SPSTUD", {"Otl", dbBoolean, 1, 0});
    db->AppendField("spstud", {"Strana", dbText, 100, 0});
    const auto def = db->GetTableDef("SPSTUD");
    ASSERT_TRUE(def);
    ASSERT_NE(def->field("otl"), nullptr);
    EXPECT_EQ(def->field("OTL")->type, dbBoolean);
    EXPECT_EQ(def->field("OTL")->attributes, dbFixedField);
    EXPECT_EQ(def->field("Strana")->size, 100);
    EXPECT_EQ(def->field("Strana")->attributes, dbVariableField);

    // The same text again sees the new columns; a new Boolean reads False in existing rows.
    auto after = db->OpenRecordset("SELECT * FROM SPSTUD", dbOpenSnapshot);
    // Four columns from the table's creation and the two added ones.
    EXPECT_EQ(after->FieldCount(), 6);
    EXPECT_EQ(after->Fields("Otl").Value(), FieldValue(false));
    EXPECT_TRUE(after->Fields("Strana").Value().isNull());

    // The name differs from the existing Otl only in case and is still taken for the same field,
    // although its type is another one.
    EXPECT_EQ(ErrorOf([&] { db->AppendField("SPSTUD", {"OTL", dbLong, 4, 0}); }), err::FieldExists);
    EXPECT_EQ(ErrorOf([&] { db->AppendField("SPNET", {"X", dbLong, 4, 0}); }), err::ItemNotFound);

    db->DeleteField("SPSTUD", "Strana");
    EXPECT_EQ(db->GetTableDef("SPSTUD")->field("Strana"), nullptr);
    EXPECT_EQ(ErrorOf([&] { db->DeleteField("SPSTUD", "Strana"); }), err::ItemNotFound);
    EXPECT_EQ(ErrorOf([&] { db->DeleteField("SPSTUD", "IDG"); }), err::CannotDeleteField);  // indexed
}

// Fixes the form in which values lie in the file, then reads the same rows through a recordset.
// Files written earlier depend on these forms, so a change to one of them changes how existing
// data is read.
TEST_F(DatabaseTest, StorageConventions)
{
    db->Execute("INSERT INTO SPGRUP (NAIM, ACTIVE, DATEV, SUMMA) VALUES (?, ?, ?, ?)",
                {FieldValue("ЮР-24"), FieldValue(true), FieldValue(QDateTime(QDate(2024, 3, 1), QTime(13, 5, 7))),
                 FieldValue(2.5)});
    // True is stored as -1, as in Jet. A date with a time is stored as text with both parts, and a
    // date alone as text without a time.
    EXPECT_EQ(Raw("SELECT ACTIVE FROM SPGRUP WHERE NAIM = 'ЮР-24'"), "-1");
    EXPECT_EQ(Raw("SELECT DATEV FROM SPGRUP WHERE NAIM = 'ЮР-24'"), "2024-03-01 13:05:07");
    EXPECT_EQ(Raw("SELECT DATEV FROM SPGRUP WHERE IDG = 1"), "2024-03-02");
    // The type name is joined to the value, so one comparison shows both that the column holds
    // text and that the zeros are kept.
    EXPECT_EQ(Raw("SELECT typeof(REGNOM) || REGNOM FROM SPSTUD WHERE ID = 1"), "text00123");

    auto rs = db->OpenRecordset("SELECT * FROM SPGRUP ORDER BY IDG", dbOpenSnapshot);
    EXPECT_EQ(rs->Fields("IDG").Value().type(), ValueType::Long);
    // The value was given as an int but comes back as a 16-bit number, because the column's
    // declared type decides what a recordset returns.
    EXPECT_EQ(rs->Fields("KURS").Value(), FieldValue(std::int16_t(1)));
    EXPECT_EQ(rs->Fields("ACTIVE").Value(), FieldValue(false));  // BIT columns default to False
    EXPECT_EQ(rs->Fields("DATEV").Value(), FieldValue(QDate(2024, 3, 2)));
    EXPECT_TRUE(rs->Fields("SUMMA").Value().isNull());
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("ПИ-21"));
    // The rows are sorted by key, so the last one is the group inserted at the start of this test.
    rs->MoveLast();
    EXPECT_EQ(rs->Fields("ACTIVE").Value(), FieldValue(true));
    EXPECT_EQ(rs->Fields("DATEV").Value().toString(), "01.03.2024 13:05:07");
    EXPECT_EQ(rs->Fields("SUMMA").Value(), FieldValue(2.5));
    EXPECT_EQ(db->OpenRecordset("SELECT REGNOM FROM SPSTUD")->Fields(0).Value(), FieldValue("00123"));
}

// A recordset whose first text is the empty text: read back as "" (not Null), for every type of
// recordset, and written back as a text.
TEST_F(DatabaseTest, EmptyTextFirstInARecordset)
{
    db->Execute("UPDATE SPSTUD SET NAIM = '' WHERE ID = 1");
    // A recordset of the table type is opened by the table's bare name, the other two by a SELECT.
    // Without an ORDER BY the table type is still expected to start at student 1.
    for (int type : {dbOpenSnapshot, dbOpenDynaset, dbOpenTable}) {
        SCOPED_TRACE(type);
        auto rs = db->OpenRecordset(type == dbOpenTable ? QString("SPSTUD") : QString("SELECT * FROM SPSTUD ORDER BY ID"), type);
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue(""));
        rs->MoveNext();
        EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Петров"));
    }
    // Only REGNOM is assigned, so this checks that an update of a row leaves an empty text in
    // another field alone.
    auto rs = db->OpenRecordset("SELECT * FROM SPSTUD WHERE ID = 1", dbOpenDynaset);
    rs->Edit();
    rs->Fields("REGNOM") = FieldValue("1");
    rs->Update();
    // The value itself wouldn't do here: Raw gives an empty string for a Null too. Only typeof
    // tells the two apart.
    EXPECT_EQ(Raw("SELECT typeof(NAIM) FROM SPSTUD WHERE ID = 1"), "text");
}

// The limit holds for a parameter, for a value computed inside a statement and for an assignment
// to a recordset field. NAIM takes ten characters.
TEST_F(DatabaseTest, TextLongerThanItsFieldIsRefused)
{
    EXPECT_EQ(ErrorOf([&] { db->Execute("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue("12345678901")}); }),
              err::FieldTooSmall);
    // The new text exists only once SQLite has computed it: five characters of the old name and
    // twelve added make 17. A check of parameters alone would miss it.
    EXPECT_EQ(ErrorOf([&] { db->Execute("UPDATE SPGRUP SET NAIM = NAIM & \"-длинное-имя\""); }), err::FieldTooSmall);
    auto rs = db->OpenRecordset("SPGRUP", dbOpenTable);
    rs->AddNew();
    // The refusal comes at the assignment and not at Update, and the new row stays open, so a
    // shorter value can follow. The ten Cyrillic letters take 20 bytes in UTF-8, which shows that
    // the limit counts characters.
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM") = FieldValue("ДесятьБукв!"); }), err::FieldTooSmall);
    rs->Fields("NAIM") = FieldValue("ДесятьБукв");  // ten letters fit
    rs->Update();
    // Three groups from SetUp and the one just added; the refused INSERT left nothing, and the
    // refused UPDATE changed no name.
    EXPECT_EQ(Raw("SELECT count(*) FROM SPGRUP"), "4");
    EXPECT_EQ(Raw("SELECT NAIM FROM SPGRUP WHERE IDG = 1"), "ПИ-21");
}

// The caller can read the new counter value between AddNew and Update, for example to link other
// rows to it. With groups 1 to 3 present, it is 4.
TEST_F(DatabaseTest, AddNewGivesTheKeyBeforeUpdate)
{
    auto rs = db->OpenRecordset("SELECT * FROM SPGRUP WHERE KURS = ?", dbOpenDynaset, {FieldValue(2)});
    ASSERT_TRUE(rs->Updatable());
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("ЭК-22"));
    rs->AddNew();
    EXPECT_EQ(rs->GetEditMode(), EditMode::AddNew);
    EXPECT_EQ(rs->Fields("IDG").Value(), FieldValue(4));
    rs->Fields("naim") = FieldValue("НОВ-1");
    // Values given as text are converted to the field's type. The date is read with the day first,
    // so 05.09.2025 becomes 2025-09-05 in the file.
    rs->Fields("KURS") = FieldValue("3");
    rs->Fields("DATEV") = FieldValue("05.09.2025");
    rs->Update();
    EXPECT_EQ(rs->GetEditMode(), EditMode::None);
    // The current row stays the one before AddNew; the new one is the last modified.
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("ЭК-22"));
    // The bookmark leads to the new row even though its KURS is 3 and the recordset was opened for
    // KURS 2.
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(rs->Fields("IDG").Value(), FieldValue(4));
    EXPECT_EQ(rs->Fields("KURS").Value(), FieldValue(std::int16_t(3)));
    EXPECT_EQ(rs->Fields("ACTIVE").Value(), FieldValue(false));
    EXPECT_EQ(Raw("SELECT DATEV FROM SPGRUP WHERE IDG = 4"), "2025-09-05");

    // A counter key is never given twice, even after its row is deleted.
    db->Execute("DELETE FROM SPGRUP WHERE IDG = 4");
    auto t = db->OpenRecordset("SPGRUP");
    t->AddNew();
    EXPECT_EQ(t->Fields("IDG").Value(), FieldValue(5));
    t->CancelUpdate();
    EXPECT_EQ(Raw("SELECT count(*) FROM SPGRUP"), "3");
    // After the cancel no edit is open, so both an update and an assignment are errors. The text
    // given to the numeric KURS gets the same number, which shows that the edit state is checked
    // before the value is converted.
    EXPECT_EQ(ErrorOf([&] { t->Update(); }), err::UpdateWithoutEdit);
    EXPECT_EQ(ErrorOf([&] { t->Fields("NAIM") = FieldValue("x"); }), err::UpdateWithoutEdit);
    EXPECT_EQ(ErrorOf([&] { t->Fields("KURS").SetValue(FieldValue("x")); }), err::UpdateWithoutEdit);
    t->AddNew();
    EXPECT_EQ(ErrorOf([&] { t->Fields("KURS") = FieldValue("три"); }), err::DataTypeConversion);
    // KURS is a 16-bit field whose largest value is 32767. A number that doesn't fit is an
    // overflow, while a text that is no number is a conversion error.
    EXPECT_EQ(ErrorOf([&] { t->Fields("KURS") = FieldValue(40000); }), err::FieldOverflow);
}

// The key offered by AddNew must be one above the highest key known at that moment, wherever the
// last row came from: this recordset, a key set by hand, plain SQL, a rolled-back insert or
// another connection.
TEST_F(DatabaseTest, AddNewFollowsEveryWriteOfItsTransaction)
{
    db->BeginTrans();
    auto rs = db->OpenRecordset("SPSTUD");
    // Saves a row and returns the key that AddNew offered, not the one it was saved under. A key
    // of 0 means that the offered one is kept.
    auto add = [&](const char* naim, int key = 0) {
        rs->AddNew();
        const qint64 given = rs->Fields("ID").Value().toLong();
        if (key) rs->Fields("ID") = FieldValue(key);
        rs->Fields("IDG") = FieldValue(1);
        rs->Fields("NAIM") = FieldValue(naim);
        rs->Update();
        return given;
    };
    // Looks at the next key without using it, since the new row is cancelled.
    auto next = [&] {
        rs->AddNew();
        const qint64 given = rs->Fields("ID").Value().toLong();
        rs->CancelUpdate();
        return given;
    };
    EXPECT_EQ(add("a"), 5);
    EXPECT_EQ(next(), 6);
    EXPECT_EQ(next(), 6);        // a cancelled row uses up no key
    EXPECT_EQ(add("b", 20), 6);  // a key set by hand is followed,
    EXPECT_EQ(next(), 21);
    EXPECT_EQ(add("c", 10), 21); // a lower one changes nothing
    EXPECT_EQ(next(), 21);
    // This row goes in through SQL, past the open recordset, and the recordset must still offer 31
    // next.
    db->Execute("INSERT INTO SPSTUD (ID, IDG, NAIM) VALUES (30, 1, 'd')");
    EXPECT_EQ(next(), 31);
    db->BeginTrans();
    EXPECT_EQ(add("e"), 31);
    db->Rollback();
    EXPECT_EQ(next(), 31);       // the key goes back with its row
    // The last modified row is "e", which the inner rollback took away. Its bookmark can still be
    // set, but reading the row is an error.
    rs->SetBookmark(rs->LastModified());
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM").Value(); }), err::RecordDeleted);
    // The outer transaction has to end here, because the second connection can't write while this
    // one holds uncommitted changes.
    db->CommitTrans();
    auto other = Database::Open(path);
    other->Execute("INSERT INTO SPSTUD (ID, IDG, NAIM) VALUES (40, 1, 'f')");
    EXPECT_EQ(next(), 41);       // a row another connection added since
    // The rows a, b, c, d and f remain under their final keys. The rolled-back "e" is missing, and
    // the cancelled rows left nothing.
    EXPECT_EQ(Raw("SELECT group_concat(ID || NAIM, ',') FROM (SELECT ID, NAIM FROM SPSTUD WHERE ID > 4 ORDER BY ID)"),
              "5a,10c,20b,30d,40f");
    rs->MoveFirst();
    // The recordset that added the rows can also find them. REGNOM was never assigned and so is
    // Null.
    rs->FindFirst("NAIM = 'b'");
    EXPECT_EQ(rs->Fields("ID").Value(), FieldValue(20));
    EXPECT_EQ(rs->Fields("REGNOM").Value(), FieldValue::Null());
}

TEST_F(DatabaseTest, ContentMarkChangesWithEveryCommittedWrite)
{
    // A mark is given only inside a transaction. The query makes the transaction really read from
    // the file before the mark is taken, and the rollback ends it without writing anything, so
    // taking a mark doesn't itself change the next one.
    auto markNow = [&] {
        db->BeginTrans();
        db->OpenRecordset("SELECT count(*) AS n FROM SPSTUD", dbOpenSnapshot);
        const std::optional<QByteArray> mark = db->ContentMark();
        db->Rollback();
        return mark;
    };
    EXPECT_FALSE(db->ContentMark().has_value());  // not inside a transaction
    const auto first = markNow();
    ASSERT_TRUE(first.has_value());
    // Without a write in between the mark must stay equal, or a reader that keeps its rows would
    // read them again for nothing.
    EXPECT_EQ(markNow(), first);
    auto other = Database::Open(path);
    other->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Другой')");
    const auto afterOther = markNow();
    EXPECT_NE(afterOther, first);
    db->BeginTrans();
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Свой')");
    EXPECT_FALSE(db->ContentMark().has_value());  // a write not yet committed
    db->CommitTrans();
    EXPECT_NE(markNow(), afterOther);
}

// A reader that keeps rows it read learns which rows of a table this connection wrote since its
// mark, or that it cannot tell and must read them all again.
TEST_F(DatabaseTest, RowsWrittenSinceAMark)
{
    // The table is named in lower case to show that case doesn't matter. The optional flag tells
    // whether rows of other tables were written since the mark.
    auto since = [&](std::uint64_t mark, bool* others = nullptr) { return db->RowsWrittenSince(mark, "spstud", others); };
    const std::uint64_t start = db->WriteMark();
    // An empty list is a definite answer, nothing was written. It must not be confused with an
    // empty optional, which means that the connection can't tell.
    EXPECT_EQ(since(start), std::vector<std::int64_t>{});
    db->Execute("UPDATE SPSTUD SET NAIM = 'Иванова' WHERE ID = 1");
    db->Execute("DELETE * FROM SPSTUD WHERE ID = 3");
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Новый')");
    db->Execute("UPDATE SPSTUD SET REGNOM = '1' WHERE ID = 1");
    bool others = true;
    // Row 1 was updated twice but is named once, the deleted row 3 is named as well, and 5 is the
    // new row. The flag starts as true so that the call has to clear it.
    EXPECT_EQ(since(start, &others), (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_FALSE(others);
    const std::uint64_t second = db->WriteMark();
    db->Execute("UPDATE SPGRUP SET KURS = 4 WHERE IDG = 2");
    EXPECT_EQ(since(second, &others), std::vector<std::int64_t>{});
    EXPECT_TRUE(others);
    // A rolled-back write is never taken for no write: its rows are named, or nothing is told.
    const std::uint64_t third = db->WriteMark();
    db->BeginTrans();
    db->Execute("UPDATE SPSTUD SET NAIM = 'Отменён' WHERE ID = 2");
    db->Rollback();
    const auto rolledBack = since(third);
    // Both answers are correct for the reader: row 2 is read again in either case. An empty list
    // would be wrong.
    EXPECT_TRUE(!rolledBack || *rolledBack == std::vector<std::int64_t>{2});

    // What the connection cannot tell voids the marks given before it.
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"another connection's commit", [&] { Database::Open(path)->Execute("UPDATE SPSTUD SET NAIM = 'Чужой' WHERE ID = 2"); }},
        {"a table emptied at once", [&] { db->Execute("DELETE * FROM SPSTUD"); }},
        {"a change of the schema", [&] { db->Execute("CREATE INDEX ByRegnom ON SPSTUD (REGNOM)"); }},
    };
    // The cases run one after another on the same table, so each starts from what the previous one
    // left. A DELETE without a condition is among them because SQLite can empty a table without
    // going through its rows, and then there are no single rows to name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t mark = db->WriteMark();
        c.write();
        EXPECT_FALSE(since(mark).has_value());
        // The very first mark is void too, since the event lies after every mark given earlier.
        EXPECT_FALSE(since(start).has_value());
        // A mark taken afterwards holds again.
        const std::uint64_t after = db->WriteMark();
        db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (2, 'Ещё')");
        const auto written = since(after);
        ASSERT_TRUE(written.has_value());
        // The key of the new row depends on the case, so only the number of written rows is
        // compared.
        EXPECT_EQ(written->size(), 1u);
    }
}

// Walks one recordset through its states: first row, last row, past the end, edited, cancelled,
// updated and deleted. The order of the steps matters, since each expected count and name builds
// on the one before. By name the rows are Алиев, Иванов, Петров, Сидоров.
TEST_F(DatabaseTest, EditDeleteAndPosition)
{
    auto rs = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY NAIM");
    EXPECT_EQ(rs->RecordCount(), 1);  // rows visited so far
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Алиев"));
    // Kept to show that a bookmark brings the recordset back after it has run past the end.
    const QByteArray first = rs->Bookmark();
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Сидоров"));
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM").Value(); }), err::NoCurrentRecord);
    // One step past the last row is allowed and sets Eof. A further step from there is an error.
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), err::NoCurrentRecord);
    rs->SetBookmark(first);
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Алиев"));

    rs->MoveNext();  // Иванов
    rs->Edit();
    // While the edit is open, the field gives the new value. The cancel must bring back the stored
    // one.
    rs->Fields("NAIM") = FieldValue("Иванова");
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Иванова"));
    rs->CancelUpdate();
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Иванов"));
    rs->Edit();
    rs->Fields("NAIM") = FieldValue("Иванова");
    rs->Update();
    EXPECT_EQ(Raw("SELECT NAIM FROM SPSTUD WHERE ID = 1"), "Иванова");

    // The recordset stays on the deleted row, which can no longer be read. MoveNext goes on from
    // that place, so no row is skipped.
    rs->Delete();
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM").Value(); }), err::RecordDeleted);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Петров"));
    EXPECT_EQ(Raw("SELECT count(*) FROM SPSTUD"), "3");
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);

    // An empty result is at both ends at once, has no rows to count and refuses even MoveFirst.
    auto empty = db->OpenRecordset("SELECT * FROM SPSTUD WHERE ID = -1");
    EXPECT_TRUE(empty->Bof());
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { empty->MoveFirst(); }), err::NoCurrentRecord);

    auto snap = db->OpenRecordset("SELECT * FROM SPSTUD", dbOpenSnapshot);
    EXPECT_FALSE(snap->Updatable());
    EXPECT_EQ(ErrorOf([&] { snap->Edit(); }), err::NotUpdatable);
    EXPECT_EQ(ErrorOf([&] { snap->AddNew(); }), err::NotUpdatable);
    snap->Close();
    EXPECT_EQ(ErrorOf([&] { snap->MoveNext(); }), err::ObjectClosed);

    // Rows already read stay readable after the connection closes; changes do not.
    db->Close();
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Алиев"));
    EXPECT_EQ(ErrorOf([&] { rs->Edit(); }), err::ObjectClosed);
}

// A dynaset keeps the rows it was opened with but shows their present contents: row 2 appears with
// its new name, and the deleted row 3 still has its place and gives an error when read. A snapshot
// keeps the values it had when it was opened.
TEST_F(DatabaseTest, DynasetShowsRowsChangedSinceItOpened)
{
    auto rs = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID");
    db->Execute("UPDATE SPSTUD SET NAIM = 'Иванов-2' WHERE ID = 2");
    db->Execute("DELETE FROM SPSTUD WHERE ID = 3");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Иванов-2"));
    rs->MoveNext();
    EXPECT_EQ(ErrorOf([&] { rs->Fields("NAIM").Value(); }), err::RecordDeleted);
    auto snap = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID", dbOpenSnapshot);
    db->Execute("UPDATE SPSTUD SET NAIM = 'Другой' WHERE ID = 1");
    EXPECT_EQ(snap->Fields("NAIM").Value(), FieldValue("Иванов"));
}

TEST_F(DatabaseTest, FieldsByName)
{
    // A result of few columns, and one of many (whose names are looked up in a table made with
    // the statement), each run twice: the second run uses the statement kept from the first.
    const QString few = "";
    // The last of the added columns is again called naim. It stands behind the student's own NAIM,
    // so a lookup by name that lets a later column win would return 6.
    const QString many = ", 1 AS K1, 2 AS K2, 3 AS K3, 4 AS K4, 5 AS K5, 6 AS naim";
    for (const QString& extra : {few, many, few, many}) {
        SCOPED_TRACE(extra.toStdString());
        auto rs = db->OpenRecordset(
            "SELECT *, SPGRUP.NAIM AS [GroupName], count(*) AS CountID" + extra +
                " FROM SPSTUD INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG GROUP BY SPSTUD.ID ORDER BY SPSTUD.ID",
            dbOpenSnapshot);
        // The two tables give 4 + 7 columns and the text adds two, 13 in all. With the six
        // constants there are 19, so 17 separates the two kinds of result.
        EXPECT_EQ(rs->FieldCount() >= 17, !extra.isEmpty());
        EXPECT_EQ(rs->Fields("naim").Value(), FieldValue("Иванов"));      // the first column of the name
        EXPECT_EQ(rs->Fields("[NAIM]").Value(), FieldValue("Иванов"));
        // A table before the name reaches the second column called NAIM, which the bare name
        // can't. Brackets and case make no difference.
        EXPECT_EQ(rs->Fields("SPGRUP.NAIM").Value(), FieldValue("ПИ-21"));
        EXPECT_EQ(rs->Fields("[SPGRUP].[NAIM]").Value(), FieldValue("ПИ-21"));
        EXPECT_EQ(rs->Fields("spstud.naim").Value(), FieldValue("Иванов"));
        EXPECT_EQ(rs->Fields("[GroupName]").Value(), FieldValue("ПИ-21"));
        EXPECT_EQ(rs->Fields("[CountID]").Value(), FieldValue(1));
        if (!extra.isEmpty()) {
            EXPECT_EQ(rs->Fields("k5").Value(), FieldValue(5));
        }
        // An unknown name or number is an error for Fields, while FieldIndex answers with an empty
        // optional and lets the caller ask first.
        EXPECT_EQ(ErrorOf([&] { rs->Fields("NOSUCH"); }), err::ItemNotFound);
        EXPECT_EQ(ErrorOf([&] { rs->Fields(99); }), err::ItemNotFound);
        EXPECT_FALSE(rs->FieldIndex("NOSUCH").has_value());
    }

    auto t = db->OpenRecordset("SPGRUP");
    ASSERT_EQ(t->FieldCount(), 7);
    const struct {
        const char* name;
        int type, size;
    } fields[] = {{"IDG", dbLong, 4},  {"NAIM", dbText, 10},  {"KURS", dbInteger, 2}, {"ACTIVE", dbBoolean, 1},
                  {"DATEV", dbDate, 8}, {"SUMMA", dbDouble, 8}, {"NOTE", dbMemo, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t->Fields(i).Name(), fields[i].name);
        EXPECT_EQ(t->Fields(i).Type(), fields[i].type) << fields[i].name;
        EXPECT_EQ(t->Fields(i).Size(), fields[i].size) << fields[i].name;
    }
}

// Each find starts from the row where the previous one stopped, so the order of the calls matters.
// Group 1 has students 1 and 2, group 2 has student 3 and group 3 has student 4.
TEST_F(DatabaseTest, FindWithConditions)
{
    auto rs = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID", dbOpenSnapshot);
    rs->FindFirst("IDG = ?", {FieldValue(1)});
    EXPECT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Иванов"));
    rs->FindNext("IDG = ?", {FieldValue(1)});
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Петров"));
    rs->FindNext("IDG = ?", {FieldValue(1)});
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Петров"));  // left where it was
    // Student 4 is in group 3 and is passed over. The search back from student 3 then stops at
    // student 2.
    rs->FindLast("IDG < 3");
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Сидоров"));
    rs->FindPrevious("SPSTUD.IDG = 1");
    EXPECT_EQ(rs->Fields("NAIM").Value(), FieldValue("Петров"));
    rs->FindFirst("NAIM = 'Нет такого'");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_NE(ErrorOf([&] { rs->FindFirst("IDG = = 1"); }), 0);

    // Many different conditions, each find re-reading rows that changed meanwhile.
    auto dyn = db->OpenRecordset("SELECT * FROM SPSTUD ORDER BY ID");
    db->BeginTrans();
    // The number is part of the condition's text, so all 700 conditions differ; round 5 looks for
    // "ID = 2 AND REGNOM = '5'". Every row has just been given that number, so the find succeeds
    // only if it reads the present value.
    for (int i = 0; i < 700; ++i) {
        db->Execute("UPDATE SPSTUD SET REGNOM = ?", {FieldValue(QString::number(i))});
        dyn->FindLast(QStringLiteral("ID = %1 AND REGNOM = '%2'").arg(i % 4 + 1).arg(i));
        ASSERT_FALSE(dyn->NoMatch()) << i;
    }
    db->CommitTrans();
}

TEST_F(DatabaseTest, ErrorsCarryJetNumbers)
{
    // An unknown column has the same number as a question mark without a value, because Jet takes
    // a name it doesn't know for a parameter. A bare table name is reported like one inside a
    // SELECT.
    const struct {
        const char* sql;
        int number;
    } cases[] = {
        {"SELECT * FROM SPSTUD WHERE (ID = ", err::SyntaxError},
        {"SELECT * FROM SPNET", err::TableNotFound},
        {"SPNET", err::TableNotFound},
        {"SELECT NOSUCH FROM SPSTUD", err::TooFewParameters},
        {"SELECT * FROM SPSTUD WHERE ID = ?", err::TooFewParameters},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { db->OpenRecordset(c.sql); }), c.number) << c.sql;
    }
    EXPECT_EQ(ErrorOf([&] { db->Execute("INSERT INTO SPSTUD (ID, NAIM) VALUES (1, 'x')"); }), err::DuplicateKey);
    EXPECT_EQ(ErrorOf([&] { db->Execute("SELECT * FROM SPSTUD"); }), err::CannotExecuteSelect);
    EXPECT_EQ(ErrorOf([&] { db->CommitTrans(); }), err::NotInTransaction);
    EXPECT_EQ(ErrorOf([&] { db->Rollback(); }), err::NotInTransaction);
    try {
        db->OpenRecordset("SELECT * FROM SPNET");
    } catch (const DaoError& e) {
        // The message must name the missing table, not only describe the error. Just its beginning
        // is compared.
        EXPECT_TRUE(e.description().startsWith("Ядру базы данных не удается найти входную таблицу или запрос 'SPNET'"))
            << e.description().toStdString();
    }
    db->Close();
    EXPECT_EQ(ErrorOf([&] { db->Execute("DELETE FROM SPSTUD"); }), err::ObjectClosed);
}

// An inner rollback undoes the work since the matching BeginTrans and leaves the outer transaction
// open. So the second row is lost, while the first and third are kept by the last commit.
TEST_F(DatabaseTest, NestedTransactions)
{
    db->BeginTrans();
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Первый')");
    db->BeginTrans();
    EXPECT_EQ(db->TransactionLevel(), 2);
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Второй')");
    db->Rollback();
    db->BeginTrans();
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Третий')");
    db->CommitTrans();
    db->CommitTrans();
    EXPECT_EQ(db->TransactionLevel(), 0);
    EXPECT_EQ(Raw("SELECT group_concat(NAIM, ',') FROM (SELECT NAIM FROM SPSTUD WHERE ID > 4 ORDER BY ID)"),
              "Первый,Третий");

    db->BeginTrans();
    db->Execute("DELETE FROM SPSTUD");
    db->Rollback();
    // The four students from SetUp and the two committed above are back.
    EXPECT_EQ(Raw("SELECT count(*) FROM SPSTUD"), "6");
}

TEST_F(DatabaseTest, FullDiskRollsTheTransactionBack)
{
    // Limits the file to 20 pages, which makes SQLite report a full disk without filling a real
    // one.
    sqlite3_exec(db->Handle(), "PRAGMA max_page_count = 20", nullptr, nullptr, nullptr);
    db->BeginTrans();
    db->Execute("INSERT INTO SPSTUD (IDG, NAIM) VALUES (1, 'Новый')");
    int number = 0;
    // The loop ends at the first error. The upper bound only keeps the test from running on if no
    // error ever comes.
    for (int i = 0; i < 2000 && number == 0; ++i)
        number = ErrorOf([&] { db->Execute("INSERT INTO SPGRUP (NAIM, NOTE) VALUES ('x', ?)", {FieldValue(QString(2000, 'z'))}); });
    EXPECT_EQ(number, err::DiskFull);
    // The failed write ends the whole transaction, though no Rollback was called. The student
    // added before it is gone as well, so the count is 4 and not 5.
    EXPECT_EQ(db->TransactionLevel(), 0);
    EXPECT_EQ(Raw("SELECT count(*) FROM SPSTUD"), "4");
    EXPECT_EQ(Raw("SELECT count(*) FROM SPGRUP"), "3");
    EXPECT_EQ(Raw("PRAGMA quick_check"), "ok");
}

// A second writer is refused at once with the Jet number, while reading stays possible. The reader
// sees the committed KURS of 1 until the commit and 9 after it.
TEST_F(DatabaseTest, WriteWhileAnotherConnectionWritesIsFileInUse)
{
    auto other = Database::Open(path);
    db->BeginTrans();
    db->Execute("UPDATE SPGRUP SET KURS = 9 WHERE IDG = 1");
    EXPECT_EQ(ErrorOf([&] { other->Execute("DELETE FROM SPSTUD"); }), err::FileInUse);
    EXPECT_EQ(other->OpenRecordset("SELECT KURS FROM SPGRUP WHERE IDG = 1")->Fields(0).Value(), FieldValue(std::int16_t(1)));
    db->CommitTrans();
    other->Execute("DELETE FROM SPSTUD WHERE ID = 4");
    EXPECT_EQ(Raw("SELECT count(*) FROM SPSTUD"), "3");
    EXPECT_EQ(other->OpenRecordset("SELECT KURS FROM SPGRUP WHERE IDG = 1")->Fields(0).Value(), FieldValue(std::int16_t(9)));
}

TEST_F(DatabaseTest, ReadOnlyOpenRefusesWrites)
{
    db->Close();
    auto ro = Database::Open(path, false, true);
    EXPECT_EQ(ErrorOf([&] { ro->Execute("DELETE FROM SPSTUD"); }), err::NotUpdatable);
    // The table itself can be opened, but its recordset must say that it takes no changes, so that
    // a caller learns this before trying to edit.
    EXPECT_FALSE(ro->OpenRecordset("SPSTUD")->Updatable());
    EXPECT_EQ(ro->OpenRecordset("SELECT count(*) AS N FROM SPSTUD")->Fields("N").Value(), FieldValue(4));
}

TEST_F(DatabaseTest, SavedQueries)
{
    const QString text = "SELECT SPSTUD.NAIM, SPGRUP.NAIM AS GR FROM SPSTUD INNER JOIN SPGRUP ON SPSTUD.IDG = SPGRUP.IDG";
    db->CreateQueryDef("qStud", text);
    const auto defs = db->QueryDefs();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].name, "qStud");
    // The text comes back word for word, not as SQLite would phrase the stored view.
    EXPECT_EQ(defs[0].sql, text);
    // Saved queries are listed apart and must not turn up among the tables.
    EXPECT_EQ(db->TableDefs().size(), 2u);
    // A saved query is used like a table, and its alias GR works as a column name. Two students
    // belong to this group.
    auto rs = db->OpenRecordset("SELECT count(*) AS N FROM qStud WHERE GR = 'ПИ-21'");
    EXPECT_EQ(rs->Fields("N").Value(), FieldValue(2));
    EXPECT_EQ(db->OpenRecordset("qStud")->FieldCount(), 2);
    EXPECT_EQ(ErrorOf([&] { db->CreateQueryDef("qStud", text); }), err::ObjectExists);
    db->DeleteQueryDef("qStud");
    EXPECT_TRUE(db->QueryDefs().empty());
    EXPECT_EQ(ErrorOf([&] { db->DeleteQueryDef("qStud"); }), err::ItemNotFound);
}

TEST_F(DatabaseTest, CopyAndCompact)
{
    const QString copy = QDir(dir).filePath("копия.db");
    const QString compact = QDir(dir).filePath("сжатая.db");
    // Both calls work on the open connection, so the source doesn't have to be closed for a copy.
    CopyDatabase(*db, copy);
    CompactDatabaseInto(*db, compact);
    for (const QString& p : {copy, compact}) {
        auto c = Database::Open(p);
        EXPECT_EQ(c->OpenRecordset("SELECT count(*) AS N FROM SPSTUD")->Fields("N").Value(), FieldValue(4));
        EXPECT_EQ(c->GetTableDef("SPGRUP")->fields.size(), 7u);
    }
    // An existing target is refused here, since the call doesn't ask for it to be replaced.
    EXPECT_EQ(ErrorOf([&] { CopyDatabase(*db, copy); }), err::DatabaseExists);
    EXPECT_EQ(ErrorOf([&] { CompactDatabaseInto(*db, dir + "/нет/x.db"); }), err::PathNotFound);
    // The source is still usable and no partial file is left about.
    db->Execute("DELETE FROM SPSTUD WHERE ID = 1");
    // The source and its two copies. Hidden files are counted too, so a temporary file under a
    // hidden name would be noticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

namespace {

// A long statement calls the connection's tick as it works; a tick that says stop ends it with
// 3059, a stopped write takes its transaction back with it, and without the tick all runs whole.
TEST_F(DatabaseTest, ProgressTickSeesLongStatementsAndStopsThem)
{
    // Eight uses of a table with four rows, joined without a condition, give a statement long
    // enough to be interrupted while costing almost no storage.
    const QString from = QStringLiteral(" FROM SPSTUD a, SPSTUD b, SPSTUD c, SPSTUD d, SPSTUD e, SPSTUD f, SPSTUD g, SPSTUD h");
    const QString count = QStringLiteral("SELECT Count(*) AS n") + from;  // 4^8 rows
    int ticks = 0;
    // True means go on. The tick returns true at 1 and 2 and false at 3, and it must not be called
    // again after that.
    db->SetProgressTick([&ticks] { return ++ticks < 3; });
    EXPECT_EQ(ErrorOf([&] { db->FirstRowValue(count, "n"); }), err::Cancelled);
    EXPECT_EQ(ticks, 3);

    db->BeginTrans();
    ticks = 0;
    EXPECT_EQ(ErrorOf([&] { db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, NAIM) SELECT 1, 'x'") + from); }),
              err::Cancelled);
    // The stopped INSERT closed the transaction that the test had opened, so there is nothing left
    // to roll back.
    EXPECT_EQ(db->TransactionLevel(), 0);

    {
        // This tick counts and never stops the statement, so the full result must arrive. It
        // applies until the end of the block.
        TickScope counting(*db, [&ticks] { return ++ticks > 0; });
        ticks = 0;
        EXPECT_EQ(db->FirstRowValue(count, "n")->toLong(), 65536);
        EXPECT_GT(ticks, 3);
    }
    ticks = 0;
    // Still four students, so the stopped INSERT left no rows behind.
    EXPECT_EQ(db->FirstRowValue(QStringLiteral("SELECT Count(*) AS n FROM SPSTUD"), "n")->toLong(), 4);
    EXPECT_EQ(db->FirstRowValue(count, "n")->toLong(), 65536);
    // The long count ran without a single tick: after the scope ends no tick is set, not even the
    // one given at the start of the test.
    EXPECT_EQ(ticks, 0);
}

// The open's check of the pages goes through the caller's way of making a call that blocks (which
// keeps the windows answering); what that call throws ends the open and leaves the file free. A
// copy ticks between its parts, a tick that says stop ends it with 3059 and leaves no file, and its
// check goes the caller's way too.
TEST_F(DatabaseTest, OpenAndCopyCheckThePagesThroughTheCallersBlockingCall)
{
    db->Close();
    int calls = 0;
    // Stands for the caller's way of waiting. It has to run the call it is given, since the check
    // happens inside it.
    const BlockingCall counting = [&calls](const std::function<void()>& call) {
        ++calls;
        call();
    };
    auto opened = Database::Open(path, true, false, {}, {}, counting);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(opened->FirstRowValue("SELECT Count(*) AS n FROM SPSTUD", "n")->toLong(), 4);

    const QString dir = QFileInfo(path).absolutePath();
    const QString copy = dir + "/копия-по-частям.db";
    int ticks = 0;
    // The tick says stop the first time it is asked. The number of blocking calls stays at 1,
    // because a copy that was stopped doesn't get as far as its check.
    EXPECT_EQ(ErrorOf([&] { CopyDatabase(*opened, copy, [&ticks] { return ++ticks < 1; }, counting); }), err::Cancelled);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(calls, 1);
    CopyDatabase(*opened, copy, [&ticks] { return ++ticks > 0; }, counting);
    // One call for the open and one for the finished copy.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Database::Open(copy, false, true)->FirstRowValue("SELECT Count(*) AS n FROM SPSTUD", "n")->toLong(), 4);
    opened->Close();

    // Throws without running the check, as a caller would that gives up while waiting. The open
    // must pass the error on unchanged.
    const BlockingCall failing = [](const std::function<void()>&) { throw DaoError::Make(err::Cancelled); };
    EXPECT_EQ(ErrorOf([&] { Database::Open(path, true, false, {}, {}, failing); }), err::Cancelled);
    // An exclusive open succeeds only if the failed one has let go of the file.
    EXPECT_NO_THROW(Database::Open(path, true)->Close());
}

}  // namespace
