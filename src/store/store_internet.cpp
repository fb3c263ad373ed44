// Relay branches of the store's operations. In local mode none of them is reached.
#include "store/store.h"

#include "relay/device_credentials.h"
#include "relay/internet_client.h"

namespace tillow {

// The relay loop and the relay actions are not wired up yet: in relay mode these return without
// touching the library, so a relay-mode store behaves like one that is still connecting.

void Store::startInternet() {
    if (localMode() || internetStarted_)
        return;
    internetStarted_ = true;
}

void Store::requestRefresh() {
    if (localMode())
        return;
}

void Store::connectInternet(const QString& code) {
    Q_UNUSED(code);
}

void Store::sendInternet(Gesture gesture, const QString& text) {
    Q_UNUSED(gesture);
    Q_UNUSED(text);
}

void Store::disconnectInternet(const QUuid& friendID) {
    Q_UNUSED(friendID);
}

void Store::deleteInternetProfile() {}

} // namespace tillow
