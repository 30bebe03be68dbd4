#include "print/print_job.h"

#include "data/log.h"
#include "print/kept_jobs.h"
#include "print/print_flights.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace print {

namespace {

using platform::printer::JobOutcome;
using platform::printer::PrintResult;
using platform::printer::Watch;

void Warn(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

void Inform(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Information, {}, parent);
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Runs work off the GUI thread through the long-work runner and returns its result once it has
// ended. Meanwhile a progress dialog shows the text and the work's state; its "Отмена" (when the
// work may be cancelled) raises the flag the work watches, and the dialog stays, its button off,
// until the work has ended.
template <class Work>
auto RunAside(const QString& text, QWidget* parent, bool cancellable, Work work) -> decltype(work(Watch{}))
{
    ui::LongWork job(text, 0, cancellable, parent);
    job.SetCancelText(QStringLiteral("Отмена задания..."));
    Watch watch;
    watch.cancel = &job.CancelFlag();
    // The state comes from the work's thread.
    watch.state = [&job, text](const QString& state) { job.PostText(text + QLatin1Char('\n') + state); };
    job.ShowNow();
    return ui::LongWork::Call([&] { return work(watch); });
}

const QString kCancelLater =
    QStringLiteral(" Задание будет отменено, как только служба печати ответит; если она успеет напечатать документ "
                   "еще раз, программа сообщит об этом.");
const QString kNotKept =
    QStringLiteral(" Задание не записано для отмены: отмените его в очереди принтера, иначе документ может быть "
                   "напечатан еще раз.");

// The job of one document on one printer, as the user knows it.
struct Sent {
    QString document;  // the document's file name
    QString blank;     // series and number of its blank; empty for a document without a blank of its own
    QString printer;
    // Whether the print took the document's blank from the register (a failed print gives it back);
    // a supplement printed under its title's number took none, and what is said of it names none.
    bool ownBlank() const { return !blank.isEmpty(); }
};

// What stays of a print whose job may still print: its blank stays issued (for a document with one).
QString StaysIssued(const Sent& sent)
{
    return sent.ownBlank()
               ? QStringLiteral(" Бланк остается выданным: документ может быть напечатан, когда принтер примет "
                                "задание.")
               : QStringLiteral(" Документ может быть напечатан, когда принтер примет задание.");
}
// ... whose job may have printed.
QString StaysIssuedUsed(const Sent& sent)
{
    return sent.ownBlank() ? QStringLiteral(" Бланк остается выданным.") : QString();
}
// The log's words for the same.
QString StaysIssuedLog(const Sent& sent)
{
    return sent.ownBlank() ? QStringLiteral("; бланк остается выданным") : QString();
}

// A job the print system could not be asked to cancel is kept and cancelled as soon as it answers.
// What the user is told of it then: that it will be cancelled, or (when it could not be kept) that
// it is the user's to cancel.
QString KeepForCancelling(const PrintResult& job, const Sent& sent)
{
    KeptJob kept;
    kept.id = job.jobId;
    kept.printer = sent.printer;
    kept.document = sent.document;
    kept.blank = sent.blank;
    kept.answeredAt = QDateTime::currentSecsSinceEpoch();
    return KeepJob(kept) ? kCancelLater : kNotKept;
}

QString KeptLogTail(const QString& told)
{
    return told == kCancelLater ? QStringLiteral("; отмена отложена до ответа службы печати")
                                : QStringLiteral("; задание не записано для отмены");
}

// Cancels the job in the printer's queue, the windows waiting in the runner.
PrintResult CancelInQueue(const PrintResult& job, const QString& printer, QWidget* parent)
{
    const platform::printer::Limits limits = PrinterLimits();
    return RunAside(QStringLiteral("Отмена задания на принтере ") + Quoted(printer), parent, false,
                    [&](const Watch&) { return platform::printer::CancelJob(printer, job.jobId, limits); });
}

// Tells and logs why the blank stays issued; `tail` says what may still become of the document.
void WarnStaysIssued(const QString& text, QWidget* parent, const Sent& sent, const QString& tail)
{
    Warn(text + tail, parent);
    WriteLog(text + StaysIssuedLog(sent));
}

// The job the user gave up on is cancelled: false when nothing more of it prints and nothing of it
// printed since the user's answer (the run puts the blank back), true when the blank stays issued
// (the printer printed it, or may have, or did not cancel it: then the job is kept for cancelling
// when the print service answers no more). job.lastRunAt is when the print system had last sent the
// job to the printer as far as the user's answer knew (0: never): a later run may have printed it.
// The log says what became of the job and of the blank.
bool CancelGivenUpJob(const PrintResult& job, const Sent& sent, QWidget* parent)
{
    PrintResult cancelled = CancelInQueue(job, sent.printer, parent);
    if (cancelled.outcome == JobOutcome::Cancelled && cancelled.lastRunAt > job.lastRunAt)
        cancelled.outcome = JobOutcome::CancelledPrinting;
    switch (cancelled.outcome) {
    case JobOutcome::Cancelled:
        WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 отменено%4")
                     .arg(job.jobId)
                     .arg(Quoted(sent.document), Quoted(sent.printer),
                          sent.ownBlank() ? QStringLiteral(": бланк возвращается в реестр") : QString()));
        return false;
    case JobOutcome::PrintedBeforeCancel: {
        const QString text =
            QStringLiteral("Задание не отменено: принтер уже напечатал документ ") + Quoted(sent.document) + QLatin1Char('.');
        Inform(text, parent);
        WriteLog(QStringLiteral("Задание %1 на принтере %2 не отменено: принтер уже напечатал документ %3%4")
                     .arg(job.jobId)
                     .arg(Quoted(sent.printer), Quoted(sent.document), StaysIssuedLog(sent)));
        return true;
    }
    case JobOutcome::CancelledPrinting:
        WarnStaysIssued(QStringLiteral("Задание %1 на принтере %2 отменено, когда принтер уже печатал документ %3: "
                                       "документ мог быть напечатан полностью или частично.")
                            .arg(job.jobId)
                            .arg(Quoted(sent.printer), Quoted(sent.document)),
                        parent, sent, StaysIssuedUsed(sent));
        return true;
    case JobOutcome::Gone:
        WarnStaysIssued(cancelled.error, parent, sent, StaysIssuedUsed(sent));
        return true;
    case JobOutcome::NotCancelled:
        if (cancelled.unreachable) {
            const QString told = KeepForCancelling(job, sent);
            Warn(cancelled.error + StaysIssued(sent) + told, parent);
            WriteLog(cancelled.error + StaysIssuedLog(sent) + KeptLogTail(told));
            return true;
        }
        WarnStaysIssued(cancelled.error, parent, sent, StaysIssued(sent));
        return true;
    default:
        WarnStaysIssued(cancelled.error, parent, sent, StaysIssued(sent));
        return true;
    }
}

// The user counted the job as printed: whatever the print system still holds of it is cancelled, so
// that it never prints a second time. A print system that does not answer has it kept and cancelled
// as soon as it answers (the user is told); each outcome is logged.
void CancelPrintedJob(const PrintResult& job, const Sent& sent, QWidget* parent)
{
    const PrintResult cancelled = CancelInQueue(job, sent.printer, parent);
    const QString what = QStringLiteral("Задание %1 (документ %2, напечатан) на принтере %3 ")
                             .arg(job.jobId)
                             .arg(Quoted(sent.document), Quoted(sent.printer));
    switch (cancelled.outcome) {
    case JobOutcome::Cancelled:
    case JobOutcome::CancelledPrinting:
        WriteLog(what + QStringLiteral("отменено в очереди принтера: повторно оно не напечатается"));
        return;
    case JobOutcome::PrintedBeforeCancel:
        WriteLog(what + QStringLiteral("завершено принтером"));
        return;
    case JobOutcome::Gone:
        WriteLog(what + QStringLiteral("служба печати больше не знает: повторно оно не напечатается"));
        return;
    default:
        break;
    }
    if (cancelled.unreachable) {
        const QString told = KeepForCancelling(job, sent);
        WriteLog(what + QStringLiteral("не отменено: ") + cancelled.error + KeptLogTail(told));
        Warn(cancelled.error + told, parent);
        return;
    }
    WriteLog(what + QStringLiteral("не отменено: ") + cancelled.error);
    Warn(cancelled.error + QStringLiteral(" Документ может быть напечатан повторно: отмените задание в очереди "
                                          "принтера."),
         parent);
}

// "Да" and "Нет" of a question whose answer says whether the document is on paper: the blank stays
// issued or goes back, for a document with a blank of its own; `printedTail` and `notPrintedTail`
// say what else each answer does.
QString PrintedOrNot(const Sent& sent, const QString& printedTail, const QString& notPrintedTail)
{
    return Quoted(QStringLiteral("Да")) + QStringLiteral(" - документ напечатан") +
           (sent.ownBlank() ? QStringLiteral(": бланк останется выданным") : QString()) + printedTail +
           QStringLiteral(". ") + Quoted(QStringLiteral("Нет")) + QStringLiteral(" - документ не напечатан") +
           notPrintedTail + QStringLiteral(".");
}

// The job was cancelled while the print system was sending it to the printer (or the print system
// no longer knew it): part of the document may be on the blank. The user says which: Да (the
// default, the safe side) keeps the blank issued, Нет gives it back. The log says which.
bool AskAboutCancelledPrinting(const PrintResult& job, const Sent& sent, QWidget* parent)
{
    const QString head =
        QStringLiteral("Печать документа ") + Quoted(sent.document) + QStringLiteral(" на принтере ") +
        Quoted(sent.printer) +
        QStringLiteral(" отменена, когда принтер уже получал задание: документ мог быть напечатан полностью или "
                       "частично. ");
    const QString question =
        head + (sent.ownBlank()
                    ? QStringLiteral("Проверьте бланк в принтере. ") + Quoted(QStringLiteral("Да")) +
                          QStringLiteral(" - бланк использован: бланк останется выданным. ") +
                          Quoted(QStringLiteral("Нет")) + QStringLiteral(" - бланк чистый: бланк вернется в реестр.")
                    : QStringLiteral("Проверьте, вышел ли документ из принтера. ") +
                          PrintedOrNot(sent, {}, {}));
    const bool used = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                           ui::Answer::Yes, ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::Yes;
    const QString chosen = sent.ownBlank() ? (used ? QStringLiteral("бланк использован, остается выданным")
                                                   : QStringLiteral("бланк чистый, возвращается в реестр"))
                                           : (used ? QStringLiteral("документ напечатан")
                                                   : QStringLiteral("документ не напечатан"));
    WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 отменено во время печати%4; выбрано: %5")
                 .arg(job.jobId)
                 .arg(Quoted(sent.document), Quoted(sent.printer),
                      job.error.isEmpty() ? QString() : QStringLiteral(" (") + job.error + QLatin1Char(')'), chosen));
    return used;
}

