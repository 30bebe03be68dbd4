// Printing a PDF through the print system to a real IPP printer on loopback, directly and through
// a queue of a private CUPS scheduler.
#include "cups_proxy.h"
#include "cups_scheduler.h"
#include "ipp_printer.h"

#include "platform/printer/printer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QPainter>
#include <QPdfWriter>

#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace platform::printer::test {
namespace {

using blankor::test::CupsScheduler;
using blankor::test::IppPrinter;
using blankor::test::SilentPort;
using blankor::test::WaitUntil;

// A one-page PDF that says the text.
QString MakePdf(const QString& text)
{
    const QString path = blankor::test::NewTempDir(QStringLiteral("pdf")) + QStringLiteral("/doc.pdf");
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return path;
}

const QString kText = QStringLiteral("Иванов Иван Иванович ЖБ 0012345");
const QString kTitle = QStringLiteral("Иванов Иван Иванович Титул диплома.odt");

TEST(Printer, TheJobArrivesAsThePdfWithItsNameAndCopies)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
    const PrintResult r = PrintPdf({printer.Uri(), MakePdf(kText), kTitle, 2});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    const QStringList files = printer.JobFiles();
    ASSERT_EQ(files.size(), 1) << printer.Log().toStdString();
    QFile f(files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    const QString text = blankor::test::PdfText(files[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван Иванович"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ЖБ 0012345"))) << text.toStdString();
    const auto job = printer.Job();
    EXPECT_EQ(job.count("job-name") ? job.at("job-name") : QString(), kTitle);
    EXPECT_EQ(job.count("copies") ? job.at("copies") : QString(), "2");
}

TEST(Printer, ARefusedFailedOrMissingPrinterSaysWhyAndPrintsNothing)
{
    const QString pdf = MakePdf(kText);
    const QString script = blankor::test::NewTempDir(QStringLiteral("cmd")) + QStringLiteral("/jam");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho 'ERROR: Paper jam' >&2\nexit 1\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    IppPrinter rasterOnly({QStringLiteral("image/pwg-raster"), QStringLiteral("/bin/true")});
    IppPrinter jamming({QStringLiteral("application/pdf"), script});
    IppPrinter gone;
    ASSERT_TRUE(rasterOnly.started() && jamming.started() && gone.started());
    const QString goneUri = gone.Uri();
    gone.Stop();
    SilentPort silent;
    const QString silentUri = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(silent.port);

    struct Case {
        QString destination;
        QString error;
        IppPrinter* printer;
        JobOutcome outcome = JobOutcome::Failed;
    };
    const Case cases[] = {
        {rasterOnly.Uri(),
         QStringLiteral("Принтер \"%1\" не принял задание: принтер не печатает файлы PDF.").arg(rasterOnly.Uri()),
         &rasterOnly},
        // The printer had the job when it jammed: part of it may be on paper, so its fate is unknown,
        // never "not printed".
        {jamming.Uri(), QStringLiteral("задание прервано (Paper jam)"), nullptr, JobOutcome::AbortedPrinting},
        {goneUri,
         QStringLiteral("Принтер \"%1\" не отвечает. Проверьте, что он включен и подключен, или выберите другой "
                        "принтер в окне \"Параметры печати\".")
             .arg(goneUri),
         nullptr},
        {silentUri,
         QStringLiteral("Принтер \"%1\" не отвечает. Проверьте, что он включен и подключен, или выберите другой "
                        "принтер в окне \"Параметры печати\".")
             .arg(silentUri),
         nullptr},
        // A printer by name while the print service is down (as here outside a scheduler's test).
        {QStringLiteral("Нет такого принтера"),
         QStringLiteral("Служба печати не отвечает, принтер \"Нет такого принтера\" недоступен. Проверьте, что служба "
                        "печати (CUPS) запущена, или выберите другой принтер в окне \"Параметры печати\"."),
         nullptr},
    };
    for (const Case& c : cases) {
        const PrintResult r = PrintPdf({c.destination, pdf, kTitle, 1}, {2000, 2000, 5000});
        EXPECT_FALSE(r.ok) << c.destination.toStdString();
        EXPECT_EQ(r.outcome, c.outcome) << c.destination.toStdString();
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString());
        if (c.printer) {
            EXPECT_TRUE(c.printer->Job().empty());
        }
    }
}


