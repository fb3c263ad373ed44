#pragma once

#include "relay/relay_seams.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <chrono>
#include <mutex>

namespace tillow {

// Each local profile's bearer token for the relay, made once and kept in the user's secret store
// (QtKeychain: service "com.tillowmere.native.internet", key the profile id's upper-case text).
// Operations run one at a time, each to its end; a caller waits for its turn on its own thread.
// They block the calling thread (up to the keychain limit) and so belong off the main thread:
// the store calls them through QtConcurrent::run. The keychain jobs themselves live on a private
// thread with its own event loop. Share one object per store through a shared_ptr.
class DeviceCredentials : public Credentials {
public:
    // `ephemeral`: tokens live only in this object; the keychain is never touched.
    // `keychainLimit`: how long one keychain job may take before it counts as failed, so that a
    // locked or absent keyring gives the unlock message instead of a hang.
    explicit DeviceCredentials(bool ephemeral = false,
                               std::chrono::milliseconds keychainLimit = std::chrono::seconds(15));
    ~DeviceCredentials() override;
    DeviceCredentials(const DeviceCredentials&) = delete;
    DeviceCredentials& operator=(const DeviceCredentials&) = delete;

    bool ephemeral() const override { return ephemeral_; }

    // The profile's token, made and saved when it has none. Throws InternetFailure.
    QString token(const QUuid& profileID) override;
    // Forgets the token here and, unless ephemeral, deletes the keychain item. Never fails.
    void remove(const QUuid& profileID) override;

private:
    const bool ephemeral_;
    const std::chrono::milliseconds keychainLimit_;
    std::mutex turn_; // held for a whole operation
    QHash<QUuid, QString> memory_;
};

} // namespace tillow
