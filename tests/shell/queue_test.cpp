/*
 * Checks how incoming moments take turns in the friend lane, with a fake clock. sync() queues the
 * undelivered moments of the current profile by date and starts the oldest; each holds the lane's
 * single slot for 6.2 seconds, 6 of performance and a short pause, before the next begins. A
 * moment is recorded as delivered when it starts, so one that waits, is dropped or cannot play
 * stays unrecorded. Pausing, switching profiles and disconnecting act on the queue straight from
 * the store, without another sync().
 */
#include "desktop_fixture.h"

using namespace tillow;
using namespace tillow::test;

namespace {

constexpr DesktopLane kFriend = DesktopLane::friend_;

class QueueTest : public DesktopTest {
protected:
    // The friend lane's performance right now: sender, text and start.
    void expectPlaying(const Moment& moment, Date start) {
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps the lines
        // below from reading an empty actor.
        const auto now = actor(kFriend);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->profileID, moment.sender);
        EXPECT_EQ(now->gesture, moment.gesture);
        EXPECT_EQ(now->text, moment.text);
        EXPECT_SAME_TIME(now->start, start);
        // An actor whose time is over could still carry the right text, so the performance must
        // also end in the future.
        EXPECT_GT(now->until, clock.now());
    }
};

TEST_F(QueueTest, MomentsPlayOneAtATimeOldestFirstEachRecordedFromItsStart) {
    const Moment first = momentFrom(bo, ada, 100, Gesture::wave, "first");
    const Moment second = momentFrom(cy, ada, 200, Gesture::hug, "second");
    const Moment third = momentFrom(bo, ada, 300, Gesture::coffee, "third");
    // Library order is not the playing order: dates are.
    open({third, first, second});
    const Date t0 = clock.now();
    delegate->sync();

    expectPlaying(first, t0);
    // Recorded on disk while it still plays. The playing moment has left the queue, so two of the
    // three are pending.
    EXPECT_EQ(deliveredOnDisk(), QList<QUuid>{first.id});
    EXPECT_EQ(delegate->pendingMoments().size(), 2);

    // The performance ends at 6 s; the next moment waits for its slot at 6.2 s.
    clock.advance(6.1);
    EXPECT_EQ(actor(kFriend)->gesture, Gesture::idle);
    EXPECT_TRUE(delegate->playingIncoming());
    // 6.1 + 0.1 = 6.2 seconds: the slot is released and the second moment starts in the same step,
    // with its start at that time.
    clock.advance(0.1);
    expectPlaying(second, t0.adding(6.2));
    EXPECT_TRUE(deliveredOnDisk().contains(second.id));
    EXPECT_FALSE(deliveredOnDisk().contains(third.id));

    clock.advance(6.2);
    expectPlaying(third, t0.adding(12.4));
    EXPECT_EQ(deliveredOnDisk().size(), 3);
    EXPECT_EQ(store().friendPerformerID(), bo.id);
    EXPECT_SAME_TIME(store().friendStart(), t0.adding(12.4));

    // Now at 18.6 seconds, three slots of 6.2. With nothing waiting, the last release leaves the
    // lane idle.
    clock.advance(6.2);
    EXPECT_FALSE(delegate->playingIncoming());
    EXPECT_TRUE(delegate->pendingMoments().isEmpty());
    EXPECT_EQ(actor(kFriend)->gesture, Gesture::idle);
}

TEST_F(QueueTest, AMomentDeliveredBeforeLaunchNeverPlays) {
    const Moment old = momentFrom(bo, ada, 100, Gesture::wave, "seen");
    const Moment fresh = momentFrom(bo, ada, 200, Gesture::hug, "new");
    open({old, fresh}, [&](Archive& a) { a.delivered = QList<QUuid>{old.id}; });
    const Date t0 = clock.now();
    delegate->sync();
    // The new moment starts at t0 and not 6.2 seconds later: a delivered one takes no slot.
    expectPlaying(fresh, t0);
    clock.advance(30);
    EXPECT_EQ(actor(kFriend)->gesture, Gesture::idle);
    EXPECT_TRUE(delegate->store().delivered(old.id));
}

TEST_F(QueueTest, AProfileSwitchEmptiesTheQueueAndStartsTheNewProfilesOldestAtOnce) {
    const Moment forAda1 = momentFrom(bo, ada, 100, Gesture::wave, "ada 1");
    const Moment forAda2 = momentFrom(bo, ada, 200, Gesture::wave, "ada 2");
    const Moment forBo1 = momentFrom(ada, bo, 300, Gesture::hug, "bo 1");
    const Moment forBo2 = momentFrom(ada, bo, 400, Gesture::coffee, "bo 2");
    open({forAda1, forAda2, forBo1, forBo2});
    const Date t0 = clock.now();
    delegate->sync();
    expectPlaying(forAda1, t0);

    clock.advance(2);
    store().switchProfile(bo.id);
    // The switch does not wait for the running slot: Bo's first moment starts at 2 seconds, so its
    // own slot lasts until 2 + 6.2 = 8.2.
    expectPlaying(forBo1, t0.adding(2));
    ASSERT_EQ(delegate->pendingMoments().size(), 1);
    EXPECT_EQ(delegate->pendingMoments().first().id, forBo2.id);

    // The interrupted moment's release comes and goes; the new slot is held until 8.2 s.
    clock.advance(4.3);
    EXPECT_TRUE(delegate->playingIncoming());
    EXPECT_EQ(delegate->pendingMoments().size(), 1);
    clock.advance(1.9);
    expectPlaying(forBo2, t0.adding(8.2));
    EXPECT_FALSE(delegate->store().delivered(forAda2.id));
}