// The printer or the print system ended the job (aborted or cancelled it: a jam, a cancel at the
// server) after the print system had begun to send it to the printer: the printer may have printed
// it in part or whole, so whether it printed is for the user to see at the printer, never taken as
// "not printed". Да (the default, the safe side) keeps the blank issued; Нет gives it back. Nothing
// of the job prints any more. The log says which.
bool AskAboutAbortedJob(const PrintResult& job, const Sent& sent, QWidget* parent)
{
    const QString question =
        QStringLiteral("Неизвестно, напечатан ли документ ") + Quoted(sent.document) + QStringLiteral(" на принтере ") +
        Quoted(sent.printer) + QStringLiteral(": принтер уже получал задание, затем ") + job.error +
        QStringLiteral(". Проверьте, вышел ли документ из принтера. ") +
        PrintedOrNot(sent, {}, sent.ownBlank() ? QStringLiteral(": бланк вернется в реестр") : QString());
    const bool printed = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                              ui::Answer::Yes, ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::Yes;
    WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 прервано после начала печати: %4; выбрано: %5")
                 .arg(job.jobId)
                 .arg(Quoted(sent.document), Quoted(sent.printer), job.error,
                      printed ? QStringLiteral("документ напечатан") + StaysIssuedLog(sent).replace(
                                                                           QStringLiteral(";"), QStringLiteral(","))
                              : QStringLiteral("документ не напечатан") +
                                    (sent.ownBlank() ? QStringLiteral(", бланк возвращается в реестр") : QString())));
    return printed;
}

