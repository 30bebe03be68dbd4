// File -> Open of database files from elsewhere: a file whose schema would run SQL of its own, or
// whose bytes are damaged, is refused with the damaged-file message; the file stays byte for byte
// as it was, the database that was open stays open, and the program goes on. A file with a huge
// text in it opens without that text being read.
#include "shell/app_state.h"
#include "shell/database_files.h"
#include "shell/main_window.h"
#include "shell/shell_data.h"

#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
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
// program's functions it names are known to that connection, and so are a function and a collation
// "foo" of that program's own.
void RawSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    for (const char* name : {"jet_mod", "jet_space", "foo"})
        sqlite3_create_function(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, &AnyValue,
                                nullptr, nullptr);
    sqlite3_create_collation(db, "foo", SQLITE_UTF8, nullptr, &AnyOrder);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    const std::string text = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

QString DamagedMessage(const QString& path)
{
    return QStringLiteral("Не удалось открыть файл базы данных ") + path +
           QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + path + QStringLiteral("'.");
}

QString Log()
{
    QFile f(platform::ProgramPath(QStringLiteral("logger")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const QString kNotOpened = QStringLiteral("База данных не открыта. Продолжается работа с прежней базой данных.");

// A real database as the program creates it (reference rows and the sample organisation), kept
// closed as a file to copy; the window works on another copy of it.
class HostileFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString created;
        ASSERT_TRUE(CreateNewDatabase(created, 0));
        shell::SetCurrentDatabase(nullptr);
        s_real = Bytes(created);
        ASSERT_FALSE(s_real.isEmpty());
    }

    void SetUp() override
    {
        dir_ = blankor::test::NewTempDir(QStringLiteral("hostile"));
        working_ = QDir(dir_).filePath(QStringLiteral("working.mdb"));
        WriteBytes(working_, s_real);
        shell::SetCurrentDatabase(dao::Database::Open(working_, true));
        app::StartupComplete = true;
        window_ = new shell::MainWindow;
        window_->Form_Load();
        window_->show();
        ui::Dialogs::ClearScript();
    }

    void TearDown() override
    {
        delete window_;
        shell::SetCurrentDatabase(nullptr);
    }

    // A copy of the real file under name, changed by change.
    QString Copy(const QString& name, const std::function<void(const QString&)>& change)
    {
        const QString path = QDir(dir_).filePath(name);
        WriteBytes(path, s_real);
        if (change)
            change(path);
        return path;
    }

    // File -> Open of path as the user chooses it.
    void OpenFromTheMenu(const QString& path)
    {
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        window_->mnuFileOpen_Click();
    }

    // The message boxes shown (not the file dialog).
    static QStringList Messages()
    {
        QStringList shown;
        for (const ui::ShownBox& b : ui::Dialogs::Shown())
            if (b.kind == ui::ShownBox::Message)
                shown << b.text;
        return shown;
    }

    // The refusal the user sees, and nothing changed: the file, the open database.
    void ExpectRefused(const QString& path, const QByteArray& before, const QString& message)
    {
        EXPECT_EQ(Messages(), QStringList{message});
        EXPECT_EQ(window_->StatusText(), kNotOpened);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
        EXPECT_EQ(shell::CurrentDatabasePath(), working_);
        // The program goes on with the database it had.
        auto rs = shell::CurrentDatabase()->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM SPBALL"),
                                                          dao::dbOpenSnapshot);
        EXPECT_GT(rs->Fields(0).Value().toLong(), 0);
    }

    static QByteArray s_real;
    QString dir_, working_;
    shell::MainWindow* window_ = nullptr;
};

QByteArray HostileFiles::s_real;

// Schema objects that a file from elsewhere may carry and the program's schema does not have: each
// would run SQL of the file's own.
struct HostileSchema {
    const char* name;
    QString sql;          // as another program writes it
    const char* object;   // as the log names it
};

