#pragma once

#include "model/avatar.h"
#include "model/gesture.h"

#include <QString>
#include <QVariant>

namespace tillow {

// The avatar a QML value carries; the default avatar for anything else (undefined, a map).
Avatar avatarOf(const QVariant& value);
// The gesture of a raw value; idle for an unknown one.
Gesture gestureOf(const QString& raw);
// The name of the art style drawn for `style`: styles outside the catalogue draw as its first.
QString drawnStyleName(qint64 style);
// "<name>, <style>, <gesture title>", what a character picture says to assistive technology.
QString pictureLabel(const Avatar& avatar, Gesture gesture);

} // namespace tillow
