#include "platform/printer/printer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace platform::printer {

namespace {

struct DestFree {
    void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
};
struct InfoFree {
    void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
struct IppDelete {
    void operator()(ipp_t* i) const { ippDelete(i); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using HttpPtr = std::unique_ptr<http_t, HttpClose>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoFree>;
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

// The print system's address is read anew (it is kept per thread once read).
void ReadServerAnew()
{
    cupsSetServer(nullptr);
}

// A destination by its name ("name" or "name/instance"), asked of the scheduler on the given
// connection, or by a printer's address (nothing asked).
DestPtr FindDestination(const QString& destination, http_t* scheduler)
{
    const QByteArray text = destination.toUtf8();
    if (destination.contains(QLatin1String("://")))
        return DestPtr(cupsGetDestWithURI(nullptr, text.constData()));
    const int slash = int(text.indexOf('/'));
    const QByteArray name = slash < 0 ? text : text.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : text.mid(slash + 1);
    if (name.isEmpty())
        return {};
    return DestPtr(cupsGetNamedDest(scheduler, name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
}

bool Succeeded(ipp_status_t status)
{
    return status < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString NoAnswer(const QString& name)
{
    return QStringLiteral("Принтер %1 не отвечает. Проверьте, что он включен и подключен, или выберите другой "
                          "принтер в окне \"Параметры печати\".")
        .arg(Quoted(name));
}

QString ServiceDown(const QString& name)
{
    return QStringLiteral("Служба печати не отвечает, принтер %1 недоступен. Проверьте, что служба печати (CUPS) "
                          "запущена, или выберите другой принтер в окне \"Параметры печати\".")
        .arg(Quoted(name));
}

// How the scheduler failed a caller that asked it something.
enum class ServiceFailure {
    Refused,         // no connection: nothing listens at its address
    ConnectTimeout,  // no connection within the limit
    ReplyTimeout,    // connected, and no answer within the limit
    Dropped,         // connected, and the connection was closed or broken before the answer
    Cancelled,       // the caller gave up
};

QString Seconds(int ms)
{
    return QString::number((ms + 999) / 1000);
}

// The failure in words: for the printer `name`, or of the printer list when the name is empty.
QString ServiceFailureText(ServiceFailure failure, int ms, const QString& name)
{
    QString why;
    switch (failure) {
    case ServiceFailure::Refused:
        if (!name.isEmpty())
            return ServiceDown(name);
        return QStringLiteral("служба печати не отвечает: соединение отклонено");
    case ServiceFailure::ConnectTimeout:
        why = QStringLiteral("Служба печати не отвечает: соединение не установлено за %1 с").arg(Seconds(ms));
        break;
    case ServiceFailure::ReplyTimeout:
        why = QStringLiteral("Служба печати не ответила на запрос за %1 с").arg(Seconds(ms));
        break;
    case ServiceFailure::Dropped:
        why = QStringLiteral("Служба печати прервала соединение");
        break;
    case ServiceFailure::Cancelled:
        return QStringLiteral("Печать отменена.");
    }
    if (name.isEmpty())
        return why.left(1).toLower() + why.mid(1);
    return why + QStringLiteral(", принтер %1 недоступен. Проверьте, что служба печати (CUPS) работает, или выберите "
                                "другой принтер в окне \"Параметры печати\".")
                     .arg(Quoted(name));
}

QString NotFound(const QString& name)
{
    return QStringLiteral("Принтер не найден: %1. Выберите другой принтер в окне \"Параметры печати\".").arg(name);
}

QString NoPdf(const QString& name)
{
    return QStringLiteral("Принтер %1 не принял задание: принтер не печатает файлы PDF.").arg(Quoted(name));
}

// " (text)", without the text's own closing full stop; nothing for an empty text.
QString InParentheses(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QString() : QStringLiteral(" (") + text + QLatin1Char(')');
}

// Whether the last request got no answer at all (a dropped or refused connection, a timeout).
bool NoAnswerToLastRequest(http_t* http)
{
    const ipp_status_t status = cupsLastError();
    return (http && httpError(http) != 0) || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           status == IPP_STATUS_ERROR_INTERNAL;
}

// Why the printer did not take the job, as the last request left it.
QString Refusal(const QString& name, http_t* http)
{
    const ipp_status_t status = cupsLastError();
    QString why;
    switch (status) {
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        why = QStringLiteral("принтер не печатает файлы PDF");
        break;
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
        why = QStringLiteral("принтер не поддерживает параметры задания");
        break;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        why = QStringLiteral("принтер не принимает задания");
        break;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        why = QStringLiteral("принтер занят, повторите печать позже");
        break;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        why = QStringLiteral("нет прав на печать");
        break;
    case IPP_STATUS_ERROR_NOT_FOUND:
        why = QStringLiteral("принтер не найден");
        break;
    case IPP_STATUS_ERROR_DOCUMENT_ACCESS:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR:
    case IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE:
        why = QStringLiteral("документ не может быть напечатан");
        break;
    default:
        // No answer at all (a dropped connection, a timeout) is not a refusal.
        if (NoAnswerToLastRequest(http))
            return NoAnswer(name);
        why = QStringLiteral("ошибка %1 (%2)")
                  .arg(QString::fromUtf8(ippErrorString(status)), QString::fromUtf8(cupsLastErrorString()));
        break;
    }
    return QStringLiteral("Принтер %1 не принял задание: %2.").arg(Quoted(name), why);
}

// Waits for an answer, checking every quarter of a second whether the caller gave up or the
// answer is overdue.
struct Waiter {
    const std::atomic<bool>* cancel = nullptr;
    int limitMs = 0;
    QElapsedTimer since;

    bool Cancelled() const { return cancel && cancel->load(); }
    bool TimedOut() const { return since.isValid() && since.elapsed() >= limitMs; }
    void Arm() { since.start(); }
};

int KeepWaiting(http_t*, void* data)
{
    const auto* w = static_cast<const Waiter*>(data);
    return w->Cancelled() || w->since.elapsed() >= w->limitMs ? 0 : 1;
}

// A connection of the caller's own to the print system's scheduler, each wait of which ends at the
// waiter's limit or flag, once the scheduler has answered a first request on it (so that what
// libcups asks on it later is asked of a scheduler that answers). Null after `failure` is set.
HttpPtr ConnectScheduler(const Limits& limits, Waiter& waiter, ServiceFailure* failure, int* failedAfterMs)
{
    // The connection is made in slices of a second, so that the caller's flag is seen between them.
    QElapsedTimer connecting;
    connecting.start();
    HttpPtr http;
    for (;;) {
        const int slice = std::max(1, std::min(1000, limits.connectMs - int(connecting.elapsed())));
        QElapsedTimer attempt;
        attempt.start();
        http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, slice, nullptr));
        if (http)
            break;
        if (waiter.Cancelled()) {
            *failure = ServiceFailure::Cancelled;
            return {};
        }
        // Failed before its slice was over: refused (or the address unknown), not slow.
        const bool refused = attempt.elapsed() + 100 < slice;
        if (refused || connecting.elapsed() >= limits.connectMs) {
            *failure = refused ? ServiceFailure::Refused : ServiceFailure::ConnectTimeout;
            *failedAfterMs = limits.connectMs;
            return {};
        }
    }
    httpSetTimeout(http.get(), 0.25, &KeepWaiting, &waiter);
    waiter.Arm();
    const IppPtr answer(cupsDoRequest(http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    if (answer || (httpError(http.get()) == 0 && !waiter.TimedOut() && !waiter.Cancelled()))
        return http;
    *failure = waiter.Cancelled()  ? ServiceFailure::Cancelled
               : waiter.TimedOut() ? ServiceFailure::ReplyTimeout
                                   : ServiceFailure::Dropped;
    *failedAfterMs = waiter.limitMs;
    return {};
}

// A connection to one destination: a queue of the print system through its scheduler, a printer's
// address directly.
struct Session {
    QString name;
    DestPtr dest;
    HttpPtr http;
    const char* printerUri = nullptr;  // the queue's or the printer's address
    bool queue = false;                // a queue of the print system, not a printer's address
    char resource[1024] = "";
    Waiter waiter;
    QString error;          // why there is no connection
    bool noAnswer = false;  // there is none because the print service or the printer did not answer
};

bool Open(Session& s, const QString& name, const Limits& limits, const Watch& watch)
{
    ReadServerAnew();
    s.name = name;
    s.waiter.cancel = watch.cancel;
    s.waiter.limitMs = limits.replyMs;
    if (name.contains(QLatin1String("://"))) {
        s.dest = FindDestination(name, nullptr);
    } else {
        // A queue is looked up on a connection of this call's own, which the limits bound.
        ServiceFailure failure = ServiceFailure::Refused;
        int after = 0;
        const HttpPtr scheduler = ConnectScheduler(limits, s.waiter, &failure, &after);
        if (!scheduler) {
            s.error = ServiceFailureText(failure, after, name);
            s.noAnswer = failure != ServiceFailure::Cancelled;
            return false;
        }
        s.waiter.Arm();
        s.dest = FindDestination(name, scheduler.get());
        if (!s.dest && (s.waiter.Cancelled() || s.waiter.TimedOut() || httpError(scheduler.get()) != 0)) {
            failure = s.waiter.Cancelled()  ? ServiceFailure::Cancelled
                      : s.waiter.TimedOut() ? ServiceFailure::ReplyTimeout
                                            : ServiceFailure::Dropped;
            s.error = ServiceFailureText(failure, limits.replyMs, name);
            s.noAnswer = failure != ServiceFailure::Cancelled;
            return false;
        }
    }
    if (!s.dest) {
        s.error = NotFound(name);
        return false;
    }
    const char* queueUri = cupsGetOption("printer-uri-supported", s.dest->num_options, s.dest->options);
    s.printerUri = queueUri ? queueUri : cupsGetOption("device-uri", s.dest->num_options, s.dest->options);
    s.queue = queueUri != nullptr;
    int cancel = 0;
    s.http.reset(cupsConnectDest(s.dest.get(), queueUri ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE,
                                 limits.connectMs, &cancel, s.resource, sizeof s.resource, nullptr, nullptr));
    if (!s.http) {
        s.error = queueUri ? ServiceDown(name) : NoAnswer(name);
        s.noAnswer = true;
        return false;
    }
    s.waiter.Arm();
    httpSetTimeout(s.http.get(), 0.25, &KeepWaiting, &s.waiter);
    return true;
}

// One IPP request about the printer or a job, with the current user as its requester.
IppPtr Ask(Session& s, ipp_op_t operation, int jobId, std::initializer_list<const char*> wanted)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, s.printerUri);
    if (jobId > 0)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                  wanted.begin());
    s.waiter.Arm();
    IppPtr response(cupsDoRequest(s.http.get(), request, s.resource));
    if (!response || !Succeeded(cupsLastError()))
        return {};
    return response;
}

QString Text(ipp_t* response, const char* name)
{
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return a ? QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed() : QString();
}

// The job's state as the printer reports it (0 when it does not say) and its message: the job's
// own, else what the print system last heard from the printer about it. *runAt becomes when the
// print system last began to send the job to the printer, when it says so, and *ran true once it
// says it ever did (a printer counts its time from its own start: its first second reads 0).
int JobState(Session& s, int jobId, QString* message, qint64* runAt, bool* ran)
{
    const IppPtr response = Ask(s, IPP_OP_GET_JOB_ATTRIBUTES, jobId,
                                {"job-state", "job-state-message", "job-printer-state-message", "time-at-processing"});
    if (!response)
        return 0;
    *message = Text(response.get(), "job-state-message");
    if (message->isEmpty())
        *message = Text(response.get(), "job-printer-state-message");
    if (ipp_attribute_t* at = ippFindAttribute(response.get(), "time-at-processing", IPP_TAG_INTEGER)) {
        *runAt = std::max<qint64>(*runAt, ippGetInteger(at, 0));
        *ran = true;
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state ? ippGetInteger(state, 0) : 0;
}

QString StateWords(int state)
{
    switch (state) {
    case IPP_JSTATE_PENDING: return QStringLiteral("задание ожидает в очереди");
    case IPP_JSTATE_HELD: return QStringLiteral("задание задержано в очереди");
    case IPP_JSTATE_PROCESSING: return QStringLiteral("документ печатается");
    case IPP_JSTATE_STOPPED: return QStringLiteral("печать задания остановлена");
    default: return {};
    }
}

bool Waits(int state)
{
    return state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED;
}

// The printer's attributes that say whether it prints now; null when it does not answer.
IppPtr PrinterState(Session& s)
{
    return Ask(s, IPP_OP_GET_PRINTER_ATTRIBUTES, 0,
               {"printer-state", "printer-state-reasons", "printer-state-message", "printer-is-accepting-jobs"});
}

// Whether the printer is stopped or paused: no job of it prints until someone starts it.
bool Paused(ipp_t* printer)
{
    bool paused = false;
    if (ipp_attribute_t* reasons = ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(reasons); ++i)
            paused = paused || qstrcmp(ippGetString(reasons, i, nullptr), "paused") == 0;
    ipp_attribute_t* state = ippFindAttribute(printer, "printer-state", IPP_TAG_ENUM);
    return paused || (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED);
}

// Why the state of a sent job is not known, as the last request left it.
QString StateUnread(Session& s)
{
    if (s.printerUri && NoAnswerToLastRequest(s.http.get()))
        return s.queue ? QStringLiteral("служба печати не отвечает") : QStringLiteral("принтер не отвечает");
    const QString why = s.printerUri && !Succeeded(cupsLastError()) ? QString::fromUtf8(cupsLastErrorString()) : QString();
    return QStringLiteral("принтер не сообщает состояние задания") + InParentheses(why);
}

// What the print system says of a job: its state (0 when it does not say), whether it no longer
// knows the job, and when it last began to send it to the printer and ended it.
struct JobFacts {
    int state = 0;
    bool noAnswer = false;  // the print service or the printer did not answer
    bool unknownJob = false;
    qint64 lastRunAt = 0;
    qint64 endedAt = 0;
};

JobFacts ReadJob(Session& s, int jobId)
{
    JobFacts facts;
    const IppPtr response = Ask(s, IPP_OP_GET_JOB_ATTRIBUTES, jobId, {"job-state", "time-at-processing", "time-at-completed"});
    if (!response) {
        facts.noAnswer = NoAnswerToLastRequest(s.http.get());
        facts.unknownJob = !facts.noAnswer && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        return facts;
    }
    if (ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        facts.state = ippGetInteger(state, 0);
    if (ipp_attribute_t* at = ippFindAttribute(response.get(), "time-at-processing", IPP_TAG_INTEGER))
        facts.lastRunAt = ippGetInteger(at, 0);
    if (ipp_attribute_t* at = ippFindAttribute(response.get(), "time-at-completed", IPP_TAG_INTEGER))
        facts.endedAt = ippGetInteger(at, 0);
    return facts;
}

bool Running(int state)
{
    return state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED;
}

// Cancels the job on an open connection and says what became of it. Only the print system's word
// counts: a job it no longer knows may have printed before it was removed.
PrintResult Cancel(Session& s, int jobId, PrintResult result)
{
    // The caller's flag has done its work: the cancellation itself is waited for.
    s.waiter.cancel = nullptr;
    const JobFacts before = ReadJob(s, jobId);
    if (before.noAnswer) {
        result.outcome = JobOutcome::NotCancelled;
        result.ok = false;
        result.unreachable = true;
        result.error =
            QStringLiteral("Задание %1 на принтере %2 не отменено: %3.").arg(jobId).arg(Quoted(s.name), StateUnread(s));
        return result;
    }
    s.waiter.Arm();
    const ipp_status_t status = cupsCancelDestJob(s.http.get(), s.dest.get(), jobId);
    const QString statusText = QString::fromUtf8(cupsLastErrorString());
    const bool answered = !NoAnswerToLastRequest(s.http.get());
    const JobFacts after = ReadJob(s, jobId);
    result.lastRunAt = std::max(before.lastRunAt, after.lastRunAt);
    result.endedAt = std::max(before.endedAt, after.endedAt);
    result.ok = false;
    result.unreachable = false;
    result.error.clear();
    if (after.state == IPP_JSTATE_COMPLETED || (!after.state && before.state == IPP_JSTATE_COMPLETED)) {
        result.outcome = JobOutcome::PrintedBeforeCancel;
        result.ok = true;
    } else if ((Succeeded(status) && answered) || after.state == IPP_JSTATE_CANCELED ||
               after.state == IPP_JSTATE_ABORTED) {
        // A job the print system was sending to the printer may have printed in part.
        result.outcome = Running(before.state) ? JobOutcome::CancelledPrinting : JobOutcome::Cancelled;
    } else if (answered && status == IPP_STATUS_ERROR_NOT_FOUND && (after.unknownJob || !after.state)) {
        result.outcome = JobOutcome::Gone;
        result.error = QStringLiteral("Задание %1 на принтере %2 не отменено: служба печати больше не знает это "
                                      "задание, документ мог быть напечатан.")
                           .arg(jobId)
                           .arg(Quoted(s.name));
    } else {
        result.outcome = JobOutcome::NotCancelled;
        result.unreachable = !answered || NoAnswerToLastRequest(s.http.get());
        result.error = QStringLiteral("Задание %1 на принтере %2 не отменено: %3.").arg(jobId).arg(Quoted(s.name), statusText);
    }
    return result;
}

}  // namespace

QByteArray JobName(const QString& title)
{
    QByteArray name = title.toUtf8();
    constexpr int kMax = 255;
    if (name.size() <= kMax)
        return name;
    // Cut before the character that would not fit whole: back from the first byte left out over
    // the continuation bytes of its character.
    int cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.truncate(cut);
    return name;
}

Destinations ListDestinations(const Limits& limits, const Watch& watch)
{
    ReadServerAnew();
    Destinations out;
    Waiter waiter;
    waiter.cancel = watch.cancel;
    waiter.limitMs = limits.replyMs;
    ServiceFailure failure = ServiceFailure::Refused;
    int after = 0;
    const HttpPtr http = ConnectScheduler(limits, waiter, &failure, &after);
    if (!http) {
        out.serviceAnswers = false;
        out.error = ServiceFailureText(failure, after, {});
        return out;
    }
    waiter.Arm();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    if (count == 0 && (waiter.Cancelled() || waiter.TimedOut() || httpError(http.get()) != 0)) {
        out.serviceAnswers = false;
        out.error = ServiceFailureText(waiter.Cancelled()  ? ServiceFailure::Cancelled
                                       : waiter.TimedOut() ? ServiceFailure::ReplyTimeout
                                                           : ServiceFailure::Dropped,
                                       limits.replyMs, {});
        cupsFreeDests(count, dests);
        return out;
    }
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        out.names << name;
    }
    cupsFreeDests(count, dests);
    return out;
}

QString CheckDestination(const QString& destination, const Limits& limits, const Watch& watch)
{
    Session s;
    if (!Open(s, destination, limits, watch))
        return s.error;
    const IppPtr printer = PrinterState(s);
    if (s.waiter.Cancelled())
        return QStringLiteral("Печать отменена.");
    if (!printer)
        return Refusal(destination, s.http.get());
    const QString message = Text(printer.get(), "printer-state-message");
    if (Paused(printer.get()))
        return QStringLiteral("Принтер %1 остановлен%2: задания на нем не печатаются. Запустите принтер или выберите "
                              "другой принтер в окне \"Параметры печати\".")
            .arg(Quoted(destination), InParentheses(message));
    ipp_attribute_t* accepting = ippFindAttribute(printer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !ippGetBoolean(accepting, 0))
        return QStringLiteral("Принтер %1 не принимает задания%2. Выберите другой принтер в окне \"Параметры печати\".")
            .arg(Quoted(destination), InParentheses(message));
    s.waiter.Arm();
    const InfoPtr info(cupsCopyDestInfo(s.http.get(), s.dest.get()));
    if (!info)
        return Refusal(destination, s.http.get());
    if (!cupsCheckDestSupported(s.http.get(), s.dest.get(), info.get(), "document-format", CUPS_FORMAT_PDF))
        return NoPdf(destination);
    return {};
}

PrintResult PrintPdf(const PrintJob& job, const Limits& limits, const Watch& watch, const Created& made)
{
    PrintResult result;
    const QString name = job.destination;
    auto say = [&](const QString& state) {
        if (watch.state)
            watch.state(state);
    };
    auto cancelled = [&] {
        result.outcome = JobOutcome::Cancelled;
        result.error.clear();
        return result;
    };
    QFile file(job.file);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Файл для печати не открыт: ") + job.file;
        return result;
    }
    Session s;
    say(QStringLiteral("соединение с принтером"));
    if (!Open(s, name, limits, watch)) {
        result.error = s.error;
        return watch.cancel && watch.cancel->load() ? cancelled() : result;
    }

    const InfoPtr info(cupsCopyDestInfo(s.http.get(), s.dest.get()));
    if (s.waiter.Cancelled())
        return cancelled();
    if (!info) {
        result.error = Refusal(name, s.http.get());
        return result;
    }
    // A printer that does not print PDF gets no job at all.
    if (!cupsCheckDestSupported(s.http.get(), s.dest.get(), info.get(), "document-format", CUPS_FORMAT_PDF)) {
        result.error = NoPdf(name);
        return result;
    }
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (job.copies > 1)
        optionCount = cupsAddOption(CUPS_COPIES, QByteArray::number(job.copies).constData(), optionCount, &options);
    const QByteArray title = JobName(job.title);
    int jobId = 0;
    s.waiter.Arm();
    const ipp_status_t created =
        cupsCreateDestJob(s.http.get(), s.dest.get(), info.get(), &jobId, title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (!Succeeded(created) || jobId <= 0) {
        if (s.waiter.Cancelled())
            return cancelled();
        result.error = Refusal(name, s.http.get());
        return result;
    }
    result.jobId = jobId;
    // A job that the printer did not take whole is cancelled: nothing of it is to print later. The
    // connection the request failed on may be broken: the cancel goes on a new one.
    auto cancelAnew = [&] {
        PrintResult r = CancelJob(name, jobId, limits);
        r.jobId = jobId;
        return r;
    };
    // A refused job fails only when the print system confirms its cancel: one it did not cancel may
    // still print, and one it was sending to the printer or no longer knows may have printed; the
    // caller then gets what the cancel found, with the refusal in its words.
    auto refuse = [&](const QString& error) {
        if (s.waiter.Cancelled())
            return cancelAnew();
        PrintResult r = cancelAnew();
        switch (r.outcome) {
        case JobOutcome::Cancelled:
            result.error = error;
            return result;
        case JobOutcome::PrintedBeforeCancel:
            r.outcome = JobOutcome::Printed;
            r.error.clear();
            return r;
        default:
            r.error = r.error.isEmpty() ? error : error + QLatin1Char(' ') + r.error;
            return r;
        }
    };
    // The document went out, whole or in part, and no answer came: the print system may hold it all
    // and print it. Only its word that the job is cancelled makes the print a failure.
    auto unanswered = [&](const QString& why) {
        PrintResult r = cancelAnew();
        switch (r.outcome) {
        case JobOutcome::Cancelled:
            result.outcome = JobOutcome::Failed;
            result.error = QStringLiteral("Принтер %1 не принял задание: %2; задание отменено.").arg(Quoted(name), why);
            return result;
        case JobOutcome::PrintedBeforeCancel:
            r.outcome = JobOutcome::Printed;
            r.error.clear();
            return r;
        case JobOutcome::CancelledPrinting:
            r.error = why;
            return r;
        default:
            result.outcome = JobOutcome::Unknown;
            result.error = why;
            return result;
        }
    };
    // The document never reached the print system whole (the connection dropped or stalled before it
    // was sent): the print system drops what it got of it, and its job is left empty. The job is
    // cancelled on a new connection, so that no empty job stays in the queue; the print fails as not
    // sent, whatever became of the cancel (NotSent when it did not take).
    auto notSent = [&](const QString& why) {
        // What went of the document is left unfinished: the print system drops it with the connection.
        s.http.reset();
        PrintResult r = cancelAnew();
        const QString head = QStringLiteral("Документ не отправлен на принтер %1: %2").arg(Quoted(name), why);
        switch (r.outcome) {
        case JobOutcome::Cancelled:
        case JobOutcome::Gone:
            result.outcome = JobOutcome::Failed;
            result.error = head + QStringLiteral("; задание отменено.");
            return result;
        case JobOutcome::PrintedBeforeCancel:
            r.outcome = JobOutcome::Printed;
            r.error.clear();
            return r;
        case JobOutcome::CancelledPrinting:
            r.error = why;
            return r;
        default:
            r.outcome = JobOutcome::NotSent;
            r.error = head + QStringLiteral(". ") + r.error;
            return r;
        }
    };
    // Why the last request of the document got no answer; empty when it got one.
    auto noAnswer = [&]() -> QString {
        if (s.waiter.TimedOut())
            return (s.queue ? QStringLiteral("служба печати не ответила") : QStringLiteral("принтер не ответил")) +
                   QStringLiteral(" на отправку документа за %1 с").arg(Seconds(limits.replyMs));
        if (NoAnswerToLastRequest(s.http.get()))
            return s.queue ? QStringLiteral("служба печати прервала соединение при отправке документа")
                           : QStringLiteral("принтер прервал соединение при отправке документа");
        return {};
    };

    // The job is the caller's to know of before anything of the document goes out.
    if (made.call && !made.call(jobId))
        return refuse(made.refusal);

    say(QStringLiteral("отправка документа"));
    s.waiter.Arm();
    if (cupsStartDestDocument(s.http.get(), s.dest.get(), info.get(), jobId, title.constData(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE) {
        if (s.waiter.Cancelled())
            return cancelAnew();
        // No answer at all: the document did not go out.
        if (s.waiter.TimedOut())
            return notSent((s.queue ? QStringLiteral("служба печати не приняла документ")
                                    : QStringLiteral("принтер не принял документ")) +
                           QStringLiteral(" за %1 с").arg(Seconds(limits.replyMs)));
        if (NoAnswerToLastRequest(s.http.get()))
            return notSent(s.queue ? QStringLiteral("служба печати прервала соединение после создания задания")
                                   : QStringLiteral("принтер прервал соединение после создания задания"));
        return refuse(Refusal(name, s.http.get()));
    }
    QByteArray chunk;
    bool sent = true;
    while (sent && !(chunk = file.read(64 * 1024)).isEmpty()) {
        s.waiter.Arm();
        sent = cupsWriteRequestData(s.http.get(), chunk.constData(), std::size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
    }
    if (file.error() != QFileDevice::NoError) {
        // The document is left unfinished: the connection goes, and the job with it.
        s.http.reset();
        return refuse(QStringLiteral("Файл для печати не прочитан: ") + job.file);
    }
    s.waiter.Arm();
    // The answer to the document itself (cupsFinishDestDocument would hide a missing one behind the
    // status of the request before).
    const IppPtr answer(cupsGetResponse(s.http.get(), s.resource));
    if (!answer || !Succeeded(cupsLastError()) || !sent) {
        if (s.waiter.Cancelled())
            return cancelAnew();
        QString why = noAnswer();
        // The document cut short never reaches the print system.
        if (!sent && !why.isEmpty())
            return notSent(why);
        if (why.isEmpty() && !answer)
            why = s.queue ? QStringLiteral("служба печати не ответила на отправку документа")
                          : QStringLiteral("принтер не ответил на отправку документа");
        if (!why.isEmpty())
            return unanswered(why);
        return refuse(Refusal(name, s.http.get()));
    }

    // Watched until the print system says the job is completed: the printer may fail it at any
    // time, and a job it is printing is watched for as long as it takes (the caller's flag cancels
    // it). A job left waiting in the queue longer than watchMs is the caller's to decide on; so is
    // one whose state cannot be read (it may have printed, or may print later).
    QElapsedTimer waiting;  // since the job began to wait in the queue
    QElapsedTimer unread;   // since its state could no longer be read
    int shown = -1;         // the last state read
    qint64 runAt = 0;       // when the print system last began to send the job to the printer
    bool ran = false;       // it ever did: whatever it says next, the printer may have printed the job
    // Cancelled at the caller's request: a job the printer was ever sent may have printed in part.
    auto cancel = [&] {
        PrintResult r = Cancel(s, jobId, result);
        if (r.outcome == JobOutcome::Cancelled && (ran || r.lastRunAt > 0))
            r.outcome = JobOutcome::CancelledPrinting;
        return r;
    };
    for (;;) {
        if (s.waiter.Cancelled())
            return cancel();
        QString message;
        const int state = s.printerUri ? JobState(s, jobId, &message, &runAt, &ran) : 0;
        ran = ran || Running(state) || runAt > 0;
        if (state == IPP_JSTATE_COMPLETED) {
            result.outcome = JobOutcome::Printed;
            result.ok = true;
            return result;
        }
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
            const QString why = (state == IPP_JSTATE_ABORTED ? QStringLiteral("задание прервано")
                                                             : QStringLiteral("задание отменено")) +
                                InParentheses(message);
            // A job the printer ever had may be on paper, in part or whole, whatever ended it.
            if (ran) {
                result.outcome = JobOutcome::AbortedPrinting;
                result.lastRunAt = runAt;
                result.error = why;
                return result;
            }
            result.error = QStringLiteral("Принтер %1 не напечатал документ: %2.").arg(Quoted(name), why);
            return result;
        }
        if (state == 0) {
            if (s.waiter.Cancelled())
                return cancel();
            // A moment without an answer (the print service restarting) is waited out.
            if (!unread.isValid())
                unread.start();
            if (!s.printerUri || unread.elapsed() >= limits.replyMs) {
                result.outcome = JobOutcome::Unknown;
                result.lastRunAt = runAt;
                result.error = StateUnread(s);
                return result;
            }
        } else {
            unread.invalidate();
            if (state != shown) {
                shown = state;
                say(StateWords(state));
            }
            if (!Waits(state)) {
                waiting.invalidate();
            } else if (!waiting.isValid()) {
                waiting.start();
            } else if (waiting.elapsed() >= limits.watchMs) {
                // A job the print system ever began to send to the printer has an unknown fate,
                // whatever it says of the job now.
                result.outcome = ran ? JobOutcome::Interrupted : JobOutcome::Waiting;
                result.lastRunAt = runAt;
                // A job waiting for a stopped printer says so: it waits until someone starts it.
                const IppPtr printer = PrinterState(s);
                result.error = (printer && Paused(printer.get()) ? QStringLiteral("принтер приостановлен, ") : QString()) +
                               StateWords(state) + InParentheses(message);
                return result;
            }
        }
        for (int i = 0; i < 5 && !s.waiter.Cancelled(); ++i)
            QThread::msleep(20);
    }
}

PrintResult CancelJob(const QString& destination, int jobId, const Limits& limits, const Watch& watch)
{
    PrintResult result;
    result.jobId = jobId;
    Session s;
    if (!Open(s, destination, limits, watch)) {
        result.outcome = JobOutcome::NotCancelled;
        // Called off by the caller's flag: asked again at the next try, as when no one answers.
        result.unreachable = s.noAnswer || (watch.cancel && watch.cancel->load());
        result.error = QStringLiteral("Задание %1 не отменено: ").arg(jobId) + s.error;
        return result;
    }
    return Cancel(s, jobId, result);
}

}  // namespace platform::printer
