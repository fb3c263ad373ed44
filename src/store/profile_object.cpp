/*
 * Presents one optional profile to QML as properties that can be read at any time. show() swaps
 * the profile held and then signals what differs, and the getters read from whatever is held at
 * that moment, giving an empty, zero or false value when there is none. The two conversions at the
 * top also serve the list rows, so both give ids and traits in the same form.
 */
#include "store/profile_object.h"

#include "model/basics.h"

namespace tillow {

namespace profile_view {

// Order and repeats are kept, and the text form is the one id() gives, so QML can look up a
// profile's id in the result.
QStringList idTexts(const QList<QUuid>& ids) {
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(uuidText(id));
    return texts;
}

QVariantMap traitMap(const QMap<QString, QString>& traits) {
    QVariantMap map;
    for (auto it = traits.constBegin(); it != traits.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

} // namespace profile_view

ProfileObject::ProfileObject(QObject* parent)
    : QObject(parent) {}

void ProfileObject::show(const std::optional<Profile>& profile) {
    // The new profile is in place before the first signal, so a handler that reads any property
    // already gets the new value; `old` keeps the previous one for the comparisons.
    const std::optional<Profile> old = std::exchange(profile_, profile);
    // Going from one profile to another leaves `valid` true and does not announce it.
    if (old.has_value() != profile.has_value())
        emit validChanged();
    // An absent profile reads as a default one, field by field.
    static const Profile blank;
    const Profile& a = old ? *old : blank;
    const Profile& b = profile ? *profile : blank;
    // Presence counts beside the value here because id() gives an empty string without a profile,
    // which is not the text of a default profile's id.
    if (old.has_value() != profile.has_value() || a.id != b.id)
        emit idChanged();
    if (a.name != b.name)
        emit nameChanged();
    // An absent profile gives an empty QVariant, not a default avatar, so showing a profile with
    // the default look must be announced too.
    if (old.has_value() != profile.has_value() || a.avatar != b.avatar)
        emit avatarChanged();
    if (old.has_value() != profile.has_value() || a.code != b.code)
        emit codeChanged();
    // Lists compare in order, so the same ids in another order count as a change.
    if (a.connections != b.connections)
        emit connectionsChanged();
    if (a.privatePreview != b.privatePreview)
        emit privatePreviewChanged();
    if (a.paused != b.paused)
        emit pausedChanged();
    if (old.has_value() != profile.has_value() || a.state != b.state)
        emit stateChanged();
    if (old.has_value() != profile.has_value() || a.stateUntil != b.stateUntil)
        emit stateUntilChanged();
    if (a.stateRecipients != b.stateRecipients)
        emit stateRecipientsChanged();
}

QString ProfileObject::id() const {
    return profile_ ? uuidText(profile_->id) : QString();
}

QString ProfileObject::name() const {
    return profile_ ? profile_->name : QString();
}

// QML reads the empty QVariant as undefined.
QVariant ProfileObject::avatar() const {
    return profile_ ? QVariant::fromValue(profile_->avatar) : QVariant();
}

QString ProfileObject::character() const {
    return profile_ ? profile_->avatar.character : QString();
}

// Ask `valid`, not 0, whether a profile is shown.
int ProfileObject::style() const {
    return profile_ ? int(profile_->avatar.style) : 0;
}

// The map is made anew at each read, so changing it in QML does not reach the profile.
QVariantMap ProfileObject::traits() const {
    return profile_ ? profile_view::traitMap(profile_->avatar.traits) : QVariantMap();
}

QString ProfileObject::code() const {
    return profile_ ? profile_->code : QString();
}

QStringList ProfileObject::connections() const {
    return profile_ ? profile_view::idTexts(profile_->connections) : QStringList();
}

bool ProfileObject::privatePreview() const {
    return profile_ && profile_->privatePreview;
}

bool ProfileObject::paused() const {
    return profile_ && profile_->paused;
}

QString ProfileObject::state() const {
    return profile_ ? profile_->state : QString();
}

double ProfileObject::stateUntil() const {
    return profile_ ? profile_->stateUntil.sinceReference : 0.0;
}

QStringList ProfileObject::stateRecipients() const {
    return profile_ ? profile_view::idTexts(profile_->stateRecipients) : QStringList();
}

} // namespace tillow
