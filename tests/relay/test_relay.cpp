/*
 * Runs a small relay inside the test process, so a client can be exercised over real HTTP on
 * 127.0.0.1. GET, POST, PUT and DELETE requests all enter State::handle, which records the
 * request, applies delays, tries the scripted replies and only then checks the bearer token and
 * applies the account rules. One mutex guards accounts, script and record, and one condition
 * variable announces account changes and shutdown, which is how a held sync wakes. A watchdog
 * thread does the actual stopping; stop() merely asks for it, and wait() returns once it is done.
 */
#include "relay/test_relay.h"

#include "model/json.h"

#include <httplib.h>

#include <QList>

#include <algorithm>
#include <stdexcept>

namespace tillow::test {

namespace {

using Clock = std::chrono::steady_clock;

// What the relay holds for one device. The code and connections kept here are the ones that count:
// published() puts them over whatever the device sent inside `profile`.
struct Account {
    std::string token;
    Profile profile;
    QString code;
    QList<QUuid> connections; // profile ids, both ways
    QList<Moment> moments;    // addressed to this account
    std::uint64_t revision = 1;
};

struct Answer {
    int status = 200;
    Json body;
};

Answer failure(int status, const char* message) {
    Json body = Json::object();
    body["error"] = message;
    return {status, body};
}

// Twenty characters, each picked by one random byte modulo the 32 letters and digits: byte 43
// gives 43 % 32 = 11, an M. Two UUIDs are joined because one has only 16 bytes. The alphabet is
// upper case only, which connect() relies on when it upper-cases what the user typed.
QString newRelayCode() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    const QByteArray random = QUuid::createUuid().toRfc4122() + QUuid::createUuid().toRfc4122();
    for (int i = 0; i < 20; ++i)
        code.append(QLatin1Char(alphabet[quint8(random[i]) % 32]));
    return code;
}

// Sizes are compared first because this form of std::equal would read past the end of a shorter
// `b`. The casts matter as well: std::tolower is undefined for negative char values.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The first header of that name in any letter case, or nothing, so a test can tell an absent
// header from an empty one.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

// Shared by the server's worker threads, the watchdog and the test's own thread. It has to outlive
// the first two, which hold references to it.
struct TestRelay::State {
    Options options;
    httplib::Server server;
    std::thread listener;
    std::thread watchdog;

    mutable std::mutex mutex;
    // Serves several kinds of waiter at once, so a wake-up proves nothing by itself; waiters check
    // their own condition again.
    std::condition_variable changed; // account changes, stop
    // Set when shutdown is requested; `stopped` follows only after the server's stop() has
    // returned.
    bool stopping = false;
    bool stopped = false;
    bool revisions = false;
    std::chrono::milliseconds delay{0};
    Clock::time_point lastRequest = Clock::now();
    std::deque<ScriptedReply> scripted;
    std::vector<RecordedRequest> recorded;
    // A std::map keeps its elements in place, so an Account pointer or reference survives changes
    // to other entries while the mutex is held.
    std::map<std::string, Account> accounts; // by token

    // --- relay rules, all under `mutex` ---

    Account* byProfile(const QUuid& id) {
        // A linear search, as the map is keyed by token and not by profile id. The pointer is good
        // until that account is erased or the mutex is released.
        for (auto& [token, account] : accounts)
            if (account.profile.id == id)
                return &account;
        return nullptr;
    }

    Profile published(const Account& account) const {
        Profile profile = account.profile;
        profile.code = account.code;
        profile.connections = account.connections;
        return profile;
    }

    Json snapshot(const Account& account) {
        Json connections = Json::array();
        // An id without an account is left out of the reply.
        for (const QUuid& id : account.connections)
            if (const Account* other = byProfile(id))
                connections.push_back(toJson(published(*other), DateCoding::Relay));
        Json moments = Json::array();
        for (const Moment& moment : account.moments)
            moments.push_back(toJson(moment, DateCoding::Relay));
        Json body = Json::object();
        body["profile"] = toJson(published(account), DateCoding::Relay);
        body["connections"] = std::move(connections);
        body["moments"] = std::move(moments);
        return body;
    }

