// What the layer tells of a file's schema before anything of it runs: table expressions it never
// writes, saved queries exactly as it writes them, and an open that a look at the schema refuses
// before the check of the pages works anything out.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

QString NewPath(const QString& name = QStringLiteral("s.mdb"))
{
    return QDir(blankor::test::NewTempDir(QStringLiteral("schema"))).filePath(name);
}

// A stand-in for a function of the program, so that another program can write a schema that
// calls it.
void AnyValue(sqlite3_context* ctx, int, sqlite3_value** args)
{
    sqlite3_result_value(ctx, args[0]);
}

// Another program's collation.
int AnyOrder(void*, int an, const void* a, int bn, const void* b)
{
    const int common = std::memcmp(a, b, size_t(std::min(an, bn)));
    return common != 0 ? common : an - bn;
}

// Runs SQL on the file through a plain SQLite connection, as another program would write it; the
// program's functions and collation it names are known to that connection, and so are a function
// and a collation "foo" of that program's own.
void RawSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    for (const char* name : {"jet_mod", "jet_space", "foo"})
        sqlite3_create_function(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, &AnyValue,
                                nullptr, nullptr);
    for (const char* name : {"RUNOCASE", "foo"})
        sqlite3_create_collation(db, name, SQLITE_UTF8, nullptr, &AnyOrder);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    const std::string text = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