TEST_F(QueueTest, PausedSharingQueuesNothingAndResumingPlaysTheWaitingOnes) {
    const Moment first = momentFrom(bo, ada, 100, Gesture::wave, "first");
    const Moment second = momentFrom(cy, ada, 200, Gesture::hug, "second");
    // Changed before open(), so the library starts out with sharing paused.
    ada.paused = true;
    open({first, second});
    delegate->sync();
    EXPECT_TRUE(delegate->pendingMoments().isEmpty());
    EXPECT_FALSE(delegate->playingIncoming());
    clock.advance(10);
    EXPECT_EQ(actor(kFriend)->gesture, Gesture::idle);

    // The update alone starts the first moment, at the time of resuming and not at a time counted
    // from the launch.
    store().update([](Profile& p) { p.paused = false; });
    const Date resumed = clock.now();
    expectPlaying(first, resumed);

    // Paused again while the first plays: the slot is still released, nothing new starts.
    clock.advance(1);
    store().update([](Profile& p) { p.paused = true; });
    // 1 + 5.2 = 6.2 seconds after resuming, the slot ends. The second moment stays in the queue,
    // since a pause holds it back without dropping it.
    clock.advance(5.2);
    EXPECT_FALSE(delegate->playingIncoming());
    EXPECT_EQ(delegate->pendingMoments().size(), 1);
    EXPECT_EQ(actor(kFriend)->gesture, Gesture::idle);
    clock.advance(3);
    store().update([](Profile& p) { p.paused = false; });
    // Resumed at 1 + 5.2 + 3 = 9.2 seconds. The slot is already free, so the second moment starts
    // right then.
    expectPlaying(second, resumed.adding(9.2));
}

TEST_F(QueueTest, MomentsThatCannotPlayLeaveTheQueueUnrecorded) {
    // A connection whose profile is gone: its moment has no character to show.
    const QUuid gone = newUuid();
    Profile ghost(QStringLiteral("Gone"), Avatar::preset(QStringLiteral("owl")));
    ghost.id = gone;
    const Moment fromGhost = momentFrom(ghost, ada, 50, Gesture::wave, "ghost");
    const Moment fromBo = momentFrom(bo, ada, 100, Gesture::wave, "bo");
    const Moment fromCy = momentFrom(cy, ada, 200, Gesture::hug, "cy");
    // Ada's connections name an ID that no profile in the library has. Its moment has the earliest
    // date, so it would come first if it could play.
    ada.connections.append(gone);
    open({fromGhost, fromBo, fromCy});
    const Date t0 = clock.now();
    delegate->sync();
    // The ghost's moment is passed over without using a slot, so Bo's starts at t0.
    expectPlaying(fromBo, t0);
    EXPECT_FALSE(delegate->store().delivered(fromGhost.id));

    // Cy is disconnected while Bo's moment plays: Cy's moment leaves the queue.
    clock.advance(1);
    store().disconnect(cy.id);
    for (const Moment& waiting : delegate->pendingMoments())
        EXPECT_NE(waiting.id, fromCy.id);
    // Far beyond the end of Bo's slot at 6.2 seconds, when Cy's moment would have had its turn.
    clock.advance(20);
    EXPECT_FALSE(delegate->store().delivered(fromCy.id));
    EXPECT_FALSE(deliveredOnDisk().contains(fromCy.id));
    EXPECT_FALSE(deliveredOnDisk().contains(fromGhost.id));
}

TEST_F(QueueTest, TheOwnLanePlaysWhileAnIncomingMomentHoldsTheSlot) {
    const Moment incoming = momentFrom(bo, ada, 100, Gesture::wave, "hello");
    open({incoming});
    const Date t0 = clock.now();
    delegate->sync();
    clock.advance(1);
    // An own gesture does not use the incoming slot: it starts at once, and the friend's
    // performance keeps its start at t0.
    store().performGesture(Gesture::coffee);
    const auto own = actor(DesktopLane::own);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->gesture, Gesture::coffee);
    EXPECT_SAME_TIME(own->start, t0.adding(1));
    expectPlaying(incoming, t0);
}

TEST_F(QueueTest, ARefusedFriendEventShowsAndSchedulesNothing) {
    open();
    delegate->sync();
    const Profile stranger(QStringLiteral("Stranger"), Avatar::preset(QStringLiteral("owl")));
    const auto before = actor(kFriend);
    const QRect frame = panel(kFriend).destination();
    // Counted before the calls, so that a timer left behind by a refused event would show as a
    // difference.
    const size_t waiting = clock.waiting();
    delegate->play(DesktopEvent{stranger.id, stranger.avatar, Gesture::hug, "hi", kFriend});
    // The friend lane refuses the current profile itself just as it refuses someone who is not
    // connected.
    delegate->play(DesktopEvent{ada.id, ada.avatar, Gesture::hug, "me", kFriend});
    EXPECT_EQ(actor(kFriend), before);
    EXPECT_EQ(panel(kFriend).destination(), frame);
    EXPECT_EQ(clock.waiting(), waiting);
    EXPECT_FALSE(store().friendPerformerID());
}

} // namespace
