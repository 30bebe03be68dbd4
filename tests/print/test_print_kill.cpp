// A print killed in the middle loses nothing and leaves no half: the test runs the print in a
// child process (this program, filtered to the helper case) and kills it by its process id.
#include "print_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

namespace print::test {
namespace {

void WriteMark(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

// The child: prints the student's diploma title with "АА 9" and waits at the requested stage.
TEST(PrintKillHelper, Run)
{
    const QString db = qEnvironmentVariable("BLANKOR_PRINT_KILL_DB");
    if (db.isEmpty())
        GTEST_SKIP() << "runs only as the child of PrintKill";
    const QString mark = qEnvironmentVariable("BLANKOR_PRINT_KILL_MARK");
    const bool afterCommit = qEnvironmentVariable("BLANKOR_PRINT_KILL_STAGE") == "committed";
    const int student = qEnvironmentVariableIntValue("BLANKOR_PRINT_KILL_STUDENT");
    ui::Dialogs::SetScripted(true);
    AppDatabase = dao::Database::Open(db, true);
    RecordingOutput output;
    output.hook = [&](const PrintRequest&) {
        if (!afterCommit) {
            WriteMark(mark);
            QThread::sleep(60);
        }
    };
    BlankBoxes boxes;
    boxes.text[0] = "АА 9";
    PrintRequest request;
    request.studentId = student;
    ASSERT_TRUE(RunPrintTransaction(0, {student, false}, boxes, output, request));
    WriteMark(mark);
    QThread::sleep(60);
}

QString IntegrityCheck(dao::Database& db)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db.Handle(), "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

class PrintKill : public PrintFixture {
protected:
    void KillAt(const QString& stage)
    {
        CloseDatabase();
        const QString mark = blankor::test::NewTempDir("mark") + "/reached";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BLANKOR_PRINT_KILL_DB", dbPath);
        env.insert("BLANKOR_PRINT_KILL_MARK", mark);
        env.insert("BLANKOR_PRINT_KILL_STAGE", stage);
        env.insert("BLANKOR_PRINT_KILL_STUDENT", QString::number(s1));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PrintKillHelper.Run"});
        ASSERT_TRUE(child.waitForStarted(10000));
        for (int i = 0; i < 400 && !QFile::exists(mark); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(mark)) << "the child never reached " << stage.toStdString();
        child.kill();  // SIGKILL to this child's own process id
        ASSERT_TRUE(child.waitForFinished(10000));
        AppDatabase = dao::Database::Open(dbPath, true);
        ASSERT_TRUE(AppDatabase);
        EXPECT_EQ(IntegrityCheck(*AppDatabase), "ok");
    }
};

TEST_F(PrintKill, KilledInsideThePrintChangesNothing)
{
    KillAt("reserved");
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
}

TEST_F(PrintKill, KilledAfterTheCommitKeepsEverything)
{
    KillAt("committed");
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
}

}  // namespace
}  // namespace print::test
