/*
 * Runs the store, desktop stage, placement and poses through one long scenario and stops at the
 * first result that differs. The sections depend on their order: two profiles are created and
 * connected, one fills the other's inbox, and the later steps reuse those profiles, messages and
 * settings. A second store then opens the same library file to see what was kept. Stage times are
 * offsets from one starting instant, so nothing waits for real time.
 */
#include "model/avatar.h"
#include "model/catalogue.h"
#include "render/pose.h"
#include "selftest/modes.h"
#include "stage/desktop_placement.h"
#include "stage/desktop_stage.h"
#include "store/store.h"

#include <QDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tillow {

namespace {

// A failed check ends the process on the spot and leaves the folder for inspection.
void check(bool condition) {
    // This is an ordinary function rather than an assert, so its argument is evaluated in every
    // build. That matters because many calls below change the store or stage inside the condition.
    if (!condition)
        std::abort();
}

} // namespace

void selfTest() {
    // A new id for each run keeps leftovers from a failed run out of this one.
    const QString folder =
        QDir::tempPath() + QStringLiteral("/tm-native-test-") + uuidText(newUuid());
    const QString file = QDir(folder).filePath(QStringLiteral("library.json"));

    // Invitations and local messages.
    Store store(file);
    // Taken now because addProfile() makes the new profile the current one, after which me()
    // returns the friend.
    const QUuid p1 = store.me().id;
    const QString code1 = store.me().code;
    store.addProfile(QStringLiteral("Friend"));
    const QUuid p2 = store.me().id;
    const QString code2 = store.me().code;
    // As the friend, connecting with one's own code or an unknown code must fail; only the first
    // profile's code is accepted.
    check(!store.connect(code2));
    check(!store.connect(QStringLiteral("BADCODE")));
    check(store.connect(code1));
    check(store.people().size() == 1);

    const qsizetype before = store.data().moments.size();
    store.performGesture(Gesture::wave);
    check(store.data().moments.size() == before + 1);
    check(store.data().moments.last().sender == p2 && store.data().moments.last().recipient == p1);
    // Drops the wave just recorded, so that the inbox count checked below is exactly 11 and not
    // 12.
    Archive cleared = store.data();
    cleared.moments.clear();
    store.setData(cleared);

    for (Gesture g : allGestures())
        if (g != Gesture::idle)
            check(store.send(g, QStringLiteral("Test ") + rawValue(g)));

    // Back to the receiving side: it sees one message for each gesture except idle, and the
    // connection made by the friend shows up here as well.
    store.switchProfile(p1);
    check(store.incoming().size() == 11);
    check(!store.people().isEmpty() && store.people().first().id == p2);

    // Privacy, day state and pause.
    store.update([](Profile& p) {
        // The preview setting is what the hidden-text check below relies on, and the avatar is
        // compared again after the file is reopened.
        p.privatePreview = true;
        p.avatar = Avatar::preset(QStringLiteral("human-4"), 2);
    });
    store.shareState(QStringLiteral("Working"), 1);
    check(store.me().stateRecipients == QList<QUuid>{p2});
    check(store.me().stateUntil > Date::now());
    // Sending must be refused while paused; the pause is lifted straight afterwards so the
    // scenario can go on.
    store.update([](Profile& p) { p.paused = true; });
    check(!store.send(Gesture::wave, QStringLiteral("Paused")));
    store.update([](Profile& p) { p.paused = false; });

    QString keptText;
    // Null receiver and slot remove every listener of this signal, leaving only the one connected
    // next. With no context object the lambda runs inside the emit, so keptText is set by the time
    // receive() returns.
    QObject::disconnect(&store, &Store::companionEvent, nullptr, nullptr);
    QObject::connect(&store, &Store::companionEvent,
                     [&](const DesktopEvent& e) { keptText = e.text; });
    check(!store.incoming().isEmpty());
    store.receive(store.incoming().first());
    check(keptText == QStringLiteral("A little moment for you"));
    store.update([](Profile& p) { p.privatePreview = false; });
    check(!store.incoming().isEmpty());
    // A copy, so the original text is still at hand for comparison after receive().
    const Moment first = store.incoming().first();
    store.receive(first);
    check(keptText == first.text);

    // Desktop stage.
    const Date t0 = Date::now();
    const Profile me = store.me();
    check(!store.people().isEmpty());
    const Profile friendProfile = store.people().first();
    DesktopStage stage;
    stage.sync(me, friendProfile, t0);
    check(stage.actor(DesktopLane::own) && stage.actor(DesktopLane::own)->profileID == me.id);
    check(stage.actor(DesktopLane::friend_) &&
          stage.actor(DesktopLane::friend_)->profileID == friendProfile.id);

    std::optional<DesktopEvent> kept;
    QObject::disconnect(&store, &Store::companionEvent, nullptr, nullptr);
    QObject::connect(&store, &Store::companionEvent, [&](const DesktopEvent& e) { kept = e; });
    store.performGesture(Gesture::wave);
    check(kept && kept->lane == DesktopLane::own && kept->profileID == me.id &&
          kept->avatar == me.avatar);
    check(stage.play(*kept, me, t0));

    check(!store.incoming().isEmpty());
    const std::optional<DesktopEvent> incoming = store.incomingEvent(store.incoming().first());
    check(incoming && incoming->lane == DesktopLane::friend_ &&
          incoming->profileID == friendProfile.id && incoming->avatar == friendProfile.avatar);
    // The friend's gesture starts one second after the own one; at 3 s both must still be playing.
    check(stage.play(*incoming, me, t0.adding(1)));

    stage.sync(me, friendProfile, t0.adding(3));
    check(stage.actor(DesktopLane::own)->gesture == Gesture::wave);
    check(stage.actor(DesktopLane::friend_)->gesture == incoming->gesture);

    Profile another(QStringLiteral("Another friend"), Avatar::preset(QStringLiteral("dragon")));
    Profile widened = me;
    widened.connections.append(another.id);
    // A change of friend must not interrupt a running gesture: at 4 s the old avatar is still
    // shown, and by 8 s the new one has replaced it and the own character is idle.
    stage.sync(widened, another, t0.adding(4));
    check(stage.actor(DesktopLane::friend_)->avatar == friendProfile.avatar);
    stage.sync(widened, another, t0.adding(8));
    check(stage.actor(DesktopLane::own)->gesture == Gesture::idle);
    check(stage.actor(DesktopLane::friend_)->avatar == another.avatar);

    // The stage must refuse an event that puts the user's own profile in the friend's lane.
    const DesktopEvent selfAsFriend{me.id, me.avatar, Gesture::wave, QStringLiteral("Hi"),
                                    DesktopLane::friend_};
    check(!stage.play(selfAsFriend, me, Date::now()));

    // Own-character visibility.
    store.setOwnAvatarVisible(false);
    check(!store.showsDesktop(DesktopLane::own) && store.showsDesktop(DesktopLane::friend_));
    const qsizetype count = store.data().moments.size();
    // Hiding the own character affects only the display; the gesture is still recorded as a
    // moment.
    store.performGesture(Gesture::wave);
    check(store.data().moments.size() == count + 1);

    // Placement.
    const QRectF screen(100, 80, 1280, 800);
    const QRectF f = DesktopPlacement::frame(screen, DesktopLane::friend_, true, true);
    const QRectF o = DesktopPlacement::frame(screen, DesktopLane::own, true, true);
    const QRectF b = DesktopPlacement::frame(screen, DesktopLane::friend_, true, false);
    // y-up rectangles: y() is the bottom edge.
    check(f.y() < 80 && f.y() + f.height() > 80);
    check(o.x() < f.x());
    check(b.height() > f.height());
    check(DesktopPlacement::frame(screen, DesktopLane::friend_, false, true) == f);

    // Persistence, removal and deletion.
    Store second(store.file());
    check(!second.ownAvatarVisible());
    check(second.me().avatar == Avatar::preset(QStringLiteral("human-4"), 2));
    // Still 11, because the waves sent since then were outgoing.
    check(second.incoming().size() == 11);
    // Removing the friend must also clear their messages, and the switch to p2 confirms that the
    // link is gone from both sides.
    second.disconnect(p2);
    check(second.people().isEmpty() && second.incoming().isEmpty());
    second.switchProfile(p2);
    check(second.people().isEmpty());
    second.deleteProfile();
    check(second.data().profiles.size() == 1);

    // Poses.
    const Pose idleEnd = Pose::sample(Gesture::idle, 6.0, false);
    for (Gesture g : allGestures()) {
        // Samples from 0 to 6 s in steps of 0.05 s, both ends included, which makes 121 per
        // gesture. At 6 s the hands must be back where idle has them.
        for (int i = 0; i <= 120; ++i) {
            const Pose p = Pose::sample(g, i / 20.0, false);
            check(std::isfinite(p.left.x()) && std::isfinite(p.right.y()) && std::isfinite(p.head));
        }
        const Pose end = Pose::sample(g, 6.0, false);
        check(end.left == idleEnd.left && end.right == idleEnd.right);
    }
    const Pose love = Pose::sample(Gesture::loveyou, 2.8, false);
    // The hands stay uncrossed, exactly 32 apart, when they form the heart; in the hug below they
    // cross, so left lies beyond right.
    check(love.right.x() > love.left.x() && love.heart && love.right.x() - love.left.x() == 32);
    const Pose hug = Pose::sample(Gesture::hug, 2.8, false);
    check(hug.left.x() > hug.right.x());
    check(Pose::sample(Gesture::wave, 2.0, false).right.y() < 180);

    // Starters.
    for (const Character& c : characters())
        for (int style = 0; style < 3; ++style)
            check(Avatar::preset(c.id, style).traits.size() == 11);

    // The counts are fixed text: 1,452 is 12 gestures times 121 samples, so a new gesture or
    // character means editing this line.
    std::puts("PASS: local invitations, all 11 messages, profile switching, persistence, privacy, "
              "pause, state expiry metadata, removal, deletion, 1,452 pose samples, heart/hug/wave "
              "anatomy, all 36 starters.");
    std::fflush(stdout);
    // Both stores write out pending changes before their folder is removed. A failed check never
    // gets this far.
    store.flush();
    second.flush();
    QDir(folder).removeRecursively();
}

} // namespace tillow