std::vector<HostileSchema> HostileSchemas()
{
    const QString savedQueryForm =
        QStringLiteral("CREATE VIEW \"q\" AS /*jet:") + QString::fromLatin1(QByteArray("SELECT 1 AS x").toBase64()) +
        QStringLiteral("*/ SELECT 1 AS x");
    const QString crosstab = QStringLiteral(
        "TRANSFORM First(EXAM.IDB) AS f SELECT EXAM.ID FROM EXAM GROUP BY EXAM.ID PIVOT EXAM.IDD;");
    const QString savedQueryHeadOtherBody = QStringLiteral("CREATE VIEW \"cctrans\" AS /*jet:") +
                                            QString::fromLatin1(crosstab.toUtf8().toBase64()) +
                                            QStringLiteral("*/ SELECT jet_space(2000000000) AS ID");
    // Another program may store a CREATE text as it likes (SQLite itself keeps its own spelling
    // of a virtual table's): with comments, in other case, with other blanks.
    const auto storedAs = [](const char* make, const char* name, const char* stored) {
        return QString::fromUtf8(make) +
               QStringLiteral(" PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = '%1' WHERE name = '%2';"
                              " PRAGMA writable_schema = OFF;")
                   .arg(QString::fromUtf8(stored), QString::fromUtf8(name));
    };
    return {
        {"a virtual table", "CREATE VIRTUAL TABLE zz USING fts5(x); INSERT INTO zz VALUES ('a');", "table zz"},
        {"a virtual table with a comment after CREATE",
         storedAs("CREATE VIRTUAL TABLE zz USING fts5(x); INSERT INTO zz VALUES ('a');", "zz",
                  "CREATE /**/ VIRTUAL TABLE zz USING fts5(x)"),
         "table zz"},
        {"a virtual table with a line comment after CREATE",
         storedAs("CREATE VIRTUAL TABLE rr USING rtree(id, a, b);", "rr", "CREATE--x\nVIRTUAL TABLE rr USING rtree(id, a, b)"),
         "table rr"},
        {"a virtual table in lower case with tabs",
         storedAs("CREATE VIRTUAL TABLE zz USING fts5(x);", "zz", "create\tvirtual\ttable zz using fts5(x)"), "table zz"},
        {"a trigger with a comment after CREATE",
         "CREATE /* x */ TRIGGER sly AFTER UPDATE ON INF BEGIN SELECT 1; END;", "trigger sly"},
        {"a view with a line comment after CREATE", "CREATE -- x\n VIEW hid AS SELECT 1 AS s;", "view hid"},
        {"an index over an expression with comments and blanks",
         "create /**/\n\tindex byneg on SPSTUD (-ID);", "index byneg"},
        {"a CHECK constraint behind a comment",
         "CREATE TABLE chk (a INTEGER /* c */ CHECK /**/ (jet_mod(a,-1)=0)); INSERT INTO chk VALUES (0);", "table chk"},
        {"a trigger that traps on the structure check's write",
         "CREATE TRIGGER boom AFTER UPDATE ON INF BEGIN SELECT jet_mod(-9223372036854775807-1,-1); END;",
         "trigger boom"},
        {"a trigger on another table", "CREATE TRIGGER wipe AFTER INSERT ON SPSTUD BEGIN DELETE FROM EXAM; END;",
         "trigger wipe"},
        {"a trigger before a delete", "CREATE TRIGGER keep BEFORE DELETE ON SPGRUP BEGIN SELECT RAISE(IGNORE); END;",
         "trigger keep"},
        {"a view calling a function", "CREATE VIEW big AS SELECT jet_space(2000000000) AS s;", "view big"},
        {"a view named as the saved query, not written by the program",
         "CREATE VIEW cctrans AS SELECT jet_idiv(1e300, -1) AS x;", "view cctrans"},
        {"a saved query under a name the program does not use", savedQueryForm, "view q"},
        {"an index over an expression", "CREATE INDEX byabs ON SPSTUD (abs(ID));", "index byabs"},
        {"an index over part of the rows", "CREATE INDEX somegroups ON SPSTUD (IDG) WHERE IDG > 0;", "index somegroups"},
        {"the saved query's head over another text", savedQueryHeadOtherBody, "view cctrans"},
        {"a CHECK constraint calling a function of the program",
         "CREATE TABLE odd (a INTEGER CHECK(jet_mod(a,-1)=0)); INSERT INTO odd VALUES (0);", "table odd"},
        {"a generated column", "CREATE TABLE gen (a INTEGER, b INTEGER AS (jet_mod(a, 2)) NOT NULL); INSERT INTO gen (a) VALUES (3);",
         "table gen"},
        {"a DEFAULT calling a function of the program", "CREATE TABLE def (a INTEGER, b TEXT DEFAULT (jet_space(2000000000)));",
         "table def"},
    };
}

}  // namespace

