// The program itself (the `blankor` executable, offscreen) started on a program folder that takes
// no database: it tells why and ends by itself with status 0; and SIGTERM while its message is up
// (outside any work on a read-only folder, inside the creation's work on a full disk) ends it within
// seconds, with status 0, leaving no file that would pass for a database. And SIGTERM under the
// message of a refused File -> Open, inside the open's work, ends the program as it runs.
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/ui/close_deferral.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/database_files.h"
#include "shell/main_window.h"
#include "support/child_case.h"
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>

namespace {

struct Case {
    const char* name;
    bool full;            // else read-only
    bool answeredAtOnce;  // the message boxes answer by themselves; else SIGTERM while one is up
};

TEST(SessionEndProgram, OnAFolderThatTakesNoDatabaseTheProgramEndsWithStatusZero)
{
    const Case cases[] = {
        {"read-only, answered", false, true},
        {"full, answered", true, true},
        {"read-only, SIGTERM under its message", false, false},
        {"full, SIGTERM under the creation's message", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blankor::test::ScopedTmpfs disk(2 * 1024 * 1024);
        BLANKOR_REQUIRE_MOUNT(disk);
        if (c.full)
            ASSERT_TRUE(disk.FillLeaving(0));
        else
            ASSERT_TRUE(disk.RemountReadOnly());
        // A user who has seen the office notice: the folder's or the creation's message is the one.
        const QString config = blankor::test::NewTempDir(QStringLiteral("config"));
        QDir().mkpath(QDir(config).filePath(QStringLiteral("blankor")));
        {
            QFile ini(QDir(config).filePath(QStringLiteral("blankor/blankor.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[User]\nbMesOOo=-1\n");
        }
        QProcess program;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("BLANKOR_HOME"), disk.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (c.answeredAtOnce)
            e.insert(QStringLiteral("BLANKOR_SCRIPTED_DIALOGS"), QStringLiteral("1"));
        else
            e.remove(QStringLiteral("BLANKOR_SCRIPTED_DIALOGS"));
        program.setProcessEnvironment(e);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(BLANKOR_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        if (!c.answeredAtOnce) {
            // The message waits for an answer that does not come: the program is still there when
            // the session ends (the splash's two seconds, then the creation, come first on a full disk).
            EXPECT_FALSE(program.waitForFinished(c.full ? 6000 : 3000));
            program.terminate();   // SIGTERM
        }
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral("*.mdb*")}, QDir::Files), QStringList());
    }
}

// File -> Open of a file that is no database: the refusal (3343) is told inside the open's work;
// SIGTERM while that message is up answers it, and the program, run as the program runs (its
// event loop, the end of its session taken), ends with status 0 and its database closed.
TEST(SessionEndProgram, SigtermUnderTheMessageOfARefusedOpenEndsTheProgram)
{
    if (qEnvironmentVariableIsSet("BLANKOR_SESSION_CHILD")) {
        const auto note = [](const QString& line) {
            QFile file(qEnvironmentVariable("BLANKOR_SESSION_CHILD"));
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write((line + QLatin1Char('\n')).toUtf8());
        };
        ui::work::TakeSessionEnd(std::chrono::minutes(2), nullptr);
        // A database file from elsewhere whose schema holds a view of its own: refused as damaged.
        QString refused;
        ASSERT_TRUE(CreateNewDatabase(refused, 0));
        CloseDatabase();
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(refused).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE VIEW extra AS SELECT 1", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        QString created;
        ASSERT_TRUE(CreateNewDatabase(created, 0));
        app::StartupComplete = true;
        auto* window = new shell::MainWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Form_Load();
        window->show();
        ui::Dialogs::SetScripted(false);
        QTimer look;
        QString told;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            look.stop();
            told = box->text();
            ::raise(SIGTERM);
        });
        look.start(20);
        QTimer::singleShot(0, [&] { note(shell::OpenDatabaseFile(refused) ? QStringLiteral("opened") : QStringLiteral("refused")); });
        note(QStringLiteral("loop ended %1").arg(QApplication::exec()));
        note(told.contains(QStringLiteral("3343")) ? QStringLiteral("3343 told") : QStringLiteral("told: ") + told);
        note(shell::MainWindow::Instance() && shell::MainWindow::Instance()->isVisible() ? QStringLiteral("window up")
                                                                                          : QStringLiteral("window closed"));
        return;
    }
    const QString notes = QDir(blankor::test::NewTempDir(QStringLiteral("session"))).filePath(QStringLiteral("notes.txt"));
    EXPECT_EQ(blankor::test::RunCaseInChild(
                  QStringLiteral("SessionEndProgram.SigtermUnderTheMessageOfARefusedOpenEndsTheProgram"),
                  {{QStringLiteral("BLANKOR_SESSION_CHILD"), notes}}, notes, 60000),
              (QStringList{QStringLiteral("refused"), QStringLiteral("loop ended 0"), QStringLiteral("3343 told"),
                           QStringLiteral("window closed")}));
}

}  // namespace
