// The jobs kept for cancelling: any queue name reads back as itself from "[User] sCancelJobs", the
// older "|"-joined form is still read, and what a cancel found decides whether the job leaves the
// list and whether the user hears that the print service ran it after the answer (once).
#include "print/kept_jobs.h"

#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <set>

namespace print::test {
namespace {

using platform::printer::JobOutcome;
using platform::printer::PrintResult;

class KeptJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("BLANKOR_HOME", blankor::test::NewTempDir("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", blankor::test::NewTempDir("config").toUtf8());
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
    }
    static QStringList ShownTexts()
    {
        QStringList out;
        for (const auto& b : ui::Dialogs::Shown())
            out << b.text;
        return out;
    }
    static QString Log()
    {
        QFile f(platform::ProgramPath("logger"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

bool Same(const KeptJob& a, const KeptJob& b)
{
    return a.id == b.id && a.printer == b.printer && a.document == b.document && a.blank == b.blank &&
           a.answeredAt == b.answeredAt;
}

// Every character CUPS allows in a queue name (and an instance, and a printer's address) reads
// back as itself, next to other entries.
TEST_F(KeptJobsTest, AnyQueueNameReadsBackAsItself)
{
    const QString names[] = {
        "Kancelyariya",
        "Canon|Kab|101",
        "HP,LaserJet;2%41",
        "Принтер_Кабинет-3",
        "Kab@server|x",
        "Kancelyariya/Копии",
        "ipp://127.0.0.1:631/printers/a|b?waitjob=false",
        "||",
        "1 не имя",
    };
    std::vector<KeptJob> jobs;
    int id = 0;
    for (const QString& name : names)
        jobs.push_back({++id, name, "Иванов И. И., Титул диплома; копия 2.odt", id % 2 ? "АА 9" : "", 1700000000 + id});
    jobs.push_back({99, "Старый", "", "", 0});
    ASSERT_TRUE(platform::WriteSetting("User", "sCancelJobs", FormatKeptJobs(jobs)));
    QStringList unreadable;
    const std::vector<KeptJob> back = ParseKeptJobs(platform::ReadSetting("User", "sCancelJobs"), &unreadable);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(" / ").toStdString();
    ASSERT_EQ(back.size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(Same(back[i], jobs[i])) << jobs[i].printer.toStdString() << " read back as "
                                            << back[i].printer.toStdString();
    // Kept one by one, the same job replaces its older entry.
    ASSERT_TRUE(platform::WriteSetting("User", "sCancelJobs", QString()));
    for (const KeptJob& j : jobs)
        ASSERT_TRUE(KeepJob(j));
    KeptJob again = jobs[1];
    again.answeredAt += 5;
    ASSERT_TRUE(KeepJob(again));
    const std::vector<KeptJob> kept = KeptJobs();
    ASSERT_EQ(kept.size(), jobs.size());
    EXPECT_TRUE(Same(kept.back(), again));
}

// What older versions wrote: "<id> <printer>" joined by "|". A queue name holds no blank, so a
// "|" that is not followed by "<digits> " is part of the name.
TEST_F(KeptJobsTest, TheOlderFormIsStillRead)
{
    struct Case {
        QString value;
        std::vector<std::pair<int, QString>> jobs;
        QStringList unreadable;
    };
    const Case cases[] = {
        {"1 Kancelyariya", {{1, "Kancelyariya"}}, {}},
        {"1 Kancelyariya|12 Kabinet", {{1, "Kancelyariya"}, {12, "Kabinet"}}, {}},
        {"3 Canon|Kab|101|4 HP", {{3, "Canon|Kab|101"}, {4, "HP"}}, {}},
        {"5 a||b|", {{5, "a||b|"}}, {}},
        {"x|7 Принтер", {{7, "Принтер"}}, {"x"}},
        {"12 ,1,b,,", {{12, ",1,b,,"}}, {}},  // a name that, but for its blank, would read as an entry of now
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        QStringList unreadable;
        const std::vector<KeptJob> jobs = ParseKeptJobs(c.value, &unreadable);
        ASSERT_EQ(jobs.size(), c.jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].id, c.jobs[i].first);
            EXPECT_EQ(jobs[i].printer, c.jobs[i].second);
            EXPECT_EQ(jobs[i].answeredAt, 0);
        }
        EXPECT_EQ(unreadable, c.unreadable);
    }
    // Read from the setting, the older form is written back in the new one, without what it could
    // not read.
    ASSERT_TRUE(platform::WriteSetting("User", "sCancelJobs", "bad|3 Canon|Kab|101|4 HP"));
    ASSERT_EQ(KeptJobs().size(), 2u);
    EXPECT_FALSE(platform::ReadSetting("User", "sCancelJobs").contains(' '));
    const std::vector<KeptJob> jobs = KeptJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].printer, "Canon|Kab|101");
    EXPECT_EQ(jobs[1].printer, "HP");
}

// A value edited by hand or cut short: an entry that cannot be read, a blank in it, costs no
// other entry (a blank once took the whole value for the older form, which read none of it).
TEST_F(KeptJobsTest, AnUnreadableEntryLosesNoOther)
{
    const std::vector<KeptJob> jobs = {{12, "HP", "Титул.odt", "АА 1", 1700000000}, {13, "PDF", "", "", 0}};
    const QString value = FormatKeptJobs({jobs[0]}) + ";13 Kabinet;" + FormatKeptJobs({jobs[1]}) + ";7,x";
    QStringList unreadable;
    const std::vector<KeptJob> back = ParseKeptJobs(value, &unreadable);
    ASSERT_EQ(back.size(), jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i)
        EXPECT_TRUE(Same(back[i], jobs[i])) << i;
    EXPECT_EQ(unreadable, QStringList({"13 Kabinet", "7,x"}));
}

// What the cancel of a kept job found: whether the job leaves the list, and whether the user is
// told that the print service ran it after the answer (answered at 1000 by the service's clock).
TEST_F(KeptJobsTest, ASecondRunAfterTheAnswerIsToldOnceAndLogged)
{
    const QString ranAgain = "Задание 4 на принтере \"Kab|1\" выполнялось службой печати после ответа о нем: документ "
                             "\"Титул.odt\" (бланк АА 9) мог быть напечатан еще раз. Проверьте принтер и спишите в "
                             "реестре бланк, на котором документ напечатан повторно.";
    const QString gone = "Задание 4 на принтере \"Kab|1\" больше не известно службе печати: документ \"Титул.odt\" "
                         "(бланк АА 9) мог быть напечатан еще раз. Проверьте принтер и спишите в реестре бланк, на "
                         "котором документ напечатан повторно.";
    const QString refused = "Задание 4 на принтере \"Kab|1\" не отменено: Not authorized. Отмените его в очереди "
                            "принтера: иначе документ \"Титул.odt\" (бланк АА 9) может быть напечатан еще раз.";
    struct Case {
        const char* name;
        JobOutcome outcome;
        bool unreachable;
        qint64 lastRunAt, endedAt;
        QString error;
        bool stays;      // the job stays kept
        QString told;    // what the user is told, if anything
        QString logged;  // a line the log holds
    };
    const QString job = "Задание 4 на принтере \"Kab|1\", отложенное для отмены, ";
    const Case cases[] = {
        {"cancelled, not run since", JobOutcome::Cancelled, false, 900, 0, {}, false, {}, job + "отменено"},
        {"cancelled once run again", JobOutcome::Cancelled, false, 1000, 0, {}, false, ranAgain, job + "снято: " + ranAgain},
        {"cancelled while printing", JobOutcome::CancelledPrinting, false, 900, 0, {}, false, ranAgain, ranAgain},
        {"printed before the answer", JobOutcome::PrintedBeforeCancel, false, 900, 1100, {}, false, {},
         job + "не отменено: принтер уже напечатал его"},
        {"printed again after it", JobOutcome::PrintedBeforeCancel, false, 1200, 1300, {}, false, ranAgain, ranAgain},
        {"no longer known", JobOutcome::Gone, false, 0, 0, "…", false, gone, gone},
        {"service still silent", JobOutcome::NotCancelled, true, 0, 0, "нет ответа", true, {}, {}},
        {"cancel refused", JobOutcome::NotCancelled, false, 0, 0, "Задание 4 на принтере \"Kab|1\" не отменено: Not authorized.",
         false, refused, job + "не отменено: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Dialogs::ClearScript();
        const KeptJob kept{4, "Kab|1", "Титул.odt", "АА 9", 1000};
        ASSERT_TRUE(platform::WriteSetting("User", "sCancelJobs", FormatKeptJobs({kept, {5, "Другой", "", "", 1000}})));
        PrintResult r;
        r.jobId = 4;
        r.outcome = c.outcome;
        r.unreachable = c.unreachable;
        r.lastRunAt = c.lastRunAt;
        r.endedAt = c.endedAt;
        r.error = c.error;
        // Two tries found the same: the second passes over what the first settled.
        SettleKeptJobs({kept}, {r});
        SettleKeptJobs({kept}, {r});
        EXPECT_EQ(ShownTexts(), c.told.isEmpty() ? QStringList{} : QStringList{c.told});
        const std::vector<KeptJob> left = KeptJobs();
        ASSERT_EQ(left.size(), c.stays ? 2u : 1u);
        EXPECT_EQ(left.back().id, 5);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(Log().contains(c.logged)) << Log().toStdString();
        }
    }
}

constexpr int kRaceJobs = 120;

// One copy of the program in the race below: once the start file exists, it keeps kRaceJobs jobs
// numbered from its base, and settles every other one (as cancelled) right after keeping the next.
TEST(KeptJobsRaceHelper, KeepAndSettle)
{
    const int base = qEnvironmentVariableIntValue("BLANKOR_KEPT_RACE_BASE");
    if (base <= 0)
        GTEST_SKIP() << "runs only as a child of KeptJobsTest.TwoCopiesKeepAndSettleWithoutLosingAJob";
    // The parent's folders (the test program gives each run folders of its own).
    qputenv("BLANKOR_HOME", qgetenv("BLANKOR_KEPT_RACE_HOME"));
    qputenv("XDG_CONFIG_HOME", qgetenv("BLANKOR_KEPT_RACE_CONFIG"));
    ui::Dialogs::SetScripted(true);
    const QString start = qEnvironmentVariable("BLANKOR_KEPT_RACE_START");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(start) && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_TRUE(QFile::exists(start));
    for (int i = 0; i < kRaceJobs; ++i) {
        const KeptJob job{base + i, "Kancelyariya", QStringLiteral("Документ %1.odt").arg(base + i), "АА 9", 1000};
        ASSERT_TRUE(KeepJob(job)) << i;
        if (i % 2 == 1) {
            PrintResult cancelled;
            cancelled.jobId = base + i - 1;
            cancelled.outcome = JobOutcome::Cancelled;
            const KeptJob settled{base + i - 1, "Kancelyariya", QStringLiteral("Документ %1.odt").arg(base + i - 1),
                                  "АА 9", 1000};
            SettleKeptJobs({settled}, {cancelled});
        }
    }
    // As the program does at its end: what waits for the lock is written.
    ASSERT_TRUE(platform::FlushSettings(60000));
}

// Two copies of the program keep jobs and settle them in the one settings file at once: each change
// is made under the lock both respect, so that neither writes over a job the other kept, nor brings
// back one the other settled.
TEST_F(KeptJobsTest, TwoCopiesKeepAndSettleWithoutLosingAJob)
{
    const QString start = blankor::test::NewTempDir("race") + "/start";
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const int base : {1000, 2000}) {
        auto copy = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("BLANKOR_KEPT_RACE_BASE", QString::number(base));
        e.insert("BLANKOR_KEPT_RACE_START", start);
        e.insert("BLANKOR_KEPT_RACE_HOME", qEnvironmentVariable("BLANKOR_HOME"));
        e.insert("BLANKOR_KEPT_RACE_CONFIG", qEnvironmentVariable("XDG_CONFIG_HOME"));
        copy->setProcessEnvironment(e);
        copy->setProcessChannelMode(QProcess::ForwardedChannels);
        copy->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeptJobsRaceHelper.KeepAndSettle"});
        ASSERT_TRUE(copy->waitForStarted(30000));
        copies.push_back(std::move(copy));
    }
    QFile(start).open(QIODevice::WriteOnly);
    for (const auto& copy : copies) {
        EXPECT_TRUE(copy->waitForFinished(120000));
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0);
    }
    std::set<int> expected;
    for (const int base : {1000, 2000})
        for (int i = 1; i < kRaceJobs; i += 2)
            expected.insert(base + i);
    std::set<int> kept;
    for (const KeptJob& j : KeptJobs())
        EXPECT_TRUE(kept.insert(j.id).second) << j.id;
    EXPECT_EQ(kept, expected);
}

}  // namespace
}  // namespace print::test
