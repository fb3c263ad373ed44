/*
 * Checks the rules by which a stage gives its two lanes to actors: the owner in one, a selected
 * friend in the other. sync() binds the lanes to profiles and retires finished performances, while
 * play() starts one and returns false if it refuses. A lane has no actor until a sync, so most
 * tests sync first, play, and then sync again at a later time to see what changed. Times are
 * passed in, and each performance lasts six seconds from its play.
 */
#include "stage/desktop_stage.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace tillow;

namespace {

// An owner connected to two friends, and a stranger nobody is connected to.
class StageTest : public ::testing::Test {
protected:
    Profile ana{QStringLiteral("Ana"), Avatar::preset(QStringLiteral("fox"))};
    Profile ben{QStringLiteral("Ben"), Avatar::preset(QStringLiteral("cat"))};
    Profile cai{QStringLiteral("Cai"), Avatar::preset(QStringLiteral("human-1"))};
    Profile sam{QStringLiteral("Sam"), Avatar::preset(QStringLiteral("human-5"))};
    // A fixed base time; the other moments are offsets from it, so the results do not depend on
    // when the tests run.
    const Date t{700000000.0};
    DesktopStage stage;

    // Connections hold profile ids and go one way here: Ben and Cai are not connected back to Ana
    // unless a test adds it.
    void SetUp() override { ana.connections = {ben.id, cai.id}; }

    Date at(double seconds) const { return t.adding(seconds); }

    static DesktopEvent event(const Profile& performer, DesktopLane lane,
                              Gesture gesture = Gesture::wave, const QString& text = {}) {
        // Copies the performer's id and look, so later changes to the profile do not reach an
        // event that is already made.
        return DesktopEvent{performer.id, performer.avatar, gesture, text, lane};
    }

    // value() throws on an empty lane, so a missing actor fails the test instead of giving
    // meaningless data.
    DesktopActor own() const { return stage.actor(DesktopLane::own).value(); }
    DesktopActor buddy() const { return stage.actor(DesktopLane::friend_).value(); }
    bool friendEmpty() const { return !stage.actor(DesktopLane::friend_).has_value(); }
};

// Idle means no gesture, no text and an end in the distant past. The start is passed separately,
// because it tells whether a sync made a new actor or updated the old one.
void expectIdleActorOf(const DesktopActor& actor, const Profile& profile, Date start) {
    EXPECT_EQ(actor.profileID, profile.id);
    EXPECT_EQ(actor.name, profile.name);
    EXPECT_EQ(actor.avatar, profile.avatar);
    EXPECT_EQ(actor.gesture, Gesture::idle);
    EXPECT_TRUE(actor.text.isEmpty());
    EXPECT_EQ(actor.start, start);
    EXPECT_EQ(actor.until, Date::distantPast());
}

} // namespace

TEST(DesktopLane, TextValuesOrderAndHashing) {
    ASSERT_EQ(allDesktopLanes().size(), 2u);
    EXPECT_EQ(allDesktopLanes()[0], DesktopLane::own);
    EXPECT_EQ(allDesktopLanes()[1], DesktopLane::friend_);
    EXPECT_EQ(rawValue(DesktopLane::own), "own");
    EXPECT_EQ(rawValue(DesktopLane::friend_), "friend");
    EXPECT_EQ(desktopLaneFromRawValue("own"), DesktopLane::own);
    EXPECT_EQ(desktopLaneFromRawValue("friend"), DesktopLane::friend_);
    // Only the exact text is accepted: other capitals, the enumerator's underscore, a leading
    // space or a plural give no lane.
    for (const char* other : {"", "Own", "FRIEND", "friend_", " own", "friends"})
        EXPECT_FALSE(desktopLaneFromRawValue(other).has_value()) << other;

    // Works as a check that a lane can be a QHash key, and that the two lanes do not replace each
    // other there.
    QHash<DesktopLane, int> panels{{DesktopLane::own, 1}, {DesktopLane::friend_, 2}};
    EXPECT_EQ(panels.value(DesktopLane::own), 1);
    EXPECT_EQ(panels.value(DesktopLane::friend_), 2);
}

