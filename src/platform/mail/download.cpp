/*
 * Downloads a file over HTTP or HTTPS so that the target is either replaced whole or left as it
 * was. The folder and the temporary file are made first, so a target that cannot be written is
 * reported before any network traffic. curl then passes the data to WriteToFile block by block,
 * and only a transfer that ended well is committed. Each failure cancels the writing where needed
 * and returns a message for the user, with cancellation told apart from other errors.
 */
#include "platform/mail/download.h"

#include "platform/mail/curl_common.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace platform::mail {

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<QSaveFile*>(user);
    const qint64 bytes = static_cast<qint64>(size * count);
    // Returning fewer bytes than were given makes curl stop with CURLE_WRITE_ERROR, so a full disk
    // ends the transfer.
    return file->write(data, bytes) == bytes ? size * count : 0;
}

}  // namespace

DownloadResult Download(const QString& url, const QString& target, const std::atomic<bool>* cancel)
{
    detail::EnsureCurl();
    DownloadResult result;

    const QString folder = QFileInfo(target).absolutePath();
    // mkpath also creates missing parent folders.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        result.error = QStringLiteral("Не удается создать папку \"%1\".").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // QSaveFile writes into a temporary file beside the target and renames it over the target
    // only on commit(); cancelWriting() leaves the target untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("Не удается записать файл \"%1\": %2")
                           .arg(QDir::toNativeSeparators(target), file.errorString());
        return result;
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        file.cancelWriting();
        result.error = QStringLiteral("Не удается начать загрузку.");
        return result;
    }
    CURL* c = curl.get();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The limit has to be set for redirects as well, or a server could lead the transfer to
    // another protocol.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Without this a reply such as 404 would count as success, and its error page would be saved
    // as the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    detail::ApplyCommonOptions(c);
    // A large file on a slow line may take long; a line without data for 60 s is dead.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Together with the limit of 1 byte per second this ends a transfer that stalls. There is no
    // limit on the total time.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, detail::TransferTimeoutSeconds());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
    // `file` is declared before the curl handle and so outlives it.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &file);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode rc = detail::Perform(c, cancel);
    // Cancellation is the caller's own wish, so it gets a message without a technical cause.
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        file.cancelWriting();
        result.error = QStringLiteral("Загрузка файла с адреса %1 отменена.").arg(url);
        return result;
    }
    if (rc != CURLE_OK) {
        file.cancelWriting();
        // curl does not fill the buffer for every error; when it is empty, the general text for
        // the code is used.
        const QString why = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        // For a write error curl knows only that the callback refused the data; the cause is in
        // the file's own error.
        result.error = rc == CURLE_WRITE_ERROR
                           ? QStringLiteral("Не удается записать файл \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(target), file.errorString())
                           : QStringLiteral("Не удается загрузить файл с адреса %1: %2").arg(url, why);
        return result;
    }
    // Only here does the new content take the target's place; this can still fail, for instance
    // when the rename is refused.
    if (!file.commit()) {
        result.error = QStringLiteral("Не удается записать файл \"%1\": %2")
                           .arg(QDir::toNativeSeparators(target), file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace platform::mail
