#pragma once
// Real servers on loopback for the mail tests: an SMTP server (Debian's aiosmtpd) and an HTTP(S)
// server, each a child process started by the test and ended when the object goes.
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace blankor::test {

inline QString PeerScript(const char* name)
{
    // The scripts sit beside this header; the fixtures path is absolute whatever the compiler was told.
    return QDir::cleanPath(QStringLiteral(BLANKOR_FIXTURES "/../platform/mail/") + QString::fromLatin1(name));
}

inline sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port on 127.0.0.1 that nobody listens on at the moment.
inline int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool Listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A self-signed certificate for 127.0.0.1, made once per test program.
struct LoopbackCertificate {
    QString cert;
    QString key;
    static const LoopbackCertificate& Get()
    {
        static LoopbackCertificate made = [] {
            LoopbackCertificate c;
            const QString dir = NewTempDir(QStringLiteral("cert"));
            c.cert = dir + QStringLiteral("/cert.pem");
            c.key = dir + QStringLiteral("/key.pem");
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-keyout"), c.key, QStringLiteral("-out"), c.cert,
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1")});
            openssl.waitForFinished(60000);
            return c;
        }();
        return made;
    }
};

class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { Stop(); }

    // Starts the script with its arguments and waits until the port takes connections.
    bool Start(const QString& script, const QStringList& args, int port)
    {
        Stop();
        port_ = port;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
        if (!process_.waitForStarted(10000))
            return false;
        for (int i = 0; i < 400; ++i) {
            if (process_.state() != QProcess::Running)
                return false;
            if (Listening(port))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    void Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    int port() const { return port_; }
    QString Output() { return QString::fromUtf8(process_.readAll()); }

private:
    QProcess process_;
    int port_ = 0;
};

// The SMTP server. tls: "starttls", "smtps" or "none".
class SmtpPeer {
public:
    SmtpPeer(const QString& tls, const QString& user, const QString& password,
             const QString& rejectRecipient = {})
    {
        out_ = NewTempDir(QStringLiteral("smtp"));
        const auto& c = LoopbackCertificate::Get();
        // A port found free may be taken before the server binds it: then another one.
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            const int port = FreeLoopbackPort();
            started_ = process_.Start(PeerScript("smtp_peer.py"),
                                      {QStringLiteral("--port"), QString::number(port),
                                       QStringLiteral("--out"), out_, QStringLiteral("--tls"), tls,
                                       QStringLiteral("--cert"), c.cert, QStringLiteral("--key"), c.key,
                                       QStringLiteral("--user"), user, QStringLiteral("--password"), password,
                                       QStringLiteral("--reject"), rejectRecipient},
                                      port);
        }
    }

    bool started() const { return started_; }
    int port() const { return process_.port(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    // The messages received so far, in order, as the server parsed them.
    QList<QJsonObject> Messages() const
    {
        QList<QJsonObject> out;
        for (int n = 1;; ++n) {
            QFile f(QStringLiteral("%1/%2.json").arg(out_).arg(n));
            if (!f.open(QIODevice::ReadOnly))
                break;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }

private:
    PeerProcess process_;
    QString out_;
    bool started_ = false;
};

// The HTTP(S) server over a folder: /<name> the file, /cut/<name> half of it, then a drop.
class HttpPeer {
public:
    HttpPeer(const QString& root, bool tls)
    {
        for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
            const int port = FreeLoopbackPort();
            QStringList args{QStringLiteral("--port"), QString::number(port), QStringLiteral("--root"), root};
            if (tls) {
                const auto& c = LoopbackCertificate::Get();
                args << QStringLiteral("--cert") << c.cert << QStringLiteral("--key") << c.key;
            }
            base_ = QStringLiteral("%1://127.0.0.1:%2/").arg(tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port);
            started_ = process_.Start(PeerScript("http_peer.py"), args, port);
        }
    }

    bool started() const { return started_; }
    QString Url(const QString& path) const { return base_ + path; }

private:
    PeerProcess process_;
    QString base_;
    bool started_ = false;
};

// A misbehaving SMTP server on a socket of its own, in a thread of the test: Silent takes the
// connection and never greets; DropAfterEhlo greets, reads the EHLO and closes the connection.
class RawSmtpPeer {
public:
    enum class Mode { Silent, DropAfterEhlo };

    explicit RawSmtpPeer(Mode mode) : mode_(mode)
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress(0);
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawSmtpPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : clients_)
            close(fd);
        if (listen_ >= 0)
            close(listen_);
    }
    RawSmtpPeer(const RawSmtpPeer&) = delete;
    RawSmtpPeer& operator=(const RawSmtpPeer&) = delete;

    bool started() const { return port_ > 0; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    int Accepted() const { return accepted_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++accepted_;
            if (mode_ == Mode::Silent) {
                clients_.push_back(fd);   // held open, never a word
                continue;
            }
            const char greeting[] = "220 peer ESMTP\r\n";
            if (write(fd, greeting, sizeof greeting - 1) < 0) {
                close(fd);
                continue;
            }
            QByteArray line;
            char c = 0;
            while (!stop_ && !line.endsWith("\r\n")) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0)
                    continue;
                if (read(fd, &c, 1) != 1)
                    break;
                line.append(c);
            }
            close(fd);   // dropped right after the EHLO, unanswered
        }
    }

    Mode mode_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

inline QByteArray FromB64(const QJsonValue& v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

}  // namespace blankor::test