// A trigger, a view, a computed index or a table expression that the program's schema does not
// have would run SQL of the file's own (the structure check's first write fires an UPDATE trigger
// on INF; the check of the pages works out CHECK constraints and generated columns): refused
// before the check of the pages runs and before the structure check reads or writes anything.
TEST_F(HostileFiles, SchemaObjectsThatWouldRunTheFilesSqlAreRefused)
{
    for (const HostileSchema& c : HostileSchemas()) {
        SCOPED_TRACE(c.name);
        const QString path = Copy(QStringLiteral("hostile.mdb"), [&](const QString& p) { RawSql(p, c.sql); });
        const QByteArray before = Bytes(path);
        const int checks = dao::testing::QuickChecksRun();
        OpenFromTheMenu(path);
        ExpectRefused(path, before, DamagedMessage(path));
        EXPECT_EQ(dao::testing::QuickChecksRun(), checks);
        EXPECT_TRUE(Log().contains(QStringLiteral("объект схемы, которого нет в программе: ") +
                                   QString::fromUtf8(c.object) + QStringLiteral(":")));
    }
}

// Save as over a file from elsewhere whose schema would run SQL of its own is refused with the
// damaged-file message before any of it runs: the copy is not written, the file stays byte for
// byte as it was and the log names the object. A database open in the program with such a schema
// is copied nowhere either.
TEST_F(HostileFiles, ACopyOverOrOfAFileWhoseSchemaWouldRunItsSqlIsRefused)
{
    const auto saveAs = [&](const QString& target) {
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(target);
        window_->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
    };
    const auto refusal = [](const QString& target, const QString& damaged) {
        return QStringLiteral("Не удалось записать копию базы данных в файл ") + target +
               QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + damaged + QStringLiteral("'.");
    };
    for (const HostileSchema& c : HostileSchemas()) {
        SCOPED_TRACE(c.name);
        const QString logged = QStringLiteral("объект схемы, которого нет в программе: ") + QString::fromUtf8(c.object) +
                               QStringLiteral(":");
        // Over a file from elsewhere.
        const QString target = Copy(QStringLiteral("target.mdb"), [&](const QString& p) { RawSql(p, c.sql); });
        const QByteArray before = Bytes(target);
        const int checks = dao::testing::QuickChecksRun();
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        saveAs(target);
        EXPECT_EQ(Messages(), QStringList{refusal(target, target)});
        EXPECT_EQ(window_->StatusText(), QStringLiteral("База данных не сохранена."));
        EXPECT_EQ(Bytes(target), before);
        EXPECT_EQ(dao::testing::QuickChecksRun(), checks);
        EXPECT_EQ(QDir(dir_).entryList({QStringLiteral("*.tmp")}), QStringList());
        EXPECT_TRUE(Log().contains(logged));
        // Of the database open in the program.
        const QString source = Copy(QStringLiteral("source.mdb"), [&](const QString& p) { RawSql(p, c.sql); });
        shell::SetCurrentDatabase(dao::Database::Open(source, true));
        const QString fresh = QDir(dir_).filePath(QStringLiteral("fresh.mdb"));
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        saveAs(fresh);
        EXPECT_EQ(Messages(), QStringList{refusal(fresh, source)});
        EXPECT_EQ(window_->StatusText(), QStringLiteral("База данных не сохранена."));
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_EQ(QDir(dir_).entryList({QStringLiteral("*.tmp")}), QStringList());
        EXPECT_TRUE(Log().contains(logged));
        shell::SetCurrentDatabase(dao::Database::Open(working_, true));
    }
    // The program's own file over one of its own is saved as before.
    const QString own = Copy(QStringLiteral("own.mdb"), {});
    saveAs(own);
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("База данных сохранена в файл: ") + own});
}