// Both events would be valid after a sync. They are refused here because no own actor exists yet,
// and the refusal must not create one.
TEST_F(StageTest, NewStageIsEmptyAndRefusesEveryEvent) {
    EXPECT_FALSE(stage.actor(DesktopLane::own).has_value());
    EXPECT_TRUE(friendEmpty());
    EXPECT_FALSE(stage.play(event(ana, DesktopLane::own), ana, t));
    EXPECT_FALSE(stage.play(event(ben, DesktopLane::friend_), ana, t));
    EXPECT_FALSE(stage.actor(DesktopLane::own).has_value());
    EXPECT_TRUE(friendEmpty());
}

TEST_F(StageTest, SyncBindsOwnerAndSelectedFriend) {
    stage.sync(ana, ben, t);
    expectIdleActorOf(own(), ana, t);
    expectIdleActorOf(buddy(), ben, t);

    // A fresh stage without a selected friend binds only the owner and leaves the other lane
    // empty.
    DesktopStage lonely;
    lonely.sync(ana, std::nullopt, t);
    expectIdleActorOf(lonely.actor(DesktopLane::own).value(), ana, t);
    EXPECT_FALSE(lonely.actor(DesktopLane::friend_).has_value());
}

// The lanes run on their own times: the owner's ends at 6 and Ben's, started a second later, at 7.
// A sync in between must not shorten either.
TEST_F(StageTest, PerformancesRunSixSecondsAndFriendChangeWaitsForTheEnd) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::hug, "hi"), ana, t));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::coffee, "tea?"), ana, at(1)));
    EXPECT_EQ(own().start, t);
    EXPECT_EQ(own().until, at(6));
    EXPECT_EQ(buddy().start, at(1));
    EXPECT_EQ(buddy().until, at(7));

    stage.sync(ana, ben, at(3));
    EXPECT_EQ(own().gesture, Gesture::hug);
    EXPECT_EQ(own().text, "hi");
    EXPECT_EQ(buddy().gesture, Gesture::coffee);
    EXPECT_EQ(buddy().text, "tea?");

    // Cai is selected meanwhile: Ben keeps the lane while he performs.
    stage.sync(ana, cai, at(4));
    EXPECT_EQ(buddy().profileID, ben.id);
    EXPECT_EQ(buddy().avatar, ben.avatar);
    EXPECT_EQ(buddy().gesture, Gesture::coffee);

    // Both ends have passed by 8, so one sync brings in Cai and makes the owner idle, each with a
    // new start of 8.
    stage.sync(ana, cai, at(8));
    expectIdleActorOf(buddy(), cai, at(8));
    expectIdleActorOf(own(), ana, at(8));
}

// The end is exclusive: at 5.999 the gesture still runs, and at exactly 6 the lane is already
// free.
TEST_F(StageTest, ALaneIsFinishedExactlyAtItsEnd) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own), ana, t));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_), ana, t));

    stage.sync(ana, ben, at(5.999));
    EXPECT_EQ(own().gesture, Gesture::wave);
    EXPECT_EQ(buddy().gesture, Gesture::wave);

    stage.sync(ana, ben, at(6));
    expectIdleActorOf(own(), ana, at(6));
    expectIdleActorOf(buddy(), ben, at(6));
}

// A new play does not queue behind the running one. It takes over at once and counts its six
// seconds anew, from 2 to 8.
TEST_F(StageTest, ALaterPlayReplacesARunningPerformance) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::hug), ana, t));
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::poke, "again"), ana, at(2)));
    EXPECT_EQ(own().gesture, Gesture::poke);
    EXPECT_EQ(own().text, "again");
    EXPECT_EQ(own().start, at(2));
    EXPECT_EQ(own().until, at(8));

    // Another connected friend's moment takes over the friend lane at once as well.
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_), ana, t));
    ASSERT_TRUE(stage.play(event(cai, DesktopLane::friend_, Gesture::confetti), ana, at(1)));
    EXPECT_EQ(buddy().profileID, cai.id);
    EXPECT_EQ(buddy().avatar, cai.avatar);
    EXPECT_EQ(buddy().gesture, Gesture::confetti);
    // The name is the copied actor's until a sync replaces the actor.
    EXPECT_EQ(buddy().name, ben.name);
}

