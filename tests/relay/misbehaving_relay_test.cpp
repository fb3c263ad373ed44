// The client against relays that misbehave at the socket level: endless or oversized replies,
// connections that drop after a request, headers that trickle in.
#include "relay/internet_client.h"

#include "relay_test_support.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

using namespace tillow;
using namespace tillow::test;
using namespace std::chrono_literals;

namespace {

const std::string kUnreadable =
    "The connection service returned an unreadable reply. Update both apps and try again.";

// Listens on 127.0.0.1 and runs `handle` for every connection on a thread of its own, so a client
// may hold one connection open while it opens another.
class SocketServer {
public:
    using Handler = std::function<void(int peer)>;

    explicit SocketServer(Handler handle)
        : handle_(std::move(handle)) {
        listener_ = listenOnLoopback(port_, 8);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int peer = accept(listener_, nullptr, nullptr);
                if (peer < 0)
                    return;
                timeval wait{10, 0}; // a client that goes quiet must not hang the test
                setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
                std::lock_guard hold(mutex_);
                peers_.emplace_back([this, peer] {
                    handle_(peer);
                    close(peer);
                });
            }
        });
    }
    ~SocketServer() {
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (std::thread& peer : peers_)
            peer.join();
        close(listener_);
    }

    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/relay").arg(port_));
    }

private:
    Handler handle_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::thread> peers_;
};

// One request (head and body by Content-Length), or nothing once the client closed.
std::optional<std::string> readRequest(int peer) {
    std::string request;
    char chunk[4096];
    size_t headEnd;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::nullopt;
        request.append(chunk, size_t(got));
    }
    size_t bodyLength = 0;
    if (const size_t at = request.find("Content-Length: "); at != std::string::npos && at < headEnd)
        bodyLength = std::stoul(request.substr(at + 16));
    while (request.size() < headEnd + 4 + bodyLength) {
        const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::nullopt;
        request.append(chunk, size_t(got));
    }
    return request;
}

bool sendAll(int peer, const std::string& bytes) {
    return send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Until the client has closed its end (or the receive limit passed).
void awaitClose(int peer) {
    char chunk[4096];
    while (recv(peer, chunk, sizeof chunk, 0) > 0) {
    }
}

std::string okReply(const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const Profile& someone() {
    static const Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("fox"), 0));
    return own;
}

class MisbehavingRelay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dropProxies(); }
    const QString token = tokenOf('m');

    // What a sync meets against a relay that serves each connection so; `sent` counts what it
    // got out, all of it once this returns.
    std::string syncFailure(const std::function<void(int, std::atomic<qint64>&)>& serve,
                            std::atomic<qint64>& sent, InternetLimits limits) const {
        SocketServer server([&](int peer) { serve(peer, sent); });
        limits.request = 20s; // far beyond what the refusal may take
        limits.exchange = 25s;
        InternetClient client(server.url(), limits);
        return failureOf([&] { client.sync(token); });
    }
};

} // namespace