    // Moves the revision on, so a client that sends the earlier one gets a fresh snapshot, and
    // wakes the syncs being held. Call it after any change that shows in this account's snapshot.
    void touch(Account& account) {
        ++account.revision;
        changed.notify_all();
    }
    // Connected accounts carry this profile in their own snapshots, so their revisions must move
    // too.
    void touchConnections(const Account& account) {
        for (const QUuid& id : account.connections)
            if (Account* other = byProfile(id))
                touch(*other);
    }

    std::string revisionText(const Account& account) const {
        return "rev-" + std::to_string(account.revision);
    }

    // Creates an account for a new token (201) or, for a known one, acts as a profile update
    // (200), so registering again keeps the code, connections and moments.
    Answer registerProfile(const std::string& token, const Json& body) {
        Profile profile;
        try {
            profile = profileFromJson(body, DateCoding::Relay);
        } catch (const JsonError&) {
            return failure(400, "The profile could not be read.");
        }
        auto found = accounts.find(token);
        if (found == accounts.end()) {
            // The token is new but the profile id is taken, so another token already owns it.
            if (byProfile(profile.id))
                return failure(409, "That profile belongs to another device.");
            Account account;
            account.token = token;
            account.profile = profile;
            // Draws again until no account has the code, since connect() finds people by code
            // alone.
            do
                account.code = newRelayCode();
            while (std::any_of(accounts.begin(), accounts.end(),
                               [&](const auto& item) { return item.second.code == account.code; }));
            found = accounts.emplace(token, std::move(account)).first;
            return {201, snapshot(found->second)};
        }
        return storeProfile(found->second, profile);
    }

    // The id may not change: other accounts' connections and stored moments refer to it. Both
    // register and update end up here.
    Answer storeProfile(Account& account, const Profile& profile) {
        if (profile.id != account.profile.id)
            return failure(409, "That profile belongs to another device.");
        account.profile = profile;
        touch(account);
        touchConnections(account);
        return {200, snapshot(account)};
    }

    Answer update(Account& account, const Json& body) {
        try {
            return storeProfile(account, profileFromJson(body, DateCoding::Relay));
        } catch (const JsonError&) {
            return failure(400, "The profile could not be read.");
        }
    }

    // Links two accounts by invitation code. The link is entered on both sides, and connecting
    // again adds no duplicate, though both revisions still move.
    Answer connect(Account& account, const Json& body) {
        if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
            return failure(400, "Send an invitation code.");
        // Forgives spaces around the code and lower case: " abcd " is looked up as "ABCD".
        const QString code =
            QString::fromStdString(body["code"].get<std::string>()).trimmed().toUpper();
        Account* other = nullptr;
        for (auto& [token, candidate] : accounts)
            if (candidate.code == code)
                other = &candidate;
        if (!other)
            return failure(404, "No one has that invitation code.");
        if (other == &account)
            return failure(400, "That is your own invitation code.");
        if (!account.connections.contains(other->profile.id))
            account.connections.append(other->profile.id);
        if (!other->connections.contains(account.profile.id))
            other->connections.append(account.profile.id);
        touch(account);
        touch(*other);
        return {200, snapshot(account)};
    }

