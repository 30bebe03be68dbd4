// What stopped writes leave beside their targets, wherever those are, and the start-up tidy of it.
#include "shell/database_files.h"
#include "shell/shell_data.h"
#include "shell/startup.h"

#include "data/check_db_structure.h"
#include "platform/dao/database.h"
#include "platform/dao/file_look.h"
#include "platform/settings/part_files.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "support/kill_point.h"
#include "support/slow_disk.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

void Touch(const QString& path, const QDateTime& modified = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    if (modified.isValid()) {
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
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

// A running copy of this program (a child forked from this process) that has begun writing beside
// target: the name of its hidden file, which it gives as this program gives it.
class OurOtherProcess {
public:
    explicit OurOtherProcess(const QString& target)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const QByteArray name = QFile::encodeName(platform::PartFileBeside(target));
            (void)!write(fds[1], name.constData(), size_t(name.size()));
            close(fds[1]);
            pause();
            _exit(0);
        }
        close(fds[1]);
        QByteArray name;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            name.append(buffer, n);
        close(fds[0]);
        part_ = QFile::decodeName(name);
    }
    ~OurOtherProcess() { End(); }
    void End()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }
    const QString& part() const { return part_; }

private:
    pid_t pid_ = -1;
    QString part_;
};

// Another program running under a name of its choice (a copy of "sleep").
class OtherProgram {
public:
    explicit OtherProgram(const QString& folder, const QString& name)
    {
        const QString exe = QDir(folder).filePath(name);
        QFile::copy(QStringLiteral("/bin/sleep"), exe);
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        process_.start(exe, {QStringLiteral("120")});
        process_.waitForStarted();
    }
    ~OtherProgram() { End(); }
    void End()
    {
        process_.kill();
        process_.waitForFinished();
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

// In a folder a write went into: what a stopped write of this program left goes, and only that: a
// hidden ".….part" file with the program's whole signature whose writer no longer runs (also when
// another program has its process id by now), with its journal and the office's lock of it, and a
// hidden folder of that name a document was saved in, with the office's files in it. What is
// being written stays, and so does every name that is not provably the program's: a ".part"
// without the whole signature (a user's, an older build's), the office's "lu….tmp" files, the
// user's files. The folder is remembered until nothing of the program's is left in it.
TEST(Leftovers, AStartRemovesWhatStoppedWritesLeftWhereverTheyWere)
{
    ui::Dialogs::ClearScript();
    const QString folder = blankor::test::NewTempDir(QStringLiteral("usb"));
    const QString programs = blankor::test::NewTempDir(QStringLiteral("programs"));
    auto at = [&folder](const QString& name) { return QDir(folder).filePath(name); };

    const QString own = platform::PartFileBeside(at(QStringLiteral("своя %2.mdb")));  // remembers the folder
    ASSERT_TRUE(QFileInfo(own).fileName().startsWith(QStringLiteral(".своя %2.mdb.%1-").arg(getpid()))) << own.toStdString();
    ASSERT_TRUE(platform::PartFolders().contains(QFileInfo(folder).canonicalFilePath()));
    OurOtherProcess ours(at(QStringLiteral("другая.mdb")));
    ASSERT_GT(ours.pid(), 0);
    ASSERT_TRUE(ours.part().startsWith(folder + QStringLiteral("/.другая.mdb.%1-").arg(ours.pid()))) << ours.part().toStdString();
    OtherProgram sleeper(programs, QStringLiteral("sleep"));
    OtherProgram office(programs, QStringLiteral("soffice.bin"));
    const QString ended = QString::number(EndedProcess());
    const QString other = QString::number(sleeper.pid());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);

    struct File {
        QString name;
        bool stays;
        QDateTime modified;
    };
    const std::vector<File> files = {
        {QFileInfo(own).fileName(), true, {}},
        {QFileInfo(own).fileName() + QStringLiteral("-journal"), true, {}},
        {QFileInfo(ours.part()).fileName(), true, {}},
        {QStringLiteral(".~lock.") + QFileInfo(ours.part()).fileName() + QStringLiteral("#"), true, {}},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part").arg(ended), false, {}},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part-journal").arg(ended), false, {}},
        {QStringLiteral(".~lock..документ.odt.%1-4242-00ff.part#").arg(ended), false, {}},
        {QStringLiteral(".копия.mdb.%1-1-00ff.part").arg(other), false, {}},  // another program has the id now
        {QStringLiteral(".старая.mdb.%1-0000abcd.part").arg(ours.pid()), true, before},  // an older build's: an id alone
        {QStringLiteral(".копия.mdb.%1-0000abcd.part").arg(ended), true, before},
        {QStringLiteral(".документ.odt.12ab34cd.part"), true, before},  // an older build's, without an id
        {QStringLiteral(".x.part"), true, before},
        {QStringLiteral(".notes.txt.part"), true, before},
        {QStringLiteral("lu%1eox7.tmp").arg(ended), true, before},
        {QStringLiteral("lu%1ab1.tmp").arg(office.pid()), true, before},
        {QStringLiteral("lunch.tmp"), true, before},
        {QStringLiteral("отчет.old1.tmp"), true, before},
        {QStringLiteral("отчет.copy1.tmp"), true, before},
        {QStringLiteral("итог.mdb"), true, before},
    };
    for (const File& f : files)
        Touch(at(f.name), f.modified);
    // The folders documents were saved in, with what the office put in them: one of a save that
    // was stopped, one of a save going on.
    const QString stopped = at(QStringLiteral(".документ.odt.%1-4242-00ff.part").arg(ended));
    const QString going = at(QStringLiteral(".лист.ods.%1-%2-00ff.part").arg(ours.pid()).arg(QFileInfo(ours.part()).fileName().section(u'-', -3, -3)));
    for (const QString& saving : {stopped, going}) {
        ASSERT_TRUE(QDir().mkpath(saving));
        for (const QString& name : {QFileInfo(saving).fileName().section(u'.', 1, 2), QStringLiteral("lu%1k45f.tmp").arg(ended),
                                    QStringLiteral(".~lock.") + QFileInfo(saving).fileName().section(u'.', 1, 2) + u'#'})
            Touch(QDir(saving).filePath(name));
    }

    shell::TidyDatabaseFolders({});
    QStringList staying;
    for (const File& f : files)
        if (f.stays)
            staying << f.name;
    staying.sort();
    EXPECT_EQ(Files(folder), staying);
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_EQ(QDir(going).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_TRUE(platform::PartFolders().contains(QFileInfo(folder).canonicalFilePath()));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());

    // The writers end: what they left goes at the next start, and the folder is forgotten once
    // nothing of the program's is left in it. The user's files stay.
    ours.End();
    office.End();
    QFile::remove(own);
    QFile::remove(own + QStringLiteral("-journal"));
    shell::TidyDatabaseFolders({});
    QStringList users;
    for (const File& f : files)
        if (f.stays && f.modified.isValid())
            users << f.name;
    users.sort();
    EXPECT_EQ(Files(folder), users);
    EXPECT_FALSE(QFileInfo::exists(going));
    EXPECT_FALSE(platform::PartFolders().contains(QFileInfo(folder).canonicalFilePath()));
}