// The job sent and never sent on to the printer yet: the user cancels it (false: the run puts the
// blank back) or leaves it queued (true: the blank stays issued; the job is cancelled when the
// program ends, so that it never prints unattended). The log says which.
bool AskAboutWaitingJob(const PrintResult& waiting, const Sent& sent, QWidget* parent, bool* leftQueued)
{
    const QString question =
        QStringLiteral("Документ ") + Quoted(sent.document) + QStringLiteral(" еще не напечатан на принтере ") +
        Quoted(sent.printer) + QStringLiteral(": ") + waiting.error + QStringLiteral(". Отменить задание? ") +
        Quoted(QStringLiteral("Да")) + QStringLiteral(" - отменить задание") +
        (sent.ownBlank() ? QStringLiteral(" и вернуть бланк в реестр") : QString()) + QStringLiteral(", ") +
        Quoted(QStringLiteral("Нет")) + QStringLiteral(" - оставить задание в очереди: ") +
        (sent.ownBlank() ? QStringLiteral("бланк останется выданным, ") : QString()) +
        QStringLiteral("документ будет напечатан, когда принтер примет задание (если программа будет закрыта раньше, "
                       "задание будет отменено).");
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent, ui::Answer::Yes,
                             ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes) {
        WriteLog(QStringLiteral("Задание %1 (документ %2) оставлено в очереди принтера %3: %4%5")
                     .arg(waiting.jobId)
                     .arg(Quoted(sent.document), Quoted(sent.printer), waiting.error, StaysIssuedLog(sent)));
        shell::SetStatusText(QStringLiteral("Задание оставлено в очереди принтера ") + Quoted(sent.printer) +
                             QStringLiteral(": ") + sent.document);
        *leftQueued = true;
        return true;
    }
    WriteLog(QStringLiteral("Задание %1 (документ %2) ожидает в очереди принтера %3: %4; выбрано: отменить задание%5")
                 .arg(waiting.jobId)
                 .arg(Quoted(sent.document), Quoted(sent.printer), waiting.error,
                      sent.ownBlank() ? QStringLiteral(" и вернуть бланк в реестр") : QString()));
    return CancelGivenUpJob(waiting, sent, parent);
}

