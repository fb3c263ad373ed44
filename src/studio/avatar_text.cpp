#include "studio/avatar_text.h"

#include "model/catalogue.h"
#include "store/profile_object.h"

namespace tillow {

Avatar avatarOf(const QVariant& value) {
    return value.canConvert<Avatar>() ? value.value<Avatar>() : Avatar();
}

Gesture gestureOf(const QString& raw) {
    return gestureFromRawValue(raw).value_or(Gesture::idle);
}

QString drawnStyleName(qint64 style) {
    const QStringList& styles = artStyles();
    // The renderer draws any other style as the first one, so the name says what is seen.
    return style >= 0 && style < styles.size() ? styles.at(style) : styles.first();
}

QString pictureLabel(const Avatar& avatar, Gesture gesture) {
    return avatar.name() + QStringLiteral(", ") + drawnStyleName(avatar.style) +
           QStringLiteral(", ") + title(gesture);
}

} // namespace tillow
