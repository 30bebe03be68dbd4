// What the start-up tidy takes for the program's own leftovers: only a name with the program's
// signature whose writer is provably gone.
#include "platform/settings/part_files.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

using platform::Leftover;

// A process id that runs no process: one of a child that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

const char* Said(Leftover l)
{
    switch (l) {
    case Leftover::None:
        return "None";
    case Leftover::StillWritten:
        return "StillWritten";
    case Leftover::Left:
        return "Left";
    }
    return "?";
}

}  // namespace

// Names kept and removed. Removed: a name with the whole signature (id, start time, four hex
// digits, and this machine's mark or none, as an earlier version wrote it) whose id no process has,
// or whose id a process of another start has now, with its journals and the office's lock of it.
// Kept while it may be written: the id runs with that start, or the writer could not read its start
// ("0") and a process has its id, or the name is of another machine. Never the program's:
// a hidden ".part" without the whole signature (a user's ".x.part", an older build's name with an
// id alone or none), the office's "lu….tmp" files, and every other name.
TEST(PartFiles, NamesKeptAndRemoved)
{
    const QString folder = blankor::test::NewTempDir(QStringLiteral("parts"));
    const QString ended = QString::number(EndedProcess());
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString other = QString::number(sleeper.processId());
    const QString own = QFileInfo(platform::PartFileBeside(QDir(folder).filePath(QStringLiteral("своя.mdb")))).fileName();
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString here = platform::PartHostMark();
    const QString elsewhere = here == QStringLiteral("0badcafe") ? QStringLiteral("0badcaff") : QStringLiteral("0badcafe");
    ASSERT_TRUE(own.endsWith(QStringLiteral("-%1.part").arg(here))) << own.toStdString();

    const struct {
        QString name;
        Leftover judged;
    } cases[] = {
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part").arg(ended), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part-journal").arg(ended), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part-wal").arg(ended), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part-shm").arg(ended), Leftover::Left},
        {QStringLiteral(".~lock..документ.odt.%1-4242-00ff.part#").arg(ended), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-1-00ff.part").arg(other), Leftover::Left},  // another program has the id now
        {QStringLiteral(".копия.mdb.%1-0-00ff.part").arg(ended), Leftover::Left},  // start not known, the id free
        {own, Leftover::StillWritten},
        {own + QStringLiteral("-journal"), Leftover::StillWritten},
        {QStringLiteral(".~lock.") + own + QStringLiteral("#"), Leftover::StillWritten},
        {QStringLiteral(".своя.mdb.%1-0-abcd.part").arg(self), Leftover::StillWritten},  // start not known
        {QStringLiteral(".чужая.mdb.%1-0-abcd.part").arg(other), Leftover::StillWritten},  // may be its writer
        // The machine named: this one's judged as before, another one's never judged gone.
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, here), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part-journal").arg(ended, here), Leftover::Left},
        {QStringLiteral(".~lock..документ.odt.%1-4242-00ff-%2.part#").arg(ended, here), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-1-00ff-%2.part").arg(other, here), Leftover::Left},
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, elsewhere), Leftover::StillWritten},
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part-journal").arg(ended, elsewhere), Leftover::StillWritten},
        {QStringLiteral(".~lock..документ.odt.%1-4242-00ff-%2.part#").arg(ended, elsewhere), Leftover::StillWritten},
        {QStringLiteral(".копия.mdb.%1-1-00ff-%2.part").arg(other, elsewhere), Leftover::StillWritten},
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, QStringLiteral("0BADCAFE")), Leftover::None},
        {QStringLiteral(".копия.mdb.%1-4242-00ff-%2.part").arg(ended, QStringLiteral("0badcaf")), Leftover::None},
        {QStringLiteral(".x.part"), Leftover::None},
        {QStringLiteral(".notes.txt.part"), Leftover::None},
        {QStringLiteral(".~lock..x.part#"), Leftover::None},
        {QStringLiteral(".документ.odt.12ab34cd.part"), Leftover::None},  // an older build's, without an id
        {QStringLiteral(".копия.mdb.%1-0000abcd.part").arg(ended), Leftover::None},  // an older build's, an id alone
        {QStringLiteral("копия.mdb.%1-4242-00ff.part").arg(ended), Leftover::None},  // not hidden
        {QStringLiteral(".копия.mdb.%1-4242-00FF.part").arg(ended), Leftover::None},
        {QStringLiteral(".копия.mdb.%1-4242-00ff.part.bak").arg(ended), Leftover::None},
        {QStringLiteral(".копия.mdb.%1-zzzzzzzzzzzzz-00ff.part").arg(ended), Leftover::None},  // no start time
        {QStringLiteral(".копия.mdb.0-4242-00ff.part"), Leftover::None},
        {QStringLiteral("lu%1eox7.tmp").arg(ended), Leftover::None},
        {QStringLiteral("lunch.tmp"), Leftover::None},
        {QStringLiteral("отчет.copy1.tmp"), Leftover::None},
        {QStringLiteral("итог.mdb"), Leftover::None},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Said(platform::JudgeLeftover(folder, c.name)), Said(c.judged)) << c.name.toStdString();
    sleeper.kill();
    sleeper.waitForFinished();
}

// A folder a document is written in: made hidden beside the target under a name with the
// signature, remembered for the tidy; removed with whatever the office put in it.
TEST(PartFiles, AFolderForADocumentAndItsRemoval)
{
    const QString folder = blankor::test::NewTempDir(QStringLiteral("documents"));
    const QString own = platform::PartFolderBeside(QDir(folder).filePath(QStringLiteral("отчет.odt")));
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_EQ(QFileInfo(own).absolutePath(), folder);
    EXPECT_STREQ(Said(platform::JudgeLeftover(folder, QFileInfo(own).fileName())), Said(Leftover::StillWritten));
    EXPECT_TRUE(platform::PartFolders().contains(QFileInfo(folder).canonicalFilePath()));
    for (const char* name : {"отчет.odt", "lu4242k45f.tmp", ".~lock.отчет.odt#"}) {
        QFile f(QDir(own).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(platform::RemoveLeftover(own));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}
