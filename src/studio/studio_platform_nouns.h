#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tillow {

// The words by which the studio's sentences name this computer's things (model/platform_nouns.h).
class PlatformNouns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString computer READ computer CONSTANT)
    Q_PROPERTY(QString keychain READ keychain CONSTANT)
    Q_PROPERTY(QString screenEdge READ screenEdge CONSTANT)
    Q_PROPERTY(QString reduceMotionSetting READ reduceMotionSetting CONSTANT)

public:
    using QObject::QObject;

    QString computer() const;
    QString keychain() const;
    QString screenEdge() const;
    QString reduceMotionSetting() const;
};

} // namespace tillow