namespace {

// Schema objects that need a collation or function of another program's, which this program does
// not register: none of them could be run (an insert into the table, a read of the view, a
// compaction that rebuilds the index), and each is refused as foreign.
std::vector<HostileSchema> SchemasNeedingAnotherProgram()
{
    return {
        {"an index of the users' names under another program's collation", "CREATE INDEX byname ON USERS (NAIM COLLATE foo);",
         "index byname: no such collation sequence: foo"},
        {"a unique key under another program's collation", "CREATE UNIQUE INDEX levels ON SPUR (IDX, NAIM COLLATE foo);",
         "index levels: no such collation sequence: foo"},
        {"a column of another program's collation that an index takes",
         "CREATE TABLE other (n TEXT COLLATE foo); CREATE INDEX byn ON other (n);",
         "table other: column n: no such collation sequence: foo"},
        {"a CHECK calling another program's function", "CREATE TABLE chk2 (a INTEGER CHECK (foo(a) = 0));",
         "table chk2: CHECK (foo(a) = 0)"},
        {"a view calling another program's function", "CREATE VIEW fv AS SELECT foo(1) AS x;", "view fv:"},
        {"a trigger calling another program's function",
         "CREATE TRIGGER ft AFTER INSERT ON USERS BEGIN SELECT foo(NEW.NAIM); END;", "trigger ft:"},
        {"an index over another program's function", "CREATE INDEX fe ON SPSTUD (foo(ID));", "index fe:"},
        {"an index over the rows another program's function chooses", "CREATE INDEX fp ON SPSTUD (IDG) WHERE foo(IDG) > 0;",
         "index fp:"},
    };
}

}  // namespace

