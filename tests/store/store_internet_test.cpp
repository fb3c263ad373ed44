// The relay loop and passes against the in-process test relay, and the snapshot merge.
#include "internet_fixture.h"

#include "model/avatar.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tillow::test {
namespace {

using Paths = std::vector<std::string>;

TEST_F(InternetTest, FirstPassRegistersAndUploadsThenPassesSync) {
    Store& s = openRelay();
    const Profile local = s.me();
    pass(s);
    EXPECT_EQ(paths(), (Paths{"POST v1/register", "PUT v1/profile"}));
    const Profile uploaded = profileFromJson(bodyOf(relay.requests()[1]), DateCoding::Relay);
    EXPECT_EQ(uploaded.id, local.id);
    EXPECT_EQ(uploaded.name, local.name);
    EXPECT_EQ(uploaded.avatar, local.avatar);
    EXPECT_EQ(uploaded.code, local.code);
    EXPECT_TRUE(s.remoteReady());
    EXPECT_EQ(s.connectionStatus(), "Online");
    EXPECT_EQ(s.notice(), "");
    EXPECT_FALSE(StoreProbe(s).refreshBusy());
    EXPECT_EQ(StoreProbe(s).registeredProfile(), local.id);
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), StoreProbe(s).profileRevision());
    // The upload's answer is applied: the relay's code replaces the local one, on disk too.
    EXPECT_EQ(s.me().code.size(), 20);
    EXPECT_EQ(onDisk().profiles.first().code, s.me().code);
    ASSERT_TRUE(s.data().internetPeople.has_value());
    EXPECT_EQ(s.data().internetPeople->keys(), QStringList{uuidText(local.id)});

    relay.clearRequests();
    pass(s);
    pass(s);
    EXPECT_EQ(paths(), (Paths{"GET v1/sync", "GET v1/sync"}));
    EXPECT_EQ(s.connectionStatus(), "Online");
}

TEST_F(InternetTest, PassWhilePassRunsAndLocalModeDoNothing) {
    Store& s = openRelay();
    relay.setDelay(200ms);
    auto first = s.refreshInternet();
    auto second = s.refreshInternet();
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(StoreProbe(s).refreshBusy());
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(paths(), (Paths{"POST v1/register", "PUT v1/profile"}));

    Store& local = open(); // the relay's store is gone; this one has no client
    local.setNotice("kept");
    local.startInternet();
    auto task = local.refreshInternet();
    EXPECT_TRUE(task.isReady());
    QCoreApplication::processEvents();
    EXPECT_FALSE(StoreProbe(local).refreshBusy());
    EXPECT_FALSE(local.remoteReady());
    EXPECT_EQ(local.connectionStatus(), "Connecting\u2026");
    EXPECT_EQ(local.notice(), "kept");
    EXPECT_EQ(relay.requests().size(), 2u);
}

TEST_F(InternetTest, LoopRunsOnceAndKeepsPolling) {
    Store& s = openRelay();
    StoreProbe(s).setInternetPauses(10s, 10s);
    s.startInternet();
    s.startInternet();
    // The pass, then the one loop's pause on the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakeClock->waiting() == 1; }, 10000));
    EXPECT_TRUE(s.remoteReady());
    s.startInternet(); // a second loop would start a pass at once
    EXPECT_FALSE(StoreProbe(s).refreshBusy());
    EXPECT_EQ(fakeClock->waiting(), 1u);
    fakeClock->advance(9.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(StoreProbe(s).refreshBusy());
    EXPECT_EQ(paths(), (Paths{"POST v1/register", "PUT v1/profile"}));
    // The pause over, the next pass syncs.
    fakeClock->advance(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("v1/sync").size() == 1; }, 10000));

    // Failed passes do not stop it either.
    auto t = another("T");
    relay.clearRequests();
    fail("GET", "v1/sync", 500);
    fail("GET", "v1/sync", 500);
    t->startInternet();
    // Each pause ends as the clock moves past it. The relay counts a request when it comes,
    // before its answer reaches the store: online is waited for, not read at that moment.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            fakeClock->advance(10);
            return requestsTo("v1/sync").size() >= 4 && t->connectionStatus() == "Online";
        },
        10000))
        << requestsTo("v1/sync").size() << " syncs, " << t->connectionStatus().toStdString();
}

