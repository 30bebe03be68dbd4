#include "platform/printer/printer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cups/cups.h>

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

// A destination by its name ("name" or "name/instance") or by a printer's address.
DestPtr FindDestination(const QString& destination)
{
    const QByteArray text = destination.toUtf8();
    if (destination.contains(QLatin1String("://")))
        return DestPtr(cupsGetDestWithURI(nullptr, text.constData()));
    const int slash = int(text.indexOf('/'));
    const QByteArray name = slash < 0 ? text : text.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : text.mid(slash + 1);
    if (name.isEmpty())
        return {};
    return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                    instance.isEmpty() ? nullptr : instance.constData()));
}

// Once connected, an answer that takes longer than the limit ends the wait.
int GiveUp(http_t*, void*)
{
    return 0;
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
        if ((http && httpError(http) != 0) || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
            status == IPP_STATUS_ERROR_INTERNAL)
            return NoAnswer(name);
        why = QStringLiteral("ошибка %1 (%2)")
                  .arg(QString::fromUtf8(ippErrorString(status)), QString::fromUtf8(cupsLastErrorString()));
        break;
    }
    return QStringLiteral("Принтер %1 не принял задание: %2.").arg(Quoted(name), why);
}

// The job's state as the printer reports it; 0 when the printer does not say.
int JobState(http_t* http, const char* printerUri, const char* resource, int jobId, QString* message)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    const IppPtr response(cupsDoRequest(http, request, resource));
    if (!response || !Succeeded(cupsLastError()))
        return 0;
    if (ipp_attribute_t* m = ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT))
        *message = QString::fromUtf8(ippGetString(m, 0, nullptr)).trimmed();
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state ? ippGetInteger(state, 0) : 0;
}

}  // namespace

QStringList DestinationNames()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names << name;
    }
    cupsFreeDests(count, dests);
    return names;
}

PrintResult PrintPdf(const PrintJob& job, const Limits& limits)
{
    PrintResult result;
    const QString name = job.destination;
    QFile file(job.file);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Файл для печати не открыт: ") + job.file;
        return result;
    }
    const DestPtr dest = FindDestination(name);
    if (!dest) {
        result.error = QStringLiteral("Принтер не найден: %1. Выберите другой принтер в окне \"Параметры печати\".")
                           .arg(name);
        return result;
    }

    // A queue of the print system is reached through its scheduler, a printer's address directly.
    const char* queueUri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    const char* printerUri = queueUri ? queueUri : cupsGetOption("device-uri", dest->num_options, dest->options);
    char resource[1024] = "";
    int cancel = 0;
    const HttpPtr http(cupsConnectDest(dest.get(), queueUri ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE,
                                       limits.connectMs, &cancel, resource, sizeof resource, nullptr, nullptr));
    if (!http) {
        result.error = NoAnswer(name);
        return result;
    }
    httpSetTimeout(http.get(), limits.replyMs / 1000.0, &GiveUp, nullptr);

    const InfoPtr info(cupsCopyDestInfo(http.get(), dest.get()));
    if (!info) {
        result.error = Refusal(name, http.get());
        return result;
    }
    // A printer that does not print PDF gets no job at all.
    if (!cupsCheckDestSupported(http.get(), dest.get(), info.get(), "document-format", CUPS_FORMAT_PDF)) {
        result.error = QStringLiteral("Принтер %1 не принял задание: принтер не печатает файлы PDF.").arg(Quoted(name));
        return result;
    }
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (job.copies > 1)
        optionCount = cupsAddOption(CUPS_COPIES, QByteArray::number(job.copies).constData(), optionCount, &options);
    const QByteArray title = job.title.toUtf8();
    int jobId = 0;
    const ipp_status_t created =
        cupsCreateDestJob(http.get(), dest.get(), info.get(), &jobId, title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (!Succeeded(created) || jobId <= 0) {
        result.error = Refusal(name, http.get());
        return result;
    }
    result.jobId = jobId;
    // A job that the printer did not take whole is cancelled: nothing of it is to print later.
    auto refuse = [&] {
        result.error = Refusal(name, http.get());
        cupsCancelDestJob(http.get(), dest.get(), jobId);
        return result;
    };

    if (cupsStartDestDocument(http.get(), dest.get(), info.get(), jobId, title.constData(), CUPS_FORMAT_PDF, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        return refuse();
    QByteArray chunk;
    bool sent = true;
    while (sent && !(chunk = file.read(64 * 1024)).isEmpty())
        sent = cupsWriteRequestData(http.get(), chunk.constData(), std::size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
    if (file.error() != QFileDevice::NoError) {
        cupsFinishDestDocument(http.get(), dest.get(), info.get());
        cupsCancelDestJob(http.get(), dest.get(), jobId);
        result.error = QStringLiteral("Файл для печати не прочитан: ") + job.file;
        return result;
    }
    if (!Succeeded(cupsFinishDestDocument(http.get(), dest.get(), info.get())) || !sent)
        return refuse();

    // Watched for a while: a printer that fails the job at once says so here.
    QElapsedTimer watch;
    watch.start();
    while (printerUri) {
        QString message;
        const int state = JobState(http.get(), printerUri, resource, jobId, &message);
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
            result.error = QStringLiteral("Принтер %1 не напечатал документ: %2")
                               .arg(Quoted(name), state == IPP_JSTATE_ABORTED ? QStringLiteral("задание прервано")
                                                                              : QStringLiteral("задание отменено"));
            if (!message.isEmpty())
                result.error += QStringLiteral(" (") + message + QLatin1Char(')');
            result.error += QLatin1Char('.');
            return result;
        }
        if (state == 0 || state == IPP_JSTATE_COMPLETED || watch.elapsed() >= limits.watchMs)
            break;
        QThread::msleep(100);
    }
    result.ok = true;
    return result;
}

}  // namespace platform::printer
