#include "print/kept_jobs.h"

#include "data/log.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "print/print_job.h"

#include <QFutureWatcher>
#include <QObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace print {

namespace {

using platform::printer::JobOutcome;
using platform::printer::PrintResult;

const QString kSection = QStringLiteral("User");
const QString kKey = QStringLiteral("sCancelJobs");

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString Decoded(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

bool SameJob(const KeptJob& a, const KeptJob& b)
{
    return a.id == b.id && a.printer == b.printer;
}

// "документ "X" (бланк АА 9)", as much of it as the entry knows.
QString DocumentWords(const KeptJob& j)
{
    QString words = j.document.isEmpty() ? QStringLiteral("документ") : QStringLiteral("документ ") + Quoted(j.document);
    if (!j.blank.isEmpty())
        words += QStringLiteral(" (бланк ") + j.blank + QLatin1Char(')');
    return words;
}

// Whether the print system ran the job after the user's answer about it: it was printing it when
// cancelled, began to print it since the answer, printed it since, or no longer knows it.
bool RanAfterAnswer(const KeptJob& j, const PrintResult& r)
{
    switch (r.outcome) {
    case JobOutcome::CancelledPrinting:
    case JobOutcome::Gone:
        return true;
    case JobOutcome::Cancelled:
        return r.lastRunAt > 0 && r.lastRunAt >= j.answeredAt;
    case JobOutcome::PrintedBeforeCancel:
        if (r.lastRunAt > 0)
            return r.lastRunAt >= j.answeredAt;
        return j.answeredAt == 0 || r.endedAt >= j.answeredAt;
    default:
        return false;
    }
}

// The setting read (its unreadable entries logged and dropped) and, when it does not read back as
// it stands (an entry of the older form, or one that could not be read), whether it is to be
// written anew.
std::vector<KeptJob> ReadKept(bool* writeAnew)
{
    QStringList unreadable;
    const QString value = platform::ReadSetting(kSection, kKey);
    std::vector<KeptJob> jobs = ParseKeptJobs(value, &unreadable);
    for (const QString& entry : unreadable)
        WriteLog(QStringLiteral("Запись об отмене задания не прочитана и отброшена: ") + entry);
    *writeAnew = FormatKeptJobs(jobs) != value;
    return jobs;
}

// Every change of the setting is made by the settings store under the lock of the settings file
// that every running copy of the program takes, from the value the file holds then (or later, on
// the store's writer thread, while another copy holds the lock: the reads of this copy see it
// meanwhile), so that no copy writes over what another one kept or settled, nor waits for it.
bool ChangeKept(std::function<std::optional<std::vector<KeptJob>>(std::vector<KeptJob>)> change,
                platform::SettingDone done = {})
{
    return platform::UpdateSetting(
        kSection, kKey,
        [change = std::move(change)](const std::optional<QString>& current) -> std::optional<QString> {
            const QString value = current.value_or(QString());
            const std::optional<std::vector<KeptJob>> jobs = change(ParseKeptJobs(value));
            if (!jobs)
                return std::nullopt;
            const QString anew = FormatKeptJobs(*jobs);
            return anew == value ? std::nullopt : std::optional<QString>(anew);
        },
        std::move(done));
}

// The watch: a timer on the windows' thread that hands each try to the threads of QtConcurrent's
// pool and takes its result through a watcher of its own, and the messages waiting for a moment when
// no long work runs.
class Watch : public QObject {
public:
    Watch()
    {
        timer_.setParent(this);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        connect(&try_, &QFutureWatcherBase::finished, this, [this] {
            busy_ = false;
            const std::vector<KeptJob> jobs = std::exchange(tried_, {});
            SettleKeptJobs(jobs, try_.result());
        });
    }

    void Start(int intervalMs)
    {
        timer_.setInterval(intervalMs);
        if (!timer_.isActive())
            timer_.start();
        QTimer::singleShot(0, this, [this] { Tick(); });
    }
    bool Busy() const { return busy_; }

    void Tell(const QString& text)
    {
        pending_.push_back(text);
        ShowPending();
    }

private:
    void Tick()
    {
        if (busy_)
            return;
        const std::vector<KeptJob> jobs = KeptJobs();
        if (jobs.empty()) {
            timer_.stop();
            return;
        }
        busy_ = true;
        tried_ = jobs;
        // Short limits: the next try comes in a few seconds anyway. A try still running when the
        // program ends gives up at its next check (the pool is waited for at the end).
        platform::printer::Limits limits = PrinterLimits();
        limits.connectMs = std::min(limits.connectMs, 3000);
        limits.replyMs = std::min(limits.replyMs, 5000);
        const std::atomic<bool>* ending = &ProgramEnding();
        try_.setFuture(QtConcurrent::run([jobs, limits, ending] { return CancelKeptJobs(jobs, limits, ending); }));
    }

    // Each message once, above whatever window is up, but never inside a long work's wait.
    void ShowPending()
    {
        if (showing_ || pending_.empty())
            return;
        if (ui::LongWork::Running()) {
            QTimer::singleShot(500, this, [this] { ShowPending(); });
            return;
        }
        showing_ = true;
        while (!pending_.empty()) {
            const QString text = pending_.front();
            pending_.erase(pending_.begin());
            ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
        }
        showing_ = false;
    }

    QTimer timer_;
    QFutureWatcher<std::vector<PrintResult>> try_;
    std::vector<KeptJob> tried_;   // the jobs of the try under way
    bool busy_ = false;
    bool showing_ = false;
    std::vector<QString> pending_;
};

// Made on the windows' thread at the first use, and never destroyed: a try that outlives the
// program's windows still has its watcher.
Watch& TheWatch()
{
    static auto* watch = new Watch;
    return *watch;
}

}  // namespace

QString FormatKeptJobs(const std::vector<KeptJob>& jobs)
{
    QStringList entries;
    for (const KeptJob& j : jobs)
        entries << QStringList{QString::number(j.id), QString::number(j.answeredAt), Encoded(j.printer),
                               Encoded(j.blank), Encoded(j.document)}
                       .join(QLatin1Char(','));
    return entries.join(QLatin1Char(';'));
}

std::vector<KeptJob> ParseKeptJobs(const QString& value, QStringList* unreadable)
{
    std::vector<KeptJob> jobs;
    QStringList bad;
    for (const QString& entry : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = entry.split(QLatin1Char(','));
        KeptJob j;
        bool idOk = false;
        bool timeOk = false;
        // An entry of now holds no blank (its texts are encoded), nor around its numbers.
        if (f.size() == 5 && std::none_of(entry.begin(), entry.end(), [](QChar c) { return c.isSpace(); })) {
            j.id = f[0].toInt(&idOk);
            j.answeredAt = f[1].toLongLong(&timeOk);
            j.printer = Decoded(f[2]);
            j.blank = Decoded(f[3]);
            j.document = Decoded(f[4]);
        }
        if (idOk && timeOk && j.id > 0 && !j.printer.isEmpty())
            jobs.push_back(j);
        else
            bad << entry;
    }
    // The older form, "<id> <printer>" joined by "|", is taken only for a value none of whose
    // entries reads in the form of now: an entry edited by hand or cut short (a blank in it)
    // among those of now loses no other.
    if (jobs.empty() && value.contains(QLatin1Char(' '))) {
        bad.clear();
        static const QRegularExpression start(QStringLiteral("^([0-9]+) (.+)$"));
        for (const QString& piece : value.split(QLatin1Char('|'))) {
            const QRegularExpressionMatch m = start.match(piece);
            if (m.hasMatch() && m.captured(1).toInt() > 0) {
                KeptJob j;
                j.id = m.captured(1).toInt();
                j.printer = m.captured(2);
                jobs.push_back(j);
            } else if (!jobs.empty()) {
                jobs.back().printer += QLatin1Char('|') + piece;
            } else if (!piece.isEmpty()) {
                bad << piece;
            }
        }
    }
    if (unreadable)
        *unreadable << bad;
    return jobs;
}

std::vector<KeptJob> KeptJobs()
{
    bool writeAnew = false;
    std::vector<KeptJob> jobs = ReadKept(&writeAnew);
    // An entry of the older form, or one that could not be read, is written anew, from the value
    // as the file holds it then: what another copy wrote meanwhile stays.
    if (writeAnew)
        ChangeKept([](std::vector<KeptJob> now) { return std::optional<std::vector<KeptJob>>(std::move(now)); });
    return jobs;
}

bool KeepJob(const KeptJob& job)
{
    bool writeAnew = false;
    ReadKept(&writeAnew);  // what cannot be read is logged before it goes
    const bool kept = ChangeKept(
        [job](std::vector<KeptJob> jobs) {
            jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const KeptJob& j) { return SameJob(j, job); }),
                       jobs.end());
            jobs.push_back(job);
            return std::optional<std::vector<KeptJob>>(std::move(jobs));
        },
        [job](bool written, const std::optional<QString>&) {
            if (!written)
                WriteLog(QStringLiteral("Задание %1 на принтере %2 не записано в список заданий для отмены")
                             .arg(job.id)
                             .arg(Quoted(job.printer)));
        });
    WatchKeptJobs();
    return kept;
}

