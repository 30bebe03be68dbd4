#include "platform/mail/curl_common.h"

#include "platform/mail/smtp.h"

#include <QFile>

#include <mutex>

namespace platform::mail {

namespace {
QString g_trustedCa;
}

void SetTrustedCaFile(const QString& pemPath) { g_trustedCa = pemPath; }
QString TrustedCaFile() { return g_trustedCa; }

namespace detail {

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyCommonOptions(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!g_trustedCa.isEmpty()) {
        // curl takes one bundle file: for this run it replaces the system's bundle.
        static QByteArray path;
        path = QFile::encodeName(g_trustedCa);
        curl_easy_setopt(curl, CURLOPT_CAINFO, path.constData());
    }
}

}  // namespace detail
}  // namespace platform::mail
