/*
 * Drives InternetClient over real loopback HTTP and checks both sides of the exchange: what went
 * out on the wire, and what the caller got back as a snapshot or a failure. A typical test scripts
 * a reply, makes the client call meant for it, then reads the relay's recorded requests in arrival
 * order, so the indexes used in checks depend on the order of the calls. Fixture tests share one
 * relay between a plain client and long-polling ones. The others build their own relay, a bare
 * socket server or a port with no listener, where the fixture's setup would not do.
 */
#include "relay/internet_client.h"

#include "relay_test_support.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>

#include <curl/curl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

using namespace tillow;
using namespace tillow::test;
using namespace std::chrono_literals;

namespace {

// The inherited client talks to a host that does not long-poll, so a test that needs long polling
// makes a second client with longPolling(). Both reach the same relay, which lets one change an
// account while the other waits on it.
class ClientTest : public RelayFixture {
protected:
    // A client that long-polls: a host with the provider's suffix, resolved to the test relay.
    std::unique_ptr<InternetClient> longPolling(InternetLimits limits = {}) {
        const std::string host = "relay" + longPollingHostSuffix().toStdString();
        const QUrl url(QString::fromStdString(
            "http://" + host + ":" + std::to_string(relay.port()) + "/functions/v1/relay"));
        // The last argument is in libcurl's host:port:address form, which answers the name without
        // DNS. An entry counts for its exact host and port, so both must match the URL above.
        return std::make_unique<InternetClient>(
            url, limits,
            std::vector<std::string>{host + ":" + std::to_string(relay.port()) + ":127.0.0.1"});
    }

    // Call this before the request it is meant for; an unscripted request gets the relay's own
    // answer. The status and content type are sent as given, so a test can pair an error status
    // with HTML or a success with text that is not JSON.
    void script(const char* method, const char* path, int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {},
                std::string contentType = "application/json") {
        ScriptedReply reply;
        reply.method = method;
        reply.path = path;
        reply.status = status;
        reply.body = std::move(body);
        reply.headers = std::move(headers);
        reply.contentType = std::move(contentType);
        relay.script(std::move(reply));
    }

    // Returns copies in arrival order, so sent[1] is the second sync whatever other requests came
    // between.
    std::vector<RecordedRequest> syncs() const {
        std::vector<RecordedRequest> found;
        for (const auto& r : relay.requests())
            if (r.path == "v1/sync")
                found.push_back(r);
        return found;
    }
};

} // namespace

// No reply is scripted, so the relay has to accept each step. Both profiles are registered first
// because connect needs B's code and send and disconnect need B's id; the account is deleted last
// because the earlier calls use its token.
TEST_F(ClientTest, EveryOperationSendsItsMethodPathAndHeaders) {
    Profile a(QStringLiteral("A"), Avatar::preset(QStringLiteral("human-1"), 0));
    Profile b(QStringLiteral("B"), Avatar::preset(QStringLiteral("dragon"), 1));
    client.registerProfile(a, tokenA);
    const InternetSnapshot bs = client.registerProfile(b, tokenB);
    client.sync(tokenA);
    client.update(a, tokenA);
    client.connect(bs.profile.code, tokenA);
    client.send(newUuid(), b.id, Gesture::wave, QStringLiteral("hi"), tokenA);
    client.disconnect(b.id, tokenA);
    client.deleteAccount(tokenA);

    // Listed in the order of the calls above. The request at index 1 is B's registration and the
    // one call made with tokenB, which is why the token check below singles it out.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"POST", "v1/register"},
        {"POST", "v1/register"},
        {"GET", "v1/sync"},
        {"PUT", "v1/profile"},
        {"POST", "v1/connect"},
        {"POST", "v1/moments"},
        {"DELETE", "v1/connections/" + uuidText(b.id).toStdString()},
        {"DELETE", "v1/account"},
    };
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const RecordedRequest& r = requests[i];
        SCOPED_TRACE(r.method + " " + r.path);
        EXPECT_EQ(r.method, expected[i].first);
        EXPECT_EQ(r.path, expected[i].second);
        const QString token = i == 1 ? tokenB : tokenA;
        EXPECT_EQ(r.header("Authorization"), "Bearer " + token.toStdString());
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("Accept"), "application/json");
        // This client does not long-poll, so even its sync carries no revision. Expect is checked
        // because libcurl can add "Expect: 100-continue" to an upload by itself.
        EXPECT_FALSE(r.header("X-TM-Revision"));
        EXPECT_FALSE(r.header("Cookie"));
        EXPECT_FALSE(r.header("Expect"));
        if (r.method == "GET" || r.method == "DELETE") {
            EXPECT_TRUE(r.body.empty());
        }
    }
}

