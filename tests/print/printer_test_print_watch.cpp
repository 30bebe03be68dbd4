// A print counts only when the print system says the job is completed. A printer that fails the
// job after a while gives the blank back, and the replaced blank is not written off; a print
// service that stops while the printer holds the job leaves its fate unknown, and the user decides
// (the blank stays issued when the job cannot be cancelled). Each case starts from an empty queue
// of a scheduler of its own.
#include "queue_print.h"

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
        WatchCase{"ServiceGoneKeepIssued", {}, true, ui::Answer::Yes, true, true, {kUnknown},
                  {kUnknownLog + "бланк остается выданным"}, {}},
        WatchCase{"ServiceGoneGiveBack", {}, true, ui::Answer::No, true, true,
                  {kUnknown, kNotCancelled + " Бланк остается выданным: документ может быть напечатан, когда принтер "
                                             "примет задание."},
                  {kUnknownLog + "отменить задание и вернуть бланк в реестр", kNotCancelled + "; бланк остается выданным"},
                  {}}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace print::test
