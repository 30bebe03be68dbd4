// The structure pass appends its columns inside one transaction, where the access layer writes
// them into the schema in one step. A file built that way must hold exactly what one
// ALTER TABLE per column gives: the same schema texts, the same fields and indexes, the same rows.
#include "data/check_db_structure.h"
#include "data/schema.h"

#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using dao::FieldValue;

// Everything a file holds, read with SQLite itself: each schema object's text, then each table's
// rows with every value's storage class. Ends with the integrity check's verdict.
QStringList Contents(const QString& path)
{
    // Callers compare two of these lists for equality, so order counts as well as content. The
    // integrity verdict is appended last because the tests read it with last().
    QStringList out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The text columns name the program's collation; reading them needs one of that name.
    sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr,
                             [](void*, int n1, const void* s1, int n2, const void* s2) {
                                 // Bytes decide first and then length, so a prefix sorts before
                                 // the longer text: "AB" against "ABC" gives 2 - 3 = -1.
                                 const int c = memcmp(s1, s2, size_t(std::min(n1, n2)));
                                 return c != 0 ? c : n1 - n2;
                             });
    // Runs one statement to its end and gives one string per row, its cells joined by '|'. Each
    // cell is SQLite's type code, a colon and the text, so the text ok becomes "3:ok".
    const auto rows = [&](const std::string& sql) {
        QStringList found;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // SQL NULL comes back as a null pointer and is written as no text. The type code
                // still keeps it apart from an empty string: "5:" against "3:".
                cells << QString::number(sqlite3_column_type(st, i)) + ':' + QString::fromUtf8(text ? text : "");
            }
            found << cells.join('|');
        }
        sqlite3_finalize(st);
        return found;
    };
    // Rowid order makes the comparison cover the sequence in which the objects were entered, not
    // just their texts.
    const QStringList schema = rows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    out << schema;
    for (const QString& entry : schema) {
        // A '|' inside the sql text would add extra pieces, which does no harm: type and name come
        // before it, and they are the two pieces used.
        const QStringList cells = entry.split('|');
        if (cells[0] != "3:table") continue;
        // Drops the type code and its colon, so "3:EXAM" becomes EXAM.
        const QString table = cells[1].mid(2);
        out << "rows of " + table;
        // SELECT * yields the columns in table order, so a column appended in another position
        // changes the row strings even when the values are equal.
        out << rows("SELECT * FROM \"" + table.toStdString() + "\" ORDER BY rowid");
    }
    out << rows("PRAGMA integrity_check");
    sqlite3_close(db);
    return out;
}

// SQLite raises this counter as the schema changes, so the difference between a file and the one
// it was copied from measures how many schema changes the check made. A file that cannot be read
// gives -1.
int SchemaVersion(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return version;
}

// Compares the two files as the access layer reports them, where Contents reads them with SQLite
// alone. Tables, fields and indexes are matched by position, so a different order fails too.
void ExpectSameTableDefs(const QString& a, const QString& b)
{
    auto x = dao::Database::Open(a);
    auto y = dao::Database::Open(b);
    const auto defsX = x->TableDefs();
    const auto defsY = y->TableDefs();
    // The sizes are asserted, not just expected, because the loop indexes both lists with one
    // counter and would run past the shorter one. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(defsX.size(), defsY.size());
    for (size_t t = 0; t < defsX.size(); ++t) {
        const dao::TableDef& p = defsX[t];
        const dao::TableDef& q = defsY[t];
        EXPECT_EQ(p.name, q.name);
        ASSERT_EQ(p.fields.size(), q.fields.size()) << p.name.toStdString();
        for (size_t i = 0; i < p.fields.size(); ++i) {
            EXPECT_EQ(p.fields[i].name, q.fields[i].name) << p.name.toStdString();
            EXPECT_EQ(p.fields[i].type, q.fields[i].type) << p.fields[i].name.toStdString();
            EXPECT_EQ(p.fields[i].size, q.fields[i].size) << p.fields[i].name.toStdString();
            EXPECT_EQ(p.fields[i].attributes, q.fields[i].attributes) << p.fields[i].name.toStdString();
        }
        ASSERT_EQ(p.indexes.size(), q.indexes.size()) << p.name.toStdString();
        for (size_t i = 0; i < p.indexes.size(); ++i) {
            EXPECT_EQ(p.indexes[i].name, q.indexes[i].name);
            EXPECT_EQ(p.indexes[i].fields, q.indexes[i].fields);
            EXPECT_EQ(p.indexes[i].primary, q.indexes[i].primary);
            EXPECT_EQ(p.indexes[i].unique, q.indexes[i].unique);
        }
    }
}

// An older file: the base tables only, with rows in the tables that get columns appended.
void FillOldFile(const QString& path)
{
    auto db = dao::Database::Open(path);
    // The column has to exist before the inserts below, which name it.
    db->AppendField("EXAM", {"kursovaya", dao::dbBoolean, 1, 1});
    db->AppendField("SPNAGR", {"kursovaya", dao::dbBoolean, 1, 1});
    for (int i = 1; i <= 3; ++i) {
        // The two tables get opposite patterns: EXAM has kursovaya set in row 2 alone, SPNAGR in
        // rows 1 and 3. An upgrade that wrote one constant into the converted column would
        // therefore fail for both tables.
        db->Execute("INSERT INTO EXAM (SORT, ID, kursovaya) VALUES (?, 1, ?)", {FieldValue(i), FieldValue(i == 2)});
        db->Execute("INSERT INTO SPNAGR (SORT, IDG, kursovaya) VALUES (?, 1, ?)", {FieldValue(i), FieldValue(i != 2)});
        db->Execute("INSERT INTO SPSTUD (FAM) VALUES (?)", {FieldValue(QStringLiteral("Студент %1").arg(i))});
        db->Execute("INSERT INTO SPGRUP (NAIM) VALUES (?)", {FieldValue(QStringLiteral("ГР-%1").arg(i))});
    }
    db->Execute("UPDATE INF SET IDT = 2, appMajor = 1, appMinor = 2, appRevision = 0");
}

class BatchedColumnsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        dir = QDir(blankor::test::NewTempDir(QStringLiteral("batched")));
    }
    // The switch outlives a single test, so it is put back here even when a test ends early at an
    // ASSERT.
    void TearDown() override { dao::testing::SetBatchedColumns(true); }

    // The created file (create mode) copied, then checked with the columns batched or not.
    QString Checked(const QString& created, const QString& name, bool batched)
    {
        // QFile::copy refuses to overwrite, so two calls in one test need different names. Working
        // on copies leaves the created file as the common starting point for both ways.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(created, path));
        dao::testing::SetBatchedColumns(batched);
        EXPECT_TRUE(CheckDbStructure(path, false));
        // Restored at once, because a test may call CheckDbStructure directly afterwards and
        // expects the batched way.
        dao::testing::SetBatchedColumns(true);
        EXPECT_TRUE(ui::Dialogs::Shown().empty());
        return path;
    }

    QDir dir;
};

TEST_F(BatchedColumnsTest, NewFileHoldsWhatOneAlterPerColumnGives)
{
    const QString created = dir.filePath("created.mdb");
    ASSERT_TRUE(CheckDbStructure(created, true));
    const QString batched = Checked(created, "batched.mdb", true);
    const QString oneByOne = Checked(created, "one.mdb", false);

    // Kept in a variable because it serves twice: against the other file now, and against this
    // same file after the second check.
    const QStringList contents = Contents(batched);
    EXPECT_EQ(contents, Contents(oneByOne));
    EXPECT_EQ(contents.last(), "3:ok");
    ExpectSameTableDefs(batched, oneByOne);
    // The columns went in with far fewer schema changes.
    EXPECT_LT(SchemaVersion(batched) - SchemaVersion(created), (SchemaVersion(oneByOne) - SchemaVersion(created)) / 4);
    // Checked once more, the file is found complete and left as it is.
    ASSERT_TRUE(CheckDbStructure(batched, false));
    EXPECT_EQ(Contents(batched), contents);
}

// Goes beyond the new-file case by having rows in place before the columns arrive, so defaults and
// conversions of stored data are compared as well.
TEST_F(BatchedColumnsTest, OldFileWithRowsIsUpgradedAsWithOneAlterPerColumn)
{
    const QString created = dir.filePath("old.mdb");
    ASSERT_TRUE(CheckDbStructure(created, true));
    FillOldFile(created);
    const QString batched = Checked(created, "batched.mdb", true);
    const QString oneByOne = Checked(created, "one.mdb", false);

    const QStringList contents = Contents(batched);
    EXPECT_EQ(contents, Contents(oneByOne));
    EXPECT_EQ(contents.last(), "3:ok");
    ExpectSameTableDefs(batched, oneByOne);

    // The stored rows read the new columns' defaults, converted where the upgrade converts them.
    auto db = dao::Database::Open(batched);
    // The columns to look at come from the upgrade's own step list, so a column added to that list
    // for SPGRUP is covered here without a change.
    auto rs = db->OpenRecordset("SELECT * FROM SPGRUP ORDER BY IDG", dao::dbOpenSnapshot);
    const auto def = db->GetTableDef("SPGRUP");
    int rows = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++rows)
        for (const schema::Step& step : schema::UsedColumnSteps())
            if (step.table == "SPGRUP")
                for (const schema::Column& c : step.columns) {
                    const FieldValue v = rs->Fields(c.name).Value();
                    if (c.type == dao::dbBoolean)
                        EXPECT_EQ(v, FieldValue(false)) << c.name.toStdString();
                    else
                        EXPECT_TRUE(v.isNull()) << c.name.toStdString();
                }
    // Without this count an empty recordset would pass, since the checks inside the loop would not
    // have run at all.
    EXPECT_EQ(rows, 3);
    // The first two results follow from kursovaya as filled in: true turns into 2 and false into
    // 1, so false, true, false reads "1 2 1". FillOldFile does not set gragd, so 185 comes from
    // the upgrade.
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT OcPO AS v FROM EXAM ORDER BY SORT", "1 2 1"},
        {"SELECT OcPONagr AS v FROM SPNAGR ORDER BY SORT", "2 1 2"},
        {"SELECT gragd AS v FROM SPSTUD ORDER BY ID", "185 185 185"},
    };
    for (const auto& c : cases) {
        QStringList values;
        auto r = db->OpenRecordset(c.sql, dao::dbOpenSnapshot);
        for (; !r->Eof(); r->MoveNext()) values << r->Fields("v").Value().toString();
        EXPECT_EQ(values.join(' '), QString::fromUtf8(c.expected)) << c.sql;
    }
}

}  // namespace
