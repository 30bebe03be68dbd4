/*
 * Builds one MIME letter and hands it to libcurl for delivery over SMTP. SendMail drives it all:
 * it settles the server address and encryption, fills the envelope with bare addresses and the
 * headers with encoded text, adds the body and the files as base64 parts, then runs the transfer
 * and turns a curl failure into one of the result numbers. The helpers above it are pure
 * conversions that share no state. What curl keeps by pointer (the string lists and the MIME tree)
 * is held by owners local to SendMail, which must outlive the transfer.
 */
#include "platform/mail/smtp.h"

#include "platform/mail/curl_common.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace platform::mail {

namespace {

// Control characters, line breaks and tabs included, count as not plain, so a subject holding a
// line break goes into base64 instead of cutting the header in two. An empty string is plain.
bool IsPlainAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Converts with iconv; false when some character has no place in the target charset.
bool ConvertWithIconv(const QByteArray& utf8, const char* toCharset, QByteArray* out)
{
    iconv_t cd = iconv_open(toCharset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // KOI8-R takes one byte per character and UTF-8 at least one, so this size already suffices
    // for the charset used here; the growth below serves targets that need more.
    QByteArray result(utf8.size() + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* outPtr = result.data();
    size_t outLeft = static_cast<size_t>(result.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // The offset is taken before resizing because the buffer may move. iconv has
                // already advanced the input pointer and count past what it converted, so the loop
                // resumes there and nothing is converted twice.
                const qsizetype used = outPtr - result.data();
                result.resize(result.size() * 2);
                outPtr = result.data() + used;
                outLeft = static_cast<size_t>(result.size() - used);
                continue;
            }
            ok = false;   // EILSEQ or EINVAL: a character the charset lacks
            break;
        }
    }
    iconv_close(cd);
    // The output is assigned only after a full conversion; on failure the caller's array keeps its
    // earlier value.
    if (ok) {
        result.resize(outPtr - result.data());
        *out = result;
    }
    return ok;
}

// The address part of "Name <addr>" or the text itself.
QByteArray BareAddress(const QString& text)
{
    // The last "<" and the last ">" are used, so brackets inside the display name do no harm: "A
    // <b> <c@d>" gives "c@d". Without a pair in that order the whole trimmed text is the address.
    const QString t = text.trimmed();
    const qsizetype lt = t.lastIndexOf(QLatin1Char('<'));
    const qsizetype gt = t.lastIndexOf(QLatin1Char('>'));
    if (lt >= 0 && gt > lt)
        return t.mid(lt + 1, gt - lt - 1).trimmed().toUtf8();
    return t.toUtf8();
}

// Blank pieces are dropped: "a@x; ,b@y" gives two entries, and a blank field gives an empty list,
// which SendMail reports as a missing recipient.
QStringList SplitAddresses(const QString& list)
{
    QStringList out;
    for (const QString& part : list.split(QRegularExpression(QStringLiteral("[;,]"))))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// Content-Disposition of an attachment; non-ASCII names in RFC 2231 form.
QByteArray DispositionFor(const QString& fileName)
{
    // A quote or backslash would need escaping inside the quoted form, so such names take the
    // percent-encoded form even when ASCII: a"b.txt becomes a%22b.txt.
    if (IsPlainAscii(fileName) && !fileName.contains(QLatin1Char('"'))
        && !fileName.contains(QLatin1Char('\\'))) {
        return "Content-Disposition: attachment; filename=\"" + fileName.toLatin1() + '"';
    }
    return "Content-Disposition: attachment; filename*=UTF-8''"
           + QUrl::toPercentEncoding(fileName);
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

class Slist {
public:
    // For a non-empty list curl_slist_append returns the same head it was given. Ownership is
    // released first, since reset would otherwise free the very list that was just extended.
    void Append(const QByteArray& line) { list_.reset(curl_slist_append(list_.release(), line.constData())); }
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> list_;
};

// replyCode: the server's last reply (0 for none); tcpConnected: whether a connection was made.
int ClassifyFailure(CURLcode rc, long replyCode, bool tcpConnected)
{
    // The curl code decides first, and the reply code matters only for the group of broken
    // transfers. A send error after reply 550 is kNotAccepted, while after reply 250 on an open
    // connection it is kConnectionLost. TLS and certificate failures count as failing to connect,
    // although TCP was already up.
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
        return kCancelled;
    case CURLE_OPERATION_TIMEDOUT:
        return kTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return kFailedToConnect;
    case CURLE_LOGIN_DENIED:
        return kLoginRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_FILESIZE_EXCEEDED:
        // The server's own refusal comes as a reply of 400 or above; anything else on these
        // codes is a connection that went before the letter was taken.
        if (replyCode >= 400)
            return kNotAccepted;
        return tcpConnected ? kConnectionLost : kFailedToConnect;
    default:
        return kOtherFailure;
    }
}

}  // namespace

// A Russian text of 6 letters takes 12 bytes in UTF-8 and 6 in KOI8-R. A single character outside
// KOI8-R, such as the euro sign, moves the whole body to UTF-8, as does an iconv that lacks the
// charset.
EncodedText EncodeBody(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    EncodedText out;
    if (ConvertWithIconv(utf8, "KOI8-R", &out.bytes)) {
        out.charset = "koi8-r";
        return out;
    }
    out.bytes = utf8;
    out.charset = "utf-8";
    return out;
}

QByteArray EncodeHeaderValue(const QString& value)
{
    if (IsPlainAscii(value))
        return value.toLatin1();
    // Encoded words of at most 75 characters: 45 bytes of UTF-8 each, never splitting a character.
    const QByteArray prefix = "=?UTF-8?B?";
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        // The 45-byte limit gives 60 base64 characters, 72 with the 12 of framing. Cyrillic
        // letters take two bytes, so a word holds 22 of them (44 bytes) and the 23rd starts a new
        // one. Decoders drop the folding space between adjacent encoded words, so the text joins
        // up again.
        out += prefix + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A surrogate pair is converted as one unit; its halves taken separately would not give
        // valid UTF-8 for the character.
        qsizetype len = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QByteArray bytes = value.mid(i, len).toUtf8();
        i += len - 1;
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

SendResult SendMail(const SmtpAccount& account, const Letter& letter, const std::atomic<bool>* cancel)
{
    detail::EnsureCurl();
    SendResult result;

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.code = kOtherFailure;
        result.detail = QStringLiteral("curl_easy_init");
        return result;
    }
    CURL* c = curl.get();

    // Server and port: "host:port" in the host, else the account's port, else submission.
    QString host = account.host.trimmed();
    int port = account.port;
    static const QRegularExpression hostPort(QStringLiteral("^(.*):(\\d{1,5})$"));
    // A further colon before the port means a bare IPv6 address, whose last group must not be
    // taken for a port. For "mail.example:465" the suffix is cut off in any case, but 465 is used
    // only when the account's own port is 0.
    if (const auto m = hostPort.match(host); m.hasMatch() && !m.captured(1).contains(QLatin1Char(':'))) {
        host = m.captured(1);
        if (port == 0)
            port = m.captured(2).toInt();
    }
    if (port == 0)
        port = kDefaultPort;
    const bool smtps = account.encryption == Encryption::Smtps
                       || (account.encryption == Encryption::ByPort && port == kSmtpsPort);
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(smtps ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
                               .arg(port)
                               .toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, rather than
    // sending the log-in and letter unencrypted.
    if (!smtps)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    detail::ApplyCommonOptions(c);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, detail::TransferTimeoutSeconds());

    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());

