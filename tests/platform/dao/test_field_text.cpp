// Field::Text, AppendText and Stored and Recordset::StoredRow, the readers of long loops, give what Value() gives.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dao;

namespace {

// Gives each test a new database whose table T has a column for each of several types and nine
// rows of matching, odd and null values.
class FieldTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::Create(QDir(blankor::test::NewTempDir("ftext")).filePath("test.db"));
        db->CreateTable({"T",
                         {{"ID", dbLong, 4, dbAutoIncrField | dbFixedField},
                          {"TXT", dbText, 20, dbVariableField},
                          {"NUM", dbLong, 4, dbFixedField},
                          {"SMALL", dbInteger, 2, dbFixedField},
                          {"DBL", dbDouble, 8, dbFixedField},
                          {"YES", dbBoolean, 1, dbFixedField},
                          {"DAT", dbDate, 8, dbFixedField}},
                         {{"PrimaryKey", "+ID", true, true}}});
        // Stored as the file may hold them, whatever the declared type says.
        const char* rows =
            "INSERT INTO T (TXT, NUM, SMALL, DBL, YES, DAT) VALUES "
            "('Иванов', 12, 3, 2.5, -1, '2024-06-20'),"
            "(NULL, NULL, NULL, NULL, NULL, NULL),"
            "('', 5000000000, 70000, 3, 0, '2024-06-20 10:30:00'),"
            "(17, '42', 'x', '7,5', 'True', '2024-02-30'),"
            "('2024-06-20', -8, -40000, -0.125, 1, '0999-01-02'),"
            "(' ', 2.75, 1.5, 1e300, 2.5, 45000),"
            "('12:00', 0, 0, 0, 0, '2024-06-20T08:05'),"
            "(X'414243', 1, 1, 1, 1, 'не дата'),"
            "(CAST(X'EFBBBF41' AS TEXT), 1, 1, 1, 1, CAST(X'41FF42C3' AS TEXT))";
        // The rows go straight through SQLite, past the conversion that Execute applies, which
        // would not let such values as 'x' into an Integer column. A failure here is fatal, and
        // the test body is then not run.
        ASSERT_EQ(sqlite3_exec(db->Handle(), rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db->Handle());
    }

    std::shared_ptr<Database> db;
};

TEST_F(FieldTextTest, TextAndStoredAgreeWithValueInEveryKindOfRecordset)
{
    // Computed columns stand beside the stored ones, so the readers are also compared on results
    // that are not plain table columns.
    const QString sql = QStringLiteral(
        "SELECT T.*, TXT & \"\" AS CAT, iif(ID > 0, DAT, Null) AS CALC, NUM + 1 AS SUM1 FROM T ORDER BY ID");
    for (int type : {dbOpenForwardOnly, dbOpenSnapshot, dbOpenDynaset}) {
        auto rs = db->OpenRecordset(sql, type);
        int rows = 0;
        for (; !rs->Eof(); rs->MoveNext(), ++rows) {
            // The list names every field in order (0, 1, 2 and so on), so entry i of the filled
            // row belongs to Fields(i). The row must have room for as many entries as the list
            // has.
            std::vector<int> all(size_t(rs->FieldCount()));
            for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
            std::vector<StoredValue> row(all.size());
            rs->StoredRow(all.data(), int(all.size()), row.data());
            for (int i = 0; i < rs->FieldCount(); ++i) {
                const auto f = rs->Fields(i);
                const FieldValue v = f.Value();
                SCOPED_TRACE(::testing::Message() << "type " << type << " row " << rows << " field "
                                                << f.Name().toStdString());
                EXPECT_EQ(f.Text(), v.toString());
                // The mark in front shows that AppendText adds to the string and does not replace
                // what it held.
                QString appended = QStringLiteral("<");
                f.AppendText(appended);
                EXPECT_EQ(appended, QStringLiteral("<") + v.toString());
                const StoredValue s = f.Stored();
                EXPECT_EQ(row[size_t(i)].kind, s.kind);
                EXPECT_EQ(row[size_t(i)].integer, s.integer);
                EXPECT_EQ(row[size_t(i)].length, s.length);
                EXPECT_EQ(s.kind == StoredValue::Null, v.isNull());
                // Numbers outside the 16-bit range are left out: 70000 in SMALL or 5000000000 in
                // NUM cannot be held by the declared type, so Value() need not equal the stored
                // integer.
                if (s.kind == StoredValue::Integer && (f.Type() == dbLong || f.Type() == dbInteger) &&
                    s.integer >= -32768 && s.integer <= 32767) {
                    EXPECT_EQ(v.toLong(), s.integer);
                }
                // Limited to Text fields, because elsewhere the stored text and the value's text
                // differ: DAT holds 2024-06-20 but reads as 20.06.2024.
                if (s.kind == StoredValue::Text && f.Type() == dbText) {
                    EXPECT_EQ(QString::fromUtf8(s.text, s.length), v.toString());
                }
            }
        }
        // Guards against a loop that ends early and so compares too little.
        EXPECT_EQ(rows, 9);
    }
    // A value being edited is read as Value() gives it.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM T ORDER BY ID"), dbOpenDynaset);
    // The edit is on the first row and is never saved. Text() must already give the new name,
    // while Stored() reports the kind Other for it instead of Text.
    rs->Edit();
    rs->Fields(QStringLiteral("TXT")) = FieldValue(QStringLiteral("Петров"));
    EXPECT_EQ(rs->Fields(QStringLiteral("TXT")).Text(), QStringLiteral("Петров"));
    EXPECT_EQ(rs->Fields(QStringLiteral("TXT")).Stored().kind, StoredValue::Other);
    // Once the edit is dropped, fields read from the row again; DAT was not touched by it.
    rs->CancelUpdate();
    EXPECT_EQ(rs->Fields(QStringLiteral("DAT")).Text(), QStringLiteral("20.06.2024"));
}

}  // namespace
