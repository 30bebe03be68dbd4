#pragma once
// A relay on loopback between the test process and a private scheduler (cups_scheduler.h), for the
// faults of the line between them: it passes everything both ways until asked to drop the
// connection that carries the next document once the document has passed whole (the scheduler
// holds it all and goes on with it, while the client never gets its answer), and while cut off it
// closes every new connection at once, as a print service gone silent would. It ends with the
// object.
#include "platform/mail/loopback_peers.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace blankor::test {

class CupsProxy {
public:
    explicit CupsProxy(int targetPort) : target_(targetPort)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = LoopbackAddress(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 64);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~CupsProxy()
    {
        stop_ = true;
        thread_.join();
        for (Pair& p : pairs_)
            p.Close();
        close(listener_);
    }
    CupsProxy(const CupsProxy&) = delete;
    CupsProxy& operator=(const CupsProxy&) = delete;

    // The address CUPS_SERVER names it by ("localhost", as the scheduler names its queues).
    QString Server() const { return QStringLiteral("localhost:%1").arg(port_); }
    // The connection of the next document sent whole is dropped before the scheduler's answer; then
    // the relay is cut off, or goes on relaying new connections.
    void DropAfterDocument(bool thenCutOff = true)
    {
        cutOffAfterDrop_ = thenCutOff;
        dropArmed_ = true;
    }
    bool Dropped() const { return dropped_; }
    void SetCutOff(bool on) { cutOff_ = on; }
    // While on, every document's connection is dropped as the document begins: its request's header
    // reaches the scheduler, nothing of the document does (the scheduler made the job, and its
    // client never sent the document); other requests pass. DocumentsDropped counts them.
    // With thenCutOff, the relay is cut off once it has dropped one.
    void DropDocuments(bool on, bool thenCutOff = false)
    {
        cutOffAfterDocumentDrop_ = thenCutOff;
        dropDocuments_ = on;
    }
    int DocumentsDropped() const { return documentsDropped_; }
    // While on, every document stalls as it begins: its request's header reaches the scheduler,
    // nothing of the document does, and the connection stays open, unanswered, until the client
    // goes.
    void StallDocuments(bool on) { stallDocuments_ = on; }
    int DocumentsStalled() const { return documentsStalled_; }

private:
    // Follows the requests a client sends on one connection: true when the body of a request sent
    // in chunks (a document) has just ended.
    struct Requests {
        enum State { Header, Body, ChunkSize, ChunkData, ChunkEnd, Trailer } state = Header;
        QByteArray text;
        long long remaining = 0;
        bool chunkedBegun = false;  // the header of a request sent in chunks (a document) has just ended

        bool Take(char c)
        {
            switch (state) {
            case Header:
                text += c;
                if (text.endsWith("\r\n\r\n")) {
                    const QByteArray header = text.toLower();
                    text.clear();
                    if (header.contains("transfer-encoding: chunked")) {
                        state = ChunkSize;
                        chunkedBegun = true;
                    } else {
                        const int at = int(header.indexOf("content-length:"));
                        remaining = at < 0 ? 0 : header.mid(at + 15, header.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                        state = remaining > 0 ? Body : Header;
                    }
                }
                return false;
            case Body:
                if (--remaining == 0)
                    state = Header;
                return false;
            case ChunkSize:
                text += c;
                if (text.endsWith("\r\n")) {
                    bool ok = false;
                    remaining = text.left(text.size() - 2).split(';').front().trimmed().toLongLong(&ok, 16);
                    text.clear();
                    state = remaining > 0 ? ChunkData : Trailer;
                }
                return false;
            case ChunkData:
                if (--remaining == 0)
                    state = ChunkEnd;
                return false;
            case ChunkEnd:
                text += c;
                if (text.size() == 2) {
                    text.clear();
                    state = ChunkSize;
                }
                return false;
            case Trailer:
                text += c;
                if (text.endsWith("\r\n")) {
                    const bool end = text == "\r\n";
                    text.clear();
                    if (end) {
                        state = Header;
                        return true;
                    }
                }
                return false;
            }
            return false;
        }
    };

    struct Pair {
        int client = -1;
        int server = -1;
        Requests requests;
        bool dropping = false;  // the client is gone; the scheduler's answer is read and thrown away
        bool stalled = false;   // nothing more of the client's is read

        void Close()
        {
            if (client >= 0)
                close(client);
            if (server >= 0)
                close(server);
            client = server = -1;
        }
    };

    static bool WriteAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, std::size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    void Accept()
    {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        if (cutOff_) {
            close(client);
            return;
        }
        Pair p;
        p.client = client;
        p.server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = LoopbackAddress(target_);
        if (::connect(p.server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            p.Close();
            return;
        }
        pairs_.push_back(p);
    }

    // From the client to the scheduler; false once the pair is done.
    bool FromClient(Pair& p)
    {
        char buffer[65536];
        const ssize_t n = recv(p.client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        ssize_t upTo = n;
        bool documentEnded = false;
        bool documentBegun = false;
        for (ssize_t i = 0; i < n && !documentEnded && !documentBegun; ++i) {
            if (p.requests.Take(buffer[i]) && dropArmed_) {
                documentEnded = true;
                upTo = i + 1;
            }
            if (std::exchange(p.requests.chunkedBegun, false) && (dropDocuments_ || stallDocuments_)) {
                documentBegun = true;
                upTo = i + 1;
            }
        }
        if (!WriteAll(p.server, buffer, upTo))
            return false;
        if (documentBegun) {
            if (dropDocuments_) {
                ++documentsDropped_;
                if (cutOffAfterDocumentDrop_)
                    cutOff_ = true;
                return false;
            }
            ++documentsStalled_;
            p.stalled = true;
            return true;
        }
        if (documentEnded) {
            close(p.client);
            p.client = -1;
            p.dropping = true;
            dropArmed_ = false;
            cutOff_ = cutOffAfterDrop_.load();
            dropped_ = true;
        }
        return true;
    }

    // From the scheduler to the client (or away); false once the pair is done.
    bool FromServer(Pair& p)
    {
        char buffer[65536];
        const ssize_t n = recv(p.server, buffer, sizeof buffer, 0);
        if (n <= 0 || p.dropping)
            return false;
        return WriteAll(p.client, buffer, n);
    }

    void Run()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair& p : pairs_) {
                // A stalled client is watched only for its going away.
                fds.push_back({p.client, short(p.stalled ? POLLRDHUP : POLLIN), 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            std::vector<Pair> kept;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                Pair& p = pairs_[i];
                bool alive = true;
                if (p.client >= 0 && p.stalled)
                    alive = !(fds[1 + 2 * i].revents & (POLLRDHUP | POLLHUP | POLLERR));
                else if (p.client >= 0 && (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                    alive = FromClient(p);
                if (alive && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
                    alive = FromServer(p);
                if (alive)
                    kept.push_back(p);
                else
                    p.Close();
            }
            pairs_ = kept;
            if (fds[0].revents & POLLIN)
                Accept();
        }
    }

    int target_ = 0;
    int listener_ = -1;
    int port_ = 0;
    std::vector<Pair> pairs_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropArmed_{false};
    std::atomic<bool> dropped_{false};
    std::atomic<bool> cutOff_{false};
    std::atomic<bool> cutOffAfterDrop_{true};
    std::atomic<bool> dropDocuments_{false};
    std::atomic<bool> cutOffAfterDocumentDrop_{false};
    std::atomic<bool> stallDocuments_{false};
    std::atomic<int> documentsDropped_{0};
    std::atomic<int> documentsStalled_{0};
    std::thread thread_;
};

}  // namespace blankor::test
