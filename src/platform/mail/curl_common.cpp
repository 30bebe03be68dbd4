/*
 * Holds the settings that curl handles share and runs transfers that can be cancelled. A caller
 * goes through EnsureCurl, creates its handle, lets ApplyCommonOptions set limits and certificate
 * checks, and then calls Perform. Without a cancel flag Perform is a plain blocking call. With one
 * it drives the handle through a multi handle and keeps a list of the transfer's open sockets, so
 * that a cancelled transfer can be cut off at once. The certificate file and the timeouts are
 * process-wide and are read when options are applied.
 */
#include "platform/mail/curl_common.h"

#include "platform/mail/smtp.h"

#include <QFile>

#include <memory>
#include <mutex>
#include <set>

#include <sys/socket.h>
#include <unistd.h>

namespace platform::mail {

namespace {
QString g_trustedCa;
std::atomic<long> g_connectTimeout{detail::kConnectTimeoutSeconds};
std::atomic<long> g_transferTimeout{detail::kTransferTimeoutSeconds};

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The sockets of one transfer while they are open: a cancelled transfer shuts them down, so that
// the polite close curl makes afterwards (QUIT, waiting for its answer) ends at once.
struct OpenSockets {
    std::mutex lock;
    std::set<curl_socket_t> open;
};

int NoteSocket(void* user, curl_socket_t fd, curlsocktype)
{
    // curl calls this for a new socket before connecting it; CURL_SOCKOPT_OK lets it go on.
    auto* sockets = static_cast<OpenSockets*>(user);
    const std::lock_guard<std::mutex> hold(sockets->lock);
    sockets->open.insert(fd);
    return CURL_SOCKOPT_OK;
}

int CloseSocket(void* user, curl_socket_t fd)
{
    auto* sockets = static_cast<OpenSockets*>(user);
    {
        const std::lock_guard<std::mutex> hold(sockets->lock);
        // Taken off the list before it is closed: afterwards the system may give the same number
        // to another file, which ShutDown must not touch.
        sockets->open.erase(fd);
    }
    return close(fd);
}

void ShutDown(OpenSockets& sockets)
{
    // The sockets are shut down and not closed, since curl still owns them and closes them through
    // CloseSocket.
    const std::lock_guard<std::mutex> hold(sockets.lock);
    for (curl_socket_t fd : sockets.open)
        shutdown(fd, SHUT_RDWR);
}
}  // namespace

void SetTrustedCaFile(const QString& pemPath) { g_trustedCa = pemPath; }
QString TrustedCaFile() { return g_trustedCa; }

void SetTimeoutsForTests(long connectSeconds, long transferSeconds)
{
    // Zero or a negative number brings the default back.
    g_connectTimeout = connectSeconds > 0 ? connectSeconds : detail::kConnectTimeoutSeconds;
    g_transferTimeout = transferSeconds > 0 ? transferSeconds : detail::kTransferTimeoutSeconds;
}

namespace detail {

long ConnectTimeoutSeconds() { return g_connectTimeout; }
long TransferTimeoutSeconds() { return g_transferTimeout; }

void EnsureCurl()
{
    static std::once_flag once;
    // Callers on other threads wait here until the first one has finished the initialization.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyCommonOptions(CURL* curl)
{
    // Keeps curl from using signals for its timeouts, which would not do in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!g_trustedCa.isEmpty()) {
        // curl takes one bundle file: for this run it replaces the system's bundle.
        static QByteArray path;
        path = QFile::encodeName(g_trustedCa);
        curl_easy_setopt(curl, CURLOPT_CAINFO, path.constData());
    }
}

CURLcode Perform(CURL* curl, const std::atomic<bool>* cancel)
{
    if (!cancel)
        return curl_easy_perform(curl);
    // Declared before the multi handle: its connections close (CloseSocket) while it is cleaned up.
    OpenSockets sockets;
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &NoteSocket);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &sockets);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &sockets);
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    // Each round drives the transfer, collects its messages and only then decides. If there is
    // nothing to decide it waits for the network for at most 100 ms, which bounds the time until
    // the flag is looked at again.
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        bool done = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) {
                result = msg->data.result;
                done = true;
            }
        }
        // Tested before the flag, so a transfer that finished just as it was cancelled keeps its
        // real result.
        if (done)
            break;
        if (mc == CURLM_OK && cancel->load())
            result = CURLE_ABORTED_BY_CALLBACK;
        else if (mc == CURLM_OK && running == 0)
            result = CURLE_GOT_NOTHING;   // ended without a word of how: never seen, but not taken for success
        else if (mc == CURLM_OK)
            mc = curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
        // `mc` comes from curl_multi_perform or from the poll above; an error in either ends the
        // loop.
        if (mc != CURLM_OK)
            result = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
        if (result != CURLE_OK)
            break;
    }
    // Must come before the handle is removed, because that is where curl may start its polite
    // close.
    if (result == CURLE_ABORTED_BY_CALLBACK)
        ShutDown(sockets);
    // curl wants easy handles removed before the multi handle is cleaned up. The reset then closes
    // remaining connections while `sockets` still exists.
    curl_multi_remove_handle(multi.get(), curl);
    multi.reset();
    return result;
}

}  // namespace detail
}  // namespace platform::mail
