#pragma once

#include "model/avatar.h"
#include "model/basics.h"
#include "model/gesture.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace tillow {

// First eight characters of a new random UUID's upper-case text.
QString newInvitationCode();

// A default record draws no random id and reads no clock (a library of many is read into
// them); a new profile, made from its name and avatar, has a fresh id and invitation code.
struct Profile {
    QUuid id;
    QString name;
    Avatar avatar;
    QString code;
    QList<QUuid> connections;
    bool privatePreview = false;
    bool paused = false;
    QString state = QStringLiteral("Awake");
    Date stateUntil = Date::distantPast();
    QList<QUuid> stateRecipients;

    Profile() = default;
    Profile(QString name, Avatar avatar)
        : id(newUuid())
        , name(std::move(name))
        , avatar(std::move(avatar))
        , code(newInvitationCode()) {}

    bool operator==(const Profile&) const = default;
};

// The one who makes a moment gives it its id and date.
struct Moment {
    QUuid id;
    QUuid sender;
    QUuid recipient;
    Gesture gesture = Gesture::idle;
    QString text;
    Date date;

    bool operator==(const Moment&) const = default;
};

struct Archive {
    QList<Profile> profiles;
    QList<Moment> moments;
    std::optional<QUuid> active;
    std::optional<QUuid> selected;
    // Keyed by the local profile's upper-case UUID text.
    std::optional<QMap<QString, QList<Profile>>> internetPeople;
    std::optional<QList<QUuid>> delivered;
    std::optional<bool> showOwnAvatar;
};

} // namespace tillow