// A file whose schema needs a collation or function of another program's is refused wherever the
// program would work on it: File -> Open, Save as over it, and, for such a file open in the
// program, Save as, the archive and Compact. Each message names the user's file (not the copy being
// written), the log names the object, and the file stays as it was.
TEST_F(HostileFiles, ObjectsNeedingAnotherProgramAreRefusedEverywhere)
{
    const auto damaged = [](const QString& path) {
        return QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + path + QStringLiteral("'.");
    };
    const QString archive = platform::ProgramPath(QStringLiteral("Архив"));
    for (const HostileSchema& c : SchemasNeedingAnotherProgram()) {
        SCOPED_TRACE(c.name);
        const QString logged = QStringLiteral("объект схемы, которого нет в программе: ") + QString::fromUtf8(c.object);
        const QString path = Copy(QStringLiteral("other program.mdb"), [&](const QString& p) { RawSql(p, c.sql); });
        const QByteArray before = Bytes(path);

        // File -> Open.
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        OpenFromTheMenu(path);
        ExpectRefused(path, before, DamagedMessage(path));
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();

        // Save as over it.
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        window_->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Не удалось записать копию базы данных в файл ") + path + damaged(path)});
        EXPECT_EQ(Bytes(path), before);
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();

        // The file open in the program, as an older build let it open.
        shell::SetCurrentDatabase(dao::Database::Open(path, true));
        const QString fresh = QDir(dir_).filePath(QStringLiteral("fresh.mdb"));
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(fresh);
        window_->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Не удалось записать копию базы данных в файл ") + fresh + damaged(path)});
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();

        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        EXPECT_EQ(shell::ArchiveDatabase(), QString());
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Не удалось записать копию базы данных в файл ") + archive));
        EXPECT_TRUE(Messages()[0].endsWith(damaged(path))) << Messages()[0].toStdString();
        EXPECT_EQ(QDir(archive).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();

        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        QString report;
        EXPECT_FALSE(shell::CompactDatabase(&report));
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Не удалось сжать базу данных") + damaged(path)});
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();
        EXPECT_EQ(shell::CurrentDatabasePath(), path);

        shell::SetCurrentDatabase(dao::Database::Open(working_, true));
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(QDir(dir_).entryList({QStringLiteral(".*"), QStringLiteral("fresh*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// The program's own saved query opens like any other file: its crosstab view as the data layer
// writes it, with the headings the grades gave it then.
TEST_F(HostileFiles, TheProgramsOwnSavedQueryOpens)
{
    const QString jet = QStringLiteral(
        "TRANSFORM First(EXAM.IDB) AS f SELECT EXAM.ID FROM EXAM GROUP BY EXAM.ID PIVOT EXAM.IDD;");
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
    } cases[] = {
        {"as the program wrote it",
         [&](const QString& p) {
             auto db = dao::Database::Open(p, true);
             db->CreateQueryDef(QStringLiteral("cctrans"), jet);
             db->Close();
         }},
        {"with the headings of the grades",
         [&](const QString& p) {
             auto db = dao::Database::Open(p, true);
             const QStringList headings{QStringLiteral("3"), QStringLiteral("17"), QStringLiteral("O'Brien")};
             db->CreateQueryDef(QStringLiteral("cctrans"), jet, &headings);
             db->Close();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Copy(QStringLiteral("own%1.mdb").arg(&c - cases), c.change);
        OpenFromTheMenu(path);
        EXPECT_EQ(Messages(), QStringList());
        EXPECT_EQ(window_->StatusText(), QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(path));
        EXPECT_EQ(shell::CurrentDatabasePath(), path);
        shell::SetCurrentDatabase(dao::Database::Open(working_, true));
    }
}

// One byte changed in a real file: the message says what is wrong with the file (not the error of
// a statement run after the failure), and nothing is written.
TEST_F(HostileFiles, DamagedBytesGiveTheDamagedFileMessage)
{
    const struct {
        const char* name;
        qsizetype offset;
        char value;
        bool looksLikeDatabase;
    } cases[] = {
        {"the schema format number (byte 47)", 47, 5, true},
        {"the schema format number out of range", 47, char(0x7f), true},
        {"the page size", 16, 3, true},
        {"the read version", 19, 9, true},
        {"the first page's b-tree type", 100, 7, true},
        {"the second page's b-tree type", 4096, 0, true},
        {"the magic text", 0, 'X', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Copy(QStringLiteral("damaged.mdb"), [&](const QString& p) {
            QByteArray bytes = s_real;
            bytes[c.offset] = c.value;
            WriteBytes(p, bytes);
        });
        const QByteArray before = Bytes(path);
        OpenFromTheMenu(path);
        ExpectRefused(path, before,
                      c.looksLikeDatabase ? DamagedMessage(path)
                                          : QStringLiteral("Файл ") + path +
                                                QStringLiteral(" не является базой данных программы. Выберите файл базы данных (*.mdb)."));
    }
}

// File -> Open of a file whose organisation row holds a text of megabytes (one of 300 MB held the
// window for more than a minute): the file opens, upgraded and stamped, and neither the structure
// check nor what the window reads after the open copies or converts that text. Two megabytes are
// enough to tell: a single copy or conversion of them is over the byte counters' allowance.
TEST_F(HostileFiles, AHugeTextOfTheOrganisationIsNotReadOnOpen)
{
    const QString big(1024 * 1024, QChar(u'я'));  // 2 MB as stored, a long text to the recordsets
    const QString path = Copy(QStringLiteral("huge.mdb"), [&](const QString& p) {
        auto db = dao::Database::Open(p, true);
        db->Execute(QStringLiteral("UPDATE INF SET NAIM = ?, IDT = Null, appMajor = 1, appMinor = 4, appRevision = 7"),
                    {dao::FieldValue(big)});
        db->Close();
    });
    const std::int64_t converted = dao::testing::TextBytesConverted();
    const std::int64_t copied = dao::testing::LongTextBytesCopied();
    OpenFromTheMenu(path);
    EXPECT_EQ(Messages(), QStringList());
    EXPECT_EQ(window_->StatusText(), QStringLiteral("Открыта база данных ") + QDir::toNativeSeparators(path));
    EXPECT_EQ(shell::CurrentDatabasePath(), path);
    EXPECT_LT(dao::testing::TextBytesConverted() - converted, 1024 * 1024);
    EXPECT_LT(dao::testing::LongTextBytesCopied() - copied, 1024 * 1024);
    auto rs = shell::CurrentDatabase()->OpenRecordset(
        QStringLiteral("SELECT appMinor, IDT, Len(NAIM) AS n FROM INF"), dao::dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(QStringLiteral("appMinor")).Value().toLong(), 5);
    EXPECT_EQ(rs->Fields(QStringLiteral("IDT")).Value().toLong(), 6);
    EXPECT_EQ(rs->Fields(QStringLiteral("n")).Value().toLong(), big.size());
    rs->Close();
}

// A file in WAL mode that is refused (by its schema before anything runs, or by the structure
// check once it is open) is left alone: no index of its log (-shm) and no log (-wal) beside it.
TEST_F(HostileFiles, ARefusedFileInWalModeLeavesNothingBesideIt)
{
    const struct {
        const char* name;
        const char* sql;
        QString message;  // empty: the damaged-file message
    } cases[] = {
        {"a trigger", "CREATE TRIGGER boom AFTER UPDATE ON INF BEGIN SELECT 1; END;", {}},
        {"a missing table", "DROP TABLE USERS;",
         QStringLiteral("Обнаружены ошибки в структуре файла базы данных! Отсутствует таблица: USERS. Продолжение работы с этим файлом невозможно.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Copy(QStringLiteral("wal.mdb"), [&](const QString& p) {
            RawSql(p, QString::fromUtf8(c.sql) + QStringLiteral(" PRAGMA journal_mode = WAL;"));
        });
        ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        const QByteArray before = Bytes(path);
        OpenFromTheMenu(path);
        ExpectRefused(path, before, c.message.isEmpty() ? DamagedMessage(path) : c.message);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    }
}

namespace {

// A row of the schema that SQLite reads otherwise than the row claims, or that SQLite itself
// cannot load, as another program may leave it.
struct MisleadingRow {
    const char* name;
    const char* make;    // run first, as another program writes it
    const char* change;  // then over sqlite_master itself
    const char* logged;  // what the log says of the refusal
};

std::vector<MisleadingRow> MisleadingRows()
{
    return {
        {"an rtree stored with rootpage 7", "CREATE VIRTUAL TABLE rr USING rtree(id, a, b);",
         "UPDATE sqlite_master SET rootpage = 7 WHERE name = 'rr'", "объект схемы, которого нет в программе: table rr:"},
        {"an rtree with rootpage 7 whose node table is missing",
         "CREATE VIRTUAL TABLE rr USING rtree(id, a, b); DROP TABLE rr_node;",
         "UPDATE sqlite_master SET rootpage = 7 WHERE name = 'rr'", "объект схемы, которого нет в программе: table rr:"},
        {"an fts5 table with the rootpage the text '0'", "CREATE VIRTUAL TABLE zz USING fts5(x); INSERT INTO zz VALUES ('a');",
         "UPDATE sqlite_master SET rootpage = '0' WHERE name = 'zz'", "объект схемы, которого нет в программе: table zz:"},
        {"line ends, comments and odd case before VIRTUAL, rootpage 5", "CREATE VIRTUAL TABLE zz USING fts5(x);",
         "UPDATE sqlite_master SET rootpage = 5, sql = 'Create\n\n-- a\n/* b */\r\n vIrTuAl\n\nTable zz USING fts5(x)' "
         "WHERE name = 'zz'",
         "объект схемы, которого нет в программе: table zz:"},
        {"a table with rootpage 0", "CREATE TABLE t0 (a INTEGER);", "UPDATE sqlite_master SET rootpage = 0 WHERE name = 't0'",
         "объект схемы, которого нет в программе: table t0: rootpage 0"},
        {"a table with its rootpage as text", "CREATE TABLE t0 (a INTEGER);",
         "UPDATE sqlite_master SET rootpage = rootpage || 'x' WHERE name = 't0'", "invalid rootpage"},
        {"a table with a negative rootpage", "CREATE TABLE t0 (a INTEGER);",
         "UPDATE sqlite_master SET rootpage = -3 WHERE name = 't0'", "invalid rootpage"},
        {"a table with a real rootpage", "CREATE TABLE t0 (a INTEGER);",
         "UPDATE sqlite_master SET rootpage = rootpage + 0.5 WHERE name = 't0'", "invalid rootpage"},
        {"an index with rootpage 0", "CREATE INDEX i0 ON SPSTUD (IDG, ID);",
         "UPDATE sqlite_master SET rootpage = 0 WHERE name = 'i0'", "объект схемы, которого нет в программе: index i0: rootpage 0"},
        {"an index with a negative rootpage", "CREATE INDEX i0 ON SPSTUD (IDG, ID);",
         "UPDATE sqlite_master SET rootpage = -1 WHERE name = 'i0'", "invalid rootpage"},
        {"an index with its rootpage as text", "CREATE INDEX i0 ON SPSTUD (IDG, ID);",
         "UPDATE sqlite_master SET rootpage = 'x' || rootpage WHERE name = 'i0'", "invalid rootpage"},
        {"an index with a real rootpage", "CREATE INDEX i0 ON SPSTUD (IDG, ID);",
         "UPDATE sqlite_master SET rootpage = rootpage + 0.25 WHERE name = 'i0'", "invalid rootpage"},
        {"a row typed index whose text makes a trigger", "CREATE INDEX i0 ON SPSTUD (IDG, ID);",
         "UPDATE sqlite_master SET sql = 'CREATE TRIGGER i0 AFTER UPDATE ON INF BEGIN DELETE FROM SPSTUD; END' "
         "WHERE name = 'i0'",
         "malformed database schema (i0)"},
    };
}

}  // namespace

// What a row of the schema is, the open, Save as over the file and the archive of it take from
// what SQLite makes of the row, not from what the row claims: each of these is refused with the
// damaged-file message before anything of it runs (no module connected, no page checked), the
// file left byte for byte as it was and the cause logged.
TEST_F(HostileFiles, RowsThatAreNotWhatTheyClaimAreRefusedEverywhere)
{
    const auto make = [](const MisleadingRow& c) {
        return [&c](const QString& p) {
            RawSql(p, QString::fromUtf8(c.make) + QStringLiteral(" PRAGMA writable_schema = ON; ") +
                          QString::fromUtf8(c.change) + QStringLiteral("; PRAGMA writable_schema = OFF;"));
        };
    };
    const QString archive = platform::ProgramPath(QStringLiteral("Архив"));
    for (const MisleadingRow& c : MisleadingRows()) {
        SCOPED_TRACE(c.name);
        const QString logged = QString::fromUtf8(c.logged);
        // File -> Open.
        const QString path = Copy(QStringLiteral("misleading.mdb"), make(c));
        const QByteArray before = Bytes(path);
        const int checks = dao::testing::QuickChecksRun();
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        OpenFromTheMenu(path);
        ExpectRefused(path, before, DamagedMessage(path));
        EXPECT_EQ(dao::testing::QuickChecksRun(), checks);
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("no such table")));

        // Save as over it.
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueFile(path);
        window_->Item(QStringLiteral("mnuFileSaveAs"))->trigger();
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("Не удалось записать копию базы данных в файл ") + path +
                                          QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + path +
                                          QStringLiteral("'.")});
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(dao::testing::QuickChecksRun(), checks);
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();

        // The archive of it, where the data layer opens it at all (a file whose schema SQLite
        // cannot load, or whose pages another rootpage leaves unused, it does not).
        std::shared_ptr<dao::Database> source;
        try {
            source = dao::Database::Open(path, true);
        } catch (const dao::DaoError& e) {
            EXPECT_EQ(e.number(), dao::err::UnrecognizedFormat);
            continue;
        }
        shell::SetCurrentDatabase(source);
        QFile::remove(platform::ProgramPath(QStringLiteral("logger")));
        ui::Dialogs::ClearScript();
        EXPECT_EQ(shell::ArchiveDatabase(), QString());
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Не удалось записать копию базы данных в файл ")));
        EXPECT_TRUE(Messages()[0].endsWith(QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") + path +
                                           QStringLiteral("'.")));
        EXPECT_EQ(QDir(archive).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(Log().contains(logged)) << Log().toStdString();
        source.reset();
        shell::SetCurrentDatabase(dao::Database::Open(working_, true));
    }
}
