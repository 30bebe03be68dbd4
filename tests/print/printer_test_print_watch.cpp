// A print counts only when the print system says the job is completed. A job the printer had that
// the printer or the print system then ends (a jam, a cancel at the server) may be on paper: the user
// is asked, and the answer decides whether the blank stays issued (the replaced blank written off)
// or goes back; a print service that stops while the printer holds the job leaves its fate unknown,
// and the user decides (the blank stays issued when the job cannot be cancelled). A document
// without a blank of its own (a supplement under its title's number) is asked about without a word
// of a blank, and the title's blank stays as it was. Each case starts from an empty queue of a
// scheduler of its own.
#include "queue_print.h"

#include "platform/printer/cups_proxy.h"

#include "platform/settings/settings_store.h"
#include "print/print_dialog.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

namespace print::test {
namespace {

const QString kUnknown =
    "Неизвестно, напечатан ли документ \"" + kDocument + "\" на принтере \"" + kQueue +
    "\": состояние задания не прочитано, служба печати не отвечает. Проверьте, вышел ли документ из принтера. "
    "\"Да\" - документ напечатан: бланк останется выданным. \"Нет\" - документ не напечатан: задание будет "
    "отменено и бланк вернется в реестр (если задание не удастся отменить, бланк останется выданным).";
const QString kUnknownLog = "Состояние задания 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue +
                            "\" неизвестно: служба печати не отвечает; выбрано: ";
const QString kNotCancelled = "Задание 1 не отменено: Служба печати не отвечает, принтер \"" + kQueue +
                              "\" недоступен. Проверьте, что служба печати (CUPS) запущена, или выберите другой "
                              "принтер в окне \"Параметры печати\".";
// "Да" to a job of unknown fate: what the print system still holds of it is to be cancelled, and the
// print system does not answer.
const QString kCancelLater = " Задание будет отменено, как только служба печати ответит; если она успеет напечатать "
                             "документ еще раз, программа сообщит об этом.";
const QString kStaysIssued =
    " Бланк остается выданным: документ может быть напечатан, когда принтер примет задание.";
const QString kKeptForCancelling = kNotCancelled + kCancelLater;
const QString kKeptLog = "Задание 1 (документ \"" + kDocument + "\", напечатан) на принтере \"" + kQueue +
                         "\" не отменено: " + kNotCancelled + "; отмена отложена до ответа службы печати";

// The question about a job the printer had and then ended, with the reason the print system gives.
QString Aborted(const QString& why, bool ownBlank = true)
{
    return "Неизвестно, напечатан ли документ \"" + kDocument + "\" на принтере \"" + kQueue +
           "\": принтер уже получал задание, затем " + why +
           ". Проверьте, вышел ли документ из принтера. \"Да\" - документ напечатан" +
           (ownBlank ? ": бланк останется выданным" : "") + ". \"Нет\" - документ не напечатан" +
           (ownBlank ? ": бланк вернется в реестр" : "") + ".";
}
QString AbortedLog(const QString& why)
{
    return "Задание 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue + "\" прервано после начала печати: " +
           why + "; выбрано: ";
}
const QString kJam = "задание отменено (Print job canceled at printer)";
const QString kJamScript = "sleep 8\necho 'ERROR: Paper jam' >&2\nexit 1";
// A backend that ends the job 3 s after the print system began to send it: cancels it, or fails it
// where the queue's policy aborts a failed job.
const QString kBackendCancels = "cat >/dev/null\nsleep 3\necho 'ERROR: Paper jam' >&2\nexit 5";
const QString kBackendFails = "cat >/dev/null\nsleep 3\necho 'ERROR: Paper jam' >&2\nexit 1";
const QString kGivenBack = "Документ не напечатан: бланк \"АА 9\" возвращен в реестр";

struct WatchCase {
    const char* name;
    QString script;        // the printer's command for the job; empty: it holds the job
    bool stopService;      // the print service stops while the printer holds the job
    ui::Answer answer;     // to a question about the job
    bool done;             // the print counts as done: the dialog closes
    bool issued;           // the blank stays issued, the replaced one written off
    QStringList shown;     // what the user is told
    QStringList logged;    // lines the log then holds
    QString jobState;      // what the scheduler finally says of the job, when it still runs
    QString backend = {};  // the queue's own backend instead of the printer (see kBackendCancels)
    QString policy = {};   // the queue's printer-error-policy with that backend
    int kind = 0;          // 1: the title's supplement, under the title's number "ББ 1"
};

void PrintTo(const WatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrintWatch : public QueuePrint, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(PrintWatch, TheRegisterHoldsWhatThePrinterDid)
{
    const WatchCase& c = GetParam();
    if (c.backend.isEmpty())
        Start(c.script.isEmpty() ? QString() : JobScript(c.script), {10000, 5000, 120000});
    else
        StartWithBackend(c.backend, c.policy, {10000, 5000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    ui::Dialogs::QueueAnswer(c.answer);
    bool stopped = false;
    const bool done = PrintOnQueue(
        [&](QProgressDialog& progress) {
            // The printer has the job: the print service goes away.
            if (c.stopService && !stopped && progress.labelText().endsWith("документ печатается")) {
                stopped = true;
                scheduler->Stop();
            }
        },
        c.kind);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(stopped, c.stopService);
    EXPECT_EQ(ShownTexts().join("\n").toStdString(), c.shown.join("\n").toStdString());
    // A question about a job that may be on paper takes "Да", which gives no blank back, when the
    // user cannot answer (the end of the session).
    for (const ui::ShownBox& box : ui::Dialogs::Shown()) {
        if (box.buttons == ui::Buttons::YesNo) {
            EXPECT_EQ(box.safeAnswer, ui::Answer::Yes) << box.text.toStdString();
        }
    }
    if (c.kind == 1)
        ExpectTitleUntouched(c.done);
    else
        ExpectIssued(c.issued);
    const QString log = Log();
    for (const QString& line : c.logged)
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\nnot in\n" << log.toStdString();
    // Nothing said of a document without a blank of its own speaks of a blank.
    if (c.kind == 1) {
        EXPECT_FALSE(log.contains("бланк", Qt::CaseInsensitive)) << log.toStdString();
    }
    if (!c.jobState.isEmpty()) {
        const auto jobs = scheduler->Jobs(kQueue);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].state, c.jobState) << scheduler->Log().toStdString()
                                             << (printer ? printer->Log().toStdString() : std::string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintWatch,
    ::testing::Values(
        WatchCase{"JamAfter8sPrinted", kJamScript, false, ui::Answer::Yes, true, true, {Aborted(kJam)},
                  {AbortedLog(kJam) + "документ напечатан, бланк остается выданным"}, "canceled"},
        WatchCase{"JamAfter8sNotPrinted", kJamScript, false, ui::Answer::No, false, false, {Aborted(kJam)},
                  {AbortedLog(kJam) + "документ не напечатан, бланк возвращается в реестр", kGivenBack}, "canceled"},
        WatchCase{"BackendCancelsAfter3sNotPrinted", {}, false, ui::Answer::No, false, false,
                  {Aborted("задание отменено (Paper jam)")},
                  {AbortedLog("задание отменено (Paper jam)") + "документ не напечатан, бланк возвращается в реестр",
                   kGivenBack},
                  "canceled", kBackendCancels, "stop-printer"},
        WatchCase{"BackendAbortsAfter3sPrinted", {}, false, ui::Answer::Yes, true, true,
                  {Aborted("задание прервано (Paper jam)")},
                  {AbortedLog("задание прервано (Paper jam)") + "документ напечатан, бланк остается выданным"},
                  "aborted", kBackendFails, "abort-job"},
        WatchCase{"SupplementBackendCancelsAfter3sNotPrinted", {}, false, ui::Answer::No, false, false,
                  {Aborted("задание отменено (Paper jam)", false)},
                  {AbortedLog("задание отменено (Paper jam)") + "документ не напечатан\n"}, "canceled",
                  kBackendCancels, "stop-printer", 1},
        WatchCase{"SupplementBackendCancelsAfter3sPrinted", {}, false, ui::Answer::Yes, true, false,
                  {Aborted("задание отменено (Paper jam)", false)},
                  {AbortedLog("задание отменено (Paper jam)") + "документ напечатан\n"}, "canceled",
                  kBackendCancels, "stop-printer", 1},
        WatchCase{"ServiceGoneKeepIssued", {}, true, ui::Answer::Yes, true, true, {kUnknown, kKeptForCancelling},
                  {kUnknownLog + "бланк остается выданным", kKeptLog}, {}},
        WatchCase{"ServiceGoneGiveBack", {}, true, ui::Answer::No, true, true,
                  {kUnknown, kNotCancelled + kStaysIssued + kCancelLater},
                  {kUnknownLog + "отменить задание и вернуть бланк в реестр",
                   kNotCancelled + "; бланк остается выданным; отмена отложена до ответа службы печати"},
                  {}}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// "Отмена" while the print system sends the job to the printer: the job is cancelled, and the user
// says what became of the blank; each answer does what it says, and the log keeps it.
TEST_F(QueuePrint, OtmenaWhileThePrinterTakesTheJobAsksWhatBecameOfTheBlank)
{
    const QString question = "Печать документа \"" + kDocument + "\" на принтере \"" + kQueue +
                             "\" отменена, когда принтер уже получал задание: документ мог быть напечатан полностью "
                             "или частично. Проверьте бланк в принтере. \"Да\" - бланк использован: бланк останется "
                             "выданным. \"Нет\" - бланк чистый: бланк вернется в реестр.";
    const QString logged = "Задание 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue +
                           "\" отменено во время печати; выбрано: ";
    for (const bool used : {true, false}) {
        SCOPED_TRACE(used ? "used" : "clean");
        if (!used) {
            // A fresh start: the register, the student and the folder as before the first print.
            TearDown();
            SetUp();
        }
        Start({}, {10000, 20000, 120000});
        ASSERT_FALSE(HasFatalFailure());
        ui::Dialogs::QueueAnswer(used ? ui::Answer::Yes : ui::Answer::No);
        bool pressed = false;
        const bool done = PrintOnQueue([&](QProgressDialog& progress) {
            if (pressed || !progress.labelText().endsWith("документ печатается") ||
                scheduler->JobState(kQueue, 1) != "processing")
                return;
            pressed = true;
            QPushButton* cancel = progress.findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            cancel->click();
        });
        EXPECT_TRUE(pressed);
        EXPECT_EQ(done, used);
        EXPECT_EQ(ShownTexts(), QStringList{question});
        EXPECT_EQ(scheduler->JobState(kQueue, 1), "canceled");
        ExpectIssued(used);
        EXPECT_TRUE(Log().contains(logged + (used ? "бланк использован, остается выданным"
                                                  : "бланк чистый, возвращается в реестр")))
            << Log().toStdString();
    }
}

// The printer has the document, and its queue is paused (the print service stops the job, which
// waits in the queue again): the printer may have printed it, so the user is asked to check the
// printer, never told it is not printed. Either answer cancels the job, so that it does not print
// again when the queue moves; "Да" (the safe answer) keeps the blank issued, "Нет" gives it back.
// The log keeps the answer and what became of the blank.
TEST_F(QueuePrint, APrinterPausedWhileItHasTheJobLeavesItsFateToTheUser)
{
    const QString head = "Неизвестно, напечатан ли документ \"" + kDocument + "\" на принтере \"" + kQueue +
                         "\": принтер уже получал задание, затем принтер приостановлен, задание ожидает в очереди";
    const QString tail = ". Проверьте, вышел ли документ из принтера. \"Да\" - документ напечатан: бланк останется "
                         "выданным, задание будет отменено, чтобы документ не напечатался еще раз. \"Нет\" - документ "
                         "не напечатан: задание будет отменено и бланк вернется в реестр (если задание не удастся "
                         "отменить, бланк останется выданным).";
    const QString chosen = "Задание 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue +
                           "\" остановлено после начала печати: принтер приостановлен, задание ожидает в очереди";
    for (const bool printed : {true, false}) {
        SCOPED_TRACE(printed ? "printed" : "not printed");
        if (!printed) {
            TearDown();
            SetUp();
        }
        Start({}, {10000, 20000, 1000});
        ASSERT_FALSE(HasFatalFailure());
        ui::Dialogs::QueueAnswer(printed ? ui::Answer::Yes : ui::Answer::No);
        bool paused = false;
        const bool done = PrintOnQueue([&](QProgressDialog& progress) {
            if (paused || !progress.labelText().endsWith("документ печатается") || printer->JobFiles().isEmpty())
                return;
            paused = true;
            ASSERT_TRUE(scheduler->Run("/usr/sbin/cupsdisable", {kQueue})) << scheduler->Log().toStdString();
        });
        EXPECT_TRUE(paused);
        EXPECT_EQ(done, printed);
        ASSERT_EQ(ShownTexts().size(), 1) << ShownTexts().join("\n").toStdString();
        EXPECT_TRUE(ShownTexts()[0].startsWith(head)) << ShownTexts()[0].toStdString();
        EXPECT_TRUE(ShownTexts()[0].endsWith(tail)) << ShownTexts()[0].toStdString();
        // The end of the session, where no one answers, takes "Да": no blank that may be printed
        // goes back.
        EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::Yes);
        // Whatever the answer, the job does not print again when the queue moves.
        EXPECT_EQ(scheduler->JobState(kQueue, 1), "canceled");
        ExpectIssued(printed);
        const QString log = Log();
        EXPECT_TRUE(log.contains(chosen)) << log.toStdString();
        if (printed) {
            EXPECT_TRUE(log.contains("; выбрано: документ напечатан, бланк остается выданным")) << log.toStdString();
            EXPECT_TRUE(log.contains("Задание 1 (документ \"" + kDocument + "\", напечатан) на принтере \"" + kQueue +
                                     "\" отменено в очереди принтера: повторно оно не напечатается"))
                << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains("; выбрано: документ не напечатан, отменить задание и вернуть бланк в реестр"))
                << log.toStdString();
            EXPECT_TRUE(log.contains("Задание 1 (документ \"" + kDocument + "\") на принтере \"" + kQueue +
                                     "\" отменено: бланк возвращается в реестр"))
                << log.toStdString();
            EXPECT_TRUE(log.contains("Документ не напечатан: бланк \"АА 9\" возвращен в реестр")) << log.toStdString();
        }
    }
}

// The connection drops once the print service has made the job, as the document begins: nothing of
// the document reached the service. The user is told the document was not sent (the service did
// answer: no word of a printer that does not answer), the blank goes back, and the empty job is
// cancelled at once, or, when the service takes no connection after the drop, as soon as it answers
// again: no job stays in the queue waiting for a document that never comes.
TEST_F(QueuePrint, ADocumentNeverSentFailsAndItsEmptyJobIsCancelled)
{
    const QString head = "Документ не напечатан. Документ не отправлен на принтер \"" + kQueue +
                         "\": служба печати прервала соединение ";
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "service silent after the drop" : "cancelled at once");
        if (silent) {
            TearDown();
            SetUp();
        }
        Start(QStringLiteral("/bin/true"), {10000, 5000, 120000});
        ASSERT_FALSE(HasFatalFailure());
        blankor::test::CupsProxy proxy(scheduler->Server().section(':', 1).toInt());
        server.reset();
        server = std::make_unique<ServerScope>(proxy.Server());
        proxy.DropDocuments(true, silent);
        EXPECT_FALSE(PrintOnQueue());
        proxy.DropDocuments(false);
        EXPECT_GE(proxy.DocumentsDropped(), 1);
        ASSERT_EQ(ShownTexts().size(), 1) << ShownTexts().join("\n").toStdString();
        const QString told = ShownTexts()[0];
        EXPECT_TRUE(told.startsWith(head + "после создания задания") || told.startsWith(head + "при отправке документа"))
            << told.toStdString();
        EXPECT_FALSE(told.contains("не отвечает. Проверьте, что он включен")) << told.toStdString();
        if (silent) {
            EXPECT_TRUE(told.contains(". Задание 1 не отменено: ")) << told.toStdString();
            EXPECT_TRUE(told.endsWith(" Пустое задание будет удалено из очереди, как только служба печати ответит."))
                << told.toStdString();
        } else {
            EXPECT_TRUE(told.endsWith("; задание отменено.")) << told.toStdString();
        }
        ExpectIssued(false);
        const QString log = Log();
        EXPECT_TRUE(log.contains(told.section(" Пустое задание", 0, 0))) << log.toStdString();
        EXPECT_TRUE(log.contains(kGivenBack)) << log.toStdString();
        // The service back, the empty job goes.
        proxy.SetCutOff(false);
        EXPECT_TRUE(RunUntil([&] { return scheduler->JobState(kQueue, 1) == "canceled"; }))
            << scheduler->JobState(kQueue, 1).toStdString() << scheduler->JobLog(1).toStdString();
        if (silent) {
            EXPECT_TRUE(RunUntil([&] { return KeptJobs().empty() && !KeptJobsWatchBusy(); }));
            EXPECT_TRUE(Log().contains("Задание 1 на принтере \"" + kQueue + "\", отложенное для отмены, отменено"))
                << Log().toStdString();
        }
        EXPECT_TRUE(printer->JobFiles().isEmpty());
        server.reset();
    }
}

// A job the print system cancels before the printer had it (here at the server, while the printer
// is busy with another job): by the time its message is up, the register and the student's row are
// back as they were and the document is gone.
TEST_F(QueuePrint, AFailedPrintIsUndoneBeforeItsMessageShows)
{
    Start({}, {10000, 20000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    const QString other = blankor::test::NewTempDir("other") + "/other.pdf";
    {
        QPdfWriter writer(other);
        QPainter painter(&writer);
        painter.drawText(100, 100, "Другой документ");
    }
    ASSERT_TRUE(scheduler->Run("/usr/bin/lp", {"-d", kQueue, "-t", "Занимает принтер", other}));
    ASSERT_TRUE(blankor::test::WaitUntil([&] {
        const auto jobs = scheduler->Jobs(kQueue);
        return !jobs.empty() && jobs.front().state == "processing";
    })) << scheduler->Log().toStdString();
    ui::Dialogs::SetScripted(false);
    bool cancelled = false;
    QString message;
    int newBlank = -1, oldBlank = -1;
    QString held;
    QStringList documents;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The document's job waits behind the other one: it is cancelled at the server.
        if (!cancelled && scheduler->JobState(kQueue, 2) == "pending")
            cancelled = scheduler->Run("/usr/bin/cancel", {kQueue + "-2"});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && message.isEmpty()) {
                message = box->text();
                newBlank = Status("АА 9");
                oldBlank = Status("ББ 1");
                held = Field(s1, "DIPL");
                documents = QDir(platform::ProgramPath("Документы")).entryList(QDir::Files);
                box->accept();
            }
    });
    watcher.start(50);
    EXPECT_FALSE(PrintOnQueue());
    watcher.stop();
    ui::Dialogs::SetScripted(true);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(message.startsWith("Документ не напечатан. Принтер \"" + kQueue + "\" не напечатал документ: задание "
                                   "отменено"))
        << message.toStdString();
    EXPECT_EQ(newBlank, 0);
    EXPECT_EQ(oldBlank, 1);
    EXPECT_EQ(held, "ББ 1");
    EXPECT_FALSE(documents.contains(kDocument)) << documents.join(", ").toStdString();
    ExpectIssued(false);
}

// A print system that takes the connection and never answers: "Параметры печати" opens at once with
// the user's printer kept and marked, and OK says the print system did not answer, keeping nothing.
TEST_F(QueuePrint, ASchedulerThatNeverAnswersNeitherHoldsTheDialogNorReservesABlank)
{
    blankor::test::SilentPort silent;
    const ServerScope server(QStringLiteral("127.0.0.1:%1").arg(silent.port));
    PrinterLimits() = {2000, 2000, 5000};
    platform::WriteSetting("User", "sPrinter", kQueue);
    app::CurRecordId = s1;
    app::CurDocFamily = 0;
    app::CurStudentDocType = 0;
    app::CurPrintDocKind = 0;
    QElapsedTimer opening;
    opening.start();
    {
        PrintParametersDialog d;
        // The moment it waits for the list is far below a second; a loaded machine may add to it.
        EXPECT_LT(opening.elapsed(), 5000);
        EXPECT_EQ(d.PrinterCombo->currentText(), kQueue + " (недоступен)");
        EXPECT_EQ(d.SelectedPrinter(), kQueue);
    }
    EXPECT_FALSE(PrintOnQueue());
    EXPECT_EQ(ShownTexts(), QStringList{"Документ не напечатан. Служба печати не ответила на запрос за 2 с, принтер \"" +
                                        kQueue + "\" недоступен. Проверьте, что служба печати (CUPS) работает, или "
                                        "выберите другой принтер в окне \"Параметры печати\"."});
    ExpectIssued(false);
}

}  // namespace
}  // namespace print::test
