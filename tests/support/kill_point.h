#pragma once
// Kill tests. The parent case starts this same test program as a child, filtered to a helper case
// that runs the operation and holds at a chosen point; once the child says it holds there, the
// parent kills it by its process id (SIGKILL) and looks at what the files hold.
//
// The child learns its point from BLANKOR_KILL_STAGE and says "I hold" by writing the file named
// by BLANKOR_KILL_MARK. It works in the parent's program and settings folders and gives up its own
// temporary folder at once (a killed program cannot remove it). A helper case skips itself when it
// runs outside a kill test.
#include "platform/dao/database.h"
#include "support/test_support.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace blankor::test {

inline bool IsKillChild()
{
    return qEnvironmentVariableIsSet("BLANKOR_KILL_MARK");
}

// Child: the start of a helper case. False outside a kill test; else the parent's folders are
// taken over and this run's own temporary folder is removed.
inline bool BeginKillChild()
{
    if (!IsKillChild())
        return false;
    qputenv("BLANKOR_HOME", qgetenv("BLANKOR_KILL_HOME"));
    qputenv("XDG_CONFIG_HOME", qgetenv("BLANKOR_KILL_CONFIG"));
    QDir(TempRoot()).removeRecursively();
    return true;
}

inline QString KillStage()
{
    return qEnvironmentVariable("BLANKOR_KILL_STAGE");
}

// Child: says it holds and waits to be killed (ends itself after a minute if nobody does).
[[noreturn]] inline void HoldForKill()
{
    {
        QFile mark(qEnvironmentVariable("BLANKOR_KILL_MARK"));
        if (mark.open(QIODevice::WriteOnly))
            mark.write("holding");
    }
    QThread::sleep(60);
    std::_Exit(3);
}

namespace detail {
inline int& HoldCounter()
{
    static int n = 0;
    return n;
}
}  // namespace detail

// Child: holds inside the nth row change (insert, update or delete) of the connection, while its
// transaction is still open. The database keeps a hook of its own on the rows it writes, set on
// its first use: it is set first, so that it cannot take the place of this one later.
inline void HoldAtRowChange(dao::Database& db, int n)
{
    db.WriteMark();
    detail::HoldCounter() = n;
    sqlite3_update_hook(
        db.Handle(),
        [](void*, int, const char*, const char*, sqlite3_int64) {
            if (--detail::HoldCounter() == 0)
                HoldForKill();
        },
        nullptr);
}

// Child: holds when the nth transaction of the connection that wrote something is about to
// commit (nothing of it is durable yet).
inline void HoldAtCommit(sqlite3* db, int n)
{
    detail::HoldCounter() = n;
    sqlite3_commit_hook(
        db,
        [](void*) -> int {
            if (--detail::HoldCounter() == 0)
                HoldForKill();
            return 0;
        },
        nullptr);
}

// Parent: runs the helper case `filter` of this program at `stage` with extra environment, waits
// until the child holds and kills it. A child that ends by itself fails the run.
inline ::testing::AssertionResult RunChildAndKill(const QString& filter, const QString& stage, const QString& markPath,
                                                  const QMap<QString, QString>& env = {})
{
    QFile::remove(markPath);
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("BLANKOR_KILL_MARK"), markPath);
    e.insert(QStringLiteral("BLANKOR_KILL_STAGE"), stage);
    e.insert(QStringLiteral("BLANKOR_KILL_HOME"), qEnvironmentVariable("BLANKOR_HOME"));
    e.insert(QStringLiteral("BLANKOR_KILL_CONFIG"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(30000))
        return ::testing::AssertionFailure() << "the child did not start";
    // A generous ceiling for a loaded machine; the child normally holds within a second.
    for (int i = 0; i < 1200 && !QFile::exists(markPath); ++i) {
        if (child.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    const bool held = QFile::exists(markPath);
    child.kill();
    child.waitForFinished(30000);
    if (!held)
        return ::testing::AssertionFailure() << "the child never held at " << stage.toStdString();
    return ::testing::AssertionSuccess();
}

// "ok" for a sound file.
inline QString IntegrityCheck(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

}  // namespace blankor::test
