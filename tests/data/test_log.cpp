// The action log and the user manual opener.
#include "data/log.h"

#include "platform/dao/dao_error.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QString LogPath() { return platform::ProgramPath(QStringLiteral("logger")); }
QString BackupPath() { return platform::ProgramPath(QStringLiteral("logger_backup")); }

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A log of exactly that many bytes, ending with a known line.
void MakeLog(qint64 bytes)
{
    QFile f(LogPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(bytes));
    f.close();
}

// An entry for the message "x": "dd.MM.yyyy (HH:mm:ss): x" LF CR LF.
constexpr qint64 kEntryOfX = 27;

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(LogPath());
        QFile::remove(BackupPath());
        QDir(BackupPath()).removeRecursively();
        QFile::remove(platform::ProgramPath(QStringLiteral("Руководство пользователя.pdf")));
        ui::Dialogs::ClearScript();
    }
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST_F(LogTest, FirstEntryCreatesTheLogInUtf8WithItsLineLayout)
{
    WriteLog(QStringLiteral("Открытие помощника"));
    WriteLog(QStringLiteral("Кнопка тулбара keyAdd Студенты"));
    const QString text = QString::fromUtf8(Read(LogPath()));
    static const QRegularExpression entry(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\(\\d\\d:\\d\\d:\\d\\d\\): Открытие помощника\n\r\n"
                       "\\d\\d\\.\\d\\d\\.\\d{4} \\(\\d\\d:\\d\\d:\\d\\d\\): Кнопка тулбара keyAdd Студенты\n\r\n$"));
    EXPECT_TRUE(entry.match(text).hasMatch()) << text.toStdString();
    EXPECT_FALSE(QFile::exists(BackupPath()));
}

// A step that failed but must not stop the next one is logged with the failure's own words.
TEST_F(LogTest, AHandledErrorIsLoggedInItsOwnWords)
{
    const struct {
        std::function<void()> fail;
        const char* words;
    } cases[] = {
        {[] { throw dao::DaoError::Make(3035); }, "Подготовка: 3035 "},
        {[] { throw std::runtime_error("нет места"); }, "Подготовка: нет места"},
        {[] { throw 7; }, "Подготовка: неизвестная ошибка"},
    };
    for (const auto& c : cases) {
        QFile::remove(LogPath());
        try {
            c.fail();
        } catch (...) {
            LogHandledError(QStringLiteral("Подготовка"));
        }
        EXPECT_TRUE(QString::fromUtf8(Read(LogPath())).contains(QString::fromUtf8(c.words))) << c.words;
    }
}

TEST_F(LogTest, SizeLimit)
{
    struct Case {
        qint64 bytes;
        bool passes;
    } cases[] = {
        {0, false}, {15728640, false}, {15733882, false}, {15733883, true}, {20000000, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogPassesLimit(c.bytes), c.passes) << c.bytes;
}

TEST_F(LogTest, RotationAtTheLimit)
{
    struct Case {
        qint64 sizeAfterEntry;
        bool rotated;
    } cases[] = {{15733882, false}, {15733883, true}, {15733900, true}};
    for (const auto& c : cases) {
        SetUp();
        {
            QFile old(BackupPath());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("older backup");
        }
        MakeLog(c.sizeAfterEntry - kEntryOfX);
        WriteLog(QStringLiteral("x"));
        if (!c.rotated) {
            EXPECT_EQ(QFileInfo(LogPath()).size(), c.sizeAfterEntry);
            EXPECT_EQ(Read(BackupPath()), QByteArray("older backup"));
            continue;
        }
        EXPECT_FALSE(QFile::exists(LogPath())) << c.sizeAfterEntry;
        const QByteArray backup = Read(BackupPath());
        EXPECT_EQ(backup.size(), c.sizeAfterEntry);
        EXPECT_TRUE(backup.endsWith("): x\n\r\n"));
        WriteLog(QStringLiteral("y"));
        EXPECT_EQ(QFileInfo(LogPath()).size(), kEntryOfX);
    }
}

// Something that is not a file stands where the backup goes: the log stays and takes every next
// entry, the failure is said in it once, and the move is not tried again at every entry (each try
// of the older build copied the whole 15 MB log). Once the log has grown by another megabyte it is
// tried again, and with the way clear the log moves.
TEST_F(LogTest, ABackupThatCannotBeMadeIsTriedOnceAndSaidOnce)
{
    ASSERT_TRUE(QDir().mkpath(BackupPath() + QStringLiteral("/inside")));
    MakeLog(15733883 - kEntryOfX);
    const int attempts = LogBackupAttempts();
    for (int i = 0; i < 200; ++i)
        WriteLog(QStringLiteral("x"));
    EXPECT_EQ(LogBackupAttempts() - attempts, 1);
    EXPECT_TRUE(QFileInfo(BackupPath()).isDir());
    const QByteArray log = Read(LogPath());
    const QByteArray note = "): Журнал не перенесен в файл " + QDir::toNativeSeparators(BackupPath()).toUtf8() +
                            ": на месте файла находится папка. Записи добавляются в прежний журнал.\n\r\n";
    EXPECT_EQ(log.count(note), 1);
    EXPECT_EQ(log.count("): x\n\r\n"), 200);
    EXPECT_EQ(log.size(), 15733883 - kEntryOfX + 200 * kEntryOfX + 20 + note.size());
    EXPECT_TRUE(log.endsWith("): x\n\r\n"));

    // Another megabyte later it is tried once more; the folder gone, the log moves.
    QDir(BackupPath()).removeRecursively();
    {
        QFile f(LogPath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_TRUE(f.resize(f.size() + 1048576));
    }
    WriteLog(QStringLiteral("x"));
    EXPECT_EQ(LogBackupAttempts() - attempts, 2);
    EXPECT_FALSE(QFile::exists(LogPath()));
    EXPECT_TRUE(Read(BackupPath()).endsWith("): x\n\r\n"));
}

// Threads of the program writing together as the log passes the limit: the log moves once, the
// backup holds the full log, and every entry is in the backup or in the new log; no move is said
// to have failed. (Moved twice, a new log of a few lines went over the full backup.)
TEST_F(LogTest, EntriesWrittenTogetherAtTheLimitMoveTheFullLogOnce)
{
    constexpr int kThreads = 16, kEntries = 20, kRounds = 10;
    constexpr qint64 kStart = 15733883 - kEntryOfX;  // the first entry passes the limit
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        SetUp();
        MakeLog(kStart);
        const int attempts = LogBackupAttempts();
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&ready] {
                ++ready;
                while (ready < kThreads)
                    std::this_thread::yield();
                for (int i = 0; i < kEntries; ++i)
                    WriteLog(QStringLiteral("x"));
            });
        for (std::thread& t : threads)
            t.join();
        const QByteArray backup = Read(BackupPath()), log = Read(LogPath());
        EXPECT_EQ(LogBackupAttempts() - attempts, 1);
        EXPECT_GE(backup.size(), kStart + kEntryOfX);
        EXPECT_EQ(backup.size() + log.size(), kStart + kThreads * kEntries * kEntryOfX);
        EXPECT_EQ(backup.count("): x\n\r\n") + log.count("): x\n\r\n"), kThreads * kEntries);
        EXPECT_FALSE(log.contains("Журнал не перенесен"));
    }
}