    // Stores a moment with its recipient. Only the recipient is touched, because the sender's
    // snapshot does not show it.
    Answer moment(Account& account, const Json& body) {
        const auto text = [&](const char* key) -> std::optional<QString> {
            // The order of the checks matters: a request without a body arrives as null, not an
            // object, and a const Json must not be indexed with a key it lacks.
            if (!body.is_object() || !body.contains(key) || !body[key].is_string())
                return std::nullopt;
            return QString::fromStdString(body[key].get<std::string>());
        };
        const auto idText = text("id"), recipientText = text("recipient"),
                   gestureText = text("gesture"), messageText = text("text");
        if (!idText || !recipientText || !gestureText || !messageText)
            return failure(400, "The moment could not be read.");
        const auto id = parseUuid(*idText);
        const auto recipientID = parseUuid(*recipientText);
        const auto gesture = gestureFromRawValue(*gestureText);
        if (!id || !recipientID || !gesture)
            return failure(400, "The moment could not be read.");
        Account* recipient = byProfile(*recipientID);
        if (!recipient || !account.connections.contains(*recipientID))
            return failure(403, "You are not connected to that person.");
        // Sending the same id to this recipient again returns the stored moment with 200 instead
        // of adding a second one. Only the id is compared, so the first text and gesture stay.
        for (const Moment& stored : recipient->moments)
            if (stored.id == *id) {
                Json reply = Json::object();
                reply["moment"] = toJson(stored, DateCoding::Relay);
                return {200, reply};
            }
        Moment stored;
        stored.id = *id;
        stored.sender = account.profile.id; // from the token, never from the body
        stored.recipient = *recipientID;
        stored.gesture = *gesture;
        stored.text = *messageText;
        stored.date = Date::now();
        recipient->moments.append(stored);
        touch(*recipient);
        Json reply = Json::object();
        reply["moment"] = toJson(stored, DateCoding::Relay);
        return {201, reply};
    }

    // Removes the link from both sides. An id that was not connected, or that nobody has, still
    // gets 200 with the current snapshot.
    Answer disconnect(Account& account, const std::string& idText) {
        const auto id = parseUuid(QString::fromStdString(idText));
        if (!id)
            return failure(400, "That is not a profile id.");
        account.connections.removeAll(*id);
        if (Account* other = byProfile(*id)) {
            other->connections.removeAll(account.profile.id);
            touch(*other);
        }
        touch(account);
        return {200, snapshot(account)};
    }

    // Deleting an unknown token's account is no error: it gets 200 with "deleted" false, so a
    // repeated delete succeeds.
    Answer deleteAccount(const std::string& token) {
        Json reply = Json::object();
        auto found = accounts.find(token);
        if (found == accounts.end()) {
            reply["deleted"] = false;
            return {200, reply};
        }
        // Copied out because erase() destroys the account, while the loop below still needs the
        // id.
        const QUuid id = found->second.profile.id;
        // Must come before erase(), as it reads the account's connection list. Syncs woken here
        // cannot go on until the mutex is released, by when the account is gone from the others'
        // lists.
        touchConnections(found->second);
        accounts.erase(found);
        for (auto& [other, account] : accounts)
            account.connections.removeAll(id);
        reply["deleted"] = true;
        return {200, reply};
    }

    // v1/sync, holding the answer while the caller's revision is current.
    void sync(std::unique_lock<std::mutex>& hold, const std::string& token,
              const std::optional<std::string>& sent, httplib::Response& res) {
        auto found = accounts.find(token);
        if (found == accounts.end())
            return reply(res, failure(401, "Register this device first."));
        // With revisions off, the reply is immediate and carries no revision header, whatever the
        // client sent.
        if (!revisions)
            return reply(res, {200, snapshot(found->second)});
        // For example, "rev-3" against revision 3 is held; a touch() to 4 then answers with the
        // snapshot and "rev-4". Any other value is answered at once.
        if (sent && *sent == revisionText(found->second)) {
            const std::uint64_t seen = found->second.revision;
            // Waiting releases the mutex, so the account may change or vanish meanwhile. The
            // predicate and the code after it therefore look the token up again instead of using
            // `found`.
            changed.wait_for(hold, options.longPollHold, [&] {
                auto again = accounts.find(token);
                return stopping || again == accounts.end() || again->second.revision != seen;
            });
            found = accounts.find(token);
            if (found == accounts.end())
                return reply(res, failure(401, "Register this device first."));
            // Nothing changed before the hold ran out or the relay began to stop, so the answer is
            // 304 without a body.
            if (found->second.revision == seen) {
                res.status = 304;
                res.set_header("X-TM-Revision", revisionText(found->second));
                return;
            }
        }
        res.set_header("X-TM-Revision", revisionText(found->second));
        reply(res, {200, snapshot(found->second)});
    }

