/*
 * Checks how the desktop's animation preference, read over D-Bus from a settings portal, becomes
 * reduced motion, first in PortalMotionSetting alone and then in a launched delegate. A fake
 * portal on its own bus connection can hold back its answers, so a test decides whether the read's
 * reply or a change signal comes first. The answer to the read is reported by settled and later
 * changes by changed; a change heard first makes the late answer void. The booleans are inverted
 * on the way: animations enabled means motion not reduced. Portal and setting share a thread, so
 * the portal answers only once the event loop runs.
 */
#include "desktop_fixture.h"

#include "shell/studio_window.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QQuickItem>
#include <QSignalSpy>

using namespace tillow;
using namespace tillow::test;

namespace {

// A settings portal that knows one key, on a connection of its own to the session bus. With
// `holdReads` it answers a read only when told to.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The named connection gives the portal a bus address apart from the shared session
    // connection. The name is fixed, so a second portal alive at the same time would get the same
    // connection.
    explicit FakePortal(QVariant animations, bool holdReads = false)
        : animations_(std::move(animations))
        , holdReads_(holdReads)
        , bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal")) {
        bus_.registerObject("/org/freedesktop/portal/desktop", this,
                            QDBusConnection::ExportAllSlots);
    }
    ~FakePortal() override { QDBusConnection::disconnectFromBus("fake-portal"); }

    // The connection's unique bus name. Tests hand it to the setting, so that a real portal on the
    // same bus is not asked.
    QString service() const { return bus_.baseService(); }

    // Only sends the signal and leaves animations_ alone, so a read answered later still gives the
    // old value. The value is wrapped once here, but twice in the reply to a read.
    void change(const QString& group, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        bus_.send(signal);
    }
    // Answers the reads held so far with the value the portal has now.
    void answerReads() {
        // The calls are forgotten once answered, since a D-Bus call takes a single reply.
        for (const QDBusMessage& read : held_)
            bus_.send(read.createReply(QVariant::fromValue(wrapped())));
        held_.clear();
    }
    void setAnimations(QVariant animations) { animations_ = std::move(animations); }

signals:
    void readHeld();

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        // An invalid animations_ makes the portal one that lacks the key. The error reply takes
        // the place of the normal one, so the value returned after it is not sent.
        if (group != "org.gnome.desktop.interface" || key != "enable-animations" ||
            !animations_.isValid()) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "no such key");
            return {};
        }
        if (holdReads_) {
            // Marking the reply as delayed keeps Qt from sending the return value. The message is
            // stored before readHeld is emitted, so a test that hears the signal can answer at
            // once.
            setDelayedReply(true);
            held_.append(message());
            emit readHeld();
            return {};
        }
        return wrapped();
    }

private:
    // The portal wraps the value in a second variant.
    QDBusVariant wrapped() const {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations_)));
    }

    QVariant animations_;
    bool holdReads_;
    QList<QDBusMessage> held_;
    QDBusConnection bus_;
};

// Turns a D-Bus signal into a Qt one.
class SignalProbe : public QObject {
    Q_OBJECT
public slots:
    // QDBusConnection::connect() needs an object with a slot. This one takes no arguments, which
    // Qt allows for a signal that carries some.
    void hear() { emit heard(); }
signals:
    void heard();
};

bool haveSessionBus() {
    return QDBusConnection::sessionBus().isConnected();
}

TEST(PortalMotionSetting, TheReadSettlesTheLaunchValueAndChangesFollow) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    FakePortal portal(false);
    PortalMotionSetting setting(portal.service());
    QSignalSpy settled(&setting, &MotionSetting::settled),
        changed(&setting, &MotionSetting::changed);
    ASSERT_TRUE(settled.wait(10000));
    // Animations are off, so motion is reduced. The launch value comes with settled alone and does
    // not count as a change.
    EXPECT_TRUE(setting.reduced());
    EXPECT_EQ(changed.count(), 0);

    // Other keys and groups change nothing.
    portal.change("org.gnome.desktop.interface", "gtk-theme", "Adwaita");
    portal.change("org.gnome.desktop.a11y", "enable-animations", true);
    // Sent last: D-Bus keeps the order of one sender's messages, so the two unrelated signals are
    // delivered before this one.
    portal.change("org.gnome.desktop.interface", "enable-animations", true);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settled.count(), 1);
    EXPECT_FALSE(setting.reduced());
}

