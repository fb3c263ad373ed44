#pragma once

#include "model/gesture.h"
#include "model/records.h"

#include <QString>
#include <QUuid>

namespace tillow {

struct InternetSnapshot; // relay/internet_client.h

// What a store needs of the relay: the relay operations, each blocking its calling thread until
// the exchange ends, callable from several threads at once. InternetClient speaks the real
// protocol; tests put an in-memory relay in its place. Failures are InternetFailure.
class RelayClient {
public:
    virtual ~RelayClient() = default;

    // v1/sync is long-polled, so the store pauses less between passes.
    virtual bool usesLongPolling() const = 0;
    virtual InternetSnapshot registerProfile(const Profile& profile, const QString& token) = 0;
    virtual InternetSnapshot sync(const QString& token) = 0;
    virtual InternetSnapshot update(const Profile& profile, const QString& token) = 0;
    virtual InternetSnapshot connect(const QString& code, const QString& token) = 0;
    virtual void send(const QUuid& id, const QUuid& recipient, Gesture gesture, const QString& text,
                      const QString& token) = 0;
    virtual InternetSnapshot disconnect(const QUuid& friendID, const QString& token) = 0;
    virtual void deleteAccount(const QString& token) = 0;
};

// Each local profile's bearer token. Operations block their calling thread and run one at a
// time. DeviceCredentials is the real one.
class Credentials {
public:
    virtual ~Credentials() = default;

    // Tokens live in memory only; the keychain is never touched.
    virtual bool ephemeral() const = 0;
    // The profile's token, made when it has none. Throws InternetFailure.
    virtual QString token(const QUuid& profileID) = 0;
    // Forgets the profile's token. Never fails.
    virtual void remove(const QUuid& profileID) = 0;
};

} // namespace tillow