    static void reply(httplib::Response& res, const Answer& answer) {
        res.status = answer.status;
        const QByteArray text = dumpJson(answer.body);
        res.set_content(text.toStdString(), "application/json");
    }

    // Waits `delay`, cut short by stop().
    void pause(std::unique_lock<std::mutex>& hold, std::chrono::milliseconds length) {
        // The predicate looks at `stopping` alone, so account changes do not shorten the delay.
        // The mutex is free meanwhile and other requests are served.
        if (length.count() > 0)
            changed.wait_for(hold, length, [&] { return stopping; });
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock hold(mutex);
        // Counted on arrival, before any delay; the watchdog measures the idle limit from here.
        lastRequest = Clock::now();
        const std::string prefix = options.basePath + "/";
        // With a base path of /functions/v1/relay, "/functions/v1/relay/v1/sync" becomes
        // "v1/sync". A path outside it becomes empty and matches no endpoint.
        std::string path = req.path.rfind(prefix, 0) == 0 ? req.path.substr(prefix.size()) : "";

        RecordedRequest record{req.method, path, {}, req.body};
        for (const auto& [key, value] : req.headers)
            record.headers.emplace_back(key, value);
        // Recorded before the delay, the script and the token check, so requests that are refused
        // or answered by script are listed too.
        recorded.push_back(record);

        pause(hold, delay);
        // The earliest scripted reply that fits is used, once. An empty method or path fits any
        // request.
        for (auto it = scripted.begin(); it != scripted.end(); ++it) {
            if ((!it->method.empty() && it->method != req.method) ||
                (!it->path.empty() && it->path != path))
                continue;
            // Copied and removed before the pause, which releases the mutex: another request could
            // otherwise take the same reply or invalidate the iterator.
            const ScriptedReply answer = *it;
            scripted.erase(it);
            pause(hold, answer.delay);
            res.status = answer.status;
            for (const auto& [key, value] : answer.headers)
                res.set_header(key, value);
            if (!answer.body.empty())
                res.set_content(answer.body, answer.contentType.c_str());
            return;
        }
        // A stop may have cut the delay short. Scripted replies are still sent by then; everything
        // else gets 503.
        if (stopping)
            return reply(res, failure(503, "The relay is stopping."));

        const std::string authorization = req.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        if (authorization.rfind(bearer, 0) != 0 || authorization.size() == bearer.size())
            return reply(res, failure(401, "Missing device credential."));
        const std::string token = authorization.substr(bearer.size());

        Json body;
        if (!req.body.empty()) {
            // Parsing with exceptions off yields a discarded value for malformed text. Without a
            // body, `body` stays null and is left to the endpoint.
            body = Json::parse(req.body, nullptr, false);
            if (body.is_discarded())
                return reply(res, failure(400, "The request body is not JSON."));
        }

        // These three endpoints come before the account lookup because each decides for itself
        // what an unknown token means: create, "deleted" false or 401.
        if (req.method == "POST" && path == "v1/register")
            return reply(res, registerProfile(token, body));
        if (req.method == "DELETE" && path == "v1/account")
            return reply(res, deleteAccount(token));
        if (req.method == "GET" && path == "v1/sync") {
            const std::optional<std::string> sent =
                req.has_header("X-TM-Revision")
                    ? std::optional(req.get_header_value("X-TM-Revision"))
                    : std::nullopt;
            return sync(hold, token, sent, res);
        }

        // No waiting happens from here on, so the iterator stays valid until the reply is built.
        auto found = accounts.find(token);
        const bool known = found != accounts.end();
        const std::string connections = "v1/connections/";
        if (req.method == "PUT" && path == "v1/profile")
            return reply(res, known ? update(found->second, body)
                                    : failure(401, "Register this device first."));
        if (req.method == "POST" && path == "v1/connect")
            return reply(res, known ? connect(found->second, body)
                                    : failure(401, "Register this device first."));
        if (req.method == "POST" && path == "v1/moments")
            return reply(res, known ? moment(found->second, body)
                                    : failure(401, "Register this device first."));
        if (req.method == "DELETE" && path.rfind(connections, 0) == 0)
            return reply(res, known ? disconnect(found->second, path.substr(connections.size()))
                                    : failure(401, "Register this device first."));
        reply(res, failure(404, "No such endpoint."));
    }
};

TestRelay::TestRelay()
    : TestRelay(Options{}) {}

TestRelay::TestRelay(Options options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = options;
    s.revisions = options.revisions;
    s.server.set_tcp_nodelay(true);
    s.server.set_keep_alive_timeout(1); // an idle kept-alive connection must not delay stop()
    // A held sync or a delayed reply occupies a worker thread for its whole wait, so the pool
    // needs room for other requests beside them.
    s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
        s.handle(req, res);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Put(".*", handler);
    s.server.Delete(".*", handler);
    // Binding happens before the listener thread starts, so the port is known and a failure can
    // throw while there is no thread to join.
    port_ = s.server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the test relay could not bind 127.0.0.1");
    s.listener = std::thread([&s] { s.server.listen_after_bind(); });
    // Gives the listener about five seconds at most to come up before the constructor goes on.
    for (int i = 0; i < 5000 && !s.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto started = Clock::now();
    // Ends the relay on stop(), when its lifetime is over, or after `idleLimit` without a request;
    // an idle limit of zero turns that last check off. The time limits are checked at least every
    // 100 ms or so.
    s.watchdog = std::thread([&s, started] {
        std::unique_lock hold(s.mutex);
        while (!s.stopping) {
            const auto now = Clock::now();
            if (now - started >= s.options.lifetime ||
                (s.options.idleLimit.count() > 0 && now - s.lastRequest >= s.options.idleLimit))
                break;
            s.changed.wait_for(hold, std::chrono::milliseconds(100));
        }
        s.stopping = true;
        s.changed.notify_all();
        // Handlers need the mutex to finish, so it is not held while the server stops.
        hold.unlock();
        s.server.stop();
        hold.lock();
        s.stopped = true;
        s.changed.notify_all();
    });
}

// The order matters: the watchdog must have stopped the server before the listener thread can
// return, and both threads must be joined before the state they refer to is destroyed.
TestRelay::~TestRelay() {
    stop();
    wait();
    if (state_->watchdog.joinable())
        state_->watchdog.join();
    if (state_->listener.joinable())
        state_->listener.join();
}

std::string TestRelay::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + state_->options.basePath;
}

void TestRelay::setRevisions(bool on) {
    std::lock_guard hold(state_->mutex);
    state_->revisions = on;
}

// Applies to requests that arrive later; one already waiting keeps the delay it started with.
void TestRelay::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard hold(state_->mutex);
    state_->delay = delay;
}

void TestRelay::script(ScriptedReply reply) {
    std::lock_guard hold(state_->mutex);
    state_->scripted.push_back(std::move(reply));
}

// Returns a copy, so the caller can look through it while the relay goes on recording.
std::vector<RecordedRequest> TestRelay::requests() const {
    std::lock_guard hold(state_->mutex);
    return state_->recorded;
}

void TestRelay::clearRequests() {
    std::lock_guard hold(state_->mutex);
    state_->recorded.clear();
}

std::size_t TestRelay::accountCount() const {
    std::lock_guard hold(state_->mutex);
    return state_->accounts.size();
}

// Wakes held syncs, delays and the watchdog, then returns without waiting for the shutdown.
// Calling it again does no harm.
void TestRelay::stop() {
    std::lock_guard hold(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
}

// Stays true after stop() until the watchdog has finished shutting down.
bool TestRelay::running() const {
    std::lock_guard hold(state_->mutex);
    return !state_->stopped;
}

// Does not ask for a stop itself: without stop(), it blocks until the lifetime or idle limit ends
// the relay.
void TestRelay::wait() {
    std::unique_lock hold(state_->mutex);
    state_->changed.wait(hold, [&] { return state_->stopped; });
}

} // namespace tillow::test