std::vector<PrintResult> CancelKeptJobs(const std::vector<KeptJob>& jobs, const platform::printer::Limits& limits,
                                        const std::atomic<bool>* stop)
{
    std::vector<PrintResult> results;
    for (const KeptJob& j : jobs)
        results.push_back(platform::printer::CancelJob(j.printer, j.id, limits, {stop, {}}));
    return results;
}

void SettleKeptJobs(const std::vector<KeptJob>& jobs, const std::vector<PrintResult>& results)
{
    // The jobs whose try ended them (cancelled, printed, refused, no longer known) leave the list;
    // those the print service still did not answer about stay for the next try.
    std::vector<KeptJob> settled;
    std::vector<PrintResult> found;
    for (std::size_t i = 0; i < jobs.size() && i < results.size(); ++i) {
        if (results[i].outcome == JobOutcome::NotCancelled && results[i].unreachable)
            continue;
        settled.push_back(jobs[i]);
        found.push_back(results[i]);
    }
    if (settled.empty())
        return;
    // What the user is told goes through the watch, on the windows' thread, whichever thread
    // wrote the change.
    Watch* watch = &TheWatch();
    ChangeKept(
        [settled](std::vector<KeptJob> current) -> std::optional<std::vector<KeptJob>> {
            const auto before = current.size();
            current.erase(std::remove_if(current.begin(), current.end(),
                                         [&](const KeptJob& j) {
                                             return std::any_of(settled.begin(), settled.end(),
                                                                [&](const KeptJob& s) { return SameJob(j, s); });
                                         }),
                          current.end());
            if (current.size() == before)
                return std::nullopt;
            return current;
        },
        [settled, found, watch](bool written, const std::optional<QString>& was) {
            if (!written)
                return;  // the jobs stay kept: the next try settles them
            const std::vector<KeptJob> before = ParseKeptJobs(was.value_or(QString()));
            QStringList told;
            for (std::size_t i = 0; i < settled.size(); ++i) {
                const auto it =
                    std::find_if(before.begin(), before.end(), [&](const KeptJob& j) { return SameJob(j, settled[i]); });
                if (it == before.end())
                    continue;  // settled by another try meanwhile
                const KeptJob j = *it;
                const PrintResult& r = found[i];
                const QString job =
                    QStringLiteral("Задание %1 на принтере %2, отложенное для отмены, ").arg(j.id).arg(Quoted(j.printer));
                QString tell;
                if (RanAfterAnswer(j, r)) {
                    const QString what = r.outcome == JobOutcome::Gone
                                             ? QStringLiteral("больше не известно службе печати")
                                             : QStringLiteral("выполнялось службой печати после ответа о нем");
                    tell = QStringLiteral("Задание %1 на принтере %2 %3: %4 мог быть напечатан еще раз. Проверьте принтер и "
                                          "спишите в реестре бланк, на котором документ напечатан повторно.")
                               .arg(j.id)
                               .arg(Quoted(j.printer), what, DocumentWords(j));
                    WriteLog(job + QStringLiteral("снято: ") + tell);
                } else {
                    switch (r.outcome) {
                    case JobOutcome::Cancelled:
                        WriteLog(job + QStringLiteral("отменено"));
                        break;
                    case JobOutcome::PrintedBeforeCancel:
                        WriteLog(job + QStringLiteral("не отменено: принтер уже напечатал его"));
                        break;
                    default:
                        tell = r.error + QStringLiteral(" Отмените его в очереди принтера: иначе ") + DocumentWords(j) +
                               QStringLiteral(" может быть напечатан еще раз.");
                        WriteLog(job + QStringLiteral("не отменено: ") + r.error);
                        break;
                    }
                }
                if (!tell.isEmpty())
                    told << tell;
            }
            if (told.isEmpty())
                return;
            QMetaObject::invokeMethod(
                watch,
                [watch, told] {
                    for (const QString& tell : told)
                        watch->Tell(tell);
                },
                Qt::AutoConnection);
        });
}

void WatchKeptJobs(int intervalMs)
{
    TheWatch().Start(intervalMs);
}

bool KeptJobsWatchBusy()
{
    return TheWatch().Busy();
}

}  // namespace print