// A title longer than IPP's 255 bytes reaches the printer cut between two characters.
TEST(Printer, ALongJobNameReachesThePrinterCutBetweenCharacters)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
    const QString title = QString("Ж").repeated(150) + QStringLiteral(" Приложение к диплому.odt");
    const PrintResult r = PrintPdf({printer.Uri(), MakePdf(kText), title, 1});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString received = printer.Job()["job-name"];
    EXPECT_EQ(received, QString("Ж").repeated(127));
    EXPECT_EQ(received.toUtf8().size(), 254);
}

// The print system's address for this test: the private scheduler's, the dead default again after.
struct ServerScope {
    explicit ServerScope(const QString& server) : saved(qgetenv("CUPS_SERVER")) { qputenv("CUPS_SERVER", server.toUtf8()); }
    ~ServerScope() { qputenv("CUPS_SERVER", saved); }
    QByteArray saved;
};

const QString kQueue = QStringLiteral("Kancelyariya");
const Limits kPatient = {10000, 20000, 120000};   // a printer that finishes ends the watch at once

class Queue : public ::testing::Test {
protected:
    explicit Queue(const IppPrinter::Options& options = {}) : printer(options) {}
    void SetUp() override
    {
        ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
        ASSERT_TRUE(scheduler.started()) << scheduler.Log().toStdString();
        ASSERT_TRUE(scheduler.AddQueue(kQueue, printer.Uri())) << scheduler.Log().toStdString();
        server = std::make_unique<ServerScope>(scheduler.Server());
    }
    IppPrinter printer;
    CupsScheduler scheduler;
    std::unique_ptr<ServerScope> server;
};

TEST_F(Queue, TheJobArrivesThroughTheQueueWithItsTextNameAndCopies)
{
    const PrintResult r = PrintPdf({kQueue, MakePdf(kText), kTitle, 2}, kPatient);
    ASSERT_TRUE(r.ok) << r.error.toStdString() << scheduler.Log().toStdString();
    EXPECT_EQ(r.outcome, JobOutcome::Printed);
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "completed");
    const QStringList files = printer.JobFiles();
    ASSERT_EQ(files.size(), 1) << printer.Log().toStdString();
    const QString text = blankor::test::PdfText(files[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван Иванович"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ЖБ 0012345"))) << text.toStdString();
    const auto job = printer.Job();
    EXPECT_EQ(job.count("job-name") ? job.at("job-name") : QString(), kTitle);
    EXPECT_EQ(job.count("copies") ? job.at("copies") : QString(), "2");
}

// Before anything is reserved: why a queue cannot print now, or nothing when it can.
TEST_F(Queue, TheCheckSaysWhyTheQueueCannotPrint)
{
    const QString ready;
    const QString stopped = "Принтер \"" + kQueue + "\" остановлен (Нет бумаги): задания на нем не печатаются. "
                            "Запустите принтер или выберите другой принтер в окне \"Параметры печати\".";
    const QString refusing = "Принтер \"" + kQueue + "\" не принимает задания (На обслуживании). Выберите другой "
                             "принтер в окне \"Параметры печати\".";
    using Commands = std::vector<std::pair<QString, QStringList>>;
    const struct {
        const char* name;
        Commands commands;   // run against the scheduler first
        QString destination;
        QString expected;
    } cases[] = {
        {"ready", {}, kQueue, ready},
        {"unknown", {}, "Kabinet", "Принтер не найден: Kabinet. Выберите другой принтер в окне \"Параметры печати\"."},
        {"refusing", {{"/usr/sbin/cupsreject", {"-r", "На обслуживании", kQueue}}}, kQueue, refusing},
        {"stopped",
         {{"/usr/sbin/cupsaccept", {kQueue}}, {"/usr/sbin/cupsdisable", {"-r", "Нет бумаги", kQueue}}},
         kQueue,
         stopped},
        {"ready again", {{"/usr/sbin/cupsenable", {kQueue}}}, kQueue, ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [tool, args] : c.commands) {
            ASSERT_TRUE(scheduler.Run(tool, args)) << scheduler.Log().toStdString();
        }
        EXPECT_EQ(CheckDestination(c.destination, kPatient).toStdString(), c.expected.toStdString());
    }
    EXPECT_TRUE(scheduler.Jobs(kQueue).empty());
    scheduler.Stop();
    EXPECT_EQ(CheckDestination(kQueue, kPatient).toStdString(),
              ("Служба печати не отвечает, принтер \"" + kQueue + "\" недоступен. Проверьте, что служба печати (CUPS) "
               "запущена, или выберите другой принтер в окне \"Параметры печати\".").toStdString());
    EXPECT_FALSE(ListDestinations().serviceAnswers);
}

