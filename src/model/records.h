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

struct Profile {
    QUuid id = newUuid();
    QString name;
    Avatar avatar;
    QString code = newInvitationCode();
    QList<QUuid> connections;
    bool privatePreview = false;
    bool paused = false;
    QString state = QStringLiteral("Awake");
    Date stateUntil = Date::distantPast();
    QList<QUuid> stateRecipients;

    Profile() = default;
    Profile(QString name, Avatar avatar)
        : name(std::move(name))
        , avatar(std::move(avatar)) {}

    bool operator==(const Profile&) const = default;
};

struct Moment {
    QUuid id = newUuid();
    QUuid sender;
    QUuid recipient;
    Gesture gesture = Gesture::idle;
    QString text;
    Date date = Date::now();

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
