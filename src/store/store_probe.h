#pragma once

// What tests and the relay self test look at inside a store, beside what the studio sees: the
// relay session's counters, its pauses, the services it was given and the file written now.
#include "store/library_file.h"
#include "store/relay_circle.h"
#include "store/store.h"

#include <chrono>
#include <optional>

namespace tillow {

class InternetClient;
struct InternetSnapshot;

class StoreProbe {
public:
    explicit StoreProbe(Store& store)
        : store_(store) {}

    // Edits of the active profile so far, and the one the relay has.
    int profileRevision() const { return store_.profileRevision_; }
    int uploadedRevision() const { return relay() ? relay()->uploadedRevision() : -1; }
    std::optional<QUuid> registeredProfile() const {
        return relay() ? relay()->registeredProfile() : std::nullopt;
    }
    // A relay pass is under way.
    bool refreshBusy() const { return relay() && relay()->busy(); }
    std::chrono::milliseconds internetPause() const;
    void setInternetPauses(std::chrono::milliseconds withLongPolling,
                           std::chrono::milliseconds without);
    // Merges a relay answer as a pass would (nothing in local mode).
    void applyInternet(const InternetSnapshot& snapshot, bool preserveDraft = false);
    void removeLocalProfile(std::optional<QUuid> id = std::nullopt) {
        store_.removeLocalProfile(id);
    }

    // The relay client when it is the real one; absent in local mode and with a fake relay.
    InternetClient* internet() const;
    Credentials& credentials() const { return *store_.credentials_; }
    Clock& clock() const { return *store_.clock_; }

    // No relay or keychain step of any store is running.
    static bool relayIdle() { return relayPool()->activeThreadCount() == 0; }

    // Writes the library as it is now, on this thread, past the writer (a forked child has none).
    void writeNow() const;

private:
    RelayCircle* relay() const { return dynamic_cast<RelayCircle*>(store_.circle_.get()); }

    Store& store_;
};

} // namespace tillow
