#pragma once
// Sending one letter by SMTP through libcurl: log-in with the account, an encrypted connection
// (SMTPS on port 465, STARTTLS required on any other port), the body as plain text and the files
// as MIME attachments. Windows never call curl themselves; they call this.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace platform::mail {

// Result numbers, as the support letter tells them apart (the numbers the old mail component used).
inline constexpr int kSent = 0;
inline constexpr int kFailedToConnect = -2147220973;   // 0x80040213: no connection to the server
inline constexpr int kNotAccepted = -2147220975;       // 0x80040211: the server did not take the message
inline constexpr int kLoginRefused = -2147220969;      // 0x80040217: the server refused the log-in
inline constexpr int kOtherFailure = -2147467259;      // 0x80004005: anything else
// Failures the old component lumped with a refused message, told apart here.
inline constexpr int kTimedOut = -2147220960;          // the server kept silent past the limits
inline constexpr int kConnectionLost = -2147220959;    // the connection was dropped part way
inline constexpr int kCancelled = -2147220958;         // the user stopped the sending

// The default SMTP port when the server names none: submission with STARTTLS.
inline constexpr int kDefaultPort = 587;
inline constexpr int kSmtpsPort = 465;

// How the connection is encrypted. ByPort: SMTPS on port 465, STARTTLS (required) on any other.
enum class Encryption { ByPort, StartTls, Smtps };

struct SmtpAccount {
    QString host;       // host name or address; "host:port" names the port as well
    int port = 0;       // 0: the port of host, else kDefaultPort
    Encryption encryption = Encryption::ByPort;
    QString user;       // log-in name
    QString password;
};

struct Letter {
    QString from;             // the sender's address
    QString to;               // one address, or several separated by ";" or ","
    QString subject;
    QString body;             // plain text; its line breaks are kept as they are
    QStringList attachments;  // file paths; empty entries are passed over
};

struct SendResult {
    int code = kSent;             // kSent or one of the numbers above
    QString detail;               // what the transport said (for the log)
    QStringList skipped;          // attachments that could not be read and went without
    bool ok() const { return code == kSent; }
};

// Sends the letter and returns when the server has taken it or the attempt has failed (a dead
// server is given up after 15 s of connecting or 60 s in all). Blocks: a window calls it off its
// own thread. cancel, when given, stops the sending once raised (kCancelled), within a tenth of a
// second, also while the server keeps silent. A refusal by the server (a reply of 400 or above to
// the envelope or the message) is kNotAccepted; a dropped connection kConnectionLost; the limits
// passed kTimedOut. Never throws.
SendResult SendMail(const SmtpAccount& account, const Letter& letter, const std::atomic<bool>* cancel = nullptr);

// The body as sent: KOI8-R when every character has a place in it, else UTF-8. The charset name
// goes into the part's Content-Type.
struct EncodedText {
    QByteArray bytes;
    QByteArray charset;   // "koi8-r" or "utf-8"
};
EncodedText EncodeBody(const QString& text);

// A header value in RFC 2047 form ("=?UTF-8?B?...?=", folded) when it is not plain ASCII.
QByteArray EncodeHeaderValue(const QString& value);

// The certificate authorities to trust for this run (a PEM file) in place of the system's bundle.
// Used against servers with a certificate of their own, such as loopback test peers. Empty: the
// system's bundle. Applies to downloads as well.
void SetTrustedCaFile(const QString& pemPath);
QString TrustedCaFile();

// Tests: shorter connect and transfer limits for sending and downloads (0: the usual ones).
void SetTimeoutsForTests(long connectSeconds, long transferSeconds);

}  // namespace platform::mail
