#include "print/print_job.h"

#include "data/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/main_window.h"

#include <QFileInfo>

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

const QString kStaysIssued =
    QStringLiteral(" Бланк остается выданным: документ может быть напечатан, когда принтер примет задание.");

// The job the user gave up on is cancelled: false when nothing more of it prints (the run puts the
// blank back), true when the blank stays issued (the printer had printed it, or did not cancel it).
bool CancelGivenUpJob(const PrintResult& job, const QString& document, const QString& printer, QWidget* parent)
{
    const platform::printer::Limits limits = PrinterLimits();
    const PrintResult cancelled =
        RunAside(QStringLiteral("Отмена задания на принтере ") + Quoted(printer), parent, false,
                 [&](const Watch&) { return platform::printer::CancelJob(printer, job.jobId, limits); });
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
    return keep || CancelGivenUpJob(unknown, document, printer, parent);
}

}  // namespace

platform::printer::Limits& PrinterLimits()
{
    static platform::printer::Limits limits;
    return limits;
}

bool CheckPrinter(const QString& printer, QWidget* parent)
{
    if (IsPreview(printer))
        return true;
    const platform::printer::Limits limits = PrinterLimits();
    const QString refusal =
        RunAside(QStringLiteral("Проверка принтера ") + Quoted(printer), parent, true,
                 [&](const Watch& watch) { return platform::printer::CheckDestination(printer, limits, watch); });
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
        Inform(QStringLiteral("Печать отменена: задание удалено из очереди принтера ") + Quoted(printer) +
                   QLatin1Char('.'),
               parent);
        return false;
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
    Warn(failure, parent);
    return false;
}

}  // namespace print
