// Test probe of the store's insides.
#include "store/store_probe.h"

#include "relay/internet_client.h"

namespace tillow {

// Without a relay circle the answer is zero, which a caller cannot tell from a real pause of zero.
std::chrono::milliseconds StoreProbe::internetPause() const {
    return relay() ? relay()->pause() : std::chrono::milliseconds(0);
}

void StoreProbe::setInternetPauses(std::chrono::milliseconds withLongPolling,
                                   std::chrono::milliseconds without) {
    if (relay())
        relay()->setPauses(withLongPolling, without);
}

void StoreProbe::applyInternet(const InternetSnapshot& snapshot, bool preserveDraft) {
    if (relay())
        relay()->merge(snapshot, preserveDraft, false);
}

// The cast goes through the store's relay_, while relay() goes through its circle_, so the two can
// be null independently; test this result before use.
InternetClient* StoreProbe::internet() const {
    return dynamic_cast<InternetClient*>(store_.relay_.get());
}

void StoreProbe::writeNow() const {
    bool keepAside = false;
    LibraryFile::write(store_.file(), store_.data(), keepAside);
}

} // namespace tillow