const dao::SchemaObject* Find(const std::vector<dao::SchemaObject>& objects, const QString& name)
{
    for (const dao::SchemaObject& o : objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Copies the file and its journal while a transaction of another connection has written part of
// a change into the file: the copy is a file that a program stopped in the middle of a write,
// with a hot journal.
void CopyInTheMiddleOfAWrite(const QString& path, const QString& copy)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 10; BEGIN; "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO filler SELECT randomblob(500) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

// A CHECK constraint, a generated column or a DEFAULT that is an expression is one the layer never
// writes: the schema names it, whatever it calls. The layer's own (a Text column's size check, a
// Yes/No column's DEFAULT 0) and plain default values are none.
TEST(SchemaObjects, TableExpressionsTheLayerNeverWrites)
{
    const struct {
        const char* name;
        const char* sql;
        const char* expression;  // as the schema names it; empty for none
    } cases[] = {
        {"a CHECK calling a function of the program", "CREATE TABLE t (a INTEGER CHECK(jet_mod(a,-1)=0))",
         "CHECK(jet_mod(a,-1)=0)"},
        {"a CHECK of the table", "CREATE TABLE t (a INTEGER, b INTEGER, CONSTRAINT c CHECK (a < b))", "CHECK (a < b)"},
        {"a size check over another expression", "CREATE TABLE t (a TEXT CHECK(length(jet_space(a))<=5))",
         "CHECK(length(jet_space(a))<=5)"},
        {"a size check of another form", "CREATE TABLE t (a TEXT CHECK(length(a)<=5 OR 1))", "CHECK(length(a)<=5 OR 1)"},
        {"a generated column", "CREATE TABLE t (a INTEGER, b INTEGER GENERATED ALWAYS AS (jet_mod(a, 2)) VIRTUAL)",
         "AS (jet_mod(a, 2))"},
        {"a stored generated column", "CREATE TABLE t (a INTEGER, b INTEGER AS (a * 2) STORED)", "AS (a * 2)"},
        {"a DEFAULT calling a function", "CREATE TABLE t (a INTEGER, b TEXT DEFAULT (jet_space(10)))",
         "b DEFAULT (jet_space(10))"},
        {"a DEFAULT of arithmetic", "CREATE TABLE t (a INTEGER DEFAULT (1 + 1))", "a DEFAULT (1 + 1)"},
        {"the words CHECK and AS inside names and texts",
         "CREATE TABLE t (\"check\" INTEGER, [as] TEXT DEFAULT 'CHECK(x) AS (y)', `b` INTEGER DEFAULT -1)", ""},
        {"plain default values",
         "CREATE TABLE t (a INTEGER DEFAULT 0, b TEXT DEFAULT 'x', c DEFAULT NULL, d DEFAULT +1.5e3, e DEFAULT x'00', "
         "f DEFAULT CURRENT_TIMESTAMP, g DEFAULT (7), h DEFAULT TRUE)",
         ""},
        {"the layer's own size check, as another program may quote it",
         "CREATE TABLE t (a VARCHAR(5) CONSTRAINT \"jet_size:a\" CHECK ( length( \"a\" ) <= 5 ), "
         "b BOOLEAN DEFAULT 0 CHECK(length(b)<=1))",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewPath();
        RawSql(path, QString::fromUtf8(c.sql));
        auto db = dao::Database::Open(path, true);
        const auto objects = db->SchemaObjects();
        const dao::SchemaObject* t = Find(objects, QStringLiteral("t"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->foreignExpression, QString::fromUtf8(c.expression));
    }
}

// What an object needs that the program does not register, as SQLite says it when it prepares
// what uses the object: a collation of an index's keys or of a table's columns, a function that a
// view, a CHECK constraint, a DEFAULT, a generated column, a trigger or an index's expression
// calls. The collations SQLite has itself and the program's own need nothing. (SQLite keeps no
// CHECK constraint on a connection that may not write: there it needs nothing either.)
TEST(SchemaObjects, WhatAnObjectNeedsThatTheProgramDoesNotRegister)
{
    const QString collation = QStringLiteral("no such collation sequence: foo");
    const QString function = QStringLiteral("unknown function: foo()");
    const struct {
        const char* name;
        const char* sql;
        std::map<QString, QString> missing;  // by object; every other object needs nothing
        bool readOnlyToo = true;
    } cases[] = {
        {"a collation of an index's key", "CREATE TABLE u (n TEXT); CREATE INDEX byname ON u (n COLLATE foo);",
         {{"byname", collation}}},
        {"a column's collation that an index takes",
         "CREATE TABLE u (id INTEGER, n TEXT COLLATE foo); CREATE INDEX byname ON u (n);",
         {{"u", "column n: " + collation}, {"byname", collation}}},
        {"a column's collation in a UNIQUE constraint", "CREATE TABLE u (n TEXT COLLATE foo UNIQUE);",
         {{"u", "column n: " + collation}, {"sqlite_autoindex_u_1", collation}}},
        {"a column's collation alone", "CREATE TABLE u (n TEXT COLLATE foo);", {{"u", "column n: " + collation}}},
        {"a function in a CHECK", "CREATE TABLE u (n INTEGER CHECK (foo(n) > 0));", {{"u", function}}, false},
        {"a function in a DEFAULT", "CREATE TABLE u (n INTEGER DEFAULT (foo(1)));", {{"u", function}}},
        {"a function in a generated column", "CREATE TABLE u (n INTEGER, m INTEGER AS (foo(n)));", {{"u", function}}},
        {"a function in a view", "CREATE VIEW v AS SELECT foo(1) AS x;", {{"v", QStringLiteral("no such function: foo")}}},
        {"a function in a trigger",
         "CREATE TABLE u (n INTEGER); CREATE TRIGGER t AFTER INSERT ON u BEGIN SELECT foo(NEW.n); END;",
         {{"u", QStringLiteral("no such function: foo")}}},
        {"a function in an index's expression", "CREATE TABLE u (n INTEGER); CREATE INDEX e ON u (foo(n));",
         {{"u", function}}},
        {"a function in an index's WHERE", "CREATE TABLE u (n INTEGER); CREATE INDEX p ON u (n) WHERE foo(n) > 0;",
         {{"u", function}}},
        {"SQLite's collations and the program's",
         "CREATE TABLE u (a TEXT COLLATE NOCASE, b TEXT COLLATE RTRIM, c TEXT COLLATE RUNOCASE, d TEXT COLLATE binary); "
         "CREATE INDEX i ON u (a COLLATE BINARY, c, b COLLATE runocase); CREATE VIEW v AS SELECT a FROM u ORDER BY c;",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewPath();
        RawSql(path, QString::fromUtf8(c.sql));
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(readOnly ? "read-only" : "read and write");
            auto db = dao::Database::Open(path, true, readOnly);
            for (const dao::SchemaObject& o : db->SchemaObjects()) {
                const auto it = c.missing.find(o.name);
                const bool needs = it != c.missing.end() && (!readOnly || c.readOnlyToo);
                EXPECT_EQ(o.missing, needs ? it->second : QString()) << o.name.toStdString();
            }
        }
    }
}

// Every table as the layer makes it (by its table definitions, by Jet DDL, with columns appended
// in a transaction or one by one) has no expression of another program's.
TEST(SchemaObjects, TheLayersOwnTablesHaveNone)
{
    const QString path = NewPath();
    auto db = dao::Database::Create(path);
    dao::TableDef def;
    def.name = QStringLiteral("ALLTYPES");
    int n = 0;
    for (const auto& [type, size] : std::vector<std::pair<int, int>>{{dao::dbText, 50},
                                                                     {dao::dbMemo, 0},
                                                                     {dao::dbBoolean, 1},
                                                                     {dao::dbByte, 1},
                                                                     {dao::dbInteger, 2},
                                                                     {dao::dbLong, 4},
                                                                     {dao::dbSingle, 4},
                                                                     {dao::dbDouble, 8},
                                                                     {dao::dbCurrency, 8},
                                                                     {dao::dbDate, 8},
                                                                     {dao::dbLongBinary, 0}})
        def.fields.push_back({QStringLiteral("f%1").arg(n++), type, size, 0});
    def.fields.insert(def.fields.begin(), {QStringLiteral("ID"), dao::dbLong, 4, dao::dbAutoIncrField | dao::dbFixedField});
    db->CreateTable(def);
    db->Execute(QStringLiteral("CREATE TABLE JETDDL ([ID] COUNTER, [NAIM] STRING(100), [F] BIT NOT NULL, [M] MEMO, "
                               "[U] LONG UNIQUE)"));
    db->BeginTrans();
    db->AppendField(QStringLiteral("JETDDL"), {QStringLiteral("LATER"), dao::dbText, 255, 0});
    db->AppendField(QStringLiteral("JETDDL"), {QStringLiteral("FLAG"), dao::dbBoolean, 1, 0});
    db->CommitTrans();
    db->AppendField(QStringLiteral("ALLTYPES"), {QStringLiteral("ONE"), dao::dbText, 10, 0});
    for (const dao::SchemaObject& o : db->SchemaObjects()) {
        EXPECT_TRUE(o.foreignExpression.isEmpty()) << o.sql.toStdString();
        EXPECT_TRUE(o.missing.isEmpty()) << o.sql.toStdString() << ": " << o.missing.toStdString();
        EXPECT_FALSE(o.computedIndex || o.virtualTable) << o.sql.toStdString();
    }
}

// A saved query is the view exactly as CreateQueryDef writes it from the Jet text in its comment,
// a crosstab with whatever headings it was made with; the same comment before another text is not.
TEST(SchemaObjects, ASavedQueryIsTheViewAsTheLayerWritesIt)
{
    const QString path = NewPath();
    auto db = dao::Database::Create(path);
    db->Execute(QStringLiteral("CREATE TABLE EXAM ([IDE] COUNTER, [ID] LONG, [IDD] LONG, [IDB] LONG, [NAIM] STRING(50))"));
    for (const char* heading : {"Физика", "O'Brien", "a]b", "x\"y", "[z]"})
        db->Execute(QStringLiteral("INSERT INTO EXAM (ID, IDB, NAIM) VALUES (1, 5, ?)"), {dao::FieldValue(heading)});
    const QString select = QStringLiteral("SELECT EXAM.ID, EXAM.NAIM FROM EXAM WHERE EXAM.IDB > 3 ORDER BY EXAM.NAIM;");
    const QString crosstab =
        QStringLiteral("TRANSFORM First(EXAM.IDB) AS f SELECT EXAM.ID FROM EXAM GROUP BY EXAM.ID PIVOT EXAM.NAIM;");
    const QString counted =
        QStringLiteral("TRANSFORM Count(*) AS c SELECT EXAM.ID FROM EXAM GROUP BY EXAM.ID PIVOT EXAM.NAIM;");
    const QStringList known{QStringLiteral("Физика"), QStringLiteral("Химия")}, none;
    db->CreateQueryDef(QStringLiteral("sel"), select);
    db->CreateQueryDef(QStringLiteral("cross"), crosstab);
    db->CreateQueryDef(QStringLiteral("counted"), counted);
    db->CreateQueryDef(QStringLiteral("known"), crosstab, &known);
    db->CreateQueryDef(QStringLiteral("none"), crosstab, &none);

    // The same heads over other texts: a body of another query, one heading's item changed, one
    // item more that is no heading's.
    const QString cross = Find(db->SchemaObjects(), QStringLiteral("cross"))->sql;
    const QString head = cross.left(cross.indexOf(QLatin1String("*/ ")) + 3);
    const QString fromAt = QStringLiteral(" FROM [EXAM]");
    ASSERT_TRUE(cross.contains(fromAt)) << cross.toStdString();
    ASSERT_TRUE(cross.contains(QStringLiteral("'Физика'"))) << cross.toStdString();
    QString changed = cross;
    changed.replace(QStringLiteral("'Физика'"), QStringLiteral("'Физика' OR jet_space(1e9) IS NULL"));
    QString item = cross.mid(cross.lastIndexOf(QLatin1String(", jet_firstby")));
    item = item.left(item.indexOf(fromAt)).replace(QStringLiteral("jet_firstby("), QStringLiteral("jet_space("));
    QString added = cross;
    added.insert(cross.indexOf(fromAt), item);
    const QStringList forged{
        QStringLiteral("CREATE VIEW \"f1\"") + head.mid(head.indexOf(QLatin1String(" AS "))) + QStringLiteral("SELECT 1 AS ID"),
        changed.replace(QStringLiteral("CREATE VIEW \"cross\""), QStringLiteral("CREATE VIEW \"f2\"")),
        added.replace(QStringLiteral("CREATE VIEW \"cross\""), QStringLiteral("CREATE VIEW \"f3\"")),
    };
    db->Close();
    for (const QString& sql : forged)
        RawSql(path, sql);

    db = dao::Database::Open(path, true);
    const auto objects = db->SchemaObjects();
    for (const char* name : {"sel", "cross", "counted", "known", "none"}) {
        SCOPED_TRACE(name);
        const dao::SchemaObject* o = Find(objects, QString::fromUtf8(name));
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->savedQuery) << o->sql.toStdString();
        EXPECT_FALSE(o->jetSql.isEmpty());
    }
    for (const char* name : {"f1", "f2", "f3"}) {
        SCOPED_TRACE(name);
        const dao::SchemaObject* o = Find(objects, QString::fromUtf8(name));
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->savedQuery) << o->sql.toStdString();
    }
    // The program's own go on working as queries.
    auto rs = db->OpenRecordset(QStringLiteral("cross"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->FieldCount(), 6);
}

// A gate that refuses the schema ends the open before the check of the pages has run (it works out
// CHECK constraints and generated columns), also for a file that needed recovery first, whose
// check runs on the open's own connection. The refused file is left as it was.
TEST(SchemaObjects, AGateRefusesBeforeThePagesAreChecked)
{
    const QString path = NewPath();
    RawSql(path, QStringLiteral("CREATE TABLE odd (a INTEGER CHECK(jet_mod(a,-1)=0)); INSERT INTO odd VALUES (0);"
                                "CREATE TABLE filler (b BLOB);"));
    const QString recovering = NewPath(QStringLiteral("recovering.mdb"));
    CopyInTheMiddleOfAWrite(path, recovering);

    int looks = 0;
    const dao::SchemaGate gate = [&looks](const std::vector<dao::SchemaObject>& objects) {
        ++looks;
        for (const dao::SchemaObject& o : objects)
            if (!o.foreignExpression.isEmpty())
                throw dao::DaoError::Make(dao::err::UnrecognizedFormat, o.name);
    };
    for (const QString& file : {path, recovering}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        looks = 0;
        const int checks = dao::testing::QuickChecksRun();
        try {
            dao::Database::Open(file, true, false, [] { return true; }, gate);
            ADD_FAILURE() << "opened";
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::err::UnrecognizedFormat);
        }
        EXPECT_EQ(dao::testing::QuickChecksRun(), checks);
        EXPECT_EQ(looks, 1);
        if (file == path) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }
    }
    // A gate that lets the file through sees its schema before the check and again once the file
    // is held; the file is checked once.
    looks = 0;
    const int checks = dao::testing::QuickChecksRun();
    EXPECT_NO_THROW(dao::Database::Open(path, true, false, {}, [&looks](const auto&) { ++looks; })->Close());
    EXPECT_EQ(dao::testing::QuickChecksRun() - checks, 1);
    EXPECT_EQ(looks, 2);
}

namespace {

// SQL that stores a row of sqlite_master as another program may leave it: what `make` made, then
// `change` over the schema table itself. A table of a few dozen pages comes first, so that a
// rootpage of a few pages is one inside the file.
QString Stored(const char* make, const char* change)
{
    return QStringLiteral("CREATE TABLE filler (b); INSERT INTO filler VALUES (randomblob(100000)); ") +
           QString::fromUtf8(make) + QStringLiteral(" PRAGMA writable_schema = ON; ") + QString::fromUtf8(change) +
           QStringLiteral("; PRAGMA writable_schema = OFF;");
}

// The schema objects that the gate of an open is given; the gate ends the open (before the check
// of the pages, which would find the pages of a row with another rootpage unused).
std::vector<dao::SchemaObject> GateSees(const QString& path)
{
    std::vector<dao::SchemaObject> seen;
    const dao::SchemaGate gate = [&seen](const std::vector<dao::SchemaObject>& objects) {
        seen = objects;
        throw dao::DaoError::Make(dao::err::Cancelled);
    };
    try {
        dao::Database::Open(path, true, false, {}, gate);
        ADD_FAILURE() << "opened";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.number(), dao::err::Cancelled) << e.what() << " / " << e.sqliteMessage().toStdString();
    }
    return seen;
}

}  // namespace