// A print system whose scheduler takes the connection and never answers: each call ends at its
// limit (or at once when the caller gives up), and says the scheduler did not answer in time.
TEST(Printer, ASchedulerThatNeverAnswersIsToldAsSuchWithinTheLimits)
{
    SilentPort silent;
    ServerScope server(QStringLiteral("127.0.0.1:%1").arg(silent.port));
    const Limits limits = {2000, 2000, 5000};
    const QString noAnswer = "Служба печати не ответила на запрос за 2 с, принтер \"" + kQueue +
                             "\" недоступен. Проверьте, что служба печати (CUPS) работает, или выберите другой "
                             "принтер в окне \"Параметры печати\".";
    QElapsedTimer took;
    took.start();
    const Destinations list = ListDestinations(limits);
    EXPECT_FALSE(list.serviceAnswers);
    EXPECT_TRUE(list.names.isEmpty());
    EXPECT_EQ(list.error.toStdString(), "служба печати не ответила на запрос за 2 с");
    EXPECT_EQ(CheckDestination(kQueue, limits).toStdString(), noAnswer.toStdString());
    const PrintResult printed = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, limits);
    EXPECT_EQ(printed.outcome, JobOutcome::Failed);
    EXPECT_EQ(printed.error.toStdString(), noAnswer.toStdString());
    const PrintResult cancelled = CancelJob(kQueue, 7, limits);
    EXPECT_EQ(cancelled.outcome, JobOutcome::NotCancelled);
    EXPECT_TRUE(cancelled.unreachable);
    // Four calls of about two seconds each, far from libcups' own minutes.
    EXPECT_LT(took.elapsed(), 60000);

    // The caller gives up: the wait ends, though the limit is far.
    std::atomic<bool> stop{false};
    std::thread giveUp([&] {
        QThread::msleep(300);
        stop = true;
    });
    took.restart();
    EXPECT_EQ(CheckDestination(kQueue, {60000, 60000, 5000}, {&stop, {}}).toStdString(), "Печать отменена.");
    giveUp.join();
    EXPECT_LT(took.elapsed(), 30000);
}

// A job sent to a queue that was stopped after its check waits; the watch says the printer is
// paused, not only that the job waits.
TEST_F(Queue, AJobWaitingForAStoppedPrinterSaysThePrinterIsPaused)
{
    ASSERT_TRUE(scheduler.Run("/usr/sbin/cupsdisable", {"-r", "Нет бумаги", kQueue})) << scheduler.Log().toStdString();
    const PrintResult r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, {10000, 20000, 300});
    EXPECT_EQ(r.outcome, JobOutcome::Waiting);
    EXPECT_TRUE(r.error.startsWith("принтер приостановлен, задание ожидает в очереди")) << r.error.toStdString();
    EXPECT_EQ(CancelJob(kQueue, r.jobId, kPatient).outcome, JobOutcome::Cancelled);
    EXPECT_TRUE(printer.JobFiles().isEmpty());
}

// The connection that carried the document drops once the document has reached the print service
// whole: the service may print it, so the job is a failure only when the service confirms its
// cancel; otherwise its fate is unknown (and here the service prints it).
TEST_F(Queue, ADocumentWhoseAnswerNeverCameFailsOnlyWhenItsCancelIsConfirmed)
{
    const QString why = "служба печати прервала соединение при отправке документа";
    const struct {
        const char* name;
        bool paused;    // the queue is stopped: the job waits, and its cancel takes
        bool cutOff;    // the service takes no connection after the drop
        JobOutcome outcome;
        QString error;
        QString finalState;
    } cases[] = {
        {"service silent after the document", false, true, JobOutcome::Unknown, why, "completed"},
        {"cancel confirmed", true, false, JobOutcome::Failed,
         "Принтер \"" + kQueue + "\" не принял задание: " + why + "; задание отменено.", "canceled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.paused) {
            ASSERT_TRUE(scheduler.Run("/usr/sbin/cupsdisable", {kQueue})) << scheduler.Log().toStdString();
        }
        blankor::test::CupsProxy proxy(scheduler.Server().section(':', 1).toInt());
        PrintResult r;
        {
            ServerScope through(proxy.Server());
            proxy.DropAfterDocument(c.cutOff);
            r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, {10000, 5000, 120000});
        }
        ASSERT_TRUE(proxy.Dropped());
        EXPECT_EQ(r.outcome, c.outcome) << r.error.toStdString();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString());
        ASSERT_GT(r.jobId, 0);
        EXPECT_TRUE(WaitUntil([&] { return scheduler.JobState(kQueue, r.jobId) == c.finalState; }))
            << scheduler.JobState(kQueue, r.jobId).toStdString() << scheduler.Log().toStdString();
        if (c.paused) {
            ASSERT_TRUE(scheduler.Run("/usr/sbin/cupsenable", {kQueue}));
        }
    }
    EXPECT_EQ(printer.JobFiles().size(), 1);
}

