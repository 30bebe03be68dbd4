// The print service stops while the printer holds the job, and the user answers about the job of
// unknown fate: "Да" (printed) or "Нет" (not printed). The cancel the answer calls for cannot reach
// the service, so the job is kept; once the service is back it is cancelled (by the watch that runs
// meanwhile, by the watch started as at the program's start, or by the next print's check), and a
// job the service ran again after the answer is told once, with its blank, and logged. A document
// whose answer never came (the connection dropped once it was sent whole) is asked about, not
// counted as refused. Each case has a scheduler and a printer of its own.
#include "queue_print.h"

#include "platform/printer/cups_proxy.h"
#include "platform/settings/settings_store.h"

#include <QProgressDialog>

namespace print::test {
namespace {

using blankor::test::WaitUntil;

const QString kUnknownStart = "Неизвестно, напечатан ли документ \"" + kDocument + "\" на принтере \"" + kQueue +
                              "\": состояние задания не прочитано, ";
const QString kUnknownEnd =
    ". Проверьте, вышел ли документ из принтера. \"Да\" - документ напечатан: бланк останется выданным. \"Нет\" - "
    "документ не напечатан: задание будет отменено и бланк вернется в реестр (если задание не удастся отменить, "
    "бланк останется выданным).";
const QString kCancelLater = " Задание будет отменено, как только служба печати ответит; если она успеет напечатать "
                             "документ еще раз, программа сообщит об этом.";
const QString kStaysIssued =
    " Бланк остается выданным: документ может быть напечатан, когда принтер примет задание.";
const QString kRanAgain = "Задание 1 на принтере \"" + kQueue +
                          "\" выполнялось службой печати после ответа о нем: документ \"" + kDocument +
                          "\" (бланк АА 9) мог быть напечатан еще раз. Проверьте принтер и спишите в реестре бланк, на "
                          "котором документ напечатан повторно.";
const QString kCancelledLog = "Задание 1 на принтере \"" + kQueue + "\", отложенное для отмены, отменено";

// What the print tells when its cancel did not reach the print service.
QString NotReached(const QString& why)
{
    return "Задание 1 не отменено: " + why;
}
const QString kServiceDown = "Служба печати не отвечает, принтер \"" + kQueue +
                             "\" недоступен. Проверьте, что служба печати (CUPS) запущена, или выберите другой "
                             "принтер в окне \"Параметры печати\".";

enum class Settle { WatchAcross, AtStart, NextPrint };

struct RestartCase {
    const char* name;
    ui::Answer answer;
    bool pauseQueue;  // the queue is stopped before the service goes: back, it keeps the job waiting
    Settle settle;    // who cancels the kept job once the service is back
    bool ranAgain;    // the service runs the job again before the cancel (the test waits for it)
};

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrintRestart : public QueuePrint, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(PrintRestart, AKeptJobIsCancelledWhenTheServiceIsBackAndASecondRunIsToldOnce)
{
    const RestartCase& c = GetParam();
    Start({}, {10000, 5000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    ui::Dialogs::QueueAnswer(c.answer);
    bool stopped = false;
    EXPECT_TRUE(PrintOnQueue([&](QProgressDialog& progress) {
        // The printer holds the document: the print service goes away.
        if (stopped || !progress.labelText().endsWith("документ печатается") || printer->JobFiles().isEmpty())
            return;
        stopped = true;
        if (c.pauseQueue) {
            ASSERT_TRUE(scheduler->Run("/usr/sbin/cupsdisable", {kQueue})) << scheduler->Log().toStdString();
            ASSERT_TRUE(WaitUntil([&] { return scheduler->JobState(kQueue, 1) == "pending"; }));
        }
        // Stopped, the service may take the job for printed or for waiting; gone at once, it prints the
        // job again at its next start.
        if (c.ranAgain)
            scheduler->Crash();
        else
            scheduler->Stop();
    }));
    ASSERT_TRUE(stopped);
    const QString unknown = kUnknownStart + "служба печати не отвечает" + kUnknownEnd;
    const QString kept = c.answer == ui::Answer::Yes ? NotReached(kServiceDown) + kCancelLater
                                                     : NotReached(kServiceDown) + kStaysIssued + kCancelLater;
    EXPECT_EQ(ShownTexts(), (QStringList{unknown, kept}));
    ExpectIssued(true);
    const std::vector<KeptJob> jobs = KeptJobs();
    ASSERT_EQ(jobs.size(), 1u) << platform::ReadSetting("User", "sCancelJobs").toStdString();
    EXPECT_EQ(jobs[0].id, 1);
    EXPECT_EQ(jobs[0].printer, kQueue);
    EXPECT_EQ(jobs[0].document, kDocument);
    EXPECT_EQ(jobs[0].blank, "АА 9");

    // The print service back with the job it kept.
    ui::Dialogs::ClearScript();
    ASSERT_TRUE(scheduler->Restart()) << scheduler->Log().toStdString();
    if (c.ranAgain) {
        // The service runs the job again; the printer done with the first copy takes the second.
        ASSERT_TRUE(WaitUntil([&] { return scheduler->JobState(kQueue, 1) == "processing"; }))
            << scheduler->JobState(kQueue, 1).toStdString() << "\n" << scheduler->JobLog(1).toStdString();
        if (c.settle == Settle::AtStart) {
            QFile(gate).open(QIODevice::WriteOnly);
            ASSERT_TRUE(WaitUntil([&] { return printer->JobFiles().size() == 2; })) << printer->Log().toStdString();
        }
    }
    switch (c.settle) {
    case Settle::WatchAcross:
        break;
    case Settle::AtStart:
        WatchKeptJobs();
        break;
    case Settle::NextPrint:
        EXPECT_TRUE(CheckPrinter(kQueue, nullptr));
        break;
    }
    ASSERT_TRUE(RunUntil([] { return KeptJobs().empty() && !KeptJobsWatchBusy(); }))
        << platform::ReadSetting("User", "sCancelJobs").toStdString();
    const QString state = scheduler->JobState(kQueue, 1);
    EXPECT_TRUE(state == "canceled" || state == "completed" || state == "aborted") << state.toStdString();
    // Told once, however many tries the watch makes after.
    RunUntil([] { return false; }, 4000);
    const bool told = ShownTexts() == QStringList{kRanAgain};
    if (c.ranAgain) {
        EXPECT_EQ(ShownTexts(), QStringList{kRanAgain});
        EXPECT_TRUE(Log().contains(kRanAgain)) << Log().toStdString();
    } else if (c.pauseQueue) {
        EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
        EXPECT_TRUE(Log().contains(kCancelledLog)) << Log().toStdString();
        EXPECT_EQ(printer->JobFiles().size(), 1);
    } else {
        // Whether the service ran the job again before the watch's cancel is a race: a second copy
        // that reached the printer is told, and nothing else is.
        EXPECT_TRUE(told || ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
        if (printer->JobFiles().size() > 1) {
            EXPECT_TRUE(told);
        }
    }
    ExpectIssued(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintRestart,
    ::testing::Values(RestartCase{"YesRanAgainAtStart", ui::Answer::Yes, false, Settle::AtStart, true},
                      RestartCase{"NoRanAgainAtStart", ui::Answer::No, false, Settle::AtStart, true},
                      RestartCase{"YesRanAgainNextPrint", ui::Answer::Yes, false, Settle::NextPrint, true},
                      RestartCase{"NoRacingTheWatch", ui::Answer::No, false, Settle::WatchAcross, false},
                      RestartCase{"YesWaitingAtStart", ui::Answer::Yes, true, Settle::AtStart, false},
                      RestartCase{"NoWaitingForTheWatch", ui::Answer::No, true, Settle::WatchAcross, false}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// The connection on which the document went drops once the document has reached the print service
// whole: the service holds it and prints it, so the print is neither refused nor counted. The user
// is asked; the cancel that "Нет" calls for cannot reach the service, so the job is kept and
// cancelled once the service answers again, and the run the printer made meanwhile is told.
TEST_F(QueuePrint, ADropAfterTheDocumentIsSentIsAskedNotRefused)
{
    Start({}, {10000, 5000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    blankor::test::CupsProxy proxy(scheduler->Server().section(':', 1).toInt());
    server.reset();
    server = std::make_unique<ServerScope>(proxy.Server());
    proxy.DropAfterDocument();
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_TRUE(PrintOnQueue());
    EXPECT_TRUE(proxy.Dropped());
    const QString why = "служба печати прервала соединение при отправке документа";
    const QString down = "Служба печати прервала соединение, принтер \"" + kQueue +
                         "\" недоступен. Проверьте, что служба печати (CUPS) работает, или выберите другой принтер в "
                         "окне \"Параметры печати\".";
    EXPECT_EQ(ShownTexts(), (QStringList{kUnknownStart + why + kUnknownEnd,
                                         NotReached(down) + kStaysIssued + kCancelLater}));
    ExpectIssued(true);
    EXPECT_TRUE(Log().contains("Состояние задания 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue +
                               "\" неизвестно: " + why))
        << Log().toStdString();
    // The service printed it meanwhile: the printer holds the document.
    EXPECT_TRUE(WaitUntil([&] { return printer->JobFiles().size() == 1; }));
    EXPECT_EQ(scheduler->JobState(kQueue, 1), "processing");

    ui::Dialogs::ClearScript();
    proxy.SetCutOff(false);
    ASSERT_TRUE(RunUntil([] { return KeptJobs().empty() && !KeptJobsWatchBusy(); }));
    EXPECT_EQ(scheduler->JobState(kQueue, 1), "canceled");
    EXPECT_EQ(ShownTexts(), QStringList{kRanAgain});
}

}  // namespace
}  // namespace print::test