// What a row of the schema is comes from what SQLite makes of its CREATE text, not from what the
// row's rootpage claims: a virtual table whatever its rootpage says; a rootpage SQLite never
// writes for the row's kind.
// None of it connects a module: an rtree whose shadow table is missing is told as a virtual
// table, where connecting its module would fail with "no such table".
TEST(SchemaObjects, WhatSqliteMakesOfARowDecides)
{
    const struct {
        const char* name;
        QString sql;
        const char* object;
        bool virtualTable;
        const char* malformed;  // the start of what is wrong with the row; empty for nothing
    } cases[] = {
        {"an rtree stored with rootpage 7",
         Stored("CREATE VIRTUAL TABLE r USING rtree(id, a, b);", "UPDATE sqlite_master SET rootpage = 7 WHERE name = 'r'"),
         "r", true, ""},
        {"an rtree with rootpage 7 whose node table is missing",
         Stored("CREATE VIRTUAL TABLE r USING rtree(id, a, b); DROP TABLE r_node;",
                "UPDATE sqlite_master SET rootpage = 7 WHERE name = 'r'"),
         "r", true, ""},
        {"an fts5 table with the rootpage the text '0'",
         Stored("CREATE VIRTUAL TABLE f USING fts5(x);", "UPDATE sqlite_master SET rootpage = '0' WHERE name = 'f'"), "f",
         true, ""},
        {"comments, odd case and line ends before VIRTUAL",
         Stored("CREATE VIRTUAL TABLE f USING fts5(x);",
                "UPDATE sqlite_master SET sql = 'cReAtE\r\n/* a */\n-- b\n\tViRtUaL\ntable f USING fts5(x)' WHERE name = 'f'"),
         "f", true, ""},
        {"a table with rootpage 0", Stored("CREATE TABLE t (a);", "UPDATE sqlite_master SET rootpage = 0 WHERE name = 't'"),
         "t", false, "rootpage 0"},
        {"an index with rootpage 0",
         Stored("CREATE TABLE t (a); CREATE INDEX i ON t (a);", "UPDATE sqlite_master SET rootpage = 0 WHERE name = 'i'"),
         "i", false, "rootpage 0"},
        {"a table and index of the program's own kind, names quoted", "create /* x */ TABLE \"it\"\"s\" (a); "
         "CREATE INDEX [i j] ON \"it\"\"s\" (a); CREATE VIEW w AS SELECT 1 AS x; CREATE TABLE virtual (a);",
         "it\"s", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewPath();
        RawSql(path, c.sql);
        const auto objects = GateSees(path);
        const dao::SchemaObject* o = Find(objects, QString::fromUtf8(c.object));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->virtualTable, c.virtualTable);
        if (*c.malformed)
            EXPECT_TRUE(o->malformed.startsWith(QString::fromUtf8(c.malformed))) << o->malformed.toStdString();
        else
            EXPECT_EQ(o->malformed, QString());
        for (const dao::SchemaObject& other : objects) {
            if (&other != o && !other.name.startsWith(QString::fromUtf8(c.object) + QLatin1Char('_'))) {
                EXPECT_TRUE(other.malformed.isEmpty()) << other.name.toStdString() << ": " << other.malformed.toStdString();
            }
        }
    }
}

// No connection of the layer runs a module's code: reading a virtual table of a file from
// elsewhere fails as SQLite fails a table whose module it does not have.
TEST(SchemaObjects, NoModuleIsEverConnected)
{
    const QString path = NewPath();
    RawSql(path, QStringLiteral("CREATE VIRTUAL TABLE r USING rtree(id, a, b); INSERT INTO r VALUES (1, 2, 3);"));
    auto db = dao::Database::Open(path, true);
    try {
        db->OpenRecordset(QStringLiteral("SELECT * FROM r"), dao::dbOpenSnapshot);
        ADD_FAILURE() << "the rtree was read";
    } catch (const dao::DaoError& e) {
        EXPECT_EQ(e.sqliteMessage(), QStringLiteral("no such module: rtree"));
    }
}