// The connection drops once the print service has made the job, as the document begins: nothing
// of the document reached the service, so the print fails as not sent (not as a printer that does
// not answer: the service did answer), and the empty job is cancelled, so that no job waits in the
// queue for a document that never comes. A service that takes no connection after the drop keeps
// the empty job until the caller's cancel reaches it (it never prints).
TEST_F(Queue, AJobWhoseDocumentWasNeverSentIsCancelledAndSaysSo)
{
    // The drop is seen as the document's request begins or as its first part goes.
    const QString notSent = "Документ не отправлен на принтер \"" + kQueue + "\": служба печати прервала соединение ";
    const struct {
        const char* name;
        bool cutOff;  // the service takes no connection after the drop
        JobOutcome outcome;
        QString end;     // of the error's first sentence
        QString state;   // of the job in the queue after the print
    } cases[] = {
        {"cancelled", false, JobOutcome::Failed, "; задание отменено.", "canceled"},
        // The cancel's own failure follows.
        {"service silent after the drop", true, JobOutcome::NotSent, ". Задание %1 не отменено: ", "pending-held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        blankor::test::CupsProxy proxy(scheduler.Server().section(':', 1).toInt());
        PrintResult r;
        {
            ServerScope through(proxy.Server());
            proxy.DropDocuments(true, c.cutOff);
            r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, {10000, 5000, 120000});
        }
        EXPECT_GE(proxy.DocumentsDropped(), 1);
        EXPECT_EQ(r.outcome, c.outcome) << r.error.toStdString();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.unreachable, c.cutOff);
        ASSERT_GT(r.jobId, 0);
        const QString end = c.end.contains("%1") ? c.end.arg(r.jobId) : c.end;
        EXPECT_TRUE(r.error.startsWith(notSent + "после создания задания" + end) ||
                    r.error.startsWith(notSent + "при отправке документа" + end))
            << r.error.toStdString();
        EXPECT_EQ(r.error.endsWith(end), !c.cutOff) << r.error.toStdString();
        EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), c.state) << scheduler.JobLog(r.jobId).toStdString();
        if (c.cutOff) {
            // The caller's cancel, once the service answers, ends the empty job.
            EXPECT_EQ(CancelJob(kQueue, r.jobId, kPatient).outcome, JobOutcome::Cancelled);
            EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "canceled");
        }
    }
    EXPECT_TRUE(printer.JobFiles().isEmpty());
}

// The print service created the job, and then the document could not be read (a file the program
// may open but not read: this process's memory from its start), while the service took no new
// connection: the refusal fails the print only once the job's cancel is confirmed. Here the cancel
// cannot reach the service, so the job is left to the caller, not cancelled, with the refusal and
// the cancel's failure in its words.
TEST_F(Queue, ARefusedJobWhoseCancelCannotReachTheServiceIsNotTakenAsFailed)
{
    blankor::test::CupsProxy proxy(scheduler.Server().section(':', 1).toInt());
    const QString unreadable = QStringLiteral("/proc/self/mem");
    PrintResult r;
    {
        ServerScope through(proxy.Server());
        Watch watch;
        watch.state = [&](const QString& state) {
            if (state == QStringLiteral("отправка документа"))
                proxy.SetCutOff(true);
        };
        r = PrintPdf({kQueue, unreadable, kTitle, 1}, {10000, 5000, 120000}, watch);
    }
    EXPECT_EQ(r.outcome, JobOutcome::NotCancelled) << r.error.toStdString();
    EXPECT_TRUE(r.unreachable);
    EXPECT_FALSE(r.ok);
    ASSERT_GT(r.jobId, 0);
    EXPECT_TRUE(r.error.startsWith("Файл для печати не прочитан: " + unreadable + " Задание " +
                                   QString::number(r.jobId) + " не отменено: "))
        << r.error.toStdString();
    // The service still holds the job: the caller's cancel, once it answers, ends it.
    const QString state = scheduler.JobState(kQueue, r.jobId);
    EXPECT_FALSE(state == "canceled" || state == "aborted" || state == "completed") << state.toStdString();
    EXPECT_EQ(CancelJob(kQueue, r.jobId, kPatient).outcome, JobOutcome::Cancelled);
    EXPECT_TRUE(printer.JobFiles().isEmpty());
}