// A folder that is not there (a disk taken out) stays remembered; the list holds the latest
// folders only, and folders with ";" or "%" in their names read back as they are.
TEST(Leftovers, RememberedFolders)
{
    const QString base = blankor::test::NewTempDir(QStringLiteral("folders"));
    const QString odd = QDir(base).filePath(QStringLiteral("a;b%3B c"));
    ASSERT_TRUE(QDir().mkpath(odd));
    platform::RememberPartFolder(odd);
    EXPECT_TRUE(platform::PartFolders().contains(QFileInfo(odd).canonicalFilePath()));
    const QString disk = QDir(base).filePath(QStringLiteral("флешка"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QString gone = QFileInfo(disk).canonicalFilePath();
    platform::RememberPartFolder(disk);
    ASSERT_TRUE(QDir(disk).removeRecursively());
    shell::TidyDatabaseFolders({});
    EXPECT_TRUE(platform::PartFolders().contains(gone));
    EXPECT_FALSE(platform::PartFolders().contains(QFileInfo(odd).canonicalFilePath()));
    for (int i = 0; i < 40; ++i)
        platform::RememberPartFolder(QDir(QFileInfo(base).canonicalFilePath()).filePath(QString::number(i)));
    const QStringList kept = platform::PartFolders();
    EXPECT_EQ(kept.size(), 32);
    EXPECT_EQ(kept.last(), QDir(QFileInfo(base).canonicalFilePath()).filePath(QStringLiteral("39")));
}

namespace {

// The hidden files in the folder given to the kill test's child.
QStringList PartsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
}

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

}  // namespace

// The child of the kill test: saves a copy of the open database into BLANKOR_LEFTOVERS_TARGET and
// holds once the copy is beside it.
TEST(LeftoversKill, Helper)
{
    if (!blankor::test::BeginKillChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    const QString target = qEnvironmentVariable("BLANKOR_LEFTOVERS_TARGET");
    // The copy is written off the window's thread: its first write into the hidden file beside the
    // target waits, the file there, until the kill comes.
    blankor::test::SlowDisk disk;
    disk.HoldWritesTo(".part");
    shell::SetCurrentDatabase(dao::Database::Open(platform::ProgramPath(QStringLiteral("bkkaz0.mdb")), true));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&target] {
        if (!PartsIn(QFileInfo(target).absolutePath()).isEmpty())
            blankor::test::HoldForKill();
    });
    poll.start(1);
    shell::SaveDatabaseCopy(target);
    std::_Exit(4);  // the copy was never seen: the parent fails
}