// An endless or oversized reply is cut off at the cap, without reading (or waiting for) the rest.
TEST_F(MisbehavingRelay, RepliesBeyondTheCapAreRefusedUnread) {
    constexpr qint64 cap = 1 << 20;
    struct Case {
        const char* what;
        std::function<void(int, std::atomic<qint64>&)> serve;
    };
    const std::string pad(1000, 'p');
    const Case cases[] = {
        {"endless body",
         [](int peer, std::atomic<qint64>& sent) {
             readRequest(peer);
             const std::string chunk(1 << 16, '[');
             if (!sendAll(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"))
                 return;
             while (sendAll(peer, chunk))
                 sent += qint64(chunk.size());
         }},
        {"announced length beyond the cap",
         [](int peer, std::atomic<qint64>&) {
             readRequest(peer);
             sendAll(peer, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           "Content-Length: 1000000000000\r\n\r\n[");
             awaitClose(peer); // and then nothing: only the announcement can tell
         }},
        {"endless headers",
         [&pad](int peer, std::atomic<qint64>& sent) {
             readRequest(peer);
             if (!sendAll(peer, "HTTP/1.1 200 OK\r\n"))
                 return;
             while (sendAll(peer, "X-Pad: " + pad + "\r\n"))
                 sent += qint64(pad.size() + 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<qint64> sent{0};
        InternetLimits limits;
        limits.replyBytes = cap;
        EXPECT_EQ(syncFailure(c.serve, sent, limits), kUnreadable);
        // Only what the sockets' buffers held went out beyond the cap.
        EXPECT_LT(sent.load(), 32 * cap);
    }
    EXPECT_EQ(InternetLimits().replyBytes, 64 * 1024 * 1024);
}

// Of an error reply at most 64 KB is read: a longer body, endless or announced, stops the
// exchange there with the status sentence, while a short one still speaks for itself.
TEST_F(MisbehavingRelay, AnErrorBodyIsReadUpTo64KB) {
    constexpr qint64 body = 63 * 1024 * 1024;
    const std::string chunk(1 << 16, ' ');
    const std::string longText(60 * 1024, 'e');
    struct Case {
        const char* what;
        std::function<void(int, std::atomic<qint64>&)> serve;
        std::string failure;
    };
    const std::string status = "Connection service returned 500. Please try again.";
    const Case cases[] = {
        {"announced 63 MB",
         [&](int peer, std::atomic<qint64>& sent) {
             readRequest(peer);
             if (!sendAll(peer, "HTTP/1.1 500 Oops\r\nContent-Type: application/json\r\n"
                                "Content-Length: " +
                                    std::to_string(body) + "\r\n\r\n{\"error\":\""))
                 return;
             for (qint64 left = body; left > 0 && sendAll(peer, chunk);
                  left -= qint64(chunk.size()))
                 sent += qint64(chunk.size());
         },
         status},
        {"endless",
         [&](int peer, std::atomic<qint64>& sent) {
             readRequest(peer);
             if (!sendAll(peer, "HTTP/1.1 500 Oops\r\nContent-Type: application/json\r\n\r\n"
                                "{\"error\":\""))
                 return;
             while (sendAll(peer, chunk))
                 sent += qint64(chunk.size());
         },
         status},
        {"60 KB of JSON",
         [&](int peer, std::atomic<qint64>&) {
             readRequest(peer);
             const std::string text = "{\"error\":\"" + longText + "\"}";
             sendAll(peer, "HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\n"
                           "Content-Length: " +
                               std::to_string(text.size()) + "\r\n\r\n" + text);
         },
         std::string(500, 'e') + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<qint64> sent{0};
        EXPECT_EQ(syncFailure(c.serve, sent, InternetLimits()), c.failure);
        // Only what the sockets' buffers held went out: never the whole body.
        EXPECT_LT(sent.load(), body / 2);
    }
}

// A reply as large as the cap allows is still read.
TEST_F(MisbehavingRelay, AReplyUpToTheCapIsRead) {
    const std::string body = snapshotText(someone());
    const std::string reply = okReply(body);
    SocketServer server([&](int peer) {
        readRequest(peer);
        sendAll(peer, reply);
    });
    InternetLimits limits;
    limits.replyBytes = qint64(reply.size());
    InternetClient client(server.url(), limits);
    EXPECT_EQ(client.sync(token).profile, someone());
}

// A POST, PUT or DELETE whose connection drops without an answer may have taken effect: it is
// never sent a second time, even when it went out on a connection kept from an earlier request.
TEST_F(MisbehavingRelay, UnsafeRequestsAreNeverSentTwice) {
    struct Case {
        const char* line;
        std::function<void(InternetClient&, const QString&)> call;
    };
    const QUuid other = newUuid();
    const Case cases[] = {
        {"POST /functions/v1/relay/v1/register ",
         [](InternetClient& c, const QString& t) { c.registerProfile(someone(), t); }},
        {"PUT /functions/v1/relay/v1/profile ",
         [](InternetClient& c, const QString& t) { c.update(someone(), t); }},
        {"POST /functions/v1/relay/v1/connect ",
         [](InternetClient& c, const QString& t) { c.connect(QStringLiteral("CODE"), t); }},
        {"POST /functions/v1/relay/v1/moments ",
         [&](InternetClient& c, const QString& t) {
             c.send(newUuid(), other, Gesture::wave, QStringLiteral("hi"), t);
         }},
        {"DELETE /functions/v1/relay/v1/connections/",
         [&](InternetClient& c, const QString& t) { c.disconnect(other, t); }},
        {"DELETE /functions/v1/relay/v1/account ",
         [](InternetClient& c, const QString& t) { c.deleteAccount(t); }},
    };
    const std::string synced = okReply(snapshotText(someone()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::mutex mutex;
        std::vector<std::string> requests;
        {
            // GETs are answered on a kept-alive connection; anything else is read and dropped.
            SocketServer server([&](int peer) {
                while (auto request = readRequest(peer)) {
                    {
                        std::lock_guard hold(mutex);
                        requests.push_back(*request);
                    }
                    if (request->rfind("GET ", 0) != 0 || !sendAll(peer, synced))
                        return;
                }
            });
            InternetClient client(server.url());
            client.sync(token); // leaves a connection to reuse
            EXPECT_THROW(c.call(client, token), TransportFailure);
            EXPECT_EQ(client.sync(token).profile, someone()); // reads go on as before
        }
        int sentTimes = 0;
        for (const std::string& request : requests)
            sentTimes += request.rfind(c.line, 0) == 0;
        EXPECT_EQ(sentTimes, 1);
    }
}

// The stall limit counts every byte received: headers that arrive slowly but steadily are
// progress, and a silence in the middle of them is still a stall.
TEST_F(MisbehavingRelay, HeadersCountAsProgress) {
    const std::string body = snapshotText(someone());
    InternetLimits limits;
    limits.request = 2000ms;
    limits.exchange = 30s;
    {
        // Forty header lines a tenth of a second apart: twice the stall limit before the body.
        SocketServer server([&](int peer) {
            readRequest(peer);
            sendAll(peer, "HTTP/1.1 200 OK\r\n");
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(100ms);
                if (!sendAll(peer, "X-Slow-" + std::to_string(i) + ": yes\r\n"))
                    return;
            }
            sendAll(peer, okReply(body).substr(17));
        });
        InternetClient client(server.url(), limits);
        EXPECT_EQ(client.sync(token).profile, someone());
    }
    {
        SocketServer server([&](int peer) {
            readRequest(peer);
            sendAll(peer, "HTTP/1.1 200 OK\r\nX-First: 1\r\n");
            awaitClose(peer);
        });
        limits.request = 500ms;
        InternetClient client(server.url(), limits);
        try {
            client.sync(token);
            FAIL() << "a silent relay answered";
        } catch (const TransportFailure& failure) {
            EXPECT_EQ(failure.curlCode(), CURLE_OPERATION_TIMEDOUT);
        }
    }
}