// The printer's backend ends the job three seconds after the print system began to send it to the
// printer: it cancels the job (as at a jam the printer reports) or fails it under the policy that
// aborts the job. The print system then calls the job canceled or aborted, though part of it may be
// on paper: its fate is unknown, never "not printed".
TEST(Printer, AJobEndedAfterThePrinterHadItIsOfUnknownFate)
{
    const struct {
        const char* name;
        int exitCode;       // the backend's: 5 cancels the job, 1 fails it
        const char* policy;  // the queue's printer-error-policy
        const char* state;   // what the print system finally says of the job
        const char* error;
    } cases[] = {
        {"cancelled by the backend", 5, "stop-printer", "canceled", "задание отменено"},
        {"aborted by the backend", 1, "abort-job", "aborted", "задание прервано"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CupsScheduler scheduler;
        ASSERT_TRUE(scheduler.started()) << scheduler.Log().toStdString();
        ASSERT_TRUE(scheduler.AddBackend(
            "jam", QStringLiteral("cat >/dev/null\nsleep 3\necho 'ERROR: Paper jam' >&2\nexit %1").arg(c.exitCode)));
        ASSERT_TRUE(scheduler.AddQueue(kQueue, "jam:/printer")) << scheduler.Log().toStdString();
        ASSERT_TRUE(scheduler.Run("/usr/sbin/lpadmin", {"-p", kQueue, "-o", QString("printer-error-policy=") + c.policy}))
            << scheduler.Log().toStdString();
        const ServerScope server(scheduler.Server());
        const PrintResult r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, kPatient);
        EXPECT_EQ(r.outcome, JobOutcome::AbortedPrinting) << r.error.toStdString() << scheduler.JobLog(r.jobId).toStdString();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith(c.error)) << r.error.toStdString();
        EXPECT_GT(r.lastRunAt, 0);
        EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), c.state);
    }
}

// A job the print service no longer knows (removed once it ended, or never its own) is not taken as
// cancelled: it may have printed.
TEST_F(Queue, AJobTheServiceNoLongerKnowsIsNotTakenAsCancelled)
{
    const PrintResult r = CancelJob(kQueue, 4242, kPatient);
    EXPECT_EQ(r.outcome, JobOutcome::Gone);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.unreachable);
    EXPECT_EQ(r.error.toStdString(), ("Задание 4242 на принтере \"" + kQueue +
                                      "\" не отменено: служба печати больше не знает это задание, документ мог быть "
                                      "напечатан.").toStdString());
}

// The gate of a printer that holds every job until it opens; each test has one of its own, shut
// until the test ends (one gate for all would open for the next test in the previous one's end).
struct PrinterGate {
    const QString gate = blankor::test::NewTempDir(QStringLiteral("gate")) + QStringLiteral("/open");
};

// A printer busy with another job: the next one waits in the queue.
class BusyQueue : private PrinterGate, public Queue {
protected:
    BusyQueue() : Queue({QStringLiteral("application/pdf"), blankor::test::GateScript(gate)}) {}
    void SetUp() override
    {
        Queue::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(scheduler.Run("/usr/bin/lp", {"-d", kQueue, "-t", "Занимает принтер", MakePdf("первый")}));
        ASSERT_TRUE(WaitUntil([&] {
            const auto jobs = scheduler.Jobs(kQueue);
            return !jobs.empty() && jobs.front().state == "processing";
        })) << scheduler.Log().toStdString();
    }
    void TearDown() override
    {
        QFile(gate).open(QIODevice::WriteOnly);   // the printer finishes what it holds
    }
};

