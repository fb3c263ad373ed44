#pragma once

#include "model/gesture.h"
#include "model/records.h"
#include "relay/relay_seams.h"

#include <QByteArray>
#include <QException>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tillow {

// The one error type of the relay client and the device credentials. `message` is the sentence the
// store shows; what() is the same text in UTF-8. Derived from QException so that it crosses
// QtConcurrent::run intact.
class InternetFailure : public QException {
public:
    explicit InternetFailure(QString message);

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    void raise() const override { throw *this; }
    InternetFailure* clone() const override { return new InternetFailure(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

// The exchange never produced an answer (refused, unreachable, timed out, TLS failure...).
// `message` is libcurl's own description of what went wrong.
class TransportFailure : public InternetFailure {
public:
    TransportFailure(int curlCode, QString description);

    int curlCode() const { return curlCode_; }

    void raise() const override { throw *this; }
    TransportFailure* clone() const override { return new TransportFailure(*this); }

private:
    int curlCode_;
};

// The caller's profile, its connections and the moments addressed to it, as the relay holds them.
struct InternetSnapshot {
    Profile profile;
    QList<Profile> connections;
    QList<Moment> moments;

    InternetSnapshot() = default;
    InternetSnapshot(Profile profile, QList<Profile> connections, QList<Moment> moments)
        : profile(std::move(profile))
        , connections(std::move(connections))
        , moments(std::move(moments)) {}
};

// Built-in relay base URL (a build setting); parsed once.
const QUrl& internetServiceURL();
// Relay hosts ending in this text long-poll v1/sync (a build setting).
const QString& longPollingHostSuffix();

// Time limits of one exchange. The defaults are the product's; tests shorten them.
struct InternetLimits {
    std::chrono::milliseconds request{15000};  // no progress for this long fails a request
    std::chrono::milliseconds longPoll{35000}; // the same for a long-polled v1/sync
    std::chrono::milliseconds exchange{45000}; // a whole exchange, whatever happens
    // A reply (headers and body) larger than this is refused unread, as an unreadable reply: far
    // above any real library, well below what would exhaust memory.
    qint64 replyBytes = qint64(64) * 1024 * 1024;
};

// Speaks the relay protocol over libcurl. Every operation blocks its calling thread until the
// exchange ends and may be called from several threads at once; never call one on the main
// thread. Share one client per store through a shared_ptr.
class InternetClient : public RelayClient {
public:
    using Limits = InternetLimits;

    // `resolve` entries are libcurl host overrides ("host:port:address"), for tests only.
    explicit InternetClient(QUrl base, Limits limits = {}, std::vector<std::string> resolve = {});
    ~InternetClient() override;
    InternetClient(const InternetClient&) = delete;
    InternetClient& operator=(const InternetClient&) = delete;

    const QUrl& base() const { return base_; }
    bool usesLongPolling() const override { return usesLongPolling_; }
    // The no-progress limit that a request on `path` gets.
    std::chrono::milliseconds timeoutFor(const QString& path) const;

    // Profile bodies: the record's JSON with dates in seconds since 1970.
    static QByteArray encoded(const Profile& profile);

    // `register` and `delete` are C++ keywords, hence the longer names.
    InternetSnapshot registerProfile(const Profile& profile, const QString& token) override;
    InternetSnapshot sync(const QString& token) override;
    InternetSnapshot update(const Profile& profile, const QString& token) override;
    InternetSnapshot connect(const QString& code, const QString& token) override;
    void send(const QUuid& id, const QUuid& recipient, Gesture gesture, const QString& text,
              const QString& token) override;
    InternetSnapshot disconnect(const QUuid& friendID, const QString& token) override;
    void deleteAccount(const QString& token) override;

private:
    struct Reply;
    template <typename T, typename Read>
    T request(const QString& path, const char* method, const QString& token, const QByteArray* body,
              Read read);
    Reply perform(const QString& path, const char* method, const QString& token,
                  const QByteArray* body, const std::string* revision);

    const QUrl base_;
    const bool usesLongPolling_;
    const Limits limits_;
    const std::vector<std::string> resolve_;
    struct Session;
    const std::unique_ptr<Session> session_;

    std::mutex revisionLock_;
    std::map<QString, std::string> revisions_;
    std::map<QString, QByteArray> syncCache_;
};

} // namespace tillow
