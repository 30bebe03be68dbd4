// Columns appended inside a transaction are written into the schema in one step; the file must
// come out exactly as with one ALTER TABLE per column.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dao;

namespace {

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

TableDef Groups()
{
    TableDef t;
    t.name = "SPGRUP";
    t.fields = {{"IDG", dbLong, 4, dbAutoIncrField | dbFixedField}, {"NAIM", dbText, 10, dbVariableField}};
    t.indexes = {{"PrimaryKey", "+IDG", true, true}, {"ByName", "+NAIM", false, false}};
    return t;
}

TableDef Plain()
{
    TableDef t;
    t.name = "INF";
    t.fields = {{"KOD", dbLong, 4, dbFixedField}};
    return t;
}

// Every kind of column this layer appends.
const std::vector<FieldDef> kAdded = {
    {"Otl", dbBoolean, 1, dbFixedField},       {"Kurs", dbInteger, 2, dbFixedField},
    {"Bait", dbByte, 1, dbFixedField},         {"Nomer", dbLong, 4, dbFixedField},
    {"Summa", dbCurrency, 8, dbFixedField},    {"Ves", dbSingle, 4, dbFixedField},
    {"Ball", dbDouble, 8, dbFixedField},       {"DateV", dbDate, 8, dbFixedField},
    {"Strana", dbText, 100, dbVariableField},  {"Prim", dbMemo, 0, dbVariableField},
    {"Fото", dbText, 20, dbVariableField},
};

QString Scalar(Database& db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// Every schema object's text, in order.
QStringList SchemaTexts(Database& db)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.Handle(), "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

void ExpectSameDefs(const std::vector<TableDef>& a, const std::vector<TableDef>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t) {
        EXPECT_EQ(a[t].name, b[t].name);
        ASSERT_EQ(a[t].fields.size(), b[t].fields.size()) << a[t].name.toStdString();
        for (size_t i = 0; i < a[t].fields.size(); ++i) {
            const FieldDef& x = a[t].fields[i];
            const FieldDef& y = b[t].fields[i];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.type, y.type) << x.name.toStdString();
            EXPECT_EQ(x.size, y.size) << x.name.toStdString();
            EXPECT_EQ(x.attributes, y.attributes) << x.name.toStdString();
        }
        ASSERT_EQ(a[t].indexes.size(), b[t].indexes.size());
        for (size_t i = 0; i < a[t].indexes.size(); ++i) {
            EXPECT_EQ(a[t].indexes[i].name, b[t].indexes[i].name);
            EXPECT_EQ(a[t].indexes[i].fields, b[t].indexes[i].fields);
            EXPECT_EQ(a[t].indexes[i].unique, b[t].indexes[i].unique);
            EXPECT_EQ(a[t].indexes[i].primary, b[t].indexes[i].primary);
        }
    }
}

class AppendTest : public ::testing::Test {
protected:
    void SetUp() override { dir = blankor::test::NewTempDir("append"); }

    // Two tables with rows, as an older program version left them.
    std::shared_ptr<Database> OldFile(const QString& name)
    {
        auto db = Database::Create(QDir(dir).filePath(name));
        db->CreateTable(Groups());
        db->CreateTable(Plain());
        db->Execute("INSERT INTO SPGRUP (NAIM) VALUES ('ЭК-11')");
        db->Execute("INSERT INTO SPGRUP (NAIM) VALUES ('ЮР-21')");
        db->Execute("INSERT INTO INF (KOD) VALUES (7)");
        // A key over two columns: a table constraint after the columns.
        db->Execute("CREATE TABLE SPPAR (A INTEGER, B TEXT(10), CONSTRAINT PK PRIMARY KEY (A, B))");
        db->Execute("INSERT INTO SPPAR (A, B) VALUES (1, 'б')");
        return db;
    }

    static void AppendAll(Database& db)
    {
        for (const FieldDef& f : kAdded) db.AppendField("SPGRUP", f);
        db.AppendField("INF", {"TopPronter", dbInteger, 2, dbFixedField});
        db.AppendField("INF", {"Gorod", dbText, 50, dbVariableField});
        db.AppendField("SPPAR", {"C", dbText, 5, dbVariableField});
        db.AppendField("SPPAR", {"D", dbBoolean, 1, dbFixedField});
    }

    QString dir;
};