// A printer that holds every job it takes until the test ends.
class GatedQueue : private PrinterGate, public Queue {
protected:
    GatedQueue() : Queue({QStringLiteral("application/pdf"), blankor::test::GateScript(gate)}) {}
    void TearDown() override
    {
        QFile(gate).open(QIODevice::WriteOnly);   // the printer finishes what it holds
    }
};

// The printer has the document when its queue is paused: the print service stops the job ("Job
// stopped due to printer being paused") and it waits in the queue again, though the printer may
// print it (and the service sends it again once the queue moves). Such a job is never reported as
// merely waiting: its fate is unknown, and its cancel says it had been sent to the printer.
TEST_F(GatedQueue, AJobThePrinterHadWhenItsQueueWasPausedIsNotTakenAsWaiting)
{
    Limits brief = kPatient;
    brief.watchMs = 1000;
    PrintResult r;
    std::thread worker([&] { r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, brief); });
    const bool held = WaitUntil([&] {
        const auto jobs = scheduler.Jobs(kQueue);
        return !jobs.empty() && jobs.front().state == "processing" && !printer.JobFiles().isEmpty();
    });
    const bool paused = held && scheduler.Run("/usr/sbin/cupsdisable", {kQueue});
    worker.join();
    ASSERT_TRUE(held) << scheduler.Log().toStdString();
    ASSERT_TRUE(paused) << scheduler.Log().toStdString();
    EXPECT_EQ(r.outcome, JobOutcome::Interrupted) << r.error.toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith("принтер приостановлен, задание ожидает в очереди")) << r.error.toStdString();
    EXPECT_GT(r.lastRunAt, 0);
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "pending");
    // Cancelled before the queue moves: not sent to the printer again since.
    const PrintResult cancelled = CancelJob(kQueue, r.jobId, kPatient);
    EXPECT_EQ(cancelled.outcome, JobOutcome::Cancelled) << cancelled.error.toStdString();
    EXPECT_EQ(cancelled.lastRunAt, r.lastRunAt);
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "canceled");
}

TEST_F(BusyQueue, AJobStillWaitingWhenTheWatchEndsIsLeftToTheCallerWhoCancelsIt)
{
    Limits brief = kPatient;
    brief.watchMs = 300;   // the job waits as long as the printer is busy: the watch ends first
    const PrintResult r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, brief);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.outcome, JobOutcome::Waiting);
    EXPECT_TRUE(r.error.startsWith("задание ожидает в очереди")) << r.error.toStdString();
    ASSERT_GT(r.jobId, 0);
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "pending");
    const PrintResult cancelled = CancelJob(kQueue, r.jobId, kPatient);
    EXPECT_EQ(cancelled.outcome, JobOutcome::Cancelled) << cancelled.error.toStdString();
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "canceled");
}

TEST_F(BusyQueue, TheCallersFlagCancelsTheJobWhileItIsWatched)
{
    std::atomic<bool> cancel{false};
    PrintResult r;
    std::thread worker([&] { r = PrintPdf({kQueue, MakePdf(kText), kTitle, 1}, kPatient, {&cancel, {}}); });
    const bool queued = WaitUntil([&] { return scheduler.Jobs(kQueue).size() == 2; });
    cancel = true;
    worker.join();
    ASSERT_TRUE(queued);
    EXPECT_EQ(r.outcome, JobOutcome::Cancelled) << r.error.toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(scheduler.JobState(kQueue, r.jobId), "canceled");
}

// The printer stopped takes the command it runs for the job it holds (a gate's script) with it:
// nothing of a test runs on after it.
TEST_F(BusyQueue, StoppingThePrinterEndsTheCommandItRunsForAJob)
{
    // The processes whose command line names a file of the printer's spool.
    const auto running = [&] {
        int count = 0;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().replace('\0', ' ').contains(printer.Spool().toUtf8()))
                ++count;
        }
        return count;
    };
    EXPECT_TRUE(WaitUntil([&] { return running() > 0; })) << printer.Log().toStdString();
    printer.Stop();
    EXPECT_TRUE(WaitUntil([&] { return running() == 0; }));
}

}  // namespace
}  // namespace platform::printer::test
