// A printer that takes 30 seconds over the job: the progress dialog stays with its "Отмена" for as
// long as the printer prints, and the print counts only once the print system says the job is
// completed.
#include "queue_print.h"

#include <QElapsedTimer>
#include <QPushButton>

namespace print::test {
namespace {

TEST_F(QueuePrint, ASlowPrinterIsWatchedUntilTheJobIsCompleted)
{
    Start(JobScript("sleep 30\nexit 0"), {});   // the program's own limits
    ASSERT_FALSE(HasFatalFailure());
    QElapsedTimer sent;
    sent.start();
    qint64 lastSeenPrinting = 0;   // when the dialog last showed the job printing, its "Отмена" live
    const bool done = PrintOnQueue([&](QProgressDialog& progress) {
        const QPushButton* cancel = progress.findChild<QPushButton*>();
        if (progress.labelText().endsWith("документ печатается") && cancel && cancel->isVisible() &&
            cancel->isEnabled() && cancel->text() == "Отмена")
            lastSeenPrinting = sent.elapsed();
    });
    EXPECT_TRUE(done);
    EXPECT_GT(lastSeenPrinting, 25000);
    const auto jobs = scheduler->Jobs(kQueue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "completed");
    EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join("\n").toStdString();
    ExpectIssued(true);
    EXPECT_TRUE(Log().contains("Задание 1 (документ \"" + kDocument + "\") напечатано на принтере \"" + kQueue + "\""))
        << Log().toStdString();
}

}  // namespace
}  // namespace print::test