// The print system had begun to send the job to the printer, and then the job stopped (the printer
// paused, the job held): the printer may have printed it, so whether it printed is for the user to
// see at the printer, and the job is cancelled either way, so that it never prints when the queue
// moves again. Да (the default, and the safe answer: it gives no blank back) keeps the blank
// issued; Нет gives the blank back once the job is cancelled without having been sent to the
// printer again, else it stays issued. The log says which, and what became of the blank.
bool AskAboutInterruptedJob(const PrintResult& job, const Sent& sent, QWidget* parent)
{
    const QString question =
        QStringLiteral("Неизвестно, напечатан ли документ ") + Quoted(sent.document) + QStringLiteral(" на принтере ") +
        Quoted(sent.printer) + QStringLiteral(": принтер уже получал задание, затем ") + job.error +
        QStringLiteral(". Проверьте, вышел ли документ из принтера. ") +
        PrintedOrNot(sent,
                     QStringLiteral(", задание будет отменено, чтобы документ не напечатался еще раз"),
                     sent.ownBlank() ? QStringLiteral(": задание будет отменено и бланк вернется в реестр (если задание "
                                                      "не удастся отменить, бланк останется выданным)")
                                     : QStringLiteral(": задание будет отменено"));
    const bool printed = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                              ui::Answer::Yes, ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::Yes;
    WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 остановлено после начала печати: %4; выбрано: %5")
                 .arg(job.jobId)
                 .arg(Quoted(sent.document), Quoted(sent.printer), job.error,
                      printed ? QStringLiteral("документ напечатан") + StaysIssuedLog(sent).replace(
                                                                           QStringLiteral(";"), QStringLiteral(","))
                              : QStringLiteral("документ не напечатан, отменить задание") +
                                    (sent.ownBlank() ? QStringLiteral(" и вернуть бланк в реестр") : QString())));
    if (printed) {
        CancelPrintedJob(job, sent, parent);
        return true;
    }
    return CancelGivenUpJob(job, sent, parent);
}

// The job sent, and then its state could not be read: whether it printed is for the user to see at
// the printer. Да (the default, the safe side) keeps the blank issued; Нет cancels the job and
// gives the blank back, or keeps it issued when the job cannot be cancelled. Either way a job the
// print system could not be asked to cancel is kept and cancelled as soon as it answers. The log
// says which.
bool AskAboutUnknownJob(const PrintResult& unknown, const Sent& sent, QWidget* parent)
{
    const QString question =
        QStringLiteral("Неизвестно, напечатан ли документ ") + Quoted(sent.document) + QStringLiteral(" на принтере ") +
        Quoted(sent.printer) + QStringLiteral(": состояние задания не прочитано, ") + unknown.error +
        QStringLiteral(". Проверьте, вышел ли документ из принтера. ") +
        PrintedOrNot(sent, {},
                     sent.ownBlank() ? QStringLiteral(": задание будет отменено и бланк вернется в реестр (если задание "
                                                      "не удастся отменить, бланк останется выданным)")
                                     : QStringLiteral(": задание будет отменено"));
    const bool keep = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                           ui::Answer::Yes, ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::Yes;
    WriteLog(QStringLiteral("Состояние задания %1 (документ %2) на принтере %3 неизвестно: %4; выбрано: %5")
                 .arg(unknown.jobId)
                 .arg(Quoted(sent.document), Quoted(sent.printer), unknown.error,
                      keep ? (sent.ownBlank() ? QStringLiteral("бланк остается выданным")
                                              : QStringLiteral("документ напечатан"))
                           : (sent.ownBlank() ? QStringLiteral("отменить задание и вернуть бланк в реестр")
                                              : QStringLiteral("отменить задание"))));
    if (keep) {
        CancelPrintedJob(unknown, sent, parent);
        return true;
    }
    return CancelGivenUpJob(unknown, sent, parent);
}

}  // namespace