// Save as into a folder the start does not otherwise look at (a removable disk), killed while its
// copy is beside the target: the next start removes the copy there and forgets the folder; the
// file the copy would have replaced holds what it held.
TEST(LeftoversKill, AStartAfterAKilledSaveAsElsewhereRemovesItsCopy)
{
    const QString user = platform::ProgramPath(QStringLiteral("bkkaz0.mdb"));
    ASSERT_TRUE(CheckDbStructure(user, true));
    ASSERT_TRUE(CheckDbStructure(user, false));
    {
        auto db = dao::Database::Open(user, true);
        db->BeginTrans();
        for (int i = 1; i <= 300; ++i)
            db->Execute(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM) VALUES (1, ?)"), {dao::FieldValue(QStringLiteral("Студент %1").arg(i))});
        db->CommitTrans();
        db->Close();
    }
    const QString disk = blankor::test::NewTempDir(QStringLiteral("disk"));
    const QString target = QDir(disk).filePath(QStringLiteral("копия.mdb"));
    const QByteArray before = "the user's own file";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const QString mark = blankor::test::NewTempDir(QStringLiteral("mark")) + QStringLiteral("/held");
    ASSERT_TRUE(blankor::test::RunChildAndKill(QStringLiteral("LeftoversKill.Helper"), QStringLiteral("save-as"), mark,
                                               {{QStringLiteral("BLANKOR_LEFTOVERS_TARGET"), target}}));
    ASSERT_FALSE(PartsIn(disk).isEmpty());
    EXPECT_TRUE(platform::PartFolders().contains(QFileInfo(disk).canonicalFilePath()));
    Start();
    EXPECT_EQ(PartsIn(disk), QStringList());
    EXPECT_EQ(Files(disk), QStringList{QStringLiteral("копия.mdb")});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(platform::PartFolders().contains(QFileInfo(disk).canonicalFilePath()));
}

