// A print counts only when the print system says the job is completed. A printer that fails the
// job after a while gives the blank back, and the replaced blank is not written off; a print
// service that stops while the printer holds the job leaves its fate unknown, and the user decides
// (the blank stays issued when the job cannot be cancelled). Each case starts from an empty queue
// of a scheduler of its own.
#include "queue_print.h"

#include "platform/settings/settings_store.h"
#include "print/print_dialog.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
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
};

void PrintTo(const WatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrintWatch : public QueuePrint, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(PrintWatch, TheRegisterHoldsWhatThePrinterDid)
{
    const WatchCase& c = GetParam();
    Start(c.script.isEmpty() ? QString() : JobScript(c.script), {10000, 5000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    ui::Dialogs::QueueAnswer(c.answer);
    bool stopped = false;
    const bool done = PrintOnQueue([&](QProgressDialog& progress) {
        // The printer has the job: the print service goes away.
        if (c.stopService && !stopped && progress.labelText().endsWith("документ печатается")) {
            stopped = true;
            scheduler->Stop();
        }
    });
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(stopped, c.stopService);
    EXPECT_EQ(ShownTexts().join("\n").toStdString(), c.shown.join("\n").toStdString());
    ExpectIssued(c.issued);
    const QString log = Log();
    for (const QString& line : c.logged)
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\nnot in\n" << log.toStdString();
    if (!c.jobState.isEmpty()) {
        const auto jobs = scheduler->Jobs(kQueue);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].state, c.jobState) << scheduler->Log().toStdString() << printer->Log().toStdString();
    }
}

const QString kFailed = "Документ не напечатан. Принтер \"" + kQueue +
                        "\" не напечатал документ: задание отменено (Print job canceled at printer).";

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintWatch,
    ::testing::Values(
        WatchCase{"FailedAfter8s", "sleep 8\necho 'ERROR: Paper jam' >&2\nexit 1", false, ui::Answer::Yes, false, false,
                  {kFailed}, {kFailed}, "canceled"},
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
// again when the queue moves; "Да" keeps the blank issued, "Нет" gives it back. The log keeps the
// answer and what became of the blank.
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

// A printer that fails the job: by the time its message is up, the register and the student's row
// are back as they were and the document is gone.
TEST_F(QueuePrint, AFailedPrintIsUndoneBeforeItsMessageShows)
{
    Start(JobScript("echo 'ERROR: Paper jam' >&2\nexit 1"), {10000, 20000, 120000});
    ASSERT_FALSE(HasFatalFailure());
    ui::Dialogs::SetScripted(false);
    QString message;
    int newBlank = -1, oldBlank = -1;
    QString held;
    QStringList documents;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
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
    EXPECT_TRUE(message.startsWith("Документ не напечатан. Принтер \"" + kQueue + "\" не напечатал документ"))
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
