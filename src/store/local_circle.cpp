// A circle of profiles in one library: codes, connections and moments change the library at
// once, and nothing waits for a relay.
#include "model/platform_nouns.h"
#include "model/text.h"
#include "store/circle.h"
#include "store/store.h"
#include "store/store_texts.h"

#include <algorithm>

namespace tillow {

// The result follows the library's order, not that of the connections: profiles A, B, C with
// connections C, B give B, C. A connected id without a profile in the library is skipped.
QList<Profile> LocalCircle::peopleOf(const Archive& library, const Profile& owner) const {
    QList<Profile> result;
    for (const Profile& profile : library.profiles) {
        if (owner.connections.contains(profile.id))
            result.append(profile);
    }
    return result;
}

bool LocalCircle::connect(const QString& code) {
    const Archive& data = store_.data_;
    // Only the typed code is upper-cased, so a stored code has to be in capitals to match.
    const QString wanted = trimmedText(code).toUpper();
    const QUuid ownID = store_.me().id;
    const auto other = std::find_if(data.profiles.cbegin(), data.profiles.cend(),
                                    [&](const Profile& p) { return p.code == wanted; });
    // The owner's own code is refused with the same notice as an unknown one, before anything is
    // changed.
    if (other == data.profiles.cend() || other->id == ownID) {
        store_.setNotice(
            storeText(StoreText::NoLocalProfileCode, {platformNoun(PlatformNoun::Computer)}));
        return false;
    }
    // Position and id are taken out before the first edit, because editing the list may detach its
    // storage and `other` would no longer point into the current one.
    const qsizetype otherIndex = other - data.profiles.cbegin();
    const QUuid otherID = other->id;
    // Each side is checked by itself, so connecting twice adds no second id and a link held by one
    // side only is completed.
    if (!other->connections.contains(ownID))
        store_.changeData(
            [&](Archive& edited) { edited.profiles[otherIndex].connections.append(ownID); }, false);
    store_.update([&](Profile& profile) {
        if (!profile.connections.contains(otherID))
            profile.connections.append(otherID);
    });
    store_.changeData([&](Archive& edited) { edited.selected = otherID; }, false);
    store_.save();
    store_.setNotice(storeText(StoreText::LocalConnected));
    return true;
}

void LocalCircle::disconnect(const QUuid& friendID) {
    const QUuid ownID = store_.me().id;
    // Both ends of the link go in one edit, with the moments the two sent each other in either
    // direction; moments exchanged with others stay.
    store_.changeData([&](Archive& data) {
        for (Profile& profile : data.profiles) {
            if (profile.id == ownID)
                profile.connections.removeAll(friendID);
            if (profile.id == friendID)
                profile.connections.removeAll(ownID);
        }
        data.moments.removeIf([&](const Moment& m) {
            return (m.sender == ownID && m.recipient == friendID) ||
                   (m.sender == friendID && m.recipient == ownID);
        });
        // The selection is cleared whoever was selected; without one, personAmong() falls back to
        // the first of the people.
        data.selected.reset();
    });
    store_.save();
}

// Returns true because the moment is already in the library, whereas the relay circle returns
// false while its task is still running.
bool LocalCircle::send(Gesture gesture, const QString& text) {
    const auto out =
        store_.outgoing(gesture, text, StoreText::LocalNoFriend, StoreText::LocalPaused);
    if (!out)
        return false;
    Moment moment;
    // A fresh id for each send keeps two equal messages apart, as the incoming list tells its rows
    // by moment id.
    moment.id = newUuid();
    moment.sender = out->owner.id;
    moment.recipient = out->recipient.id;
    moment.gesture = gesture;
    moment.text = out->body;
    moment.date = store_.clock_->now();
    store_.changeData([&](Archive& data) { data.moments.append(moment); });
    store_.save();
    store_.showOwnGesture(gesture, out->body);
    store_.setNotice(storeText(StoreText::Sent, {out->recipient.name}));
    return true;
}

// There is no account elsewhere to delete first, and nothing is awaited, so no target id has to be
// carried along as in the relay circle.
void LocalCircle::deleteProfile() {
    store_.removeLocalProfile();
}

} // namespace tillow
