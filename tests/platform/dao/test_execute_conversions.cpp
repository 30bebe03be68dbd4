// Action queries store what a field assignment through a recordset stores: literals and bound
// values are converted by the target column's type, and what does not convert is refused.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDate>
#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using dao::FieldValue;

// Each call makes a new file in a new temporary directory, so no case sees rows left by another.
// The table comes back empty; the callers insert the row their case works on.
std::shared_ptr<dao::Database> NewDatabase()
{
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("exec"))).filePath(QStringLiteral("x.mdb"));
    auto db = dao::Database::Create(path);
    dao::TableDef t;
    t.name = QStringLiteral("SPSTUD");
    // ID is an autoincrement field, which is why the inserts below never name it. The other
    // columns give one target for each type the cases write to.
    t.fields = {{QStringLiteral("ID"), dao::dbLong, 4, dao::dbFixedField | dao::dbAutoIncrField},
                {QStringLiteral("IDG"), dao::dbLong, 4, dao::dbFixedField},
                {QStringLiteral("isForm"), dao::dbBoolean, 1, dao::dbFixedField},
                {QStringLiteral("D_R"), dao::dbDate, 8, dao::dbFixedField},
                {QStringLiteral("pol"), dao::dbInteger, 2, dao::dbFixedField},
                {QStringLiteral("FAM"), dao::dbText, 10, dao::dbVariableField}};
    db->CreateTable(t);
    return db;
}

// What SQLite holds in one column of the rows, as "type:value".
QString Raw(dao::Database& db, const char* column)
{
    // The storage class and the value are joined inside SQLite, so the check goes round the
    // recordset's own conversion: a Yes held as -1 comes out as "integer:-1". The column name is
    // pasted in as a quoted identifier, so it must be a plain name such as the cases use.
    const std::string sql = std::string("SELECT typeof(\"") + column + "\") || ':' || \"" + column + "\" FROM SPSTUD";
    sqlite3_stmt* st = nullptr;
    QString out;
    // Only the first row is read, which is enough as the test using it keeps one row. A failed
    // prepare or an empty table leaves the result null, and the comparison with the expected text
    // then fails.
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The text has been copied into the QString by now; SQLite's own pointer to it dies with the
    // statement. After a failed prepare the handle is null, and finalizing null does nothing.
    sqlite3_finalize(st);
    return out;
}

}  // namespace

// Each case updates the single row of a new database, then looks at the result three ways: the raw
// storage, the search condition, and the value the recordset gives.
TEST(ExecuteConversions, ValuesAreStoredAsTheColumnsTypeStoresThem)
{
    // Some results differ from the input. 5 into Yes/No is held as -1, 2.5 into Integer as 2, and
    // the day-first text 11.03.2020 as 2020-03-11, which a condition finds by the month-first
    // literal #03/11/2020#.
    struct Case {
        const char* name;
        QString sql;
        dao::Params params;
        const char* column;
        FieldValue expected;  // read back through a recordset
        const char* finds;    // a condition that must find the row afterwards
        const char* raw;      // what SQLite holds in the column afterwards
    } cases[] = {
        {"literal 1 into Yes/No", "UPDATE SPSTUD SET isForm = 1", {}, "isForm", FieldValue(true), "isForm = True",
         "integer:-1"},
        {"parameter \"True\" into Yes/No", "UPDATE SPSTUD SET isForm = ?", {FieldValue(QStringLiteral("True"))}, "isForm",
         FieldValue(true), "isForm = True", "integer:-1"},
        {"parameter 5 into Yes/No", "UPDATE SPSTUD SET isForm = ?", {FieldValue(5)}, "isForm", FieldValue(true),
         "isForm = -1", "integer:-1"},
        {"parameter \"11.03.2020\" into Date", "UPDATE SPSTUD SET D_R = ?", {FieldValue(QStringLiteral("11.03.2020"))},
         "D_R", FieldValue(QDate(2020, 3, 11)), "D_R = #03/11/2020#", "text:2020-03-11"},
        {"literal text date into Date", "UPDATE SPSTUD SET D_R = '11.03.2020'", {}, "D_R", FieldValue(QDate(2020, 3, 11)),
         "D_R = #03/11/2020#", "text:2020-03-11"},
        {"parameter \"7\" into Long", "UPDATE SPSTUD SET IDG = ?", {FieldValue(QStringLiteral("7"))},
         "IDG", FieldValue(7), "IDG = 7", "integer:7"},
        {"parameter 2.5 into Integer", "UPDATE SPSTUD SET pol = ?", {FieldValue(2.5)}, "pol", FieldValue(std::int16_t(2)),
         "pol = 2", "integer:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = NewDatabase();
        // IDG starts at 1, so the 7 expected by the Long case can come only from the update.
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, 'А')"));
        db->Execute(c.sql, c.params);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM SPSTUD WHERE ") + QString::fromUtf8(c.finds),
                                    dao::dbOpenSnapshot);
        EXPECT_EQ(Raw(*db, c.column), QString::fromUtf8(c.raw));
        // At Eof there is no current row to read, so the miss is recorded and the loop goes on to
        // the next case.
        if (rs->Eof()) {
            ADD_FAILURE() << "the row is not found by " << c.finds;
            continue;
        }
        // Compared as text, because equality of FieldValue also takes the type into account. A
        // true value gives "-1" on both sides.
        EXPECT_EQ(rs->Fields(QString::fromUtf8(c.column)).Value().toString(), c.expected.toString());
        // Stored as the column's own kind: no text in a Yes/No, Long or Integer column.
        auto kind = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM SPSTUD WHERE ") + QString::fromUtf8(c.finds),
                                      dao::dbOpenSnapshot);
        EXPECT_EQ(kind->Fields(0).Value().toLong(), 1);
    }
}

TEST(ExecuteConversions, ValuesThatDoNotConvertAreRefusedWithTypeMismatch)
{
    struct Case {
        const char* name;
        QString sql;
        dao::Params params;
        // The error number the refusal must carry: 3464 where text does not convert, 3349 where a
        // number does not fit, as 40000 does not fit an Integer that ends at 32767.
        int number;
    } cases[] = {
        {"text into Date", "UPDATE SPSTUD SET D_R = ?", {FieldValue(QStringLiteral("abc"))}, 3464},
        {"text literal into Date", "UPDATE SPSTUD SET D_R = 'abc'", {}, 3464},
        {"text into Long", "UPDATE SPSTUD SET IDG = ?", {FieldValue(QStringLiteral("abc"))}, 3464},
        {"text into Long on insert", "INSERT INTO SPSTUD (IDG) VALUES ('abc')", {}, 3464},
        {"text into Yes/No", "UPDATE SPSTUD SET isForm = ?", {FieldValue(QStringLiteral("может быть"))}, 3464},
        {"out of range for Integer", "UPDATE SPSTUD SET pol = ?", {FieldValue(40000)}, 3349},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = NewDatabase();
        // pol gets a known 3 and D_R is left out, so the check after the refusal has definite
        // values to compare with.
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, pol) VALUES (1, 'А', 3)"));
        try {
            db->Execute(c.sql, c.params);
            // Reached only if Execute did not throw; without it an accepted value would pass
            // unnoticed here.
            ADD_FAILURE() << "accepted";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), c.number) << e.description().toStdString();
        }
        // Nothing changed.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM SPSTUD WHERE IDG = 1 AND pol = 3 AND D_R Is Null"),
                                    dao::dbOpenSnapshot);
        // A change to IDG, pol or D_R of the row would make the condition miss it and the count 0.
        EXPECT_EQ(rs->Fields(0).Value().toLong(), 1);
    }
}