TEST_F(InternetTest, PausesFollowLongPolling) {
    Store& plain = open(std::nullopt, urlOf(relay));
    EXPECT_FALSE(StoreProbe(plain).internet()->usesLongPolling());
    EXPECT_EQ(StoreProbe(plain).internetPause(), 3s);
    Store& polling =
        open(std::nullopt, QUrl("https://relay" + longPollingHostSuffix() + "/functions/v1/relay"));
    ASSERT_TRUE(StoreProbe(polling).internet()->usesLongPolling());
    EXPECT_EQ(StoreProbe(polling).internetPause(), 1s);
}

TEST_F(InternetTest, LoopEndsWithItsStore) {
    // Gone while it pauses, and gone while a pass waits for the relay.
    for (const bool duringPass : {false, true}) {
        SCOPED_TRACE(duringPass);
        relay.setDelay(0ms);
        QFile::remove(path); // a new profile: the last one belongs to the last store's token
        Store& s = openRelay();
        s.startInternet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fakeClock->waiting() == 1; }, 10000));
        ASSERT_TRUE(s.remoteReady());
        if (duringPass) {
            relay.setDelay(300ms);
            const std::size_t seen = relay.requests().size();
            fakeClock->advance(1); // the pause over: the next pass asks the relay
            ASSERT_TRUE(relayHasSeen(seen + 1));
        }
        store.reset();
        // The pass under way ends, and the clock moves past any pause: nothing more is asked.
        ASSERT_TRUE(QTest::qWaitFor([] { return StoreProbe::relayIdle(); }, 10000));
        const std::size_t seen = relay.requests().size();
        fakeClock->advance(60);
        QCoreApplication::processEvents();
        EXPECT_EQ(fakeClock->waiting(), 0u);
        EXPECT_TRUE(StoreProbe::relayIdle());
        EXPECT_EQ(relay.requests().size(), seen);
    }
}

TEST_F(InternetTest, EditWhilePassWaitsKeepsTheDraftAndUploadsItNext) {
    Store& s = openRelay();
    const QString localCode = s.me().code;
    relay.setDelay(300ms);
    auto running = s.refreshInternet();
    ASSERT_TRUE(relayHasSeen(1)); // the registration is under way
    const Avatar dragon = Avatar::preset("dragon", 1);
    s.update([&](Profile& p) {
        p.name = "Draft";
        p.avatar = dragon;
    });
    ASSERT_TRUE(finish(running));
    // The pass uploaded the record it started with; the relay's answer brings the code.
    EXPECT_EQ(profileFromJson(bodyOf(requestsTo("v1/profile").at(0)), DateCoding::Relay).name,
              "You");
    EXPECT_EQ(s.me().name, "Draft");
    EXPECT_EQ(s.me().avatar, dragon);
    EXPECT_NE(s.me().code, localCode);
    EXPECT_EQ(s.me().code.size(), 20);
    EXPECT_TRUE(s.remoteReady());
    EXPECT_EQ(onDisk().profiles.first().name, "Draft");

    relay.setDelay(0ms);
    pass(s);
    const auto uploads = requestsTo("v1/profile");
    ASSERT_EQ(uploads.size(), 2u);
    const Profile sent = profileFromJson(bodyOf(uploads.back()), DateCoding::Relay);
    EXPECT_EQ(sent.name, "Draft");
    EXPECT_EQ(sent.avatar, dragon);
    EXPECT_EQ(s.me().name, "Draft");
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), StoreProbe(s).profileRevision());
}

TEST_F(InternetTest, SwitchWhilePassWaitsAppliesNothing) {
    const Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    Archive library;
    library.profiles = {a, b};
    library.active = a.id;
    Store& s = openRelay(library);
    s.setNotice("kept");
    relay.setDelay(300ms);
    auto running = s.refreshInternet();
    ASSERT_TRUE(relayHasSeen(1));
    s.switchProfile(b.id);
    ASSERT_TRUE(finish(running));
    EXPECT_EQ(paths(), Paths{"POST v1/register"}); // ended after the registration
    EXPECT_EQ(s.data().profiles, library.profiles);
    EXPECT_FALSE(s.data().internetPeople.has_value());
    EXPECT_FALSE(StoreProbe(s).registeredProfile().has_value());
    EXPECT_FALSE(s.remoteReady());
    EXPECT_EQ(s.connectionStatus(), "Connecting\u2026");
    EXPECT_EQ(s.notice(), "kept");

    relay.setDelay(0ms);
    relay.clearRequests();
    pass(s);
    ASSERT_GE(relay.requests().size(), 2u);
    EXPECT_EQ(relay.requests()[0].path, "v1/register");
    EXPECT_EQ(profileFromJson(bodyOf(relay.requests()[0]), DateCoding::Relay).id, b.id);
    EXPECT_EQ(StoreProbe(s).registeredProfile(), b.id);
    EXPECT_TRUE(s.remoteReady());
    EXPECT_EQ(profile(a.id), a);
    EXPECT_EQ(profile(b.id).code.size(), 20);
}