    // Envelope.
    const QByteArray from = "<" + BareAddress(letter.from) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    Slist recipients;
    QStringList toList = SplitAddresses(letter.to);
    for (const QString& to : toList)
        recipients.Append("<" + BareAddress(to) + ">");
    // curl keeps the pointer and does not copy the list, so recipients has to live until the
    // transfer ends; the same goes for headers below.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    // Headers of the message.
    Slist headers;
    headers.Append("Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    headers.Append("From: " + EncodeHeaderValue(letter.from.trimmed()));
    // The header keeps display names, which the envelope drops, and uses commas whatever separator
    // was typed: "a@x; b@y" becomes "a@x, b@y".
    headers.Append("To: " + EncodeHeaderValue(toList.join(QStringLiteral(", "))));
    headers.Append("Subject: " + EncodeHeaderValue(letter.subject));
    headers.Append("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()
                   + "@blankor>");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    // Body and attachments. Files are read here, so one that cannot be read is left out and
    // named in the result instead of failing the whole letter.
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    const EncodedText body = EncodeBody(letter.body);
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, body.bytes.constData(), static_cast<size_t>(body.bytes.size()));
    const QByteArray bodyType = "text/plain; charset=" + body.charset;
    curl_mime_type(part, bodyType.constData());
    // Base64 carries the 8-bit KOI8-R or UTF-8 bytes through servers that pass only 7-bit text,
    // and keeps the line breaks as they are.
    curl_mime_encoder(part, "base64");

    std::vector<Slist> partHeaders;
    partHeaders.reserve(static_cast<size_t>(letter.attachments.size()));
    for (const QString& path : letter.attachments) {
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.skipped << path;
            continue;
        }
        const QByteArray data = file.readAll();
        // readAll returns what it got before an error, so this check keeps a truncated file from
        // going out as if it were whole.
        if (file.error() != QFileDevice::NoError) {
            result.skipped << path;
            continue;
        }
        curl_mimepart* att = curl_mime_addpart(mime.get());
        curl_mime_data(att, data.constData(), static_cast<size_t>(data.size()));   // copied by curl
        curl_mime_type(att, "application/octet-stream");
        curl_mime_encoder(att, "base64");
        partHeaders.emplace_back();
        partHeaders.back().Append(DispositionFor(QFileInfo(path).fileName()));
        // The final 0 leaves the list with partHeaders, so the vector must outlive the transfer.
        // Moving an Slist moves only its owner, and the pointer given to curl stays valid.
        curl_mime_headers(att, partHeaders.back().get(), 0);
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    // Checked before any connection is made, but after the files were read, so skipped may already
    // hold entries here.
    if (toList.isEmpty()) {
        result.code = kNotAccepted;
        result.detail = QStringLiteral("нет адреса получателя");
        return result;
    }

    const CURLcode rc = detail::Perform(c, cancel);
    if (rc != CURLE_OK) {
        curl_off_t connectTime = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
        long replyCode = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &replyCode);
        // The connect time stays 0 when no connection was made, which tells a server that could
        // not be reached from one that dropped the line.
        result.code = ClassifyFailure(rc, replyCode, connectTime > 0);
        result.detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    }
    // The code is still kSent after a successful transfer even if files were left out, so a caller
    // has to look at skipped as well as ok().
    return result;
}

}  // namespace platform::mail
