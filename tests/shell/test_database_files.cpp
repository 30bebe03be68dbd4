// The database-file commands against files that other programs hold.
#include "shell/database_files.h"
#include "shell/shell_data.h"

#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A complete database file with one marked row in USERS.
QString MarkedFile(const QString& dir, const QString& name, const QString& mark)
{
    const QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(CheckDbStructure(path, true));
    EXPECT_TRUE(CheckDbStructure(path, false));
    auto db = dao::Database::Open(path);
    db->Execute(QStringLiteral("INSERT INTO USERS (NAIM) VALUES (?)"), {dao::FieldValue(mark)});
    db->Close();
    return path;
}

// Another process that holds path the way a running copy of the program does (an exclusive
// connection), until the object goes.
class OtherProcess {
public:
    explicit OtherProcess(const QString& path)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            char ok = 0;
            try {
                auto db = dao::Database::Open(path, true);
                ok = 1;
                (void)!write(fds[1], &ok, 1);
                pause();
            } catch (...) {
                (void)!write(fds[1], &ok, 1);
            }
            _exit(0);
        }
        close(fds[1]);
        char ok = 0;
        ready_ = read(fds[0], &ok, 1) == 1 && ok == 1;
        close(fds[0]);
    }
    ~OtherProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

class DatabaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::ClearScript();
        dir_ = blankor::test::NewTempDir(QStringLiteral("files"));
        shell::SetCurrentDatabase(dao::Database::Open(MarkedFile(dir_, QStringLiteral("open.mdb"), QStringLiteral("открытая")), true));
        ui::Dialogs::ClearScript();
    }
    void TearDown() override { shell::SetCurrentDatabase(nullptr); }

    QString dir_;
};

}  // namespace

// Save a copy over a database file that another program has open is refused with the file-in-use
// message; the other program's file and data stay as they were.
TEST_F(DatabaseFilesTest, CopyOverAFileHeldElsewhereIsRefused)
{
    struct Case {
        const char* name;
        bool otherProcess;
    } cases[] = {{"another connection of this program", false}, {"another program", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = MarkedFile(dir_, QStringLiteral("%1.mdb").arg(c.otherProcess), QStringLiteral("чужая"));
        const QByteArray before = Bytes(target);
        std::shared_ptr<dao::Database> connection;
        std::unique_ptr<OtherProcess> process;
        if (c.otherProcess) {
            process = std::make_unique<OtherProcess>(target);
            ASSERT_TRUE(process->ready());
        } else {
            connection = dao::Database::Open(target, true);
        }
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(shell::SaveDatabaseCopy(target));
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text,
                  QStringLiteral("Не удалось записать копию базы данных в файл ") + target +
                      QStringLiteral(". Ошибка: 3045 Не удается использовать '") + target +
                      QStringLiteral("'; файл уже используется."));
        EXPECT_EQ(Bytes(target), before);
        EXPECT_EQ(QDir(dir_).entryList({QStringLiteral("*.tmp")}), QStringList());
        if (connection) {
            auto rs = connection->OpenRecordset(QStringLiteral("SELECT NAIM FROM USERS"), dao::dbOpenSnapshot);
            EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("чужая"));
            rs->Close();
            connection->Close();
        }
        process.reset();
        // Once it is let go, the copy replaces it.
        ui::Dialogs::ClearScript();
        EXPECT_TRUE(shell::SaveDatabaseCopy(target));
        auto copy = dao::Database::Open(target);
        auto rs = copy->OpenRecordset(QStringLiteral("SELECT NAIM FROM USERS"), dao::dbOpenSnapshot);
        EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("открытая"));
    }
}

namespace {

// A file as a start leaves it when it is stopped after the schema, before the rows.
QString SchemaOnlyFile(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("bkkaz5.mdb"));
    EXPECT_TRUE(CheckDbStructure(path, true));
    EXPECT_TRUE(CheckDbStructure(path, false));
    return path;
}

