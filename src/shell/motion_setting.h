#pragma once

#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace tillow {

// The system's reduce-motion setting; a fake in tests.
class MotionSetting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool reduced() const = 0;

signals:
    // The value the system had at launch, known only now: not a change of the setting.
    void settled();
    // The setting changed.
    void changed();
};

// The freedesktop settings portal's `org.gnome.desktop.interface` `enable-animations`: false
// means reduced. Read once without blocking (its answer settles the launch value unless a
// change came first), then followed through `SettingChanged`; no portal means not reduced.
class PortalMotionSetting final : public MotionSetting {
    Q_OBJECT
public:
    // `service` names the portal on the session bus (tests stand in a fake of their own).
    explicit PortalMotionSetting(
        const QString& service = QStringLiteral("org.freedesktop.portal.Desktop"),
        QObject* parent = nullptr);

    bool reduced() const override { return reduced_; }

private slots:
    // (group, key, value) of the portal's SettingChanged signal.
    void settingChanged(const QDBusMessage& message);

private:
    // The setting's value, or none when `enableAnimations` is not a boolean.
    static std::optional<bool> reducedBy(const QVariant& enableAnimations);

    bool reduced_ = false;
    // A change was heard: the answer to the first read is older than what is known.
    bool changed_ = false;
};

} // namespace tillow
