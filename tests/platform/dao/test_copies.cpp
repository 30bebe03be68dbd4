// Copies of a database file over a file of the user's.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace dao;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small database with a table of a few rows.
std::shared_ptr<Database> MakeDatabase(const QString& path, const QString& mark)
{
    auto db = Database::Create(path);
    TableDef t;
    t.name = "USERS";
    t.fields = {{"IDU", dbLong, 4, dbAutoIncrField | dbFixedField}, {"NAIM", dbText, 50, dbVariableField}};
    t.indexes = {{"PrimaryKey", "+IDU", true, true}};
    db->CreateTable(t);
    for (int i = 0; i < 50; ++i)
        db->Execute("INSERT INTO USERS (NAIM) VALUES (?)", {FieldValue(mark + QString::number(i))});
    return db;
}

// Spoils every page after the first of a database file: it still opens, its check finds damage.
void Spoil(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    ASSERT_EQ(header.size(), 100);
    int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    ASSERT_GT(f.size(), pageSize);
    ASSERT_TRUE(f.seek(pageSize));
    f.write(QByteArray(int(f.size() - pageSize), char(0xA5)));
}

}  // namespace

// A copy whose check fails, made to replace a file of the user's: the user's file is under its
// name as it was, and nothing of the copy is left beside it. The check is made to fail by spoiling
// the copy that it checks, wherever that copy is by then.
TEST(CopyOverAFile, ACopyWhoseCheckFailsLeavesTheTargetAsItWas)
{
    const struct {
        const char* what;
        std::function<void(Database&, const QString&, const BlockingCall&)> copy;
    } cases[] = {
        {"copy", [](Database& db, const QString& to, const BlockingCall& b) { CopyDatabase(db, to, {}, b, true); }},
        {"compact", [](Database& db, const QString& to, const BlockingCall& b) { CompactDatabaseInto(db, to, b, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MakeDatabase(QDir(blankor::test::NewTempDir("source")).filePath("открытая.mdb"), "копия");
        const QString folder = blankor::test::NewTempDir("target");
        const QString target = QDir(folder).filePath("итог.mdb");
        MakeDatabase(target, "прежняя")->Close();
        const QByteArray before = Bytes(target);
        int checks = 0;
        const BlockingCall spoiling = [&](const std::function<void()>& check) {
            ++checks;
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                const QString path = QDir(folder).filePath(name);
                const QByteArray bytes = Bytes(path);
                if (bytes != before && bytes.startsWith(QByteArray("SQLite format 3", 16)))
                    Spoil(path);
            }
            check();
        };
        try {
            c.copy(*source, target, spoiling);
            ADD_FAILURE() << "the spoiled copy passed its check";
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), err::UnrecognizedFormat);
        }
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(Bytes(target), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"итог.mdb"});
        // The source stays open and usable.
        EXPECT_EQ(source->FirstRowValue("SELECT Count(*) AS n FROM USERS", "n")->toLong(), 50);
        source->Close();
    }
}