TEST(PortalMotionSetting, AChangeHeardBeforeTheLateReadWins) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    // Animations start on and the answer is held, so the change to off reaches the setting before
    // the read's reply does.
    FakePortal portal(true, true);
    QSignalSpy held(&portal, &FakePortal::readHeld);
    PortalMotionSetting setting(portal.service());
    QSignalSpy settled(&setting, &MotionSetting::settled),
        changed(&setting, &MotionSetting::changed);
    ASSERT_TRUE(held.wait(10000));
    portal.change("org.gnome.desktop.interface", "enable-animations", false);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(setting.reduced());
    // The read's reply, older than the change, arrives only now; a signal the portal sends
    // after it arrives after it.
    SignalProbe probe;
    QSignalSpy heard(&probe, &SignalProbe::heard);
    QDBusConnection::sessionBus().connect(portal.service(), "/org/freedesktop/portal/desktop",
                                          "org.freedesktop.portal.Settings", "SettingChanged",
                                          &probe, SLOT(hear()));
    portal.setAnimations(true);
    portal.answerReads();
    portal.change("org.gnome.desktop.interface", "gtk-theme", "Adwaita");
    ASSERT_TRUE(heard.wait(10000));
    // Had the late answer been taken, animations on would have made this false. It is dropped
    // altogether, so settled stays silent too.
    EXPECT_TRUE(setting.reduced());
    EXPECT_EQ(settled.count(), 0);
    EXPECT_EQ(changed.count(), 1);
}

TEST(PortalMotionSetting, NoPortalMeansNotReduced) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    PortalMotionSetting setting("org.tillowmere.NoSuchPortal");
    QSignalSpy settled(&setting, &MotionSetting::settled),
        changed(&setting, &MotionSetting::changed);
    // The wait has to run out: a missing service neither settles nor changes the value, and the
    // default of not reduced stands.
    EXPECT_FALSE(settled.wait(300));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(setting.reduced());
}

class SystemMotionAtLaunch : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Qt Quick looks at this when it sets up its renderer, so it must be set before the first
        // studio window is made. The software renderer needs no GPU.
        qputenv("QT_QUICK_BACKEND", "software");
    }
};

TEST_F(SystemMotionAtLaunch, ALateAnswerIsTheLaunchValueAndLeavesTheStudiosSwitchOff) {
    if (!haveSessionBus())
        GTEST_SKIP() << "no session bus";
    constexpr DesktopLane kOwn = DesktopLane::own;
    const QString group = "org.gnome.desktop.interface", key = "enable-animations";
    // Animations off in the system: motion reduced from before the launch on.
    FakePortal portal(false, true);
    QSignalSpy held(&portal, &FakePortal::readHeld);
    PortalMotionSetting setting(portal.service());
    QSignalSpy settled(&setting, &MotionSetting::settled),
        changed(&setting, &MotionSetting::changed);
    open();
    // Takes the place of the delegate from open(), with the portal's setting as its source of the
    // system's preference.
    delegate = std::make_unique<Delegate>(std::make_unique<Store>(path), clock, screens, setting);
    delegate->launch(Delegate::Launch{std::nullopt, false, std::nullopt});
    QQuickItem* mainView = delegate->mainWindow()->rootObject();
    ASSERT_TRUE(mainView);
    EXPECT_FALSE(view(kOwn).shown().reduced);

    // The studio is up before the portal answers.
    ASSERT_TRUE(held.count() > 0 || held.wait(10000));
    portal.answerReads();
    ASSERT_TRUE(settled.wait(10000));
    // The launch value reduces motion in the studio and on the desktop without being written into
    // the studio's own switch.
    EXPECT_FALSE(store().reduceMotion());
    EXPECT_TRUE(mainView->property("reduced").toBool());
    EXPECT_TRUE(view(kOwn).shown().reduced);
    EXPECT_FALSE(view(kOwn).timerRunning());

    // Turned off in the system: everything moves again.
    portal.change(group, key, true);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(mainView->property("reduced").toBool());
    EXPECT_FALSE(view(kOwn).shown().reduced);
    EXPECT_TRUE(view(kOwn).timerRunning());

    // Turned on after launch is a change: the studio's own switch follows it on.
    portal.change(group, key, false);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_TRUE(store().reduceMotion());
    EXPECT_TRUE(view(kOwn).shown().reduced);
}

} // namespace

#include "motion_setting_test.moc"
