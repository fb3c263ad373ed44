#pragma once

#include "model/avatar.h"
#include "store/profile_object.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tillow {

// The character cards' pictures: a character's preset look in a given art style, as the
// avatar value a character picture takes.
class StudioPresets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QVariant preset(const QString& characterID, int style) const {
        return QVariant::fromValue(Avatar::preset(characterID, style));
    }
};

} // namespace tillow