namespace {

enum class Fate { Restored, Kept, Removed };

const char* Said(Fate f)
{
    switch (f) {
    case Fate::Restored:
        return "restored";
    case Fate::Kept:
        return "kept";
    case Fate::Removed:
        return "removed";
    }
    return "?";
}

// What a name of the table holds.
enum class Made { ProgramDatabase, HeldProgramDatabase, OtherDatabase, Text, Empty };

// A database of another program.
void MakeOtherDatabase(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('заметка')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Another program holding a database file in a write of its own (SQLite's exclusive lock), as an
// older build's copy held the copy it was writing.
class Holder {
public:
    explicit Holder(const QString& path)
    {
        process_.start(QStringLiteral("python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sqlite3, sys, time\n"
                                       "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                       "c.execute('BEGIN EXCLUSIVE')\n"
                                       "print('held', flush=True)\n"
                                       "time.sleep(120)\n"),
                        path});
        process_.waitForStarted(30000);
        while (process_.state() == QProcess::Running && !process_.readAllStandardOutput().contains("held"))
            process_.waitForReadyRead(1000);
    }
    ~Holder()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool Holding() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

}  // namespace

// The names a start finds in the folders it looks at (the program folder, "Архив", the last
// database's folder), and what it does with each: only the program's own interrupted replace is
// given back (a database of the program's schema whose writer is gone), only what a stopped write
// of the program provably left is removed (its signature, of this machine or of an earlier version
// without one, whose writer is gone), and every other file stays as it is, byte for byte.
TEST(Leftovers, NamesInTheProgramsFoldersRestoredKeptOrRemoved)
{
    ui::Dialogs::ClearScript();
    const QString home = blankor::test::NewTempDir(QStringLiteral("home"));
    const QByteArray savedHome = qgetenv("BLANKOR_HOME");
    qputenv("BLANKOR_HOME", QFile::encodeName(home));
    const QString archive = QDir(home).filePath(QStringLiteral("Архив"));
    const QString last = blankor::test::NewTempDir(QStringLiteral("last"));
    ASSERT_TRUE(QDir().mkpath(archive));
    ASSERT_TRUE(platform::WriteSetting(QStringLiteral("User"), QStringLiteral("BD"), QDir(last).filePath(QStringLiteral("итог.mdb"))));
    const QString program = blankor::test::NewTempDir(QStringLiteral("made")) + QStringLiteral("/program.mdb");
    ASSERT_TRUE(CheckDbStructure(program, true));
    const QString ended = QString::number(EndedProcess());
    const QString here = platform::PartHostMark();
    const QString elsewhere = here == QStringLiteral("0badcafe") ? QStringLiteral("0badcaff") : QStringLiteral("0badcafe");

    struct Name {
        QString folder;
        QString name;
        Made made;
        Fate fate;
        QString restoredAs;  // Restored: the name it takes
        const char* why;
    };
    const std::vector<Name> names = {
        {home, "bkkaz0.old0.tmp", Made::ProgramDatabase, Fate::Restored, "bkkaz0.mdb",
         "the program's database a stopped Compact left under its older name; its writer is gone"},
        {last, "итог.copy0.tmp", Made::ProgramDatabase, Fate::Restored, "итог.mdb",
         "a finished copy of Save as that had not taken its name yet, in the last database's folder"},
        {archive, "архив.compact1.tmp", Made::ProgramDatabase, Fate::Restored, "архив.mdb", "the same in Архив"},
        {home, "notes.copy1.tmp", Made::Text, Fate::Kept, {}, "a user's notes under a name like the program's"},
        {archive, "notes.old2.tmp", Made::Text, Fate::Kept, {}, "the same in Архив"},
        {home, "чужая.compact2.tmp", Made::OtherDatabase, Fate::Kept, {}, "another program's database"},
        {last, "пустая.copy3.tmp", Made::Empty, Fate::Kept, {}, "an empty file"},
        {home, "занята.old0.tmp", Made::HeldProgramDatabase, Fate::Kept, {}, "a database of the program another program still writes"},
        {home, QStringLiteral(".копия.mdb.%1-4242-00ff.part").arg(ended), Made::Empty, Fate::Removed, {},
         "an earlier version's signature, without a machine: judged on this one, its writer gone"},
        {home, QStringLiteral(".копия.mdb.%1-4242-00ff.part-journal").arg(ended), Made::Empty, Fate::Removed, {},
         "its journal"},
        {last, QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, here), Made::Empty, Fate::Removed, {},
         "this machine's signature, its writer gone"},
        {last, QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, elsewhere), Made::Empty, Fate::Kept, {},
         "another machine's signature: its writer may be writing it there"},
        {archive, QStringLiteral(".копия.mdb.%1-1-00ff-%2.part").arg(QCoreApplication::applicationPid()).arg(elsewhere),
         Made::Empty, Fate::Kept, {}, "another machine's, whatever process has its id here"},
        {home, QFileInfo(platform::PartFileBeside(QDir(home).filePath(QStringLiteral("своя.mdb")))).fileName(), Made::Empty,
         Fate::Kept, {}, "being written by this copy"},
        {home, ".x.part", Made::Empty, Fate::Kept, {}, "no signature"},
        {home, QStringLiteral("lu%1eox7.tmp").arg(ended), Made::Empty, Fate::Kept, {}, "the office's name, no signature"},
        {home, "отчет.mdb", Made::Text, Fate::Kept, {}, "a user's file"},
    };
    std::vector<QByteArray> bytes;
    std::vector<std::unique_ptr<Holder>> holders;
    for (const Name& n : names) {
        const QString path = QDir(n.folder).filePath(n.name);
        switch (n.made) {
        case Made::ProgramDatabase:
        case Made::HeldProgramDatabase:
            ASSERT_TRUE(QFile::copy(program, path));
            break;
        case Made::OtherDatabase:
            MakeOtherDatabase(path);
            break;
        case Made::Text: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("заметки пользователя\n");
            break;
        }
        case Made::Empty:
            Touch(path);
            break;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes.push_back(f.readAll());
        if (n.made == Made::HeldProgramDatabase) {
            holders.push_back(std::make_unique<Holder>(path));
            ASSERT_TRUE(holders.back()->Holding());
        }
    }

