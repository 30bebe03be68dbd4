#pragma once
// Shared by the curl users of this folder; not for other folders.
#include <curl/curl.h>

#include <atomic>

namespace platform::mail::detail {

// curl_global_init once per run, before the first handle.
void EnsureCurl();

// Connect and transfer limits, so a dead server cannot hang the window.
inline constexpr long kConnectTimeoutSeconds = 15;
inline constexpr long kTransferTimeoutSeconds = 60;
// The limits in force (the ones above unless a test shortened them).
long ConnectTimeoutSeconds();
long TransferTimeoutSeconds();

// The options every handle gets: limits, no signals, certificate checks with the trusted extra CA.
void ApplyCommonOptions(CURL* curl);

// Runs the transfer as curl_easy_perform does, looking at `cancel` (when given) at least every
// tenth of a second, also while the server keeps silent: once it is raised the transfer stops
// with CURLE_ABORTED_BY_CALLBACK.
CURLcode Perform(CURL* curl, const std::atomic<bool>* cancel);

}  // namespace platform::mail::detail
