#pragma once
// Shared by the curl users of this folder; not for other folders.
#include <curl/curl.h>

namespace platform::mail::detail {

// curl_global_init once per run, before the first handle.
void EnsureCurl();

// Connect and transfer limits, so a dead server cannot hang the window.
inline constexpr long kConnectTimeoutSeconds = 15;
inline constexpr long kTransferTimeoutSeconds = 60;

// The options every handle gets: limits, no signals, certificate checks with the trusted extra CA.
void ApplyCommonOptions(CURL* curl);

}  // namespace platform::mail::detail