TEST_F(InternetTest, FailedPassesSetOfflineAndTheNoticeUntilOneSucceeds) {
    // Nothing listens on the port of a relay that has gone.
    QUrl gone;
    {
        TestRelay stopped;
        gone = urlOf(stopped);
    }
    Store& s = open(std::nullopt, gone);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        s.setNotice("");
        pass(s);
        EXPECT_EQ(s.connectionStatus(), "Offline \u00B7 retrying");
        const QString prefix = "Could not connect to the internet service. ";
        EXPECT_TRUE(s.notice().startsWith(prefix)) << s.notice().toStdString();
        EXPECT_GT(s.notice().size(), prefix.size()); // libcurl's description follows
        EXPECT_FALSE(s.remoteReady());
        EXPECT_FALSE(StoreProbe(s).refreshBusy());
    }

    // The relay's own words; a failed upload after a registration keeps the registration but
    // applies nothing.
    Store& t = openRelay();
    const QString localCode = t.me().code;
    fail("POST", "v1/register", 409, R"({"error":"Not today."})");
    pass(t);
    EXPECT_EQ(t.notice(), "Could not connect to the internet service. Not today.");
    fail("PUT", "v1/profile", 500);
    pass(t);
    EXPECT_EQ(t.notice(),
              "Could not connect to the internet service. Connection service returned 500. "
              "Please try again.");
    EXPECT_EQ(StoreProbe(t).registeredProfile(), t.me().id);
    EXPECT_EQ(t.me().code, localCode);
    EXPECT_FALSE(t.remoteReady());

    relay.clearRequests();
    pass(t);
    EXPECT_EQ(paths(), (Paths{"GET v1/sync", "PUT v1/profile"}));
    EXPECT_TRUE(t.remoteReady());
    EXPECT_EQ(t.connectionStatus(), "Online");

    // After a success only the status tells.
    t.setNotice("kept");
    fail("GET", "v1/sync", 503);
    pass(t);
    EXPECT_EQ(t.connectionStatus(), "Offline \u00B7 retrying");
    EXPECT_EQ(t.notice(), "kept");
    EXPECT_TRUE(t.remoteReady());
    pass(t);
    EXPECT_EQ(t.connectionStatus(), "Online");
}

