#include "shell/motion_setting.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tillow {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// `Read` wraps the value in one variant more than `SettingChanged` does.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (value.typeId() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        qvariant_cast<QDBusArgument>(value) >> inner;
        return unwrapped(inner.variant());
    }
    return value;
}

} // namespace

PortalMotionSetting::PortalMotionSetting(const QString& service, QObject* parent)
    : MotionSetting(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(service, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!reply.isError())
                    apply(reply.value().variant());
                call->deleteLater();
            });
}

void PortalMotionSetting::settingChanged(const QDBusMessage& message) {
    const QVariantList values = message.arguments();
    if (values.size() == 3 && values[0].toString() == kGroup && values[1].toString() == kKey)
        apply(values[2]);
}

void PortalMotionSetting::apply(const QVariant& enableAnimations) {
    const QVariant value = unwrapped(enableAnimations);
    if (value.typeId() != QMetaType::Bool)
        return;
    const bool reduced = !value.toBool();
    if (reduced == reduced_)
        return;
    reduced_ = reduced;
    emit changed();
}

} // namespace tillow