// A start killed in the middle of writing its rows, in a process of its own.
QString KilledStartFile(const QString& dir)
{
    const QByteArray home = qgetenv("BLANKOR_HOME");
    qputenv("BLANKOR_HOME", dir.toUtf8());
    const pid_t pid = fork();
    if (pid == 0) {
        create_database_testing::SetRowHook([](int step, int) {
            if (step == 15)
                _exit(0);
        });
        QString path;
        CreateNewDatabase(path, 0);
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    qputenv("BLANKOR_HOME", home);
    return QDir(dir).filePath(QStringLiteral("bkkaz0.mdb"));
}

// A complete file of an earlier build, which wrote no mark.
QString UnmarkedCompleteFile(const QString& dir)
{
    const QString path = MarkedFile(dir, QStringLiteral("earlier.mdb"), QStringLiteral("прежняя"));
    auto db = dao::Database::Open(path);
    db->Execute(QStringLiteral("INSERT INTO SPBALL (OCEN) VALUES ('5')"));
    EXPECT_EQ(db->FileMark(), 0);
    db->Close();
    return path;
}

QString NewStartFile(const QString& dir)
{
    const QByteArray home = qgetenv("BLANKOR_HOME");
    qputenv("BLANKOR_HOME", dir.toUtf8());
    QString path;
    EXPECT_TRUE(CreateNewDatabase(path, 1));
    CloseDatabase();
    qputenv("BLANKOR_HOME", home);
    return path;
}

}  // namespace

// A file whose creation was cut short is refused with a message that says so, and stays on disk;
// complete files, also those of earlier builds without the mark, open.
TEST_F(DatabaseFilesTest, IncompleteFilesAreRefusedAndCompleteOnesOpen)
{
    struct Case {
        const char* name;
        std::function<QString(const QString&)> make;
        bool opens;
    } cases[] = {
        {"schema without rows", SchemaOnlyFile, false},
        {"start killed while writing its rows", KilledStartFile, false},
        {"file of an earlier build", UnmarkedCompleteFile, true},
        {"file of a finished start", NewStartFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = blankor::test::NewTempDir(QStringLiteral("incomplete"));
        const QString path = c.make(dir);
        ASSERT_TRUE(QFile::exists(path));
        ui::Dialogs::ClearScript();
        EXPECT_EQ(shell::OpenDatabaseFile(path), c.opens);
        if (c.opens) {
            EXPECT_EQ(shell::CurrentDatabasePath(), path);
            continue;
        }
        EXPECT_NE(shell::CurrentDatabasePath(), path);
        ASSERT_FALSE(ui::Dialogs::Shown().empty());
        EXPECT_EQ(ui::Dialogs::Shown().back().text,
                  QStringLiteral("Файл ") + path +
                      QStringLiteral(" создан не полностью: его создание было прервано, и в нем нет данных. "
                                     "Открыть его нельзя, выберите другой файл базы данных."));
        EXPECT_TRUE(QFile::exists(path));
        // The open database is still the one that was open before.
        EXPECT_TRUE(shell::CurrentDatabase() && shell::CurrentDatabase()->IsOpen());
    }
}

// File -> Open of an older file whose upgrade cannot be written (a full disk): not opened, the
// cause named, and the database that was open stays the shared connection.
TEST_F(DatabaseFilesTest, OlderFileOnAFullDiskIsNotOpened)
{
    blankor::test::ScopedTmpfs disk(4 * 1024 * 1024);
    BLANKOR_REQUIRE_MOUNT(disk);
    const QString older = QDir(blankor::test::NewTempDir(QStringLiteral("older"))).filePath(QStringLiteral("old.mdb"));
    ASSERT_TRUE(CheckDbStructure(older, true));  // the base tables only: the check upgrades it
    const QString path = disk.file(QStringLiteral("old.mdb"));
    ASSERT_TRUE(QFile::copy(older, path));
    ASSERT_TRUE(disk.FillLeaving(24 * 1024));
    const QString before = shell::CurrentDatabasePath();
    const QByteArray bytes = Bytes(path);
    ui::Dialogs::ClearScript();
    EXPECT_FALSE(shell::OpenDatabaseFile(path));
    ASSERT_FALSE(ui::Dialogs::Shown().empty());
    EXPECT_TRUE(ui::Dialogs::Shown().back().text.contains(QStringLiteral("3035"))) << ui::Dialogs::Shown().back().text.toStdString();
    EXPECT_EQ(shell::CurrentDatabasePath(), before);
    ASSERT_TRUE(shell::CurrentDatabase());
    EXPECT_TRUE(shell::CurrentDatabase()->IsOpen());
    EXPECT_EQ(Bytes(path), bytes);
}
