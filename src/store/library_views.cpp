// The derived views: the active profile's people and incoming moments, and their QML models.
#include "store/library_views.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tillow {

// Falls back to 0 when no profile is active or the active id is not in the list. With no profiles
// at all 0 is also returned, so a caller must know the list is not empty before indexing with it.
qsizetype activeIndex(const Archive& library) {
    if (library.active) {
        for (qsizetype i = 0; i < library.profiles.size(); ++i) {
            if (library.profiles[i].id == *library.active)
                return i;
        }
    }
    return 0;
}

std::optional<Profile> personAmong(const QList<Profile>& people,
                                   const std::optional<QUuid>& selected) {
    if (people.isEmpty())
        return std::nullopt;
    if (selected) {
        for (const Profile& profile : people) {
            if (profile.id == *selected)
                return profile;
        }
    }
    // A selection that is not among the people falls back to the first of them, so the result is
    // empty only when there are no people.
    return people.first();
}

// The results are positions in library.moments, newest first, and hold only while that list is
// unchanged. Moments from senders the owner is not connected to are skipped but stay in the
// library.
QList<qsizetype> incomingIndexes(const Archive& library, const Profile& owner) {
    const QSet<QUuid> connected(owner.connections.cbegin(), owner.connections.cend());
    QList<qsizetype> picked;
    for (qsizetype i = 0; i < library.moments.size(); ++i) {
        const Moment& moment = library.moments[i];
        if (moment.recipient == owner.id && connected.contains(moment.sender))
            picked.append(i);
    }
    // Stable, so moments with equal dates keep their library order: dates 5, 9, 5 at indexes 0, 1,
    // 2 give 1, 0, 2.
    std::stable_sort(picked.begin(), picked.end(), [&](qsizetype a, qsizetype b) {
        return library.moments[a].date > library.moments[b].date;
    });
    return picked;
}

LibraryViews::LibraryViews(QObject* parent)
    : QObject(parent)
    , me_(new ProfileObject(this))
    , person_(new ProfileObject(this))
    , profiles_(new ProfileListModel(this))
    , people_(new ProfileListModel(this))
    , incoming_(new MomentListModel(this)) {}

QList<IncomingRow> LibraryViews::incomingRows(const Archive& library, const Profile& owner,
                                              const QList<Profile>& people) {
    // The first of the people with a sender's id speaks for them, as on the desktop.
    QHash<QUuid, const Profile*> senders;
    for (const Profile& profile : people) {
        if (!senders.contains(profile.id))
            senders.insert(profile.id, &profile);
    }
    const QList<qsizetype> picked = incomingIndexes(library, owner);
    // Shared by the rows of unknown senders; a default avatar per row would build its traits.
    static const Avatar unknown;
    QList<IncomingRow> rows;
    rows.reserve(picked.size());
    for (qsizetype i : picked) {
        // Starts as an unknown sender; a connected sender missing from `people` still gets a row,
        // with an empty name.
        IncomingRow row{library.moments[i], false, QString(), unknown};
        if (const Profile* sender = senders.value(row.moment.sender)) {
            row.senderKnown = true;
            row.senderName = sender->name;
            row.senderAvatar = sender->avatar;
        }
        rows.append(std::move(row));
    }
    return rows;
}

// `ownIndex` must be a valid index into library.profiles. `moments` is the caller's word that the
// moments changed, as they are not compared here.
void LibraryViews::show(const Archive& library, qsizetype ownIndex, const QList<Profile>& people,
                        bool moments) {
    const Profile& owner = library.profiles[ownIndex];
    profiles_->show(library.profiles, ownIndex);
    me_->show(owner);
    person_->show(personAmong(people, library.selected));
    // Another owner's lists mean something else: they are replaced, not edited.
    if (!owner_ || owner_->id != owner.id) {
        people_->replace(people);
        incoming_->replace(incomingRows(library, owner, people));
    } else {
        const bool peopleChanged = people_->profiles() != people;
        if (peopleChanged)
            people_->show(people);
        // Rows carry names and avatars taken from the people, and the connections decide which
        // moments are picked, so a change in either rebuilds them even when `moments` is false.
        if (moments || peopleChanged || owner_->connections != owner.connections)
            incoming_->show(incomingRows(library, owner, people));
    }
    // Set last, because the checks above compare with the owner of the previous call.
    owner_ = owner;
}

} // namespace tillow
