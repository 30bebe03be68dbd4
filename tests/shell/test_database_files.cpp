// The database-file commands against files that other programs hold.
#include "shell/database_files.h"
#include "shell/shell_data.h"
#include "shell/startup.h"

#include "data/app_database.h"
#include "data/check_db_structure.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "support/kill_point.h"
#include "support/scoped_mount.h"
#include "support/slow_disk.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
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

// A copy that its folder cannot take is refused with a message that says why, once, and the
// cause logged: a read-only folder by name, a full disk with the error's own sentence (one full
// stop after it, not two). Nothing of the copy is left behind.
TEST_F(DatabaseFilesTest, ACopyItsFolderCannotTakeSaysWhyOnce)
{
    const QString log = platform::ProgramPath(QStringLiteral("logger"));
    const auto logText = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    {
        SCOPED_TRACE("a read-only folder");
        blankor::test::ScopedTmpfs disk(1024 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        ASSERT_TRUE(disk.RemountReadOnly());
        const QString target = disk.file(QStringLiteral("copy.mdb"));
        QFile::remove(log);
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(shell::SaveDatabaseCopy(target));
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text,
                  QStringLiteral("Не удалось записать копию базы данных в файл ") + target + QStringLiteral(". Папка ") +
                      disk.path() +
                      QStringLiteral(" доступна только для чтения: записать в нее ничего нельзя. Выберите другую папку."));
        EXPECT_TRUE(logText().contains(QStringLiteral("Не удалось записать копию базы данных в файл ") + target +
                                       QStringLiteral(": папка ") + disk.path() +
                                       QStringLiteral(" доступна только для чтения")))
            << logText().toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    {
        SCOPED_TRACE("a full disk");
        blankor::test::ScopedTmpfs disk(64 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        const QString target = disk.file(QStringLiteral("copy.mdb"));
        QFile::remove(log);
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(shell::SaveDatabaseCopy(target));
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text,
                  QStringLiteral("Не удалось записать копию базы данных в файл ") + target +
                      QStringLiteral(". Ошибка: 3035 Недостаточно места на диске или превышены системные ресурсы."));
        EXPECT_TRUE(logText().contains(QStringLiteral("3035"))) << logText().toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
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

// The same of an earlier build's structure: the base tables only, which the check would upgrade.
QString OlderSchemaOnlyFile(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("bkkaz6.mdb"));
    EXPECT_TRUE(CheckDbStructure(path, true));
    return path;
}

// A start killed in the middle of writing its rows, in a process of its own.
QString KilledStartFile(const QString& dir)
{
    // A program of its own, started anew: a forked copy of this one would hang in its first paint
    // once the start's work dialog shows.
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("BLANKOR_KILLED_START_HOME"), dir);
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DatabaseFilesTest.KilledStartHelper")});
    EXPECT_TRUE(child.waitForFinished(300000));
    EXPECT_EQ(child.exitCode(), 0);  // ended at the step, as a killed start ends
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

// A file whose creation was cut short is refused with a message that says so, and stays on disk
// (one without an unfinished write of its own, byte for byte: an older structure is not upgraded
// before the refusal); complete files, also those of earlier builds without the mark, open.
// A child of the case below: a start in the folder it is given that ends in the middle of writing
// its rows, as a start killed there.
TEST_F(DatabaseFilesTest, KilledStartHelper)
{
    const QString home = qEnvironmentVariable("BLANKOR_KILLED_START_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as a child of IncompleteFilesAreRefusedAndCompleteOnesOpen";
    QDir(blankor::test::TempRoot()).removeRecursively();  // an ended start cannot remove it
    qputenv("BLANKOR_HOME", home.toUtf8());
    create_database_testing::SetRowHook([](int step, int) {
        if (step == 15)
            _exit(0);
    });
    QString path;
    CreateNewDatabase(path, 0);
    _exit(1);
}

TEST_F(DatabaseFilesTest, IncompleteFilesAreRefusedAndCompleteOnesOpen)
{
    struct Case {
        const char* name;
        std::function<QString(const QString&)> make;
        bool opens;
        bool keepsBytes;  // refused as it is (no write of a stopped program to roll back)
    } cases[] = {
        {"schema without rows", SchemaOnlyFile, false, true},
        {"older schema without rows", OlderSchemaOnlyFile, false, true},
        {"start killed while writing its rows", KilledStartFile, false, false},
        {"file of an earlier build", UnmarkedCompleteFile, true, false},
        {"file of a finished start", NewStartFile, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = blankor::test::NewTempDir(QStringLiteral("incomplete"));
        const QString path = c.make(dir);
        ASSERT_TRUE(QFile::exists(path));
        const QByteArray bytes = Bytes(path);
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
        if (c.keepsBytes) {
            EXPECT_EQ(Bytes(path), bytes);
        }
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
    {
        // A row of its users: the file was created completely.
        auto db = dao::Database::Open(older);
        db->Execute(QStringLiteral("INSERT INTO USERS (NAIM) VALUES ('прежний')"));
        db->Close();
    }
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

namespace {

// A complete file with the students "Студент 1" to "Студент <count>" of one group.
QString FileWithStudents(const QString& dir, const QString& name, int count)
{
    const QString path = MarkedFile(dir, name, QStringLiteral("с записями"));
    auto db = dao::Database::Open(path, true);
    db->BeginTrans();
    for (int i = 1; i <= count; ++i)
        db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, ?)"),
                    {dao::FieldValue(QStringLiteral("Студент %1").arg(i))});
    db->CommitTrans();
    db->Close();
    return path;
}

QStringList Surnames(dao::Database& db)
{
    QStringList out;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT FAM FROM SPSTUD ORDER BY ID"), dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Fields(0).Value().toString();
    return out;
}

// The program killed in the middle of saving a large change to path: a process of its own that
// rewrites every student and adds many more in one transaction, big enough for part of it to
// reach the file before the commit, and is then killed. The file keeps a hot journal.
void KillInTheMiddleOfAWrite(const QString& path)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        try {
            auto db = dao::Database::Open(path, true);
            // A cache of 2 MB: the write outgrows it and part of it reaches the file before the kill.
            sqlite3_exec(db->Handle(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
            db->BeginTrans();
            const dao::FieldValue memo(QString(4000, QChar(u'ж')));
            db->Execute(QStringLiteral("UPDATE SPSTUD SET FAM = 'Изменен', MEMO = ?"), {memo});
            for (int i = 0; i < 2000; ++i)
                db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, MEMO) VALUES (1, 'Лишний', ?)"), {memo});
            const char ready = 1;
            (void)!write(fds[1], &ready, 1);
            pause();
        } catch (...) {
        }
        _exit(1);
    }
    close(fds[1]);
    char ready = 0;
    const bool inside = read(fds[0], &ready, 1) == 1;
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(inside);
}

}  // namespace

// File -> Open of a file that a killed program left in the middle of a write rolls the write back
// and opens the file with the rows it held before; a file cut short is refused as damaged (3343),
// with the database that was open kept.
TEST_F(DatabaseFilesTest, InterruptedWriteIsRolledBackOnOpenAndATruncatedFileIsDamaged)
{
    constexpr int kStudents = 300;
    QStringList committed;
    for (int i = 1; i <= kStudents; ++i)
        committed << QStringLiteral("Студент %1").arg(i);

    // Left by a program killed while it saved.
    {
        const QString path = FileWithStudents(dir_, QStringLiteral("killed.mdb"), kStudents);
        const QByteArray before = Bytes(path);
        KillInTheMiddleOfAWrite(path);
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-journal")));
        ASSERT_NE(Bytes(path), before);  // part of the unfinished write is in the file

        ui::Dialogs::ClearScript();
        ASSERT_TRUE(shell::OpenDatabaseFile(path));
        EXPECT_TRUE(ui::Dialogs::Shown().empty());
        EXPECT_EQ(shell::CurrentDatabasePath(), path);
        EXPECT_EQ(Surnames(*shell::CurrentDatabase()), committed);
    }

    // Cut short.
    {
        const QString previous = shell::CurrentDatabasePath();
        const QString path = FileWithStudents(dir_, QStringLiteral("truncated.mdb"), kStudents);
        QFile(path).resize(QFileInfo(path).size() / 2);
        const QByteArray before = Bytes(path);
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(shell::OpenDatabaseFile(path));
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, QStringLiteral("Не удалось открыть файл базы данных ") + path +
                                                     QStringLiteral(". Ошибка: 3343 Нераспознаваемый формат базы данных '") +
                                                     path + QStringLiteral("'."));
        EXPECT_EQ(shell::CurrentDatabasePath(), previous);
        ASSERT_TRUE(shell::CurrentDatabase());
        EXPECT_TRUE(shell::CurrentDatabase()->IsOpen());
        EXPECT_EQ(Bytes(path), before);
    }
}

// A copy saved where a killed program left a file in the middle of a write is the copy: the old
// file's journal is never played back into it, also when the old file itself was deleted since.
TEST_F(DatabaseFilesTest, CopyWhereAWriteWasInterruptedKeepsNothingOfTheOldFile)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "old file deleted, journal left" : "old file left with its journal");
        const QString target = FileWithStudents(dir_, QStringLiteral("target%1.mdb").arg(deleted), 300);
        KillInTheMiddleOfAWrite(target);
        ASSERT_TRUE(QFile::exists(target + QStringLiteral("-journal")));
        if (deleted) {
            ASSERT_TRUE(QFile::remove(target));
        }
        ui::Dialogs::ClearScript();
        ASSERT_TRUE(shell::SaveDatabaseCopy(target));
        auto copy = dao::Database::Open(target, true);
        EXPECT_EQ(Surnames(*copy), QStringList());
        auto rs = copy->OpenRecordset(QStringLiteral("SELECT NAIM FROM USERS"), dao::dbOpenSnapshot);
        EXPECT_EQ(rs->Fields(0).Value().toString(), QStringLiteral("открытая"));
    }
}

