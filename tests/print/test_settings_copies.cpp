// Two copies of the program share one settings file through the real settings store: each writes
// keys of its own, a key both write, and keeps and settles print jobs for cancelling, all at once;
// nothing either wrote is lost, nor what the user had typed. And a copy stopped while it holds the
// lock of the file never holds this copy's window thread up: its writes are read at once and written
// once the lock is free, or once its holder is gone.
#include "print/kept_jobs.h"

#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "shell/shell_data.h"
#include "shell/startup.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace print::test {
namespace {

using platform::printer::JobOutcome;
using platform::printer::PrintResult;

constexpr int kKeys = 12;  // keys of its own each copy writes
constexpr int kJobs = 6;   // jobs each copy keeps; it settles every other one

const QByteArray kTyped = "[User]\nPassw=секрет\nBD=/home/u/bkkaz0.mdb\n\n[mail]\nsmtpserver=smtp.example.org\n";

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// The state letter of a process ("T" stopped), as /proc gives it.
char StateOf(qint64 pid)
{
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat[close + 2] : '?';
}

KeptJob Job(int id)
{
    return {id, QStringLiteral("Kancelyariya"), QStringLiteral("Документ %1.odt").arg(id), QStringLiteral("АА 9"), 1000};
}

void Settle(int id)
{
    PrintResult cancelled;
    cancelled.jobId = id;
    cancelled.outcome = JobOutcome::Cancelled;
    SettleKeptJobs({Job(id)}, {cancelled});
}

// A copy of the program: this test program again, as the helper case below.
std::unique_ptr<QProcess> StartCopy(const std::vector<std::pair<QString, QString>>& environment)
{
    auto copy = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("BLANKOR_COPY_HOME"), qEnvironmentVariable("BLANKOR_HOME"));
    e.insert(QStringLiteral("BLANKOR_COPY_CONFIG"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    for (const auto& [name, value] : environment)
        e.insert(name, value);
    copy->setProcessEnvironment(e);
    copy->setProcessChannelMode(QProcess::ForwardedChannels);
    copy->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsCopy.Helper")});
    return copy;
}

class SettingsCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
    }
};

}  // namespace

// One copy of the program in the cases below (BLANKOR_COPY_ROLE): "hold" takes the lock of the
// settings file for a write and stops itself there (SIGSTOP) once it has said so in the file
// BLANKOR_COPY_MARK; "write" waits for the file BLANKOR_COPY_START, then writes its keys in the
// section "Copy<BLANKOR_COPY_BASE>", the key MainLeft that the other copy writes too, keeps kJobs
// jobs numbered from its base and settles every other one, and ends as the program ends: what
// waits for the lock is written.
TEST(SettingsCopy, Helper)
{
    const QString role = qEnvironmentVariable("BLANKOR_COPY_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a child of the cases of SettingsCopiesTest";
    qputenv("BLANKOR_HOME", qgetenv("BLANKOR_COPY_HOME"));
    qputenv("XDG_CONFIG_HOME", qgetenv("BLANKOR_COPY_CONFIG"));
    ui::Dialogs::SetScripted(true);
    if (role == QStringLiteral("hold")) {
        const QString mark = qEnvironmentVariable("BLANKOR_COPY_MARK");
        static bool held = false;
        platform::settings_testing::SetUnderLockHook([mark] {
            if (std::exchange(held, true))
                return;
            QFile f(mark);
            if (f.open(QIODevice::WriteOnly))
                f.write("held");
            f.close();
            std::raise(SIGSTOP);
        });
        ASSERT_TRUE(platform::WriteSetting("Settings", "Holder", "1"));
        ASSERT_TRUE(held);
        return;
    }
    const int base = qEnvironmentVariableIntValue("BLANKOR_COPY_BASE");
    ASSERT_GT(base, 0);
    const QString start = qEnvironmentVariable("BLANKOR_COPY_START");
    ASSERT_TRUE(WaitFor([&start] { return QFile::exists(start); }, 60000));
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_TRUE(platform::WriteSetting(QStringLiteral("Copy%1").arg(base), QStringLiteral("Key%1").arg(i),
                                           QStringLiteral("значение %1 копии %2").arg(i).arg(base)));
        ASSERT_TRUE(platform::WriteSetting("Settings", "MainLeft", QString::number(base + i)));
        if (i < kJobs) {
            ASSERT_TRUE(KeepJob(Job(base + i)));
            if (i % 2 == 1)
                Settle(base + i - 1);
        }
    }
    ASSERT_TRUE(platform::FlushSettings(60000));
}