TEST_F(ClientTest, BodiesCarryExactlyTheProtocolsMembers) {
    Profile a(QStringLiteral("A"), Avatar::preset(QStringLiteral("human-1"), 0));
    // A quarter of a second is exact in binary, so a lost fraction would show. The relay's form
    // adds 978307200 to the stored value: 700000000.25 goes out as 1678307200.25.
    a.stateUntil = Date{700000000.25};
    client.registerProfile(a, tokenA);
    Profile b(QStringLiteral("B"), Avatar::preset(QStringLiteral("fox"), 0));
    const QString code = client.registerProfile(b, tokenB).profile.code;
    // Lower case and outer spaces make any tidying by the client visible in the recorded body. The
    // relay has to accept this form, since a refusal would throw out of connect and end the test.
    const QString typed = QStringLiteral(" ") + code.toLower() + QStringLiteral(" ");
    client.connect(typed, tokenA);
    const QUuid momentID = newUuid();
    client.send(momentID, b.id, Gesture::idle, QStringLiteral("héllo “x”"), tokenA);

    const auto requests = relay.requests();
    const Json profile = parsed(requests[0].body);
    EXPECT_EQ(profile.size(), 10u);
    EXPECT_DOUBLE_EQ(profile["stateUntil"].get<double>(), 700000000.25 + 978307200.0);
    EXPECT_EQ(profile, toJson(a, DateCoding::Relay));

    // The code travels exactly as typed: no trimming, no change of case.
    EXPECT_EQ(parsed(requests[2].body), Json::parse(R"({"code":")" + typed.toStdString() + "\"}"));

    // Requests 0 and 1 are the registrations and 2 is the connect, so the moment is number 3.
    // Comparing a set of keys catches an extra member as well as a missing one, without depending
    // on their order.
    const Json moment = parsed(requests[3].body);
    ASSERT_TRUE(moment.is_object());
    std::set<std::string> keys;
    for (const auto& item : moment.items()) {
        keys.insert(item.key());
        EXPECT_TRUE(item.value().is_string()) << item.key();
    }
    EXPECT_EQ(keys, (std::set<std::string>{"id", "recipient", "gesture", "text"}));
    EXPECT_EQ(moment["id"], uuidText(momentID).toStdString());
    EXPECT_EQ(moment["recipient"], uuidText(b.id).toStdString());
    EXPECT_EQ(moment["gesture"], "idle");
    EXPECT_EQ(moment["text"], "héllo “x”");
}

