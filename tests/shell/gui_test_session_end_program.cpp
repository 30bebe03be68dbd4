// The program itself (the `blankor` executable, offscreen) started on a program folder that takes
// no database: it tells why and ends by itself with status 0; and SIGTERM while its message is up
// (outside any work on a read-only folder, inside the creation's work on a full disk) ends it within
// seconds, with status 0, leaving no file that would pass for a database.
#include "support/scoped_mount.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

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

}  // namespace