// Every refusal must leave both lanes exactly as they were, including the running performance.
TEST_F(StageTest, RefusedEventsChangeNothing) {
    // A copy with the same id as Ana, so the missing connections are the only reason to refuse its
    // event.
    Profile lonelyAna = ana;
    lonelyAna.connections.clear();
    struct Case {
        const char* what;
        DesktopEvent event;
        // A pointer, so a change made to the profile after the table is built still counts when
        // the case runs.
        const Profile* owner;
    };
    const Case cases[] = {
        {"friend lane, owner performs", event(ana, DesktopLane::friend_), &ana},
        {"friend lane, stranger", event(sam, DesktopLane::friend_), &ana},
        {"friend lane, owner without connections", event(ben, DesktopLane::friend_), &lonelyAna},
        {"own lane, friend performs", event(ben, DesktopLane::own), &ana},
        {"own lane, stranger", event(sam, DesktopLane::own), &ana},
        // The stage still stands for Ana when Ben is passed in as the owner.
        {"own actor of another owner, own lane", event(ben, DesktopLane::own), &ben},
        {"own actor of another owner, friend lane", event(ana, DesktopLane::friend_), &ben},
    };
    // Connects Ben to Ana, so the last two cases cannot fail for want of a connection. What is
    // left is that the own actor belongs to Ana.
    ben.connections = {ana.id};

    stage.sync(ana, ben, t);
    // Puts a gesture and a text in the friend lane first; on an idle lane a wrongly cleared
    // performance would go unnoticed.
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::hug, "x"), ana, t));
    const auto ownBefore = stage.actor(DesktopLane::own);
    const auto friendBefore = stage.actor(DesktopLane::friend_);
    for (const Case& c : cases) {
        // Played at a later time than the running performance, so even a change to the start alone
        // would show in the comparison.
        EXPECT_FALSE(stage.play(c.event, *c.owner, at(1))) << c.what;
        EXPECT_EQ(stage.actor(DesktopLane::own), ownBefore) << c.what;
        EXPECT_EQ(stage.actor(DesktopLane::friend_), friendBefore) << c.what;
    }
}

// A friend's moment can arrive with nobody selected. The new actor is then a copy of the owner's
// with the id, look, gesture and text of the event, which is why the name is still Ana's.
TEST_F(StageTest, FriendPlayOnAnEmptyLaneCopiesTheOwnActor) {
    stage.sync(ana, std::nullopt, t);
    ASSERT_TRUE(friendEmpty());
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::highfive, "yo"), ana, at(1)));
    const DesktopActor actor = buddy();
    EXPECT_EQ(actor.name, ana.name);
    EXPECT_EQ(actor.profileID, ben.id);
    EXPECT_EQ(actor.avatar, ben.avatar);
    EXPECT_EQ(actor.gesture, Gesture::highfive);
    EXPECT_EQ(actor.text, "yo");
    EXPECT_EQ(actor.start, at(1));
    EXPECT_EQ(actor.until, at(7));
    // The copy must not touch its source: the owner stays idle with the original start.
    expectIdleActorOf(own(), ana, t);

    // Once over, a sync with Ben selected puts Ben's own actor there.
    stage.sync(ana, ben, at(7));
    expectIdleActorOf(buddy(), ben, at(7));
}

// Both performances would run until 6, yet a sync for another owner at 1 ends them at once, as
// they belong to Ana's stage.
TEST_F(StageTest, AnotherActiveProfileDropsBothPerformances) {
    // Needed so that Ana is a connected friend once Ben is the owner.
    ben.connections = {ana.id};
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::hug, "a"), ana, t));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::hug, "b"), ana, t));

    stage.sync(ben, ana, at(1));
    expectIdleActorOf(own(), ben, at(1));
    expectIdleActorOf(buddy(), ana, at(1));
}

// Pausing does not wait for the ends at 6 and 7: the sync at 3 makes both actors idle and starts
// them at 3.
TEST_F(StageTest, PausingClearsTextsAndEndsBothPerformancesAtOnce) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::hug, "a"), ana, t));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::poke, "b"), ana, at(1)));

    Profile paused = ana;
    paused.paused = true;
    stage.sync(paused, ben, at(3));
    expectIdleActorOf(own(), ana, at(3));
    expectIdleActorOf(buddy(), ben, at(3));

    // Still paused: the idle actor keeps its start and picks up the new look.
    paused.avatar = Avatar::preset(QStringLiteral("cat"));
    // Had the pause been applied afresh, the start would have moved to 4. It stays at 3, so a
    // second paused sync only updates the actor.
    stage.sync(paused, ben, at(4));
    EXPECT_EQ(own().avatar, paused.avatar);
    EXPECT_EQ(own().start, at(3));
}

