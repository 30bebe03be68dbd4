#pragma once
// Downloading one file over HTTP(S) through libcurl. The file arrives in a temporary file beside
// the target and replaces the target only when it is complete: an interrupted or refused download
// leaves the earlier file as it was.
#include <QString>

namespace platform::mail {

struct DownloadResult {
    bool ok = false;
    QString error;   // Russian text of the failure, empty on success
};

// Downloads url into target. Redirects are followed within HTTP(S); an HTTP status of 400 or
// above is a failure. Gives up after 15 s of connecting or 60 s without data.
DownloadResult Download(const QString& url, const QString& target);

}  // namespace platform::mail
