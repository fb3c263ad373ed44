#pragma once

#include "model/avatar.h"
#include "model/basics.h"
#include "model/gesture.h"
#include "model/records.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace tillow {

// The two places a character can stand on the desktop. `friend` is a keyword, hence `friend_`;
// its text value is still "friend".
enum class DesktopLane {
    own,
    friend_,
};

// own, friend: the order in which the panels are created and rendered.
const std::array<DesktopLane, 2>& allDesktopLanes();
QString rawValue(DesktopLane lane);
// Exactly "own" or "friend"; anything else is no lane.
std::optional<DesktopLane> desktopLaneFromRawValue(const QString& text);

inline size_t qHash(DesktopLane lane, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(lane), seed);
}

// One performance to put on a lane, built by the store and played by the shell.
struct DesktopEvent {
    QUuid profileID;
    Avatar avatar;
    Gesture gesture = Gesture::idle;
    QString text;
    DesktopLane lane = DesktopLane::own;

    bool operator==(const DesktopEvent&) const = default;
};

// The character standing in one lane.
struct DesktopActor {
    QUuid profileID;
    // Only a fallback for the panel when the performer is not among the store's people.
    QString name;
    Avatar avatar;
    Gesture gesture = Gesture::idle;
    QString text;
    // The drawing's animation time is measured from here.
    Date start;
    // The performance runs while the current time is before this.
    Date until = Date::distantPast();

    // An idle actor of `profile`, started at `now`.
    explicit DesktopActor(const Profile& profile, Date now = Date::now());

    bool operator==(const DesktopActor&) const = default;
};

// Who stands in each lane. Confined to one thread; owned by one object and never copied.
class DesktopStage {
public:
    // How long a played event stays on its lane.
    static constexpr double kPerformanceSeconds = 6.0;

    DesktopStage() = default;
    DesktopStage(const DesktopStage&) = delete;
    DesktopStage& operator=(const DesktopStage&) = delete;

    std::optional<DesktopActor> actor(DesktopLane lane) const;

    // Brings both lanes in line with the active profile and the selected friend.
    void sync(const Profile& owner, const std::optional<Profile>& selectedFriend,
              Date now = Date::now());

    // Puts `event` on its lane for six seconds; false (and nothing changed) when refused.
    // Sync first: every event is refused while the own lane is empty.
    bool play(const DesktopEvent& event, const Profile& owner, Date now = Date::now());

private:
    std::optional<DesktopActor> own_;
    std::optional<DesktopActor> friend_;
    // The owner's private preview flag as of the last sync: texts are hidden only when it turns on.
    bool privateText_ = false;
};

} // namespace tillow