TEST_F(ClientTest, StatusRulesAndErrorBodies) {
    struct Case {
        int status;
        std::string body;
        std::string contentType;
        std::string message;
    };
    const auto numbered = [&](int status) {
        return "Connection service returned " + std::to_string(status) + ". Please try again.";
    };
    // A relay's own text is shown up to 500 user-perceived characters, then "…".
    const std::string ellipsis = "\u2026";
    // One short of the limit, so whatever follows lands on the 500th place. With "x" the text is
    // exactly 500 and stays whole; with "xy" it is 501, so the y gives way to the ellipsis. The
    // accented e and the emoji each take that one place although they are more than one UTF-16
    // unit.
    const std::string x499(499, 'x');
    const auto error = [](const std::string& text) { return R"({"error":")" + text + R"("})"; };
    // The JSON around an error text adds 12 bytes. So 60000 z's make a body of 60012 bytes, which
    // is read and then cut to 500 characters, while 65536 z's make 65548 bytes, over the 64 KB
    // limit. A further member is fine if it is a string, as "detail" is, but the number in "retry"
    // makes the whole body count as having no usable text.
    const std::vector<Case> cases = {
        {409, R"({"error":"That code has expired."})", "application/json",
         "That code has expired."},
        {409, error(x499 + "x"), "application/json", x499 + "x"},
        {409, error(x499 + "xy"), "application/json", x499 + "x" + ellipsis},
        {500, error(std::string(60000, 'z')), "application/json", std::string(500, 'z') + ellipsis},
        // Of an error body at most 64 KB is read: a longer one gets the status sentence.
        {500, error(std::string(64 * 1024, 'z')), "application/json", numbered(500)},
        // The cut never splits a character: an accent stays with its letter, a pair stays whole.
        {409, error(x499 + "e\u0301tc"), "application/json", x499 + "e\u0301" + ellipsis},
        {409, error(x499 + "\U0001F600!"), "application/json", x499 + "\U0001F600" + ellipsis},
        {400, R"({"detail":"x","error":"Nope"})", "application/json", "Nope"},
        {409, R"({"error":"Nope","retry":3})", "application/json", numbered(409)},
        {409, R"(["error"])", "application/json", numbered(409)},
        {403, "", "application/json", numbered(403)},
        {404, R"({"message":"x"})", "application/json", numbered(404)},
        {500, "<html><body>Internal error</body></html>", "text/html", numbered(500)},
        {304, "", "application/json", numbered(304)},
        {200, "not json", "text/plain",
         "The connection service returned an unreadable reply. Update both apps and try again."},
        {200, R"({"profile":{}})", "application/json",
         "The connection service returned an unreadable reply. Update both apps and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        script("POST", "v1/connect", c.status, c.body, {}, c.contentType);
        EXPECT_EQ(failureOf([&] { client.connect(QStringLiteral("X"), tokenA); }), c.message);
    }
}

TEST_F(ClientTest, SuccessIsAny2xxAndRepliesAreReadByTheirOwnRules) {
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    // 201 stands in for the success codes other than 200. The cookie is offered on the first
    // reply, so the later requests of this same client would show it if it were kept.
    script("POST", "v1/register", 201, snapshotText(own), {{"Set-Cookie", "session=1; Path=/"}});
    EXPECT_EQ(client.registerProfile(own, tokenA).profile.id, own.id);

    // The reply must have a "deleted" member that is a boolean, but its value is not judged: false
    // passes, while a missing member or the string "yes" is unreadable.
    script("DELETE", "v1/account", 200, R"({"deleted":false})");
    EXPECT_NO_THROW(client.deleteAccount(tokenA));
    const std::string unreadable =
        "The connection service returned an unreadable reply. Update both apps and try again.";
    script("DELETE", "v1/account", 200, R"({"gone":true})");
    EXPECT_EQ(failureOf([&] { client.deleteAccount(tokenA); }), unreadable);
    script("DELETE", "v1/account", 200, R"({"deleted":"yes"})");
    EXPECT_EQ(failureOf([&] { client.deleteAccount(tokenA); }), unreadable);

    for (const auto& r : relay.requests())
        EXPECT_FALSE(r.header("Cookie")); // a cookie offered is never sent back

    script("POST", "v1/moments", 200, R"({"moment":{"id":"x"}})");
    EXPECT_EQ(
        failureOf([&] { client.send(newUuid(), newUuid(), Gesture::hug, QString(), tokenA); }),
        unreadable);
}

TEST_F(ClientTest, ReplaysTheLastSyncOn304OnlyAfterARevision) {
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    // Nothing has been stored for this token yet, so a 304 has nothing to stand for and must fail
    // like another bad status.
    script("GET", "v1/sync", 304, "");
    EXPECT_EQ(failureOf([&] { client.sync(tokenA); }),
              "Connection service returned 304. Please try again.");

    // A client that does not long-poll still records what the relay sends.
    script("GET", "v1/sync", 200, snapshotText(own), {{"X-TM-Revision", "r7"}});
    // Stores the snapshot and its revision under tokenA. The next 304 for that token returns this
    // snapshot, although its own body is empty.
    client.sync(tokenA);
    script("GET", "v1/sync", 304, "");
    EXPECT_EQ(client.sync(tokenA).profile, own);
    // The cache is per token, and a 304 elsewhere is a plain failure.
    script("GET", "v1/sync", 304, "");
    EXPECT_EQ(failureOf([&] { client.sync(tokenB); }),
              "Connection service returned 304. Please try again.");
    script("PUT", "v1/profile", 304, "");
    EXPECT_EQ(failureOf([&] { client.update(own, tokenA); }),
              "Connection service returned 304. Please try again.");

    // The stored "r7" lets this client replay a snapshot but is not sent, since sending it is kept
    // for hosts that long-poll.
    for (const auto& r : syncs())
        EXPECT_FALSE(r.header("X-TM-Revision"));
}

TEST_F(ClientTest, LongPollingHostsSendTheLastRevision) {
    auto polling = longPolling();
    ASSERT_TRUE(polling->usesLongPolling());
    EXPECT_FALSE(client.usesLongPolling());
    // The longer limit belongs to sync on a long-polling host, where the relay may hold the
    // request open. Other paths on that host, and sync elsewhere, keep the ordinary 15 seconds.
    EXPECT_EQ(polling->timeoutFor(QStringLiteral("v1/sync")), 35s);
    EXPECT_EQ(polling->timeoutFor(QStringLiteral("v1/register")), 15s);
    EXPECT_EQ(client.timeoutFor(QStringLiteral("v1/sync")), 15s);

    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    Moment good;
    good.recipient = own.id;
    good.gesture = Gesture::hug;
    // The header name is in lower case here and in mixed case below; both must be recognised, as
    // HTTP header names ignore case.
    script("GET", "v1/sync", 200, snapshotText(own, {}, {good}), {{"x-tm-revision", "rev one"}});
    polling->sync(tokenA);

    // Unreadable: a moment names no gesture. Neither its revision nor its body is kept.
    Json bad = parsed(snapshotText(own, {}, {good}));
    bad["moments"][0]["gesture"] = "moonwalk";
    script("GET", "v1/sync", 200, bad.dump(), {{"X-TM-Revision", "rev bad"}});
    EXPECT_EQ(failureOf([&] { polling->sync(tokenA); }),
              "The connection service returned an unreadable reply. Update both apps and try "
              "again.");

    // A 304 may bring a newer revision without a body. The client must keep the snapshot from "rev
    // one" but send "rev two" from now on, which sent[4] checks.
    script("GET", "v1/sync", 304, "", {{"X-TM-Revision", "rev two"}});
    const InternetSnapshot replayed = polling->sync(tokenA);
    ASSERT_EQ(replayed.moments.size(), 1);
    EXPECT_EQ(replayed.moments[0].id, good.id);

    script("GET", "v1/sync", 304, "");
    EXPECT_EQ(failureOf([&] { polling->sync(tokenB); }),
              "Connection service returned 304. Please try again.");
    // Registering with the same token between two syncs must neither clear the stored revision nor
    // carry it along.
    polling->registerProfile(own, tokenA);
    script("GET", "v1/sync", 200, snapshotText(own));
    polling->sync(tokenA);

    // In order: the first sync, the unreadable one, the 304 with "rev two", the one with tokenB,
    // and the last. sent[2] still shows "rev one", which proves that the unreadable reply's
    // revision was dropped.
    const auto sent = syncs();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_FALSE(sent[0].header("X-TM-Revision"));
    EXPECT_EQ(sent[1].header("X-TM-Revision"), "rev one");
    EXPECT_EQ(sent[2].header("X-TM-Revision"), "rev one");
    EXPECT_FALSE(sent[3].header("X-TM-Revision")); // another token
    EXPECT_EQ(sent[4].header("X-TM-Revision"), "rev two");
    for (const auto& r : relay.requests())
        if (r.path != "v1/sync") {
            EXPECT_FALSE(r.header("X-TM-Revision")) << r.path;
        }
}

TEST_F(ClientTest, LongPollAgainstTheRelaysOwnRevisions) {
    relay.setRevisions(true);
    auto polling = longPolling();
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    polling->registerProfile(own, tokenA);
    const InternetSnapshot first = polling->sync(tokenA);

    // Nothing changes while the poll is held: the relay answers 304 and the cache answers us.
    std::thread change([&] {
        // Gives the second sync below time to reach the relay and be held before the rename, which
        // goes through the other client with the same token.
        std::this_thread::sleep_for(300ms);
        Profile renamed = own;
        renamed.name = QStringLiteral("Renamed");
        client.update(renamed, tokenA);
    });
    const auto started = std::chrono::steady_clock::now();
    const InternetSnapshot second = polling->sync(tokenA); // held until the rename
    change.join();
    // The bound is below the 300 ms sleep because the clock starts after the thread does, so part
    // of the sleep may already be over. A relay that answered at once would come in far under it.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
    EXPECT_EQ(first.profile.name, QStringLiteral("Me"));
    EXPECT_EQ(second.profile.name, QStringLiteral("Renamed"));
}

TEST(ClientRelayHold, HeldPollWithoutChangeReplaysTheCache) {
    dropProxies();
    TestRelay::Options options;
    options.revisions = true;
    options.longPollHold = 200ms;
    TestRelay relay(options);
    const std::string host = "poll" + longPollingHostSuffix().toStdString();
    InternetClient polling(
        QUrl(QString::fromStdString("http://" + host + ":" + std::to_string(relay.port()) +
                                    "/functions/v1/relay")),
        {}, {host + ":" + std::to_string(relay.port()) + ":127.0.0.1"});
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    const QString token = tokenOf('c');
    polling.registerProfile(own, token);
    const InternetSnapshot first = polling.sync(token);
    // Nothing changes during the 200 ms hold, so the result has to equal the first snapshot. This
    // is the third request after the registration and the first sync, hence index 2 below.
    const InternetSnapshot again = polling.sync(token);
    EXPECT_EQ(again.profile, first.profile);
    const auto requests = relay.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].header("X-TM-Revision"));
}