// A pass that brings nothing new neither writes the library nor tells the desktop; the status
// still follows every pass.
TEST_F(InternetTest, QuietPassesLeaveTheFileAlone) {
    Store& s = openRelay();
    const auto friendStore = another("Friend");
    connectBoth(s, *friendStore);
    pass(s);
    s.flush();
    FileEvents library(path);
    saves = 0;

    for (int round = 0; round < 10; ++round)
        pass(s);
    EXPECT_EQ(s.connectionStatus(), "Online");
    EXPECT_TRUE(s.online());
    fail("GET", "v1/sync", 503);
    pass(s);
    EXPECT_EQ(s.connectionStatus(), "Offline \u00B7 retrying");
    EXPECT_EQ(s.connection(), Store::Connection::Offline);
    EXPECT_FALSE(s.property("online").toBool());
    pass(s);
    EXPECT_EQ(s.connectionStatus(), "Online");
    EXPECT_TRUE(s.property("online").toBool());
    s.flush();
    EXPECT_TRUE(library.take().empty());
    EXPECT_EQ(saves, 0);

    friendStore->send(Gesture::hug, "hello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !friendStore->sending(); }, 10000));
    ASSERT_EQ(friendStore->sentCount(), 1) << friendStore->notice().toStdString();
    pass(s);
    pass(s);
    s.flush();
    EXPECT_EQ(library.take(), std::vector<uint32_t>{IN_MOVED_TO}); // the first of the two
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(s.incoming().size(), 1);
    EXPECT_EQ(onDisk().moments.size(), 1);
}

TEST_F(InternetTest, NoPassBlocksTheMainThread) {
    Store& s = openRelay();
    relay.setDelay(600ms);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    auto task = s.refreshInternet(); // two exchanges, each held by the relay
    ASSERT_TRUE(finish(task));
    EXPECT_GE(clock.elapsed(), 1100);
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(s.remoteReady());
}

// --- merge ------------------------------------------------------------------------------------

class MergeTest : public InternetTest {
protected:
    Profile a = makeProfile("A");
    Profile c = makeProfile("C");
    Profile x = makeProfile("X");
    Profile y = makeProfile("Y");
    Archive library;

    void SetUp() override {
        library.profiles = {a, c};
        library.active = a.id;
    }

    InternetSnapshot answer(QList<Profile> people, QList<Moment> moments = {}) const {
        Profile own = a;
        own.name = "A on the relay";
        own.code = "ABCDEFGHJKLMNPQRSTUV";
        for (const Profile& p : people)
            own.connections.append(p.id);
        return InternetSnapshot(own, people, moments);
    }
};

TEST_F(MergeTest, ReplacesTheActiveProfilesPartAndKeepsTheRest) {
    const Moment oldToA = makeMoment(x, a, 10);
    const Moment toC = makeMoment(x, c, 20);
    const Moment fromA = makeMoment(a, c, 30);
    library.moments = {oldToA, toC, fromA};
    library.delivered = QList<QUuid>{oldToA.id, toC.id};
    library.internetPeople = QMap<QString, QList<Profile>>{{uuidText(c.id), {x}}};
    Store& s = openRelay(library);
    saves = 0;

    const Moment newToA = makeMoment(y, a, 40);
    const InternetSnapshot snapshot = answer({y, x}, {newToA});
    StoreProbe(s).applyInternet(snapshot);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(profile(a.id), snapshot.profile);
    EXPECT_EQ(profile(c.id), c);
    EXPECT_EQ(idsOf(s.data().moments), (QList<QUuid>{toC.id, fromA.id, newToA.id}));
    EXPECT_EQ(s.data().delivered, library.delivered);
    const auto expected =
        QMap<QString, QList<Profile>>{{uuidText(a.id), {y, x}}, {uuidText(c.id), {x}}};
    EXPECT_EQ(s.data().internetPeople, expected);
    EXPECT_EQ(s.data().selected, y.id); // none before: the first listed person
    EXPECT_EQ(s.people(), (QList<Profile>{y, x}));
    const Archive disk = onDisk();
    EXPECT_EQ(idsOf(disk.moments), idsOf(s.data().moments));
    EXPECT_EQ(disk.profiles, s.data().profiles);

    // A draft keeps everything local but the relay's code and connections.
    s.update([](Profile& p) { p.name = "Draft"; });
    StoreProbe(s).applyInternet(answer({x}));
    EXPECT_EQ(s.me().name, "A on the relay");
    s.update([](Profile& p) {
        p.name = "Draft";
        p.paused = true;
    });
    StoreProbe(s).applyInternet(answer({x}), true);
    EXPECT_EQ(s.me().name, "Draft");
    EXPECT_TRUE(s.me().paused);
    EXPECT_EQ(s.me().code, "ABCDEFGHJKLMNPQRSTUV");
    EXPECT_EQ(s.me().connections, QList<QUuid>{x.id});
}

TEST_F(MergeTest, RepairsTheSelection) {
    struct Case {
        std::optional<QUuid> before;
        QList<Profile> people;
        std::optional<QUuid> after;
    };
    const QUuid stale = newUuid();
    const Case cases[] = {
        {x.id, {y, x}, x.id},      // still connected: stays
        {stale, {y, x}, y.id},     // gone: the first listed
        {std::nullopt, {x}, x.id}, // none: the first listed
        {x.id, {}, std::nullopt},  // nobody left: none
        {std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        library.selected = c.before;
        Store& s = openRelay(library);
        StoreProbe(s).applyInternet(answer(c.people));
        EXPECT_EQ(s.data().selected, c.after);
        EXPECT_EQ(onDisk().selected, c.after);
    }
}

// A snapshot of another profile, or any snapshot in local mode, changes nothing.
TEST_F(MergeTest, SnapshotOfAnotherProfileOrInLocalModeChangesNothing) {
    library.moments = {makeMoment(x, a, 10)};
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local);
        Store& s = local ? open(library) : openRelay(library);
        saves = 0;
        InternetSnapshot snapshot = answer({x}, {makeMoment(y, a, 40)});
        if (!local)
            snapshot.profile.id = c.id;
        StoreProbe(s).applyInternet(snapshot);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(s.data().profiles, library.profiles);
        EXPECT_EQ(idsOf(s.data().moments), idsOf(library.moments));
        EXPECT_FALSE(s.data().internetPeople.has_value());
        EXPECT_FALSE(s.data().selected.has_value());
    }
}

} // namespace
} // namespace tillow::test