// The clearing happens at the change from off to on, which the stage sees by comparing one sync
// with the next, and not for as long as the setting is on.
TEST_F(StageTest, PrivatePreviewHidesTextsOnlyWhenItTurnsOn) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::hug, "a"), ana, t));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::poke, "b"), ana, at(1)));

    Profile quiet = ana;
    quiet.privatePreview = true;
    stage.sync(quiet, ben, at(1));
    // Texts go; the performances go on.
    EXPECT_TRUE(own().text.isEmpty());
    EXPECT_TRUE(buddy().text.isEmpty());
    EXPECT_EQ(own().gesture, Gesture::hug);
    EXPECT_EQ(own().until, at(6));
    EXPECT_EQ(buddy().gesture, Gesture::poke);
    EXPECT_EQ(buddy().until, at(7));

    // Played texts stay while it remains on.
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own, Gesture::wave, "private"), quiet, at(2)));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_, Gesture::wave, "hey"), quiet, at(2)));
    stage.sync(quiet, ben, at(3));
    EXPECT_EQ(own().text, "private");
    EXPECT_EQ(buddy().text, "hey");

    // Switching it off clears nothing; switching it on again clears once more.
    stage.sync(ana, ben, at(4));
    EXPECT_EQ(own().text, "private");
    EXPECT_EQ(buddy().text, "hey");
    // The second performances run until 8, so at 5 the texts vanish because of the switch and not
    // because the performances ended.
    stage.sync(quiet, ben, at(5));
    EXPECT_TRUE(own().text.isEmpty());
    EXPECT_TRUE(buddy().text.isEmpty());
}

// An idle actor takes a new name and look in place and keeps its start. A performing one stays as
// it was played until it ends.
TEST_F(StageTest, IdleActorsPickUpChangesPerformingActorsWait) {
    stage.sync(ana, ben, t);
    ana.name = QStringLiteral("Ana B.");
    ana.avatar = Avatar::preset(QStringLiteral("human-5"));
    ben.name = QStringLiteral("Benny");
    ben.avatar = Avatar::preset(QStringLiteral("fox"));
    stage.sync(ana, ben, at(1));
    expectIdleActorOf(own(), ana, t);
    expectIdleActorOf(buddy(), ben, t);

    // Keeps the looks the events carry, since the profiles change again while the performances
    // run.
    const Avatar anaPlayed = ana.avatar;
    const Avatar benPlayed = ben.avatar;
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own), ana, at(1)));
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_), ana, at(1)));
    ana.avatar = Avatar::preset(QStringLiteral("cat"));
    ben.avatar = Avatar::preset(QStringLiteral("human-1"));
    stage.sync(ana, ben, at(3));
    EXPECT_EQ(own().avatar, anaPlayed);
    EXPECT_EQ(buddy().avatar, benPlayed);

    // Exactly at the end, 1 + 6 = 7, the waiting changes arrive together with a new start.
    stage.sync(ana, ben, at(7));
    expectIdleActorOf(own(), ana, at(7));
    expectIdleActorOf(buddy(), ben, at(7));
}

// Here the friend's performance is no protection: it would last until 6, but the lost connection
// frees the lane at 1.
TEST_F(StageTest, FriendWhoIsNoLongerConnectedLeavesTheLane) {
    stage.sync(ana, ben, t);
    ASSERT_TRUE(stage.play(event(ben, DesktopLane::friend_), ana, t));

    // Ben is disconnected mid-performance: the check replaces him even while he performs.
    ana.connections = {cai.id};
    stage.sync(ana, cai, at(1));
    expectIdleActorOf(buddy(), cai, at(1));

    ana.connections.clear();
    stage.sync(ana, std::nullopt, at(2));
    EXPECT_TRUE(friendEmpty());

    // A selection outside the connections is made anew at every sync.
    stage.sync(ana, sam, at(3));
    expectIdleActorOf(buddy(), sam, at(3));
    // The start moves from 3 to 4, whereas an idle friend who is connected would have kept 3.
    stage.sync(ana, sam, at(4));
    expectIdleActorOf(buddy(), sam, at(4));
}

// Without a time argument both calls use the current time, so the start is caught between two
// readings. The bounds are inclusive, because the readings may be equal.
TEST_F(StageTest, DefaultTimeIsNow) {
    const Date before = Date::now();
    stage.sync(ana, ben);
    ASSERT_TRUE(stage.play(event(ana, DesktopLane::own), ana));
    const Date after = Date::now();
    EXPECT_GE(own().start, before);
    EXPECT_LE(own().start, after);
    EXPECT_EQ(own().until, own().start.adding(6));
}