// Two copies at once, 50 times over, each round on a settings file the user had typed: every key
// of each copy is there with its last value, the key both wrote holds the last value of one of them,
// the kept jobs are those kept and not settled, of both, and what the user typed stays. (The file
// is on a memory file system, so that the rounds are many writes each rather than many syncs.)
TEST_F(SettingsCopiesTest, TwoCopiesLoseNoSettingNorKeptJobIn50Rounds)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/blankor-copies-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const QString config = memory.filePath(QStringLiteral("config%1").arg(round));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        WriteAll(platform::SettingsFilePath(), kTyped);
        const QString start = memory.filePath(QStringLiteral("start%1").arg(round));
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const int base : {1000, 2000})
            copies.push_back(StartCopy({{"BLANKOR_COPY_ROLE", "write"},
                                        {"BLANKOR_COPY_BASE", QString::number(base)},
                                        {"BLANKOR_COPY_START", start}}));
        for (const auto& copy : copies)
            ASSERT_TRUE(copy->waitForStarted(30000));
        QFile(start).open(QIODevice::WriteOnly);
        for (const auto& copy : copies) {
            ASSERT_TRUE(copy->waitForFinished(120000));
            ASSERT_EQ(copy->exitStatus(), QProcess::NormalExit);
            ASSERT_EQ(copy->exitCode(), 0);
        }
        const QString file = QString::fromUtf8(ReadAll(platform::SettingsFilePath()));
        EXPECT_EQ(platform::ReadSetting("User", "Passw"), "секрет") << file.toStdString();
        EXPECT_EQ(platform::ReadSetting("User", "BD"), "/home/u/bkkaz0.mdb");
        EXPECT_EQ(platform::ReadSetting("mail", "smtpserver"), "smtp.example.org");
        std::set<int> expected;
        for (const int base : {1000, 2000}) {
            for (int i = 0; i < kKeys; ++i)
                EXPECT_EQ(platform::ReadSetting(QStringLiteral("Copy%1").arg(base), QStringLiteral("Key%1").arg(i)),
                          QStringLiteral("значение %1 копии %2").arg(i).arg(base))
                    << file.toStdString();
            for (int i = 1; i < kJobs; i += 2)
                expected.insert(base + i);
        }
        const QString left = platform::ReadSetting("Settings", "MainLeft");
        EXPECT_TRUE(left == QString::number(1000 + kKeys - 1) || left == QString::number(2000 + kKeys - 1)) << left.toStdString();
        std::set<int> kept;
        for (const KeptJob& j : KeptJobs())
            EXPECT_TRUE(kept.insert(j.id).second) << j.id;
        EXPECT_EQ(kept, expected) << file.toStdString();
        if (HasFailure())
            break;
    }
}

// A copy stopped while it holds the lock (a copy a debugger or the system stopped, or one on a
// slow disk): this copy's writes, kept jobs and reads on its window thread never wait for it past
// the few tries of a millisecond each (counted: the calls return while the holder is still stopped), its reads see its writes at once, and the file
// takes them once the lock is free: when the other copy goes on, or when it is killed (the lock
// ends with its holder), and the other's own write comes through when it went on.
TEST_F(SettingsCopiesTest, ALockHeldByAStoppedCopyNeverHoldsTheWindowThreadUp)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the stopped copy is killed" : "the stopped copy goes on");
        qputenv("XDG_CONFIG_HOME", blankor::test::NewTempDir("config").toUtf8());
        WriteAll(platform::SettingsFilePath(), kTyped);
        const QString mark = blankor::test::NewTempDir("mark") + QStringLiteral("/held");
        const std::unique_ptr<QProcess> holder = StartCopy({{"BLANKOR_COPY_ROLE", "hold"}, {"BLANKOR_COPY_MARK", mark}});
        ASSERT_TRUE(holder->waitForStarted(30000));
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(mark) && StateOf(holder->processId()) == 'T'; }, 60000));
        const QByteArray held = ReadAll(platform::SettingsFilePath());

        platform::settings_testing::ResetCounts();
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(platform::WriteSetting("Settings", QStringLiteral("Key%1").arg(i), QString::number(i)));
        for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "MainState"})
            ASSERT_TRUE(platform::WriteSetting("Settings", key, "1440"));
        ASSERT_TRUE(KeepJob(Job(7)));
        ASSERT_TRUE(KeepJob(Job(8)));
        Settle(7);
        std::vector<KeptJob> kept = KeptJobs();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].id, 8);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(platform::ReadSetting("Settings", QStringLiteral("Key%1").arg(i)), QString::number(i));
        EXPECT_EQ(platform::ReadSetting("Settings", "MainState"), "1440");
        EXPECT_LE(platform::settings_testing::MostLockTriesOfAChange(), 3);
        EXPECT_EQ(platform::settings_testing::ChangesHandedOver(), 28);
        // The lock was respected: nothing was written under the stopped copy's feet.
        EXPECT_EQ(ReadAll(platform::SettingsFilePath()), held);

        ::kill(pid_t(holder->processId()), killed ? SIGKILL : SIGCONT);
        ASSERT_TRUE(holder->waitForFinished(60000));
        if (!killed) {
            EXPECT_EQ(holder->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(holder->exitCode(), 0);
        }
        EXPECT_TRUE(platform::FlushSettings(30000));
        const QString file = QString::fromUtf8(ReadAll(platform::SettingsFilePath()));
        for (const QString& typed : QString::fromUtf8(kTyped).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(file.contains(typed + QLatin1Char('\n'))) << file.toStdString();
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(file.contains(QStringLiteral("Key%1=%1\n").arg(i))) << file.toStdString();
        EXPECT_TRUE(file.contains(QStringLiteral("MainState=1440\n")));
        EXPECT_EQ(file.contains(QStringLiteral("Holder=1\n")), !killed) << file.toStdString();
        kept = KeptJobs();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].id, 8);
    }
}

