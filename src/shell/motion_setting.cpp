/*
 * Follows the desktop's animation setting over D-Bus and turns it into a reduce-motion flag. The
 * constructor subscribes to changes and then sends one asynchronous read; the answer ends in
 * settled(), a later change in changed(). Both routes go through reducedBy(), which unwraps and
 * inverts the value, and changed_ lets a heard change win over a late answer.
 */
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
    // Strips as many variant layers as there are, so both message forms give the same plain value.
    // A value still in D-Bus's raw form is read out first and then unwrapped in turn.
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
    // Without a session bus the setting stays "not reduced" and neither signal is ever emitted.
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the answer is on its way is not
    // missed.
    bus.connect(service, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(service, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // Nothing waits on the answer, so it may come as late as D-Bus allows: a portal that starts
    // slowly (a busy login) still gives the value at launch.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // Deleted later, not at once, because the watcher is still emitting the signal
                // that runs this handler.
                call->deleteLater();
                if (reply.isError() || changed_)
                    return;
                if (const auto reduced = reducedBy(reply.value().variant())) {
                    reduced_ = *reduced;
                    emit settled();
                }
            });
}

void PortalMotionSetting::settingChanged(const QDBusMessage& message) {
    const QVariantList values = message.arguments();
    if (values.size() != 3 || values[0].toString() != kGroup || values[1].toString() != kKey)
        return;
    const auto reduced = reducedBy(values[2]);
    if (!reduced)
        return;
    // Set even when the value equals the known one. If the first signal says animations are on,
    // reduced_ is already false and nothing is emitted, but an older answer saying "off" must
    // still be ignored.
    changed_ = true;
    if (*reduced == reduced_)
        return;
    reduced_ = *reduced;
    emit changed();
}

std::optional<bool> PortalMotionSetting::reducedBy(const QVariant& enableAnimations) {
    const QVariant value = unwrapped(enableAnimations);
    // Anything but a real boolean counts as unknown and leaves the known value alone, rather than
    // being converted to false and read as "reduced".
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return !value.toBool();
}

} // namespace tillow