platform::printer::Limits& PrinterLimits()
{
    static platform::printer::Limits limits;
    return limits;
}

const std::atomic<bool>& ProgramEnding()
{
    static std::atomic<bool> ending{false};
    static const bool watched = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { ending = true; });
        return true;
    }();
    Q_UNUSED(watched);
    return ending;
}

namespace {

// The last printer list the print system gave in this run. Never destroyed: a listing that
// outlives its caller may still write to it while the program ends.
struct LastListing {
    std::mutex lock;
    QStringList names;
};
LastListing& Last()
{
    static auto* last = new LastListing;
    return *last;
}

// One listing, shared by its thread and its caller, whichever ends last.
struct Listing {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    platform::printer::Destinations answer;
};

}  // namespace

PrinterListing ListPrinters(int waitMs)
{
    // The thread's own limits: long enough for a slow print system to still fill the list of the
    // next opening, short enough that it does not linger.
    platform::printer::Limits limits = PrinterLimits();
    limits.connectMs = std::min(limits.connectMs, 5000);
    limits.replyMs = std::min(limits.replyMs, 5000);
    auto listing = std::make_shared<Listing>();
    // On the pool, which the program's end waits for: a listing still under way then gives up.
    const std::atomic<bool>* ending = &ProgramEnding();
    const QFuture<void> started = QtConcurrent::run([listing, limits, ending] {
        platform::printer::Destinations answer = platform::printer::ListDestinations(limits, {ending, {}});
        if (answer.serviceAnswers) {
            const std::lock_guard<std::mutex> hold(Last().lock);
            Last().names = answer.names;
        }
        const std::lock_guard<std::mutex> hold(listing->lock);
        listing->answer = std::move(answer);
        listing->done = true;
        listing->ended.notify_all();
    });
    Q_UNUSED(started);
    PrinterListing out;
    {
        std::unique_lock<std::mutex> hold(listing->lock);
        out.fresh = listing->ended.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return listing->done; });
        if (out.fresh) {
            out.names = listing->answer.names;
            out.serviceAnswers = listing->answer.serviceAnswers;
            out.error = listing->answer.error;
            return out;
        }
    }
    out.error = QStringLiteral("служба печати не ответила за %1 мс").arg(waitMs);
    const std::lock_guard<std::mutex> hold(Last().lock);
    out.names = Last().names;
    return out;
}

bool CheckPrinter(const QString& printer, QWidget* parent)
{
    if (IsPreview(printer))
        return true;
    // A print that a program ended without settling is settled first.
    SettleLeftPrints(parent);
    const platform::printer::Limits limits = PrinterLimits();
    // The jobs kept for cancelling go first: none of them is to print once more.
    const std::vector<KeptJob> kept = KeptJobs();
    std::vector<PrintResult> keptResults;
    const QString refusal =
        RunAside(QStringLiteral("Проверка принтера ") + Quoted(printer), parent, true, [&](const Watch& watch) {
            keptResults = CancelKeptJobs(kept, limits, watch.cancel);
            return platform::printer::CheckDestination(printer, limits, watch);
        });
    if (!kept.empty())
        SettleKeptJobs(kept, keptResults);
    if (refusal.isEmpty())
        return true;
    const QString text = QStringLiteral("Документ не напечатан. ") + refusal;
    WriteLog(text);
    Warn(text, parent);
    return false;
}

