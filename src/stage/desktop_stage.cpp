/*
 * Keeps one actor per desktop lane and decides when it changes. sync matches both lanes to the
 * owner and the selected friend, while play overwrites one lane with an event that lasts
 * kPerformanceSeconds. No timer runs here: an actor whose `until` has passed keeps its gesture
 * until the next sync replaces it, so sync has to run after a performance ends as well as before
 * the first play.
 */
#include "stage/desktop_stage.h"

namespace tillow {

const std::array<DesktopLane, 2>& allDesktopLanes() {
    static const std::array<DesktopLane, 2> lanes{DesktopLane::own, DesktopLane::friend_};
    return lanes;
}

QString rawValue(DesktopLane lane) {
    switch (lane) {
    case DesktopLane::own:
        return QStringLiteral("own");
    case DesktopLane::friend_:
        return QStringLiteral("friend");
    }
    return {};
}

// Compares against rawValue, so both directions share one set of texts; the match is
// case-sensitive.
std::optional<DesktopLane> desktopLaneFromRawValue(const QString& text) {
    for (DesktopLane lane : allDesktopLanes())
        if (rawValue(lane) == text)
            return lane;
    return std::nullopt;
}

DesktopActor::DesktopActor(const Profile& profile, Date now)
    : profileID(profile.id)
    , name(profile.name)
    , avatar(profile.avatar)
    , start(now) {}

std::optional<DesktopActor> DesktopStage::actor(DesktopLane lane) const {
    return lane == DesktopLane::own ? own_ : friend_;
}

namespace {

std::optional<DesktopActor> selectionActor(const std::optional<Profile>& selectedFriend, Date now) {
    if (!selectedFriend)
        return std::nullopt;
    return DesktopActor(*selectedFriend, now);
}

} // namespace

void DesktopStage::sync(const Profile& owner, const std::optional<Profile>& selectedFriend,
                        Date now) {
    // Another active profile drops both performances at once.
    if (!own_ || own_->profileID != owner.id) {
        own_ = DesktopActor(owner, now);
        friend_ = selectionActor(selectedFriend, now);
    }

    // True only on the sync where the flag goes from off to on, so a text played while it is
    // already on is not cleared by later syncs.
    const bool privateTurnedOn = owner.privatePreview && !privateText_;
    if (owner.paused || privateTurnedOn) {
        for (auto* actor : {&own_, &friend_}) {
            if (!*actor)
                continue;
            (*actor)->text.clear();
            // An end in the past lets the checks below replace an unfinished gesture with an idle
            // actor in this same call.
            if (owner.paused)
                (*actor)->until = Date::distantPast();
        }
    }
    privateText_ = owner.privatePreview;

    // The end is exclusive: a performance played at second 100 has `until` 106 and is over at
    // exactly 106.
    if (own_ && !(now < own_->until)) {
        if (own_->gesture == Gesture::idle) {
            // Keep the start time so an idle animation does not jump.
            own_->avatar = owner.avatar;
            own_->name = owner.name;
        } else {
            own_ = DesktopActor(owner, now);
        }
    }

    // A newly selected friend takes the lane only once the current performance is over.
    const Date friendEnd = friend_ ? friend_->until : Date::distantPast();
    // An empty lane counts as ended long ago, so a selected friend enters it at once.
    if (!(now < friendEnd)) {
        if (selectedFriend && friend_ && friend_->profileID == selectedFriend->id &&
            friend_->gesture == Gesture::idle) {
            friend_->avatar = selectedFriend->avatar;
            friend_->name = selectedFriend->name;
        } else {
            friend_ = selectionActor(selectedFriend, now);
        }
    }

    // Losing the connection cuts even a running performance short, unlike a mere change of
    // selection.
    if (friend_ && !owner.connections.contains(friend_->profileID))
        friend_ = selectionActor(selectedFriend, now);
}

bool DesktopStage::play(const DesktopEvent& event, const Profile& owner, Date now) {
    if (!own_ || own_->profileID != owner.id)
        return false;

    DesktopActor actor = *own_;
    if (event.lane == DesktopLane::own) {
        if (event.profileID != owner.id)
            return false;
    } else {
        // Every refusal comes before the assignment at the end, so both lanes stay as they were.
        if (event.profileID == owner.id || !owner.connections.contains(event.profileID))
            return false;
        if (friend_)
            actor = *friend_;
    }

    // The name stays that of the copied actor until a later sync replaces it.
    actor.profileID = event.profileID;
    actor.avatar = event.avatar;
    actor.gesture = event.gesture;
    actor.text = event.text;
    actor.start = now;
    // Counted from this event, not added to a running one: events at 100 and 103 on one lane end
    // at 109.
    actor.until = now.adding(kPerformanceSeconds);

    (event.lane == DesktopLane::own ? own_ : friend_) = std::move(actor);
    return true;
}

} // namespace tillow
