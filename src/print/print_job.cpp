#include "print/print_job.h"

#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

// The jobs the user counted as printed that the print system could not be asked to cancel then:
// "[User] sCancelJobs", entries "<job id> <printer>" joined by "|". They are cancelled at the next
// print, so that none of them prints a second time.
const QString kCancelJobs = QStringLiteral("sCancelJobs");

struct JobToCancel {
    int id = 0;
    QString printer;
};

std::vector<JobToCancel> JobsToCancel()
{
    std::vector<JobToCancel> jobs;
    for (const QString& entry :
         platform::ReadSetting(QStringLiteral("User"), kCancelJobs).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int space = int(entry.indexOf(QLatin1Char(' ')));
        const int id = space > 0 ? entry.left(space).toInt() : 0;
        if (id > 0 && space + 1 < entry.size())
            jobs.push_back({id, entry.mid(space + 1)});
        else
            WriteLog(QStringLiteral("Запись об отмене задания не прочитана и отброшена: ") + entry);
    }
    return jobs;
}

void KeepJobsToCancel(const std::vector<JobToCancel>& jobs)
{
    QStringList entries;
    for (const JobToCancel& j : jobs)
        entries << QString::number(j.id) + QLatin1Char(' ') + j.printer;
    if (!platform::WriteSetting(QStringLiteral("User"), kCancelJobs, entries.join(QLatin1Char('|'))))
        WriteLog(QStringLiteral("Список заданий для отмены не записан в настройки: ") + entries.join(QLatin1Char('|')));
}

// Cancels the jobs kept for cancelling (on the work's thread); what became of each is logged, and
// those the print system still did not answer about stay kept.
std::vector<PrintResult> CancelKeptJobs(const std::vector<JobToCancel>& jobs, const platform::printer::Limits& limits)
{
    std::vector<PrintResult> results;
    for (const JobToCancel& j : jobs)
        results.push_back(platform::printer::CancelJob(j.printer, j.id, limits));
    return results;
}

void SettleKeptJobs(const std::vector<JobToCancel>& jobs, const std::vector<PrintResult>& results)
{
    std::vector<JobToCancel> still;
    for (std::size_t i = 0; i < jobs.size() && i < results.size(); ++i) {
        const JobToCancel& j = jobs[i];
        const PrintResult& r = results[i];
        const QString job = QStringLiteral("Задание %1 на принтере %2, отложенное для отмены, ").arg(j.id).arg(Quoted(j.printer));
        switch (r.outcome) {
        case JobOutcome::Cancelled:
        case JobOutcome::CancelledPrinting:
            WriteLog(job + QStringLiteral("отменено"));
            break;
        case JobOutcome::PrintedBeforeCancel:
            WriteLog(job + QStringLiteral("не отменено: принтер уже напечатал его"));
            break;
        default:
            if (r.unreachable) {
                still.push_back(j);
                WriteLog(job + QStringLiteral("снова не отменено: ") + r.error +
                         QStringLiteral("; отмена отложена до следующей печати"));
            } else {
                WriteLog(job + QStringLiteral("не отменено: ") + r.error);
            }
            break;
        }
    }
    KeepJobsToCancel(still);
}

const QString kStaysIssued =
    QStringLiteral(" Бланк остается выданным: документ может быть напечатан, когда принтер примет задание.");

// Cancels the job in the printer's queue, the windows waiting in the runner.
PrintResult CancelInQueue(const PrintResult& job, const QString& printer, QWidget* parent)
{
    const platform::printer::Limits limits = PrinterLimits();
    return RunAside(QStringLiteral("Отмена задания на принтере ") + Quoted(printer), parent, false,
                    [&](const Watch&) { return platform::printer::CancelJob(printer, job.jobId, limits); });
}

// The job the user gave up on is cancelled: false when nothing more of it prints (the run puts the
// blank back), true when the blank stays issued (the printer had printed it, or did not cancel it).
bool CancelGivenUpJob(const PrintResult& job, const QString& document, const QString& printer, QWidget* parent)
{
    const PrintResult cancelled = CancelInQueue(job, printer, parent);
    switch (cancelled.outcome) {
    case JobOutcome::Cancelled:
        return false;
    case JobOutcome::PrintedBeforeCancel:
        Inform(QStringLiteral("Задание не отменено: принтер уже напечатал документ ") + Quoted(document) +
                   QLatin1Char('.'),
               parent);
        return true;
    default:
        Warn(cancelled.error + kStaysIssued, parent);
        WriteLog(cancelled.error + QStringLiteral("; бланк остается выданным"));
        return true;
    }
}

