// A print that the program's end left behind is settled at the next start. The print runs in a
// child process (this program, filtered to the helper case) on a queue of a private scheduler; the
// child is killed mid-print, or ends as the program ends, and the start that follows asks the print
// system about the job it left and tells the user: printed, the blank stays issued; never printed,
// the job cancelled and the blank back in the register of the print's database file (with the files
// the print made); unknown (the printer had the job), the job cancelled and the user asked. A job
// the user left queued is cancelled when the program ends: it never prints unattended. A print of a
// copy still running is its own and is not touched. Each case has a scheduler and a printer of its
// own; the start opens a database file of its own, as every start of the program does.
#include "queue_print.h"

#include "platform/printer/cups_proxy.h"
#include "print/print_flights.h"
#include "support/kill_point.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <cstdlib>

namespace print::test {
namespace {

using blankor::test::WaitUntil;

// The child: the print of the first student's diploma title on "АА 9" to the queue, as the
// print-parameters dialog runs it, through the print service BLANKOR_LEFT_SERVER names, with the
// watch of a job waiting in the queue ending after BLANKOR_LEFT_WATCH ms; "Нет" to a question when
// BLANKOR_LEFT_ANSWER says "no". Then, at stage "end", the program's end (the jobs left queued
// cancelled) and the child ends; at stage "kill" it holds until it is killed.
TEST(PrintLeftHelper, Run)
{
    if (!blankor::test::BeginKillChild())
        GTEST_SKIP() << "runs only as the child of PrintLeft";
    ui::Dialogs::SetScripted(true);
    app::BuildAllCatalogues();
    qputenv("CUPS_SERVER", qgetenv("BLANKOR_LEFT_SERVER"));
    PrinterLimits() = {10000, 120000, qEnvironmentVariableIntValue("BLANKOR_LEFT_WATCH")};
    if (qEnvironmentVariable("BLANKOR_LEFT_ANSWER") == QStringLiteral("no"))
        ui::Dialogs::QueueAnswer(ui::Answer::No);
    AppDatabase = dao::Database::Open(qEnvironmentVariable("BLANKOR_LEFT_DB"), true);
    const int student = qEnvironmentVariableIntValue("BLANKOR_LEFT_STUDENT");
    PdfOutput pdf;
    BlankBoxes boxes;
    LoadBlankNumbers(0, {student, false}, boxes);
    boxes.text[0] = QStringLiteral("АА 9");
    PrintRequest request;
    request.studentId = student;
    request.printer = kQueue;
    const bool done = RunPrintTransaction(0, {student, false}, boxes, pdf, request);
    if (blankor::test::KillStage() == QStringLiteral("end")) {
        CancelWaitingPrintsAtEnd();
        CloseDatabase();
        std::_Exit(done ? 0 : 1);
    }
    blankor::test::HoldForKill();
}

enum class Printer {
    Holds,        // it holds every job until the test opens its gate
    Busy,         // it holds another job: the document's waits in the queue
};
enum class Stop {
    DocumentStalled,  // killed while the document stalls on its way, the job made
    Printing,         // killed while the printer has the job
    Printed,          // killed while the printer has the job, which it then prints
    EndLeftQueued,    // "Нет" to the waiting job's question, then the program's end
    KilledLeftQueued, // "Нет" to the waiting job's question, then killed
};

struct LeftCase {
    const char* name;
    Printer printer;
    Stop stop;
    ui::Answer answer;    // to the start's question, when it asks one
    bool issued;          // the blank stays issued (the replaced one written off, the document kept)
    QString told;         // what the start tells, its start
    QString logged;       // the start's log line, its start
    QString jobState;     // what the scheduler finally says of the document's job
    bool sameFileOpen = false;  // the print's database file is the one open at the start
};

void PrintTo(const LeftCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString kInterrupted =
    "Печать документа \"" + kDocument + "\" на принтере \"" + kQueue + "\" была прервана завершением программы";
QString LeftQueued(int job)
{
    return QStringLiteral("Задание %1 документа \"").arg(job) + kDocument + "\" оставалось в очереди принтера \"" +
           kQueue + "\" при завершении программы";
}
QString LeftLog(int job, bool queued)
{
    return QStringLiteral("Задание %1 (документ \"").arg(job) + kDocument + "\") на принтере \"" + kQueue +
           "\", оставшееся от " + (queued ? "завершенной программы в очереди" : "прерванной печати") + ", ";
}
const QString kUnknown = "Неизвестно, напечатан ли документ \"" + kDocument + "\" на принтере \"" + kQueue +
                         "\": печать была прервана завершением программы, когда принтер уже получал задание; "
                         "задание 1 отменено. Проверьте, вышел ли документ из принтера. \"Да\" - документ "
                         "напечатан: бланк \"АА 9\" останется выданным. \"Нет\" - документ не напечатан: бланк "
                         "вернется в реестр.";

class PrintLeft : public QueuePrint, public ::testing::WithParamInterface<LeftCase> {
protected:
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(30000);
        }
        QueuePrint::TearDown();
    }
    // The child at its stage, its answer given, through the print service at `server`.
    void StartChild(const QString& stage, const QString& server, int watchMs, bool answerNo)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("BLANKOR_KILL_MARK", blankor::test::NewTempDir("mark") + "/holding");
        e.insert("BLANKOR_KILL_STAGE", stage);
        e.insert("BLANKOR_KILL_HOME", qEnvironmentVariable("BLANKOR_HOME"));
        e.insert("BLANKOR_KILL_CONFIG", qEnvironmentVariable("XDG_CONFIG_HOME"));
        e.insert("BLANKOR_LEFT_SERVER", server);
        e.insert("BLANKOR_LEFT_WATCH", QString::number(watchMs));
        e.insert("BLANKOR_LEFT_ANSWER", answerNo ? "no" : "");
        e.insert("BLANKOR_LEFT_DB", dbPath);
        e.insert("BLANKOR_LEFT_STUDENT", QString::number(s1));
        mark = e.value("BLANKOR_KILL_MARK");
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PrintLeftHelper.Run"});
        ASSERT_TRUE(child.waitForStarted(30000));
    }
    // Kills the child (SIGKILL) once the condition holds; false when it never did.
    bool KillWhen(const std::function<bool()>& condition)
    {
        const bool held = WaitUntil([&] { return child.state() == QProcess::NotRunning || condition(); });
        const bool running = child.state() != QProcess::NotRunning;
        child.kill();
        child.waitForFinished(30000);
        return held && running;
    }
    // The record of the child's print, once it is kept.
    static bool Kept() { return !KeptFlights().empty(); }
    // The printer busy with a job of another program.
    void Occupy()
    {
        const QString other = blankor::test::NewTempDir("other") + "/other.pdf";
        {
            QPdfWriter writer(other);
            QPainter painter(&writer);
            painter.drawText(100, 100, "Другой документ");
        }
        ASSERT_TRUE(scheduler->Run("/usr/bin/lp", {"-d", kQueue, "-t", "Занимает принтер", other}));
        ASSERT_TRUE(WaitUntil([&] {
            const auto jobs = scheduler->Jobs(kQueue);
            return !jobs.empty() && jobs.front().state == "processing";
        })) << scheduler->Log().toStdString();
    }