// Opening a file for work reads every page of it once to find damage, not once per step; so does
// Compact, for the compacted file that it then opens in place of the old one.
TEST_F(DatabaseFilesTest, AnOpenChecksTheFileOnce)
{
    const QString existing = FileWithStudents(dir_, QStringLiteral("once.mdb"), 3);
    struct Case {
        const char* name;
        std::function<bool()> open;
    } cases[] = {
        {"File -> Open", [&] { return shell::OpenDatabaseFile(existing); }},
        {"a new file", [] { return !shell::CreateDatabaseFile(1).isEmpty(); }},
        {"Compact", [] { return shell::CompactDatabase(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = dao::testing::QuickChecksRun();
        ASSERT_TRUE(c.open());
        EXPECT_EQ(dao::testing::QuickChecksRun() - before, 1);
    }
}

namespace {

// A program folder of its own for a test: BLANKOR_HOME points at it while the object lives.
class OwnProgramFolder {
public:
    OwnProgramFolder() : saved_(qgetenv("BLANKOR_HOME")), dir_(blankor::test::NewTempDir(QStringLiteral("home")))
    {
        qputenv("BLANKOR_HOME", QFile::encodeName(dir_));
    }
    ~OwnProgramFolder() { qputenv("BLANKOR_HOME", saved_); }
    QString path(const QString& name) const { return QDir(dir_).filePath(name); }
    const QString& dir() const { return dir_; }
    // Every file of the folder, hidden ones too, but for the log and the ones the start installs.
    QStringList debris() const
    {
        return QDir(dir_).entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*.part*")},
                                    QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QByteArray saved_;
    QString dir_;
};

// A start of the program as the user starts it: the windows stand in, the new file is made.
void Start()
{
    shell::StartupHooks hooks;
    hooks.showSplashModal = [] {};
    hooks.showSplashModeless = [] {};
    hooks.showMainWindow = [] {};
    ui::Dialogs::ClearScript();
    ASSERT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::MainWindowShown);
    shell::SetCurrentDatabase(nullptr);
}

// The marks of USERS in the file at path, opened as the program opens a file.
QStringList Marks(const QString& path)
{
    QStringList out;
    auto db = dao::Database::Open(path, true);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT NAIM FROM USERS"), dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        if (!rs->Fields(0).Value().toString().isEmpty())
            out << rs->Fields(0).Value().toString();
    rs->Close();
    db->Close();
    return out;
}

QStringList Shown()
{
    QStringList out;
    for (const ui::ShownBox& b : ui::Dialogs::Shown())
        out << b.text;
    return out;
}

// A process id that runs no process: one of a child that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

// What an older build left when it was stopped between the two renames of a replace (Compact:
// "X.mdb" to "X.old0.tmp", then "X.compact0.tmp" to "X.mdb"; Save as the same with copy), or what
// a stopped copy left (hidden ".….part" files): the next start gives the user's data back under
// its name and says where, removes what is provably the program's debris (a name with its
// signature whose writer is gone), keeps every other file, and makes its new file under another
// name.
TEST_F(DatabaseFilesTest, AStartGivesBackWhatAnInterruptedReplaceLeft)
{
    shell::SetCurrentDatabase(nullptr);
    struct File {
        const char* name;
        const char* mark;  // nullptr: bytes that are no database
    };
    struct Case {
        const char* what;
        std::vector<File> left;
        std::vector<File> after;     // the user's files and what they hold after the start
        QStringList restored;        // as the message names them
        QStringList kept;            // the names of no database that stay
    } cases[] = {
        {"Compact stopped between its renames",
         {{"bkkaz0.old0.tmp", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {{"bkkaz0.mdb", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {QStringLiteral("bkkaz0.mdb")},
         {QStringLiteral("bkkaz0.compact0.tmp")}},
        {"Save as over a file stopped between its renames",
         {{"итог.old0.tmp", "прежняя"}, {"итог.copy0.tmp", "копия"}},
         {{"итог.mdb", "прежняя"}, {"итог.copy0.tmp", "копия"}},
         {QStringLiteral("итог.mdb")},
         {QStringLiteral("итог.copy0.tmp")}},
        {"a copy that had not taken its name yet", {{"новая.copy0.tmp", "копия"}}, {{"новая.mdb", "копия"}},
         {QStringLiteral("новая.mdb")}, {}},
        {"a start of an older build made a new file under the name since",
         {{"bkkaz0.mdb", "образец"}, {"bkkaz0.old0.tmp", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {{"bkkaz0.mdb", "образец"}, {"bkkaz0 (восстановлено 1).mdb", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {QStringLiteral("bkkaz0 (восстановлено 1).mdb")},
         {QStringLiteral("bkkaz0.compact0.tmp")}},
        {"a replace that had ended but for its clean-up",
         {{"bkkaz0.mdb", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {{"bkkaz0.mdb", "пользователь"}, {"bkkaz0.compact0.tmp", "пользователь"}},
         {},
         {QStringLiteral("bkkaz0.compact0.tmp")}},
        {"copies stopped while they were written",
         {{"bkkaz0.mdb", "пользователь"}, {".bkkaz0.mdb.%1-4242-00ff.part", nullptr}, {".bkkaz0.mdb.%1-4242-00ff.part-journal", nullptr},
          {".bkkaz0.mdb.1a2b3c4d.part", nullptr}, {".копия.mdb.%1-00ff00ff.part", nullptr}},
         {{"bkkaz0.mdb", "пользователь"}},
         {},
         {QStringLiteral(".bkkaz0.mdb.1a2b3c4d.part"), QStringLiteral(".копия.mdb.%1-00ff00ff.part")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnProgramFolder home;
        const QString ended = QString::number(EndedProcess());
        for (const File& f : c.left) {
            QString name = QString::fromUtf8(f.name);
            name.replace(QStringLiteral("%1"), ended);
            const QString path = home.path(name);
            if (f.mark) {
                const QString made = MarkedFile(home.dir(), QStringLiteral("made.mdb"), QString::fromUtf8(f.mark));
                ASSERT_TRUE(QFile::rename(made, path));
            } else {
                QFile part(path);
                ASSERT_TRUE(part.open(QIODevice::WriteOnly));
                part.write(QByteArray(4096, 'x'));
            }
        }
        // A copy this very process is writing just now is not touched.
        const QString ownPart = dao::PartFileBeside(home.path(QStringLiteral("bkkaz0.mdb")));
        {
            QFile part(ownPart);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        }
        Start();
        for (const File& f : c.after)
            EXPECT_EQ(Marks(home.path(QString::fromUtf8(f.name))), QStringList{QString::fromUtf8(f.mark)}) << f.name;
        QStringList debris{QFileInfo(ownPart).fileName()};
        for (const QString& kept : c.kept)
            debris << QString(kept).replace(QStringLiteral("%1"), ended);
        debris.sort();
        QStringList found = home.debris();
        found.sort();
        EXPECT_EQ(found, debris);
        QFile::remove(ownPart);
        // The new file of the start is made under a name of its own.
        const QStringList mdb = QDir(home.dir()).entryList({QStringLiteral("*.mdb")}, QDir::Files);
        EXPECT_EQ(mdb.size(), qsizetype(std::count_if(c.after.begin(), c.after.end(),
                                                       [](const File& f) { return QByteArray(f.name).endsWith(".mdb"); }) +
                                         1))
            << mdb.join(u',').toStdString();
        QStringList restoredPaths;
        for (const QString& name : c.restored)
            restoredPaths << QDir::toNativeSeparators(home.path(name));
        const QString told = QStringLiteral("Замена файла базы данных была прервана. Данные из оставшихся после нее файлов восстановлены: ") +
                             restoredPaths.join(QStringLiteral(", ")) + QStringLiteral(".");
        EXPECT_EQ(Shown().contains(told), !c.restored.isEmpty()) << Shown().join(u'\n').toStdString();
    }
}

namespace {

// The hidden copies being written in the program folder and its archive folder.
QStringList PartsInProgramFolders()
{
    QStringList out;
    for (const QString& folder : {platform::ProgramFolder(), platform::ProgramPath(QStringLiteral("Архив"))})
        for (const QString& name : QDir(folder).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System))
            out << name;
    return out;
}

}  // namespace

// The child of the kill test: opens the user's file and runs the command of its stage ("compact",
// "save-as" over BLANKOR_FILES_KILL_TARGET, "archive"); it holds once the command's copy is beside
// its target (being written or checked, before it takes the name).
TEST(DatabaseFilesKill, Helper)
{
    if (!blankor::test::BeginKillChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    // The copy is written off the window's thread: its first write into the hidden file beside its
    // target waits, the file there, until the kill comes.
    blankor::test::SlowDisk disk;
    disk.HoldWritesTo(".part");
    shell::SetCurrentDatabase(dao::Database::Open(platform::ProgramPath(QStringLiteral("bkkaz0.mdb")), true));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (!PartsInProgramFolders().isEmpty())
            blankor::test::HoldForKill();
    });
    poll.start(1);
    const QString stage = blankor::test::KillStage();
    if (stage == QLatin1String("compact"))
        shell::CompactDatabase();
    else if (stage == QLatin1String("save-as"))
        shell::SaveDatabaseCopy(qEnvironmentVariable("BLANKOR_FILES_KILL_TARGET"));
    else if (stage == QLatin1String("archive"))
        shell::ArchiveDatabase();
    std::_Exit(4);  // the command ended without the copy ever being seen: the parent fails
}

// Compact, Save as over a file and archive killed while their copy is beside the target: the next
// start shows the user's rows under the file's name, the file that Save as would have replaced
// holds what it held, and nothing of the stopped copy is left.
TEST(DatabaseFilesKill, AStartAfterAKilledCopyShowsTheUsersRows)
{
    QStringList students;
    for (int i = 1; i <= 300; ++i)
        students << QStringLiteral("Студент %1").arg(i);
    for (const char* stage : {"compact", "save-as", "archive"}) {
        SCOPED_TRACE(stage);
        OwnProgramFolder home;
        const QString user = FileWithStudents(home.dir(), QStringLiteral("bkkaz0.mdb"), 300);
        const QString target = MarkedFile(home.dir(), QStringLiteral("итог.mdb"), QStringLiteral("прежняя"));
        const QString mark = blankor::test::NewTempDir(QStringLiteral("mark")) + QStringLiteral("/held");
        ASSERT_TRUE(blankor::test::RunChildAndKill(QStringLiteral("DatabaseFilesKill.Helper"), QString::fromLatin1(stage), mark,
                                                   {{QStringLiteral("BLANKOR_FILES_KILL_TARGET"), target}}));
        ASSERT_FALSE(PartsInProgramFolders().isEmpty());  // killed with its copy beside the target
        ASSERT_TRUE(QFileInfo::exists(user));
        Start();
        {
            auto db = dao::Database::Open(user, true);
            EXPECT_EQ(blankor::test::IntegrityCheck(db->Handle()), "ok");
            EXPECT_EQ(Surnames(*db), students);
        }
        EXPECT_EQ(Marks(target), QStringList{QStringLiteral("прежняя")});
        EXPECT_EQ(PartsInProgramFolders(), QStringList());
        EXPECT_EQ(home.debris(), QStringList());
    }
}