    Start();

    QStringList shown;
    for (const ui::ShownBox& b : ui::Dialogs::Shown())
        shown << b.text;
    const QString message = shown.join(u'\n');
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Name& n = names[i];
        const QString path = QDir(n.folder).filePath(n.name);
        Fate fate = Fate::Kept;
        if (!QFileInfo::exists(path))
            fate = n.restoredAs.isEmpty() ? Fate::Removed : Fate::Restored;
        SCOPED_TRACE(n.name.toStdString() + " (" + n.why + ")");
        EXPECT_STREQ(Said(fate), Said(n.fate));
        if (n.fate == Fate::Kept && fate == Fate::Kept) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes[i]);
        }
        if (n.fate == Fate::Restored) {
            const QString to = QDir(n.folder).filePath(n.restoredAs);
            EXPECT_TRUE(dao::LookAtFile(to).tables.contains(QStringLiteral("SPSTUD"), Qt::CaseInsensitive));
            EXPECT_TRUE(message.contains(QDir::toNativeSeparators(to))) << message.toStdString();
        }
        EXPECT_FALSE(message.contains(n.name)) << message.toStdString();
    }
    EXPECT_EQ(shown.filter(QStringLiteral("Замена файла базы данных была прервана. Данные из оставшихся после нее файлов восстановлены: "))
                  .size(),
              1)
        << message.toStdString();
    holders.clear();
    qputenv("BLANKOR_HOME", savedHome);
}