TEST_F(AppendTest, AppendedInTransactionGivesTheSameFileAsOneAlterPerColumn)
{
    auto oneByOne = OldFile("one.db");
    AppendAll(*oneByOne);  // no transaction: one ALTER TABLE each

    auto batched = OldFile("batch.db");
    const int version = Scalar(*batched, "PRAGMA schema_version").toInt();
    batched->BeginTrans();
    AppendAll(*batched);
    // Read back inside the transaction, before anything else touched the table.
    const auto inside = batched->GetTableDef("SPGRUP");
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->field("Fото"));
    batched->CommitTrans();
    // All the columns written in one schema change.
    EXPECT_EQ(Scalar(*batched, "PRAGMA schema_version").toInt(), version + 1);

    EXPECT_EQ(SchemaTexts(*batched), SchemaTexts(*oneByOne));
    ExpectSameDefs(batched->TableDefs(), oneByOne->TableDefs());
    EXPECT_EQ(Scalar(*batched, "PRAGMA integrity_check"), "ok");

    // Rows stored before read the defaults: False for Yes/No, Null for the rest.
    for (auto* db : {oneByOne.get(), batched.get()}) {
        auto rs = db->OpenRecordset("SELECT * FROM SPGRUP ORDER BY IDG", dbOpenSnapshot);
        int rows = 0;
        for (; !rs->Eof(); rs->MoveNext(), ++rows) {
            EXPECT_EQ(rs->Fields("Otl").Value(), FieldValue(false));
            for (size_t i = 1; i < kAdded.size(); ++i) EXPECT_TRUE(rs->Fields(kAdded[i].name).Value().isNull());
        }
        EXPECT_EQ(rows, 2);
        // The new columns keep their rules: the text size is enforced.
        EXPECT_EQ(ErrorOf([&] { db->Execute("UPDATE SPGRUP SET Fото = '123456789012345678901'"); }), err::FieldTooSmall);
        db->Execute("UPDATE SPGRUP SET Fото = 'ок', Otl = True WHERE IDG = 1");
        EXPECT_EQ(*db->FirstRowValue("SELECT Fото FROM SPGRUP WHERE IDG = 1", "Fото"), FieldValue(QString("ок")));
    }

    // Reopened from disk, the same.
    batched->Close();
    auto reopened = Database::Open(QDir(dir).filePath("batch.db"));
    EXPECT_EQ(SchemaTexts(*reopened), SchemaTexts(*oneByOne));
    EXPECT_EQ(Scalar(*reopened, "PRAGMA integrity_check"), "ok");
}

TEST_F(AppendTest, PendingColumnsAreVisibleToEveryStatementThatFollows)
{
    auto db = OldFile("visible.db");
    db->BeginTrans();
    db->AppendField("SPGRUP", {"Kurs", dbInteger, 2, dbFixedField});
    db->Execute("UPDATE SPGRUP SET Kurs = 3");
    db->AppendField("SPGRUP", {"Otl", dbBoolean, 1, dbFixedField});
    auto rs = db->OpenRecordset("SPGRUP", dbOpenTable);
    EXPECT_EQ(rs->Fields("Kurs").Value().toLong(), 3);
    EXPECT_EQ(rs->Fields("Otl").Value(), FieldValue(false));
    rs->Close();
    db->AppendField("INF", {"Gorod", dbText, 50, dbVariableField});
    EXPECT_TRUE(db->TableExists("INF"));
    EXPECT_TRUE(db->TableDefs()[1].field("Gorod"));
    db->CommitTrans();
    EXPECT_EQ(Scalar(*db, "PRAGMA integrity_check"), "ok");
}

TEST_F(AppendTest, NamesAreCheckedAtOnce)
{
    auto db = OldFile("names.db");
    db->BeginTrans();
    db->AppendField("SPGRUP", {"Kurs", dbInteger, 2, dbFixedField});
    EXPECT_EQ(ErrorOf([&] { db->AppendField("spgrup", {"KURS", dbLong, 4, 0}); }), err::FieldExists);
    EXPECT_EQ(ErrorOf([&] { db->AppendField("SPGRUP", {"naim", dbLong, 4, 0}); }), err::FieldExists);
    EXPECT_EQ(ErrorOf([&] { db->AppendField("SPNET", {"X", dbLong, 4, 0}); }), err::ItemNotFound);
    db->CommitTrans();
    EXPECT_EQ(db->GetTableDef("SPGRUP")->fields.size(), 3u);
}

