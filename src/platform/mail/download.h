#pragma once
// Downloading one file over HTTP(S) through libcurl. The file arrives in a temporary file beside
// the target and replaces the target only when it is complete: an interrupted or refused download
// leaves the earlier file as it was.
#include <QString>

#include <atomic>

namespace platform::mail {

struct DownloadResult {
    bool ok = false;
    QString error;   // Russian text of the failure, empty on success
};

// Downloads url into target. Redirects are followed within HTTP(S); an HTTP status of 400 or
// above is a failure. Gives up after 15 s of connecting or 60 s without data. Blocks: a window
// calls it off its own thread. cancel, when given, stops it once raised (the target untouched).
DownloadResult Download(const QString& url, const QString& target, const std::atomic<bool>* cancel = nullptr);

}  // namespace platform::mail