// A start of the program while another copy, stopped, holds the lock: the start never waits for it
// (the tries of a millisecond each, counted), its writes (the office notice seen, the new database,
// the kept jobs of an older form written anew) are read at once and reach the file once the other
// copy goes on.
TEST_F(SettingsCopiesTest, AStartWhileAStoppedCopyHoldsTheLockNeverWaitsForIt)
{
    qputenv("XDG_CONFIG_HOME", blankor::test::NewTempDir("config").toUtf8());
    WriteAll(platform::SettingsFilePath(), "[User]\nbMesOOo=0\nPassw=\nsCancelJobs=3 Kancelyariya|4 HP\n");
    const QString mark = blankor::test::NewTempDir("mark") + QStringLiteral("/held");
    const std::unique_ptr<QProcess> holder = StartCopy({{"BLANKOR_COPY_ROLE", "hold"}, {"BLANKOR_COPY_MARK", mark}});
    ASSERT_TRUE(holder->waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(mark) && StateOf(holder->processId()) == 'T'; }, 60000));
    const QByteArray held = ReadAll(platform::SettingsFilePath());

    platform::settings_testing::ResetCounts();
    shell::StartupHooks hooks;
    hooks.showSplashModal = [] {};
    hooks.showSplashModeless = [] {};
    hooks.showMainWindow = [] {};
    ASSERT_EQ(shell::Main({QStringLiteral("blankor")}, hooks), shell::StartupOutcome::MainWindowShown);
    shell::SetCurrentDatabase(nullptr);
    ASSERT_EQ(KeptJobs().size(), 2u);  // as the watch reads them at the start
    EXPECT_LE(platform::settings_testing::MostLockTriesOfAChange(), 3);
    EXPECT_GE(platform::settings_testing::ChangesHandedOver(), 3);
    const QString database = QDir::toNativeSeparators(QDir(qEnvironmentVariable("BLANKOR_HOME")).filePath("bkkaz0.mdb"));
    EXPECT_EQ(platform::ReadSetting("User", "BD"), database);
    EXPECT_EQ(platform::ReadSetting("User", "bMesOOo"), "-1");
    EXPECT_EQ(ReadAll(platform::SettingsFilePath()), held);

    ::kill(pid_t(holder->processId()), SIGCONT);
    ASSERT_TRUE(holder->waitForFinished(60000));
    EXPECT_EQ(holder->exitCode(), 0);
    ASSERT_TRUE(platform::FlushSettings(30000));
    const QString file = QString::fromUtf8(ReadAll(platform::SettingsFilePath()));
    EXPECT_TRUE(file.contains(QStringLiteral("BD=") + database + QLatin1Char('\n'))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("bMesOOo=-1\n"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("sCancelJobs=3,0,Kancelyariya,,;4,0,HP,,\n"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("Holder=1\n"))) << file.toStdString();
}

}  // namespace print::test
