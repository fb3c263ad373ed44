#pragma once

// Stand-ins for a store's clock and relay, for tests of the store and of what is built on it
// (link tm_store_fakes):
//
//   auto clock = std::make_shared<FakeClock>();
//   auto relay = std::make_shared<FakeRelay>(clock);
//   Store store(file, StoreServices{relay, nullptr, clock});
//
// Two stores on one FakeRelay are two devices on one relay. Nothing here opens a socket.
#include "model/records.h"
#include "relay/internet_client.h"
#include "relay/relay_seams.h"
#include "store/clock.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tillow::test {

// Stands still until the test moves it; delayed steps run as it is moved past them, on the
// thread that moves it. Safe to read from any thread.
class FakeClock : public Clock {
public:
    // 2023-03-07, a plain afternoon.
    explicit FakeClock(Date start = Date{700000000.0})
        : now_(start) {}

    Date now() const override;
    void after(double seconds, QObject* guard, std::function<void()> work) override;
    void set(Date date);
    // Moves the clock `seconds` ahead, running every step that falls due on the way.
    void advance(double seconds);
    // Delayed steps not run yet.
    std::size_t waiting() const;

private:
    struct Step {
        QPointer<QObject> guard;
        std::function<void()> work;
    };
    mutable std::mutex lock_;
    Date now_;
    std::multimap<Date, Step> steps_;
};

// An in-memory relay with the rules of the real one: an account per token, made by the first
// registration; a 20-character invitation code per account; connections by code that go both
// ways; moments kept for their recipient (a resent id is kept once); profile uploads seen by
// connections; removal and account deletion for both sides. Every operation can be made to fail
// or to wait. Operations are named "register", "sync", "update", "connect", "send",
// "disconnect" and "delete".
class FakeRelay : public RelayClient {
public:
    // Moments are dated by `clock` (the system clock when absent).
    explicit FakeRelay(std::shared_ptr<const Clock> clock = nullptr, bool longPolling = false);

    bool usesLongPolling() const override { return longPolling_; }
    InternetSnapshot registerProfile(const Profile& profile, const QString& token) override;
    InternetSnapshot sync(const QString& token) override;
    InternetSnapshot update(const Profile& profile, const QString& token) override;
    InternetSnapshot connect(const QString& code, const QString& token) override;
    void send(const QUuid& id, const QUuid& recipient, Gesture gesture, const QString& text,
              const QString& token) override;
    InternetSnapshot disconnect(const QUuid& friendID, const QString& token) override;
    void deleteAccount(const QString& token) override;

    // --- for tests ------------------------------------------------------------------------------
    // The next call of `operation` throws InternetFailure(message) instead of running.
    void failNext(const QString& operation, const QString& message);
    // Calls of `operation` wait, before they run, until release().
    void hold(const QString& operation);
    void release();
    // Calls of `operation` waiting now.
    int waiting(const QString& operation) const;
    // Every call so far, in order, by operation name.
    QStringList calls() const;
    void clearCalls();
    // The invitation code the relay gave the profile; empty when it has no account.
    QString codeOf(const QUuid& profileID) const;
    // The moments the relay keeps for the profile.
    QList<Moment> momentsFor(const QUuid& profileID) const;
    int accountCount() const;

private:
    struct Account {
        Profile profile;
        QString code;
        QList<QUuid> connections;
        QList<Moment> moments;
    };
    // Waits while `operation` is held, records it, and throws a scripted failure.
    void enter(std::unique_lock<std::mutex>& hold, const QString& operation);
    Account& accountOf(const QString& token);
    Account* byProfile(const QUuid& id);
    const Account* byProfile(const QUuid& id) const;
    Profile published(const Account& account) const;
    InternetSnapshot snapshot(const Account& account) const;
    QString newCode() const;

    const std::shared_ptr<const Clock> clock_;
    const bool longPolling_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::map<QString, Account> accounts_; // by token
    std::multimap<QString, QString> failures_;
    QSet<QString> held_;
    QHash<QString, int> waiting_;
    QStringList calls_;
};

} // namespace tillow::test
