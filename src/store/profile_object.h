#pragma once

#include "model/avatar.h"
#include "model/records.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// QML carries avatars opaquely, from the store to the canvas that draws them.
Q_DECLARE_METATYPE(tillow::Avatar)

namespace tillow {

// What QML reads of a profile, field by field: shared by the profile object and the list rows,
// whose roles are named like these properties.
namespace profile_view {
QStringList idTexts(const QList<QUuid>& ids);
QVariantMap traitMap(const QMap<QString, QString>& traits);
} // namespace profile_view

// One profile as QML sees it (`me`, `person`). The object stays, the profile shown changes;
// each property announces only its own changes. `valid` is false while no profile is shown.
class ProfileObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    Q_PROPERTY(QString id READ id NOTIFY idChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QVariant avatar READ avatar NOTIFY avatarChanged)
    Q_PROPERTY(QString character READ character NOTIFY avatarChanged)
    Q_PROPERTY(int style READ style NOTIFY avatarChanged)
    Q_PROPERTY(QVariantMap traits READ traits NOTIFY avatarChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(QStringList connections READ connections NOTIFY connectionsChanged)
    Q_PROPERTY(bool privatePreview READ privatePreview NOTIFY privatePreviewChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(double stateUntil READ stateUntil NOTIFY stateUntilChanged)
    Q_PROPERTY(QStringList stateRecipients READ stateRecipients NOTIFY stateRecipientsChanged)

public:
    explicit ProfileObject(QObject* parent = nullptr);

    // Shows `profile`, or nothing; announces each property whose value differs.
    void show(const std::optional<Profile>& profile);
    const std::optional<Profile>& profile() const { return profile_; }

    bool valid() const { return profile_.has_value(); }
    QString id() const;
    QString name() const;
    QVariant avatar() const;
    QString character() const;
    int style() const;
    QVariantMap traits() const;
    QString code() const;
    QStringList connections() const;
    bool privatePreview() const;
    bool paused() const;
    QString state() const;
    double stateUntil() const;
    QStringList stateRecipients() const;

signals:
    void validChanged();
    void idChanged();
    void nameChanged();
    // The look as a whole: avatar, character, style and traits change together.
    void avatarChanged();
    void codeChanged();
    void connectionsChanged();
    void privatePreviewChanged();
    void pausedChanged();
    void stateChanged();
    void stateUntilChanged();
    void stateRecipientsChanged();

private:
    std::optional<Profile> profile_;
};

} // namespace tillow
