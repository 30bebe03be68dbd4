// The order of a file's indexes against the program's order of texts (RUNOCASE), for files whose
// indexes another program built under a collation of that name that orders otherwise.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

using namespace dao;

namespace {

// Orders of texts another program may have under the program's collation name.
int Backwards(void*, int na, const void* a, int nb, const void* b)
{
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    return r != 0 ? -r : nb - na;
}
int Bytes(void*, int na, const void* a, int nb, const void* b)
{
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    return r != 0 ? r : na - nb;
}

using Order = int (*)(void*, int, const void*, int, const void*);

// A file made by another program with `order` as RUNOCASE: a table of names with the index the
// case gives, the names written and the index built in that order.
QString OtherProgramsFile(const char* index, const QStringList& names, Order order)
{
    const QString path = QDir(blankor::test::NewTempDir(QStringLiteral("order"))).filePath(QStringLiteral("файл.mdb"));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr, order), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE, N INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, index, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (int i = 0; i < names.size(); ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO T (NAIM, N) VALUES (?1, ?2)", -1, &st, nullptr);
        const QByteArray name = names[i].toUtf8();
        if (names[i].isNull())
            sqlite3_bind_null(st, 1);
        else
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, i % 3);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return path;
}

QString IntegrityCheck(Database& db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.Handle(), "PRAGMA integrity_check", -1, &st, nullptr);
    QString out = sqlite3_step(st) == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) : QString();
    sqlite3_finalize(st);
    return out;
}

}  // namespace

// Which indexes the program finds out of its order, and what their rebuilding gives: an index in
// another order is named and rebuilt (the file then whole to SQLite's own check); one in the
// program's order is not named; a unique index whose keys the program's order takes for one (names
// that differ only in case) is named, and its rebuilding fails as a duplicate key, the file as it
// was; two empty keys of a unique index are no duplicate.
TEST(IndexOrder, IndexesOutOfTheProgramsOrderAreNamedAndRebuilt)
{
    const QStringList names{QStringLiteral("Ясинская"), QStringLiteral("абай"), QStringLiteral("Zeta"), QStringLiteral("Ёлкин"),
                            QStringLiteral("ёж"),       QStringLiteral("10"),   QStringLiteral("9"),    QStringLiteral("Әлия"),
                            QStringLiteral("Берик"),    QStringLiteral("alpha"), QStringLiteral("Ӏ"),  QStringLiteral("жанар")};
    const struct {
        const char* name;
        const char* index;
        QStringList rows;
        Order order;
        bool named;
        int rebuildError;  // 0: rebuilt
    } cases[] = {
        {"another order", "CREATE INDEX I ON T (NAIM)", names, Backwards, true, 0},
        {"another order, descending, after a number", "CREATE INDEX I ON T (N, NAIM DESC)", names, Bytes, true, 0},
        {"the program's order", "CREATE INDEX I ON T (N, NAIM)", names, nullptr, false, 0},
        {"the program's order, descending", "CREATE INDEX I ON T (NAIM DESC)", names, nullptr, false, 0},
        {"a unique index, two names one in the program's order", "CREATE UNIQUE INDEX I ON T (NAIM)",
         {QStringLiteral("Абай"), QStringLiteral("абай"), QStringLiteral("Берик")}, Bytes, true, err::DuplicateKey},
        {"a unique index with two empty names", "CREATE UNIQUE INDEX I ON T (NAIM)", {QString(), QString(), QStringLiteral("Берик")},
         Bytes, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        if (c.order) {
            path = OtherProgramsFile(c.index, c.rows, c.order);
        } else {
            // The program's own file: made on a connection of the program's.
            path = QDir(blankor::test::NewTempDir(QStringLiteral("order"))).filePath(QStringLiteral("свой.mdb"));
            auto own = Database::Create(path);
            sqlite3_exec(own->Handle(), "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAIM VARCHAR(50) COLLATE RUNOCASE, N INTEGER)",
                         nullptr, nullptr, nullptr);
            sqlite3_exec(own->Handle(), c.index, nullptr, nullptr, nullptr);
            for (int i = 0; i < c.rows.size(); ++i)
                own->Execute(QStringLiteral("INSERT INTO T (NAIM, N) VALUES (?, ?)"), {FieldValue(c.rows[i]), FieldValue(i % 3)});
            own->Close();
        }
        for (const bool exclusive : {false, true}) {
            SCOPED_TRACE(exclusive ? "looked at by the open" : "looked at on the connection");
            auto db = Database::Open(path, exclusive);
            EXPECT_EQ(db->IndexesOutOfOrder(), c.named ? QStringList{QStringLiteral("I")} : QStringList());
            db->Close();
        }
        auto db = Database::Open(path, true);
        db->BeginTrans();
        try {
            db->RebuildIndexes(db->IndexesOutOfOrder());
            EXPECT_EQ(c.rebuildError, 0);
            db->CommitTrans();
            EXPECT_EQ(db->IndexesOutOfOrder(), QStringList());
            EXPECT_EQ(IntegrityCheck(*db), QStringLiteral("ok"));
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), c.rebuildError);
            db->Rollback();
            EXPECT_EQ(db->IndexesOutOfOrder(), QStringList{QStringLiteral("I")});
        }
        db->Close();
    }
}
