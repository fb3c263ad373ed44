#include "relay/internet_client.h"

#include "model/json.h"
#include "model/text.h"

#include <curl/curl.h>

#include <QtGlobal>

#include <array>
#include <cstdio>
#include <optional>

#ifndef TM_RELAY_URL
#define TM_RELAY_URL "https://relay.tillowmere.invalid/functions/v1/relay"
#endif
#ifndef TM_LONG_POLLING_HOST_SUFFIX
#define TM_LONG_POLLING_HOST_SUFFIX ".supabase.co"
#endif

namespace tillow {

namespace {

const QString kSyncPath = QStringLiteral("v1/sync");

QString unreadableReply() {
    return QStringLiteral(
        "The connection service returned an unreadable reply. Update both apps and try again.");
}

QString statusMessage(long status) {
    return QStringLiteral("Connection service returned ") + QString::number(status) +
           QStringLiteral(". Please try again.");
}

// The most of a relay's own text that a notice or the console shows.
constexpr qsizetype kRelayTextLimit = 500;

QString shownRelayText(const QString& text) {
    const QString shown = graphemePrefix(text, kRelayTextLimit);
    return shown.size() < text.size() ? shown + QChar(0x2026) : text;
}

// An object whose members are all strings and which has "error" speaks for itself; anything else
// gets the status sentence.
InternetFailure statusFailure(long status, const QByteArray& body) {
    const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_object() && json.contains("error")) {
        bool allStrings = true;
        for (const auto& item : json.items())
            allStrings = allStrings && item.value().is_string();
        if (allStrings)
            return InternetFailure(
                shownRelayText(QString::fromStdString(json["error"].get<std::string>())));
    }
    return InternetFailure(statusMessage(status));
}

InternetSnapshot snapshotFromJson(const Json& json) {
    const Json& connections = member(json, "connections");
    const Json& moments = member(json, "moments");
    if (!connections.is_array() || !moments.is_array())
        throw JsonError("snapshot lists are not arrays");
    InternetSnapshot snapshot;
    snapshot.profile = profileFromJson(member(json, "profile"), DateCoding::Relay);
    for (const Json& item : connections)
        snapshot.connections.append(profileFromJson(item, DateCoding::Relay));
    for (const Json& item : moments)
        snapshot.moments.append(momentFromJson(item, DateCoding::Relay));
    return snapshot;
}

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isHeaderSafe(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

} // namespace

InternetFailure::InternetFailure(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

TransportFailure::TransportFailure(int curlCode, QString description)
    : InternetFailure(std::move(description))
    , curlCode_(curlCode) {}

const QUrl& internetServiceURL() {
    static const QUrl url = [] {
        QUrl parsed(QStringLiteral(TM_RELAY_URL), QUrl::StrictMode);
        if (!parsed.isValid() || parsed.isRelative())
            qFatal("The built-in relay URL does not parse: %s", TM_RELAY_URL);
        return parsed;
    }();
    return url;
}

const QString& longPollingHostSuffix() {
    static const QString suffix = QStringLiteral(TM_LONG_POLLING_HOST_SUFFIX);
    return suffix;
}

// The shared libcurl state: connections, DNS answers and TLS sessions are reused by every
// request of the client, whichever thread runs it. No cookies are shared (none are kept at all).
struct InternetClient::Session {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Session() {
        ensureCurl();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Session::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Session::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Session() { curl_share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Session*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Session*>(self)->locks[data].unlock();
    }
};

struct InternetClient::Reply {
    long status = 0;
    QByteArray body;
    std::optional<std::string> revision;
};

InternetClient::InternetClient(QUrl base, Limits limits, std::vector<std::string> resolve)
    : base_(std::move(base))
    , usesLongPolling_(!base_.host().isEmpty() && base_.host().endsWith(longPollingHostSuffix()))
    , limits_(limits)
    , resolve_(std::move(resolve))
    , session_(std::make_unique<Session>()) {}

InternetClient::~InternetClient() = default;

std::chrono::milliseconds InternetClient::timeoutFor(const QString& path) const {
    return usesLongPolling_ && path == kSyncPath ? limits_.longPoll : limits_.request;
}

QByteArray InternetClient::encoded(const Profile& profile) {
    return dumpJson(toJson(profile, DateCoding::Relay));
}

namespace {

// libcurl refuses a header block beyond 300 KB with its own words; a smaller limit of ours makes
// that an unreadable reply like any other oversized one.
constexpr qint64 kHeaderBytes = 256 * 1024;
// Of an error reply only a short text is ever shown: a longer body is not read at all.
constexpr qint64 kErrorBodyBytes = 64 * 1024;

// What one exchange has received so far, headers included, and whether it was given up.
struct Transfer {
    CURL* handle = nullptr;
    QByteArray* body = nullptr;
    qint64 cap = 0;
    qint64 received = 0; // every header and body byte
    qint64 headerBytes = 0;
    curl_off_t sent = 0;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    qint64 receivedAtLastMove = 0;
    std::chrono::milliseconds stallLimit{0};
    bool stalled = false;
    bool tooLarge = false;
    bool errorReply = false; // the status says failure: the body is read up to kErrorBodyBytes
    bool errorCut = false;   // and the exchange was stopped there

    // Counts `length` more bytes; false once the reply is larger than the cap.
    bool take(size_t length) {
        received += qint64(length);
        tooLarge = tooLarge || received > cap;
        return !tooLarge;
    }
};

// A request fails when nothing moves for its limit (the long poll sits silent for up to 35 s).
// Header bytes count as movement too: libcurl's own counters see only the body.
int onProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<Transfer*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (transfer->received != transfer->receivedAtLastMove || up != transfer->sent) {
        transfer->receivedAtLastMove = transfer->received;
        transfer->sent = up;
        transfer->lastMove = now;
    } else if (now - transfer->lastMove >= transfer->stallLimit) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->headerBytes += qint64(length);
    if (transfer->headerBytes > kHeaderBytes)
        transfer->tooLarge = true;
    if (!transfer->take(length))
        return 0;
    // At the end of a header block the announced length is known: a body beyond the cap is
    // refused before any of it is read.
    if (length <= 2 && (data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t announced = -1;
        const bool known = curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                             &announced) == CURLE_OK;
        transfer->errorReply = status >= 300; // 1xx blocks are followed by the final one
        if (transfer->errorReply && known && announced > kErrorBodyBytes) {
            transfer->errorCut = true;
            return 0;
        }
        if (known && announced > transfer->cap - transfer->received) {
            transfer->tooLarge = true;
            return 0;
        }
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    if (transfer->errorReply && transfer->body->size() + qint64(length) > kErrorBodyBytes) {
        transfer->errorCut = true;
        return 0;
    }
    if (!transfer->take(length))
        return 0;
    transfer->body->append(data, qsizetype(length));
    return length;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

InternetClient::Reply InternetClient::perform(const QString& path, const char* method,
                                              const QString& token, const QByteArray* body,
                                              const std::string* revision) {
    // A token is ours, but one read back from the keychain must not be able to add headers.
    if (!isHeaderSafe(token))
        throw TransportFailure(CURLE_BAD_FUNCTION_ARGUMENT,
                               QStringLiteral("The device credential is not a valid header."));

    QUrl url = base_;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QLatin1Char('/') + path);
    const QByteArray address = url.toEncoded();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw TransportFailure(CURLE_FAILED_INIT,
                               QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)));
    CURL* h = easy.get();

    curl_slist* raw = nullptr;
    const QByteArray authorization = "Authorization: Bearer " + token.toUtf8();
    raw = curl_slist_append(raw, authorization.constData());
    raw = curl_slist_append(raw, "Content-Type: application/json");
    raw = curl_slist_append(raw, "Accept: application/json");
    std::string revisionHeader;
    if (revision) {
        // libcurl drops "Name: " with nothing after it; "Name;" sends an empty value.
        revisionHeader = revision->empty() ? "X-TM-Revision;" : "X-TM-Revision: " + *revision;
        raw = curl_slist_append(raw, revisionHeader.c_str());
    }
    raw = curl_slist_append(raw, "Expect:"); // no 100-continue round trip
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);

    std::unique_ptr<curl_slist, ListDeleter> resolve;
    for (const std::string& entry : resolve_)
        resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));

    const std::chrono::milliseconds stall = timeoutFor(path);
    Reply reply;
    Transfer transfer;
    transfer.handle = h;
    transfer.body = &reply.body;
    transfer.cap = limits_.replyBytes;
    transfer.stallLimit = stall;
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_SHARE, session_->share);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(limits_.exchange.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(stall.count()));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (resolve)
        curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());

    const std::string verb = method;
    // libcurl sends a request again on a new connection when a reused one drops before any
    // answer. That is harmless for a GET, but a POST, PUT or DELETE may already have taken
    // effect, so those never go out on a reused connection.
    if (verb != "GET")
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    if (body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        if (verb != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
    } else if (verb == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method);
    }

    const CURLcode result = curl_easy_perform(h);
    // An error reply cut short is still that error: its status tells the rest.
    if (result != CURLE_OK && !transfer.errorCut) {
        if (transfer.tooLarge)
            throw InternetFailure(unreadableReply());
        if (transfer.stalled)
            throw TransportFailure(CURLE_OPERATION_TIMEDOUT,
                                   QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
        QString description = QString::fromUtf8(error).trimmed();
        if (description.isEmpty())
            description = QString::fromUtf8(curl_easy_strerror(result));
        throw TransportFailure(result, description);
    }

    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    if (reply.status == 0)
        throw InternetFailure(QStringLiteral("The connection service did not respond."));

    curl_header* header = nullptr;
    if (curl_easy_header(h, "X-TM-Revision", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header) {
        // libcurl 7.88 leaves the line's CR in an empty value.
        std::string value = header->value ? header->value : "";
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.pop_back();
        reply.revision = std::move(value);
    }
    return reply;
}

template <typename T, typename Read>
T InternetClient::request(const QString& path, const char* method, const QString& token,
                          const QByteArray* body, Read read) {
    const bool isSync = path == kSyncPath;
    std::optional<std::string> revision;
    if (usesLongPolling_ && isSync) {
        std::lock_guard hold(revisionLock_);
        if (auto found = revisions_.find(token); found != revisions_.end())
            revision = found->second;
    }

    Reply reply = perform(path, method, token, body, revision ? &*revision : nullptr);

    bool replayed = false;
    if (reply.status == 304 && isSync) {
        std::lock_guard hold(revisionLock_);
        if (auto found = syncCache_.find(token); found != syncCache_.end()) {
            reply.body = found->second;
            replayed = true;
        }
    }
    if (!replayed && (reply.status < 200 || reply.status > 299))
        throw statusFailure(reply.status, reply.body);

    std::optional<T> value;
    try {
        value = read(parseJson(reply.body));
    } catch (const std::exception&) {
        throw InternetFailure(unreadableReply());
    }

    if (isSync && reply.revision) {
        std::lock_guard hold(revisionLock_);
        revisions_[token] = *reply.revision;
        syncCache_[token] = reply.body;
    }
    return std::move(*value);
}

InternetSnapshot InternetClient::registerProfile(const Profile& profile, const QString& token) {
    const QByteArray body = encoded(profile);
    return request<InternetSnapshot>(QStringLiteral("v1/register"), "POST", token, &body,
                                     snapshotFromJson);
}

InternetSnapshot InternetClient::sync(const QString& token) {
    return request<InternetSnapshot>(kSyncPath, "GET", token, nullptr, snapshotFromJson);
}

InternetSnapshot InternetClient::update(const Profile& profile, const QString& token) {
    const QByteArray body = encoded(profile);
    return request<InternetSnapshot>(QStringLiteral("v1/profile"), "PUT", token, &body,
                                     snapshotFromJson);
}

InternetSnapshot InternetClient::connect(const QString& code, const QString& token) {
    Json json = Json::object();
    json["code"] = code.toStdString();
    const QByteArray body = dumpJson(json);
    return request<InternetSnapshot>(QStringLiteral("v1/connect"), "POST", token, &body,
                                     snapshotFromJson);
}

void InternetClient::send(const QUuid& id, const QUuid& recipient, Gesture gesture,
                          const QString& text, const QString& token) {
    Json json = Json::object();
    json["id"] = uuidText(id).toStdString();
    json["recipient"] = uuidText(recipient).toStdString();
    json["gesture"] = rawValue(gesture).toStdString();
    json["text"] = text.toStdString();
    const QByteArray body = dumpJson(json);
    request<bool>(QStringLiteral("v1/moments"), "POST", token, &body, [](const Json& reply) {
        momentFromJson(member(reply, "moment"), DateCoding::Relay);
        return true;
    });
}

InternetSnapshot InternetClient::disconnect(const QUuid& friendID, const QString& token) {
    return request<InternetSnapshot>(QStringLiteral("v1/connections/") + uuidText(friendID),
                                     "DELETE", token, nullptr, snapshotFromJson);
}

void InternetClient::deleteAccount(const QString& token) {
    request<bool>(QStringLiteral("v1/account"), "DELETE", token, nullptr, [](const Json& reply) {
        const Json& deleted = member(reply, "deleted");
        if (!deleted.is_boolean())
            throw JsonError("deleted is not a truth value");
        return deleted.get<bool>();
    });
}

} // namespace tillow