    QProcess child;
    QString mark;
};

TEST_P(PrintLeft, TheNextStartSettlesThePrintWithThePrintService)
{
    const LeftCase& c = GetParam();
    Start({}, {10000, 20000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    if (c.printer == Printer::Busy)
        Occupy();
    ASSERT_FALSE(HasFatalFailure());
    const int job = c.printer == Printer::Busy ? 2 : 1;
    // The print system the child prints through: a relay that stalls documents, or the scheduler.
    blankor::test::CupsProxy proxy(scheduler->Server().section(':', 1).toInt());
    proxy.StallDocuments(c.stop == Stop::DocumentStalled);
    CloseDatabase();
    const bool queued = c.stop == Stop::EndLeftQueued || c.stop == Stop::KilledLeftQueued;
    StartChild(c.stop == Stop::EndLeftQueued ? "end" : "kill",
               c.stop == Stop::DocumentStalled ? proxy.Server() : scheduler->Server(), queued ? 300 : 120000, queued);
    ASSERT_FALSE(HasFatalFailure());
    switch (c.stop) {
    case Stop::DocumentStalled:
        ASSERT_TRUE(KillWhen([&] { return Kept() && proxy.DocumentsStalled() > 0; }));
        EXPECT_EQ(scheduler->JobState(kQueue, job), "pending-held");
        break;
    case Stop::Printing:
    case Stop::Printed:
        ASSERT_TRUE(KillWhen([&] { return Kept() && !printer->JobFiles().isEmpty(); }));
        EXPECT_EQ(scheduler->JobState(kQueue, job), "processing");
        if (c.stop == Stop::Printed) {
            QFile(gate).open(QIODevice::WriteOnly);
            EXPECT_TRUE(WaitUntil([&] { return scheduler->JobState(kQueue, job) == "completed"; }));
        }
        break;
    case Stop::KilledLeftQueued:
        ASSERT_TRUE(KillWhen([&] { return QFile::exists(mark); }));
        EXPECT_EQ(scheduler->JobState(kQueue, job), "pending");
        break;
    case Stop::EndLeftQueued:
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0);
        // The program's end cancelled the job it left queued: it never prints unattended.
        EXPECT_EQ(scheduler->JobState(kQueue, job), "canceled");
        EXPECT_TRUE(Log().contains(QStringLiteral("Задание %1 (документ \"").arg(job) + kDocument +
                                   "\"), оставленное в очереди принтера \"" + kQueue +
                                   "\", отменено при завершении программы"))
            << Log().toStdString();
        break;
    }
    // What the child left: the blank issued to the student, the record of its job kept.
    AppDatabase = dao::Database::Open(dbPath, true);
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    ASSERT_EQ(KeptFlights().size(), 1u);
    EXPECT_EQ(KeptFlights()[0].jobId, job);
    EXPECT_EQ(KeptFlights()[0].leftWaiting, queued);

    // The next start, on a database file of its own (or, here, the print's).
    ui::Dialogs::ClearScript();
    const QString printedIn = dbPath;
    if (!c.sameFileOpen) {
        CloseDatabase();
        QString started;
        ASSERT_TRUE(CreateNewDatabase(started, 1));
    }
    ui::Dialogs::QueueAnswer(c.answer);
    SettleLeftPrints();
    ASSERT_EQ(ShownTexts().size(), 1) << ShownTexts().join("\n").toStdString();
    EXPECT_TRUE(ShownTexts()[0].startsWith(c.told)) << ShownTexts()[0].toStdString();
    for (const ui::ShownBox& box : ui::Dialogs::Shown()) {
        if (box.buttons == ui::Buttons::YesNo) {
            EXPECT_EQ(box.safeAnswer, ui::Answer::Yes);
        }
    }
    EXPECT_TRUE(Log().contains(c.logged)) << c.logged.toStdString() << "\nnot in\n" << Log().toStdString();
    EXPECT_TRUE(KeptFlights().empty());
    EXPECT_EQ(scheduler->JobState(kQueue, job), c.jobState);
    // The papers against the register.
    CloseDatabase();
    AppDatabase = dao::Database::Open(printedIn, true);
    ExpectIssued(c.issued);
    // Settled once: a later start has nothing to say.
    ui::Dialogs::ClearScript();
    SettleLeftPrints();
    EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintLeft,
    ::testing::Values(
        LeftCase{"NeverSent", Printer::Holds, Stop::DocumentStalled, ui::Answer::Yes, false,
                 kInterrupted + ": задание 1 отменено до начала печати, документ не напечатан. Бланк \"АА 9\" "
                                "возвращен в реестр.",
                 LeftLog(1, false) + "отменено до начала печати: документ не напечатан; бланк \"АА 9\" возвращен в "
                                     "реестр",
                 "canceled"},
        LeftCase{"Printed", Printer::Holds, Stop::Printed, ui::Answer::Yes, true,
                 kInterrupted + ". Служба печати сообщает, что задание 1 выполнено: документ напечатан, бланк "
                                "\"АА 9\" остается выданным.",
                 LeftLog(1, false) + "выполнено: документ напечатан; бланк \"АА 9\" остается выданным", "completed"},
        LeftCase{"UnknownNotPrinted", Printer::Holds, Stop::Printing, ui::Answer::No, false, kUnknown,
                 LeftLog(1, false) + "отменено после начала печати; выбрано: документ не напечатан; бланк \"АА 9\" "
                                     "возвращен в реестр",
                 "canceled", true},
        LeftCase{"UnknownPrinted", Printer::Holds, Stop::Printing, ui::Answer::Yes, true, kUnknown,
                 LeftLog(1, false) + "отменено после начала печати; выбрано: документ напечатан, бланк \"АА 9\" "
                                     "остается выданным",
                 "canceled"},
        LeftCase{"LeftQueuedProgramEnded", Printer::Busy, Stop::EndLeftQueued, ui::Answer::Yes, false,
                 LeftQueued(2) + ": задание 2 отменено до начала печати, документ не напечатан. Бланк \"АА 9\" "
                                 "возвращен в реестр.",
                 LeftLog(2, true) + "отменено до начала печати: документ не напечатан; бланк \"АА 9\" возвращен в "
                                    "реестр",
                 "canceled"},
        LeftCase{"LeftQueuedKilled", Printer::Busy, Stop::KilledLeftQueued, ui::Answer::Yes, false,
                 LeftQueued(2) + ": задание 2 отменено до начала печати, документ не напечатан. Бланк \"АА 9\" "
                                 "возвращен в реестр.",
                 LeftLog(2, true) + "отменено до начала печати: документ не напечатан; бланк \"АА 9\" возвращен в "
                                    "реестр",
                 "canceled"}),
    [](const ::testing::TestParamInfo<LeftCase>& info) { return std::string(info.param.name); });

// While the copy that prints still runs, its print is its own: a start of another copy (here, a
// settle in this process while the child prints) leaves it alone. Killed, it is settled.
TEST_F(PrintLeft, ThePrintOfACopyStillRunningIsLeftAlone)
{
    Start({}, {10000, 20000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    CloseDatabase();
    StartChild("kill", scheduler->Server(), 120000, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([&] { return Kept() && !printer->JobFiles().isEmpty(); }));
    QString started;
    ASSERT_TRUE(CreateNewDatabase(started, 1));
    SettleLeftPrints();
    EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
    EXPECT_EQ(KeptFlights().size(), 1u);
    EXPECT_EQ(scheduler->JobState(kQueue, 1), "processing");
    ASSERT_TRUE(KillWhen([] { return true; }));
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    SettleLeftPrints();
    EXPECT_EQ(ShownTexts(), QStringList{kUnknown});
    EXPECT_TRUE(KeptFlights().empty());
}

// The print service does not answer at the start: nothing is settled, the user is told, and the
// print is settled once the service answers (here at the next print's check).
TEST_F(PrintLeft, APrintTheServiceDoesNotAnswerAboutIsSettledLater)
{
    Start({}, {10000, 20000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    CloseDatabase();
    StartChild("kill", scheduler->Server(), 120000, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(KillWhen([&] { return Kept() && !printer->JobFiles().isEmpty(); }));
    scheduler->Stop();
    PrinterLimits() = {2000, 2000, 120000};
    QString started;
    ASSERT_TRUE(CreateNewDatabase(started, 1));
    SettleLeftPrints();
    ASSERT_EQ(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith("Печать, прерванная завершением программы, не проверена: служба печати не "
                                           "отвечает (задание 1 (документ \"" +
                                           kDocument + "\")). Программа проверит ее при следующей печати"))
        << ShownTexts()[0].toStdString();
    EXPECT_EQ(KeptFlights().size(), 1u);
    EXPECT_TRUE(Log().contains(LeftLog(1, false) + "не проверено: ")) << Log().toStdString();
    // The service back (it takes the job up again): the next print's check settles the print first.
    ASSERT_TRUE(scheduler->Restart()) << scheduler->Log().toStdString();
    PrinterLimits() = {10000, 20000, 120000};
    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_TRUE(CheckPrinter(kQueue, nullptr));
    ASSERT_GE(ShownTexts().size(), 1);
    EXPECT_TRUE(ShownTexts()[0].startsWith("Неизвестно, напечатан ли документ \"" + kDocument + "\"") ||
                ShownTexts()[0].startsWith(kInterrupted))
        << ShownTexts()[0].toStdString();
    EXPECT_TRUE(KeptFlights().empty());
    const QString state = scheduler->JobState(kQueue, 1);
    EXPECT_TRUE(state == "canceled" || state == "completed") << state.toStdString();
}

}  // namespace
}  // namespace print::test