// The user counted the job as printed: whatever the print system still holds of it is cancelled, so
// that it never prints a second time. A print system that does not answer has it cancelled at the
// next print (the user is told); each outcome is logged.
void CancelPrintedJob(const PrintResult& job, const QString& document, const QString& printer, QWidget* parent)
{
    const PrintResult cancelled = CancelInQueue(job, printer, parent);
    const QString what = QStringLiteral("Задание %1 (документ %2, напечатан) на принтере %3 ")
                             .arg(job.jobId)
                             .arg(Quoted(document), Quoted(printer));
    switch (cancelled.outcome) {
    case JobOutcome::Cancelled:
    case JobOutcome::CancelledPrinting:
        WriteLog(what + QStringLiteral("отменено в очереди принтера: повторно оно не напечатается"));
        return;
    case JobOutcome::PrintedBeforeCancel:
        WriteLog(what + QStringLiteral("завершено принтером"));
        return;
    default:
        break;
    }
    if (cancelled.unreachable) {
        std::vector<JobToCancel> kept = JobsToCancel();
        kept.push_back({job.jobId, printer});
        KeepJobsToCancel(kept);
        WriteLog(what + QStringLiteral("не отменено: ") + cancelled.error +
                 QStringLiteral("; отмена отложена до следующей печати"));
        Warn(cancelled.error + QStringLiteral(" Задание будет отменено при следующей печати. Если служба печати "
                                              "заработает раньше, документ может быть напечатан повторно: "
                                              "тогда отмените задание в очереди принтера."),
             parent);
        return;
    }
    WriteLog(what + QStringLiteral("не отменено: ") + cancelled.error);
    Warn(cancelled.error + QStringLiteral(" Документ может быть напечатан повторно: отмените задание в очереди "
                                          "принтера."),
         parent);
}

// The job was cancelled while the print system was sending it to the printer: part of the document
// may be on the blank. The user says which: Да (the default, the safe side) keeps the blank issued,
// Нет gives it back. The log says which.
bool AskAboutCancelledPrinting(const PrintResult& job, const QString& document, const QString& printer,
                               QWidget* parent)
{
    const QString question =
        QStringLiteral("Печать документа ") + Quoted(document) + QStringLiteral(" на принтере ") + Quoted(printer) +
        QStringLiteral(" отменена, когда принтер уже получал задание: документ мог быть напечатан полностью или "
                       "частично. Проверьте бланк в принтере. ") +
        Quoted(QStringLiteral("Да")) + QStringLiteral(" - бланк использован: бланк останется выданным. ") +
        Quoted(QStringLiteral("Нет")) + QStringLiteral(" - бланк чистый: бланк вернется в реестр.");
    const bool used = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                           ui::Answer::Yes) == ui::Answer::Yes;
    WriteLog(QStringLiteral("Задание %1 (документ %2) на принтере %3 отменено во время печати; выбрано: %4")
                 .arg(job.jobId)
                 .arg(Quoted(document), Quoted(printer),
                      used ? QStringLiteral("бланк использован, остается выданным")
                           : QStringLiteral("бланк чистый, возвращается в реестр")));
    return used;
}

// The job sent and not printed yet: the user cancels it (false: the run puts the blank back) or
// leaves it queued (true: the blank stays issued; the log says so).
bool AskAboutWaitingJob(const PrintResult& waiting, const QString& document, const QString& printer, QWidget* parent)
{
    const QString question =
        QStringLiteral("Документ ") + Quoted(document) + QStringLiteral(" еще не напечатан на принтере ") +
        Quoted(printer) + QStringLiteral(": ") + waiting.error + QStringLiteral(". Отменить задание? ") +
        Quoted(QStringLiteral("Да")) + QStringLiteral(" - отменить задание и вернуть бланк в реестр, ") +
        Quoted(QStringLiteral("Нет")) +
        QStringLiteral(" - оставить задание в очереди: бланк останется выданным, документ будет напечатан, когда "
                       "принтер примет задание.");
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent, ui::Answer::Yes) !=
        ui::Answer::Yes) {
        WriteLog(QStringLiteral("Задание %1 (документ %2) оставлено в очереди принтера %3: %4; бланк остается выданным")
                     .arg(waiting.jobId)
                     .arg(Quoted(document), Quoted(printer), waiting.error));
        shell::SetStatusText(QStringLiteral("Задание оставлено в очереди принтера ") + Quoted(printer) +
                             QStringLiteral(": ") + document);
        return true;
    }
    return CancelGivenUpJob(waiting, document, printer, parent);
}