// The child of the next test: a copy of the program writing entries into the log of the folder
// BLANKOR_LOG_WRITER_HOME as soon as the file BLANKOR_LOG_WRITER_GO is there.
TEST(LogWriterChild, Writes)
{
    const QString home = qEnvironmentVariable("BLANKOR_LOG_WRITER_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of a log test";
    qputenv("BLANKOR_HOME", QFile::encodeName(home));
    const QString go = qEnvironmentVariable("BLANKOR_LOG_WRITER_GO");
    for (int waited = 0; !QFileInfo::exists(go) && waited < 60000; ++waited)
        QThread::msleep(1);
    ASSERT_TRUE(QFileInfo::exists(go));
    for (int i = 0; i < 200; ++i)
        WriteLog(QStringLiteral("x"));
}

// Copies of the program writing into the same folder together as the log passes the limit: the
// log moves once and the backup holds the full log, as with threads.
TEST_F(LogTest, CopiesOfTheProgramWritingTogetherMoveTheFullLogOnce)
{
    constexpr int kCopies = 4, kRounds = 5;
    constexpr qint64 kStart = 15733883 - 300 * kEntryOfX;  // passed while every copy writes
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        SetUp();
        MakeLog(kStart);
        const QString go = QDir(blankor::test::NewTempDir(QStringLiteral("go"))).filePath(QStringLiteral("go"));
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int c = 0; c < kCopies; ++c) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("BLANKOR_LOG_WRITER_HOME"), platform::ProgramFolder());
            e.insert(QStringLiteral("BLANKOR_LOG_WRITER_GO"), go);
            child->setProcessEnvironment(e);
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LogWriterChild.Writes")});
            ASSERT_TRUE(child->waitForStarted());
            copies.push_back(std::move(child));
        }
        QThread::msleep(300);  // the copies have started and wait for the word
        {
            QFile f(go);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        for (const auto& child : copies) {
            ASSERT_TRUE(child->waitForFinished(120000));
            EXPECT_EQ(child->exitCode(), 0);
        }
        const QByteArray backup = Read(BackupPath()), log = Read(LogPath());
        EXPECT_GE(backup.size(), 15733883);
        EXPECT_EQ(backup.size() + log.size(), kStart + kCopies * 200 * kEntryOfX);
        EXPECT_EQ(backup.count("): x\n\r\n") + log.count("): x\n\r\n"), kCopies * 200);
        EXPECT_FALSE(log.contains("Журнал не перенесен"));
    }
}

TEST_F(LogTest, UserManual)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    OpenUserManual();
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    const auto box = ui::Dialogs::Shown()[0];
    EXPECT_EQ(box.text,
              "Руководство пользователя не найдено. Оно должно находиться в папке программы: " +
                  QDir::toNativeSeparators(platform::ProgramFolder()) +
                  " в файле: \"Руководство пользователя.pdf\". Для открытия Руководства пользователя выполните: "
                  "Пуск - Программы - Бланкор Rovaduzar - Руководство пользователя, либо найдите файл руководства "
                  "самостоятельно с помощью Проводника.");
    EXPECT_EQ(box.icon, ui::Icon::Warning);
    EXPECT_EQ(box.caption, ui::kProgramTitle);
    EXPECT_TRUE(catcher.urls.isEmpty());

    const QString manual = platform::ProgramPath(QStringLiteral("Руководство пользователя.pdf"));
    {
        QFile f(manual);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    ui::Dialogs::ClearScript();
    OpenUserManual();
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(manual));

    // Both calls wrote their log entry.
    EXPECT_EQ(QString::fromUtf8(Read(LogPath())).count(QStringLiteral("): Открытие руководства\n\r\n")), 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "test_log.moc"