TEST(ClientTransport, NothingListeningFailsWithLibcurlsDescription) {
    dropProxies();
    // A port that was free a moment ago.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind and getsockname reads it back.
    // The socket never listens and is closed before the client tries, so the connection is
    // refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    const int port = ntohs(address.sin_port);

    InternetClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/functions/v1/relay").arg(port)));
    const QString token = tokenOf('d');
    try {
        client.sync(token);
        FAIL() << "no failure";
    } catch (const TransportFailure& failure) {
        EXPECT_EQ(failure.curlCode(), CURLE_COULDNT_CONNECT);
        EXPECT_TRUE(failure.message().contains(QStringLiteral("connect"), Qt::CaseInsensitive))
            << failure.what();
        // Failure texts may be shown or logged, so the credential must not appear in them.
        EXPECT_FALSE(failure.message().contains(token));
    }
}

TEST_F(ClientTest, StallsFailWithinTheLimits) {
    // The exchange limit is well above the other two, so that in the first cases a timeout can
    // come from the idle limits alone.
    InternetLimits limits;
    limits.request = 1000ms;
    limits.longPoll = 2500ms;
    limits.exchange = 6000ms;
    InternetClient quick(urlOf(relay), limits);
    auto polling = longPolling(limits);
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    // The late reply is a valid snapshot, so a client that waits long enough succeeds and one that
    // fails does so because of the delay.
    const auto stall = [&](const char* path, std::chrono::milliseconds delay) {
        ScriptedReply reply;
        reply.path = path;
        reply.body = snapshotText(own);
        reply.delay = delay;
        relay.script(reply);
    };
    const auto timed = [](auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::steady_clock::now() - start;
    };

    // Idle progress is checked about once a second, so a 1 s limit fires within 1 to 2 s.
    stall("v1/register", 4000ms);
    int code = 0;
    const auto silent = timed([&] {
        try {
            quick.registerProfile(own, tokenOf('e'));
        } catch (const TransportFailure& failure) {
            code = failure.curlCode();
            // The idle limit gives libcurl's general timeout text, while the exchange limit
            // further down is recognised by "timed out after". The difference shows which of them
            // fired.
            EXPECT_EQ(failure.message().toStdString(),
                      curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
        }
    });
    EXPECT_EQ(code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_GE(silent, 900ms);
    EXPECT_LT(silent, 3000ms);

    // The long poll may sit silent for longer than an ordinary request.
    stall("v1/sync", 1500ms);
    // 1500 ms of silence is over the 1000 ms for ordinary requests but under the 2500 ms for a
    // long poll. The plain client next gets the ordinary limit for the same path and fails.
    EXPECT_NO_THROW(polling->sync(tokenOf('e')));
    stall("v1/sync", 4000ms);
    EXPECT_THROW(quick.sync(tokenOf('e')), TransportFailure);

    // The whole exchange has its own, harder limit.
    limits.longPoll = 5000ms;
    limits.exchange = 1200ms;
    auto capped = longPolling(limits);
    stall("v1/sync", 3000ms);
    std::string message;
    const auto whole = timed([&] { message = failureOf([&] { capped->sync(tokenOf('e')); }); });
    EXPECT_NE(message.find("timed out after"), std::string::npos) << message;
    EXPECT_LT(whole, 2500ms);
}

TEST_F(ClientTest, FailuresSurviveQtConcurrent) {
    script("POST", "v1/connect", 409, R"({"error":"Already connected."})");
    QFuture<InternetSnapshot> future =
        QtConcurrent::run([this] { return client.connect(QStringLiteral("CODE"), tokenA); });
    try {
        // QFuture rethrows here what the worker threw. Catching the concrete type shows that the
        // failure crosses threads with its type and message, not as a general exception.
        future.waitForFinished();
        FAIL() << "no failure";
    } catch (const InternetFailure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Already connected."));
    }

    InternetClient nowhere(QUrl(QStringLiteral("http://127.0.0.1:1/functions/v1/relay")));
    QFuture<InternetSnapshot> transport = QtConcurrent::run([&] { return nowhere.sync(tokenA); });
    try {
        transport.waitForFinished();
        FAIL() << "no failure";
    } catch (const TransportFailure& failure) {
        EXPECT_FALSE(failure.message().isEmpty());
        // This is the default text of the base class in common standard libraries, so getting it
        // would mean that what() had lost the message.
        EXPECT_STRNE(failure.what(), "std::exception");
    }
}

TEST_F(ClientTest, ManyThreadsShareOneClient) {
    std::vector<std::thread> threads;
    // Counted atomically and read after the joins. Each thread has its own token and profile, so a
    // reply that reached the wrong thread would show as a wrong id: 8 threads with 10 syncs each
    // must give 80.
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const QString token = tokenOf(char('0' + t));
            Profile own(QStringLiteral("P%1").arg(t), Avatar::preset(QStringLiteral("fox"), 0));
            client.registerProfile(own, token);
            for (int i = 0; i < 10; ++i)
                if (client.sync(token).profile.id == own.id)
                    ++ok;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ok, 80);
    EXPECT_EQ(relay.accountCount(), 8u);
}

TEST(ClientSettings, BuiltInRelayLongPolls) {
    EXPECT_EQ(longPollingHostSuffix().size(), 12);
    // The leading dot makes the suffix match whole host labels, so a name that merely ends in the
    // same letters does not long-poll.
    EXPECT_TRUE(longPollingHostSuffix().startsWith(QLatin1Char('.')));
    EXPECT_EQ(internetServiceURL().scheme(), QStringLiteral("https"));
    EXPECT_EQ(internetServiceURL().path(), QStringLiteral("/functions/v1/relay"));
    // The built-in address is a reserved name until the project runs its own relay; hosts under
    // the provider's suffix long-poll.
    EXPECT_EQ(InternetClient(internetServiceURL()).usesLongPolling(),
              internetServiceURL().host().endsWith(longPollingHostSuffix()));
    // Changing just the host of the built-in URL is enough to turn long polling on.
    QUrl hosted = internetServiceURL();
    hosted.setHost(QStringLiteral("relay") + longPollingHostSuffix());
    EXPECT_TRUE(InternetClient(hosted).usesLongPolling());
    EXPECT_FALSE(InternetClient(QUrl(QStringLiteral("file:///tmp/relay"))).usesLongPolling());
}

// Answers each connection on 127.0.0.1 with the next canned response and keeps the raw requests:
// the test relay's parser drops headers with an empty value, which is what this needs to see.
class RawServer {
public:
    // The socket listens and port_ is set before the thread starts, so port() is valid and a
    // client can connect as soon as the constructor returns. The thread comes last because it uses
    // those members.
    explicit RawServer(std::vector<std::string> answers) {
        listener_ = listenOnLoopback(port_, 4);
        timeval wait{5, 0}; // a client that never comes must not hang the test
        setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        thread_ = std::thread([this, answers = std::move(answers)] {
            for (const std::string& answer : answers) {
                // Each answer takes a connection of its own, so the canned responses must say
                // "Connection: close". When the wait runs out, accept fails and the remaining
                // answers are dropped.
                const int peer = accept(listener_, nullptr, nullptr);
                if (peer < 0)
                    break;
                std::string request;
                char chunk[4096];
                // Reads up to the blank line that ends the headers, which may take several calls.
                // A body is not waited for, so this suits requests without one, such as sync.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t got = recv(peer, chunk, sizeof chunk, 0);
                    if (got <= 0)
                        break;
                    request.append(chunk, std::size_t(got));
                }
                requests_.push_back(request);
                send(peer, answer.data(), answer.size(), 0);
                close(peer);
            }
        });
    }
    ~RawServer() {
        // requests() may have joined the thread already. Otherwise it must be joined here, since
        // destroying a running std::thread ends the program, and the listener has to stay open
        // until the thread is done with it.
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Waits until every answer has gone out.
    std::vector<std::string> requests() {
        // The join also makes requests_ readable without a lock, as the thread has finished
        // writing. A finished thread can't be joined again, so call this once per server.
        thread_.join();
        return requests_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::string> requests_;
};

TEST(ClientRevision, AnEmptyRevisionIsStillSentBack) {
    dropProxies();
    Profile own(QStringLiteral("Me"), Avatar::preset(QStringLiteral("human-2"), 0));
    const std::string body = snapshotText(own);
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-TM-Revision:\r\n"
                           "Connection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string unchanged = "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n";
    std::vector<std::string> requests;
    {
        RawServer server({ok, unchanged});
        const std::string host = "raw" + longPollingHostSuffix().toStdString();
        const std::string port = std::to_string(server.port());
        InternetClient polling(QUrl(QString::fromStdString("http://" + host + ":" + port + "/r")),
                               {}, {host + ":" + port + ":127.0.0.1"});
        polling.sync(tokenOf('a'));
        EXPECT_EQ(polling.sync(tokenOf('a')).profile, own); // the empty revision was kept
        // Taken while the server still exists, and after both polls, because it waits for both
        // answers to go out.
        requests = server.requests();
    }
    ASSERT_EQ(requests.size(), 2u);
    // No header and an empty one mean different things: before the first reply there is no
    // revision to send, afterwards there is one with no text. The line break in the second search
    // makes sure the name starts a header line.
    EXPECT_EQ(requests[0].find("X-TM-Revision"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nX-TM-Revision:"), std::string::npos) << requests[1];
}

// A token read back from the keychain is used as it is, but never as a way to add headers.
TEST_F(ClientTest, ATokenThatWouldAddHeadersNeverGoesOut) {
    // A line break would end the Authorization header and let the rest pass as a header of its
    // own. A lone newline and a tab inside the text are refused too, and the fixed message does
    // not repeat the token.
    for (const QString& token : {tokenA + QStringLiteral("\r\nX-Injected: 1"),
                                 tokenA + QStringLiteral("\n"), QStringLiteral("a\tb")})
        EXPECT_EQ(failureOf([&] { client.sync(token); }),
                  "The device credential is not a valid header.");
    // The check comes before anything is sent, so the relay must not have seen even a partial
    // request.
    EXPECT_TRUE(relay.requests().empty());
}