bool SendToPrinter(const MadeDocument& made, const QString& printer, QWidget* parent)
{
    // The PDF goes to the printer as a job named after the document; a job the printer refuses or
    // fails is a failed print.
    const Sent sent{QFileInfo(made.document).fileName(), made.blank.trimmed(), printer};
    const QString& document = sent.document;
    const platform::printer::Limits limits = PrinterLimits();
    // The job is kept in the settings from its making until the print is settled: a program ended
    // meanwhile leaves it to the next start.
    QStringList files;
    for (const QString& file : {made.document, made.pdf})
        if (!file.isEmpty())
            files << file;
    FlightRecord flight(printer, document, files, sent.blank, made.database, made.undo);
    platform::printer::Created created;
    created.call = [&flight](int jobId) { return flight.Record(jobId); };
    created.refusal = QStringLiteral("Задание печати не записано в настройки программы, печать отменена: "
                                     "незавершенная печать не осталась бы на учете.");
    const PrintResult r = RunAside(
        QStringLiteral("Печать документа ") + Quoted(document) + QStringLiteral(" на принтере ") + Quoted(printer),
        parent, true, [&](const Watch& watch) {
            return platform::printer::PrintPdf({printer, made.pdf, document, 1}, limits, watch, created);
        });
    switch (r.outcome) {
    case JobOutcome::Printed:
        WriteLog(QStringLiteral("Задание %1 (документ %2) напечатано на принтере %3")
                     .arg(r.jobId)
                     .arg(Quoted(document), Quoted(printer)));
        return true;
    case JobOutcome::PrintedBeforeCancel:
        WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 не отменено: принтер уже напечатал документ")
                     .arg(r.jobId)
                     .arg(Quoted(document), Quoted(printer)));
        Inform(QStringLiteral("Печать не отменена: принтер уже напечатал документ ") + Quoted(document) +
                   QLatin1Char('.'),
               parent);
        return true;
    case JobOutcome::Cancelled:
        WriteLog(QStringLiteral("Задание %1 (документ %2) отменено и удалено из очереди принтера %3")
                     .arg(r.jobId)
                     .arg(Quoted(document), Quoted(printer)));
        TellAfterUndo(QStringLiteral("Печать отменена: задание удалено из очереди принтера ") + Quoted(printer) +
                          QLatin1Char('.'),
                      false, parent);
        return false;
    case JobOutcome::CancelledPrinting:
    case JobOutcome::Gone:
        return AskAboutCancelledPrinting(r, sent, parent);
    case JobOutcome::AbortedPrinting:
        return AskAboutAbortedJob(r, sent, parent);
    case JobOutcome::Waiting: {
        bool leftQueued = false;
        const bool kept = AskAboutWaitingJob(r, sent, parent, &leftQueued);
        // Left queued, the job is the program's to cancel when it ends, and the next start's to
        // settle when it ends otherwise.
        if (leftQueued)
            flight.LeaveWaiting();
        return kept;
    }
    case JobOutcome::Interrupted:
        return AskAboutInterruptedJob(r, sent, parent);
    case JobOutcome::Unknown:
        return AskAboutUnknownJob(r, sent, parent);
    case JobOutcome::NotCancelled:
        if (r.unreachable) {
            const QString told = KeepForCancelling(r, sent);
            Warn(r.error + StaysIssued(sent) + told, parent);
            WriteLog(r.error + StaysIssuedLog(sent) + KeptLogTail(told));
            return true;
        }
        WarnStaysIssued(r.error, parent, sent, StaysIssued(sent));
        return true;
    case JobOutcome::NotSent: {
        // Nothing of the document reached the print system: the print fails (the blank goes back),
        // and the empty job it could not cancel goes when the print service answers again.
        QString tail;
        if (r.unreachable) {
            Sent empty = sent;
            empty.blank.clear();  // nothing of it can print: no blank is at stake
            tail = KeepForCancelling(r, empty) == kCancelLater
                       ? QStringLiteral(" Пустое задание будет удалено из очереди, как только служба печати ответит.")
                       : QStringLiteral(" Удалите пустое задание из очереди принтера.");
        } else {
            tail = QStringLiteral(" Удалите пустое задание из очереди принтера.");
        }
        const QString failure = QStringLiteral("Документ не напечатан. ") + r.error;
        WriteLog(failure);
        TellAfterUndo(failure + tail, true, parent);
        return false;
    }
    case JobOutcome::Failed:
        break;
    }
    // The log keeps why the blank went back to the register.
    const QString failure = QStringLiteral("Документ не напечатан. ") + r.error;
    WriteLog(failure);
    TellAfterUndo(failure, true, parent);
    return false;
}

}  // namespace print