// The job sent, and then its state could not be read: whether it printed is for the user to see at
// the printer. Да (the default, the safe side) keeps the blank issued; Нет cancels the job and
// gives the blank back, or keeps it issued when the job cannot be cancelled. The log says which.
bool AskAboutUnknownJob(const PrintResult& unknown, const QString& document, const QString& printer, QWidget* parent)
{
    const QString question =
        QStringLiteral("Неизвестно, напечатан ли документ ") + Quoted(document) + QStringLiteral(" на принтере ") +
        Quoted(printer) + QStringLiteral(": состояние задания не прочитано, ") + unknown.error +
        QStringLiteral(". Проверьте, вышел ли документ из принтера. ") + Quoted(QStringLiteral("Да")) +
        QStringLiteral(" - документ напечатан: бланк останется выданным. ") + Quoted(QStringLiteral("Нет")) +
        QStringLiteral(" - документ не напечатан: задание будет отменено и бланк вернется в реестр (если задание не "
                       "удастся отменить, бланк останется выданным).");
    const bool keep = ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Question, {}, parent,
                                           ui::Answer::Yes) == ui::Answer::Yes;
    WriteLog(QStringLiteral("Состояние задания %1 (документ %2) на принтере %3 неизвестно: %4; выбрано: %5")
                 .arg(unknown.jobId)
                 .arg(Quoted(document), Quoted(printer), unknown.error,
                      keep ? QStringLiteral("бланк остается выданным")
                           : QStringLiteral("отменить задание и вернуть бланк в реестр")));
    if (keep) {
        CancelPrintedJob(unknown, document, printer, parent);
        return true;
    }
    return CancelGivenUpJob(unknown, document, printer, parent);
}

}  // namespace

platform::printer::Limits& PrinterLimits()
{
    static platform::printer::Limits limits;
    return limits;
}

namespace {

// The last printer list the print system gave in this run. Never destroyed: a listing thread that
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
    std::thread([listing, limits] {
        platform::printer::Destinations answer = platform::printer::ListDestinations(limits, {});
        if (answer.serviceAnswers) {
            const std::lock_guard<std::mutex> hold(Last().lock);
            Last().names = answer.names;
        }
        const std::lock_guard<std::mutex> hold(listing->lock);
        listing->answer = std::move(answer);
        listing->done = true;
        listing->ended.notify_all();
    }).detach();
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
    const platform::printer::Limits limits = PrinterLimits();
    // The jobs kept for cancelling go first: none of them is to print once more.
    const std::vector<JobToCancel> kept = JobsToCancel();
    std::vector<PrintResult> keptResults;
    const QString refusal =
        RunAside(QStringLiteral("Проверка принтера ") + Quoted(printer), parent, true, [&](const Watch& watch) {
            keptResults = CancelKeptJobs(kept, limits);
            return platform::printer::CheckDestination(printer, limits, watch);
        });
    if (!kept.empty())
        SettleKeptJobs(kept, keptResults);
    if (refusal.isEmpty())
        return true;
    Warn(QStringLiteral("Документ не напечатан. ") + refusal, parent);
    return false;
}

bool SendToPrinter(const MadeDocument& made, const QString& printer, QWidget* parent)
{
    // The PDF goes to the printer as a job named after the document; a job the printer refuses or
    // fails is a failed print.
    const QString document = QFileInfo(made.document).fileName();
    const platform::printer::Limits limits = PrinterLimits();
    const PrintResult r = RunAside(
        QStringLiteral("Печать документа ") + Quoted(document) + QStringLiteral(" на принтере ") + Quoted(printer),
        parent, true, [&](const Watch& watch) {
            return platform::printer::PrintPdf({printer, made.pdf, document, 1}, limits, watch);
        });
    switch (r.outcome) {
    case JobOutcome::Printed:
        WriteLog(QStringLiteral("Задание %1 (документ %2) напечатано на принтере %3")
                     .arg(r.jobId)
                     .arg(Quoted(document), Quoted(printer)));
        return true;
    case JobOutcome::PrintedBeforeCancel:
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
        return AskAboutCancelledPrinting(r, document, printer, parent);
    case JobOutcome::Waiting:
        return AskAboutWaitingJob(r, document, printer, parent);
    case JobOutcome::Unknown:
        return AskAboutUnknownJob(r, document, printer, parent);
    case JobOutcome::NotCancelled:
        Warn(r.error + kStaysIssued, parent);
        WriteLog(r.error + QStringLiteral("; бланк остается выданным"));
        return true;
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