TEST_F(AppendTest, RollbackTakesThePendingColumnsAway)
{
    auto db = OldFile("rollback.db");
    const QStringList before = SchemaTexts(*db);
    db->BeginTrans();
    db->AppendField("SPGRUP", {"Kurs", dbInteger, 2, dbFixedField});
    db->BeginTrans();  // the outer level's column is written before the inner level starts
    db->AppendField("SPGRUP", {"Otl", dbBoolean, 1, dbFixedField});
    db->AppendField("INF", {"Gorod", dbText, 50, dbVariableField});
    db->Rollback();
    auto inner = db->GetTableDef("SPGRUP");
    EXPECT_TRUE(inner->field("Kurs"));
    EXPECT_FALSE(inner->field("Otl"));
    EXPECT_FALSE(db->GetTableDef("INF")->field("Gorod"));
    db->Rollback();
    EXPECT_EQ(SchemaTexts(*db), before);
    EXPECT_EQ(Scalar(*db, "PRAGMA integrity_check"), "ok");
    // Appending again works, and closing inside a transaction leaves the file as it was.
    db->BeginTrans();
    db->AppendField("SPGRUP", {"Otl", dbBoolean, 1, dbFixedField});
    db->Close();
    auto reopened = Database::Open(QDir(dir).filePath("rollback.db"));
    EXPECT_EQ(SchemaTexts(*reopened), before);
}

// A stored row that breaks a CHECK constraint makes ALTER TABLE fail for a column that has one.
// Appended in a transaction, the step that writes the columns fails with the same error and
// leaves the same columns as one ALTER TABLE per column: those before the failing one.
TEST_F(AppendTest, AFailingColumnStopsWhereOneAlterPerColumnStops)
{
    const auto appendAll = [](Database& db) {
        db.Execute("INSERT INTO INF (KOD) VALUES (8)");
        db.AppendField("INF", {"Gorod", dbText, 50, dbVariableField});
        db.AppendField("SPGRUP", {"Ocenka", dbInteger, 2, dbFixedField});
        db.AppendField("SPGRUP", {"Strana", dbText, 20, dbVariableField});
        db.AppendField("SPGRUP", {"Prim", dbMemo, 0, dbVariableField});
    };
    const auto breakRow = [](Database& db) {
        sqlite3_exec(db.Handle(),
                     "PRAGMA ignore_check_constraints = ON; UPDATE SPGRUP SET NAIM = 'слишком длинное имя' WHERE IDG = 2; "
                     "PRAGMA ignore_check_constraints = OFF",
                     nullptr, nullptr, nullptr);
    };
    auto direct = OldFile("direct.db");
    breakRow(*direct);
    const int error = ErrorOf([&] { appendAll(*direct); });
    EXPECT_NE(error, 0);

    auto batched = OldFile("batched.db");
    breakRow(*batched);
    batched->BeginTrans();
    appendAll(*batched);
    EXPECT_EQ(ErrorOf([&] { batched->CommitTrans(); }), error);
    EXPECT_EQ(batched->TransactionLevel(), 1);
    batched->CommitTrans();

    EXPECT_EQ(SchemaTexts(*batched), SchemaTexts(*direct));
    EXPECT_TRUE(batched->GetTableDef("SPGRUP")->field("Ocenka"));
    EXPECT_FALSE(batched->GetTableDef("SPGRUP")->field("Strana"));
    EXPECT_EQ(*batched->FirstRowValue("SELECT Count(*) AS N FROM INF", "N"), FieldValue(2));
    batched->Execute("UPDATE SPGRUP SET NAIM = 'ЮР-21' WHERE IDG = 2");
    EXPECT_EQ(Scalar(*batched, "PRAGMA integrity_check"), "ok");
}

// Where the schema may not be written directly, the columns go in one ALTER TABLE each.
TEST_F(AppendTest, WithTheSchemaLockedTheColumnsStillGoIn)
{
    auto oneByOne = OldFile("one.db");
    AppendAll(*oneByOne);
    auto locked = OldFile("locked.db");
    int was = 0;
    sqlite3_db_config(locked->Handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, &was);
    locked->BeginTrans();
    AppendAll(*locked);
    locked->CommitTrans();
    EXPECT_EQ(SchemaTexts(*locked), SchemaTexts(*oneByOne));
    EXPECT_EQ(Scalar(*locked, "PRAGMA integrity_check"), "ok");
}

}  // namespace
