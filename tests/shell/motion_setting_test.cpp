#include "shell/motion_setting.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace tillow;

namespace {

// A settings portal that knows one key, on a connection of its own to the session bus.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QVariant animations)
        : animations_(std::move(animations))
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")) {
        bus_.registerObject("/org/freedesktop/portal/desktop", this,
                            QDBusConnection::ExportAllSlots);
    }
    ~FakePortal() override { QDBusConnection::disconnectFromBus("fake-portal"); }

    QString service() const { return bus_.baseService(); }

    void change(const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        bus_.send(signal);
    }

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != "org.gnome.desktop.interface" || key != "enable-animations" ||
            !animations_.isValid()) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "no such key");
            return {};
        }
        // The portal wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations_)));
    }

private:
    QVariant animations_;
    QDBusConnection bus_;
};

bool haveSessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}

TEST(PortalMotionSetting, ReadsTheAnimationSettingAndFollowsItsChanges) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    FakePortal portal(false);
    PortalMotionSetting setting(portal.service());
    QSignalSpy changed(&setting, &MotionSetting::changed);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(setting.reduced());

    // Other keys and groups change nothing.
    portal.change("org.gnome.desktop.interface", "gtk-theme", "Adwaita");
    portal.change("org.gnome.desktop.a11y", "enable-animations", true);
    portal.change("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(setting.reduced());
}

TEST(PortalMotionSetting, NoPortalMeansNotReduced) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    PortalMotionSetting setting("org.tillowmere.NoSuchPortal");
    QSignalSpy changed(&setting, &MotionSetting::changed);
    EXPECT_FALSE(changed.wait(300));
    EXPECT_FALSE(setting.reduced());
}

} // namespace

#include "motion_setting_test.moc"
