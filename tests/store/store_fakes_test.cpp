// Stores on the fake clock and the in-memory relay, as the tests built on the store use them.
#include "store/fakes.h"
#include "store_fixture.h"
#include "support/full_disk.h"

#include <QTest>

namespace tillow::test {
namespace {

// Runs real stores on a fake clock and an in-memory relay, so two devices can meet, exchange
// moments and fail on cue in one process. device() writes a one-profile library and opens a store
// on it; the stores of a test share one relay and one clock. No test starts the polling loop, so
// pass() drives each exchange with the relay by hand, while settle() waits out a connect or send.
// The order is a pass on both devices, connect and settle on one, then a pass on the other. The
// last test has no relay and covers local mode.
class FakesTest : public StoreTest {
protected:
    // Hides StoreTest::clock, which stays null here; open() reads that one, so a store meant to
    // run on this clock is built directly. It must stay declared above relay, whose initializer
    // uses it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeRelay> relay = std::make_shared<FakeRelay>(clock);

    // A store whose library holds one profile of that name; no relay call is made yet.
    std::unique_ptr<Store> device(const QString& name, const QString& folder = {}) {
        // The name is also the file name, so two devices in one folder need different names or the
        // second overwrites the first's library.
        const QString file = (folder.isEmpty() ? dir.path() : folder) + "/" + name + ".json";
        const Profile own = makeProfile(name);
        writeBytes(file, encodeLibrary(Archive{{own}, {}, own.id, {}, {}, {}, {}}));
        return std::make_unique<Store>(file, StoreServices{relay, nullptr, clock});
    }

    static void pass(Store& s) {
        // refreshInternet() returns a finished task at once while another pass runs, so without
        // this wait the helper could return with no new pass made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !StoreProbe(s).refreshBusy(); }, 10000));
        auto task = s.refreshInternet();
        ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 10000));
    }

    static void settle(Store& s) {
        // This says only that the work has ended, not that it succeeded; callers check the counts
        // or the notice afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.sending() && !s.connecting(); }, 10000));
    }
};

TEST_F(FakesTest, TwoDevicesConnectAndExchangeAMoment) {
    const auto a = device("Ada");
    const auto b = device("Bo");
    EXPECT_FALSE(a->localMode());
    EXPECT_EQ(StoreProbe(*a).internet(), nullptr); // not the real client
    EXPECT_TRUE(StoreProbe(*a).credentials().ephemeral());
    pass(*a);
    pass(*b);
    ASSERT_TRUE(a->remoteReady()) << a->notice().toStdString();
    EXPECT_EQ(a->connectionStatus(), "Online");
    EXPECT_EQ(b->me().code, relay->codeOf(b->me().id));
    EXPECT_EQ(b->me().code.size(), 20);

    // Codes are accepted in lower case too.
    a->connect(b->me().code.toLower());
    settle(*a);
    EXPECT_EQ(a->joinedCount(), 1);
    EXPECT_EQ(a->notice(), "Connected over the internet. Send a little hello.");
    // Bo's store learns of the connection from its own pass, not from Ada's call.
    pass(*b);
    ASSERT_EQ(b->people().size(), 1);
    EXPECT_EQ(b->people().first().name, "Ada");

    // The half second shows that the date reaches the other device without being rounded.
    clock->set(Date{710000000.5});
    a->send(Gesture::hug, "  hi  ");
    settle(*a);
    EXPECT_EQ(a->sentCount(), 1) << a->notice().toStdString();
    pass(*b);
    ASSERT_EQ(b->incoming().size(), 1);
    const Moment got = b->incoming().first();
    EXPECT_EQ(got.text, "hi");
    EXPECT_EQ(got.gesture, Gesture::hug);
    EXPECT_EQ(got.date, Date{710000000.5}); // dated by the shared clock
    EXPECT_EQ(b->incomingModel()->rowCount(), 1);
    EXPECT_EQ(relay->accountCount(), 2);
}

// A moment that arrives while the disk is full is kept in memory, shown, and written with the
// next save once there is room.
TEST_F(FakesTest, AMomentReceivedOnAFullDiskIsKeptAndSavedLater) {
    FullDisk disk;
    const auto a = device("Ada");
    // Only Bo's library is on the small disk, so Ada's sending is unaffected when it fills.
    const auto b = device("Bo", disk.folder());
    pass(*a);
    pass(*b);
    a->connect(b->me().code);
    settle(*a);
    pass(*b);
    ASSERT_EQ(b->people().size(), 1);

    disk.fill();
    a->send(Gesture::hug, "while full");
    settle(*a);
    ASSERT_EQ(a->sentCount(), 1);
    pass(*b);
    ASSERT_EQ(b->incoming().size(), 1);
    EXPECT_EQ(b->incoming().first().text, "while full");
    b->flush();
    EXPECT_TRUE(b->notice().startsWith("Could not save changes: ")) << b->notice().toStdString();
    EXPECT_TRUE(b->notice().contains(disk.reason())) << b->notice().toStdString();

    disk.makeRoom();
    // An unrelated change asks for a new save, and that save carries the moment along.
    b->setOwnAvatarVisible(false);
    b->flush();
    const std::optional<Archive> saved = decodeLibrary(readBytes(b->file()));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->moments.size(), 1);
    EXPECT_EQ(saved->moments.first().text, "while full");
}

TEST_F(FakesTest, ScriptedFailuresAndHeldCalls) {
    const auto a = device("Ada");
    relay->failNext("register", "Not today.");
    pass(*a);
    EXPECT_EQ(a->connectionStatus(), "Offline \u00B7 retrying");
    EXPECT_EQ(a->notice(), "Could not connect to the internet service. Not today.");
    pass(*a);
    EXPECT_TRUE(a->remoteReady());
    // The refused registration is counted too, and it ended its pass before the update.
    EXPECT_EQ(relay->calls(), (QStringList{"register", "register", "update"}));

    const auto b = device("Bo");
    pass(*b);
    a->connect(b->me().code);
    settle(*a);

    // A held send keeps the store sending until the relay lets it through.
    relay->hold("send");
    a->send(Gesture::wave, "");
    // sending() alone would not show that the call has reached the relay and is being held there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->waiting("send") == 1; }, 10000));
    EXPECT_TRUE(a->sending());
    relay->release();
    settle(*a);
    EXPECT_EQ(a->sentCount(), 1);

    relay->failNext("send", "The relay is resting.");
    a->send(Gesture::wave, "again");
    settle(*a);
    EXPECT_EQ(a->notice(), "Not confirmed sent. The relay is resting. Try again to retry this "
                           "same moment.");
    // A transport failure's text (libcurl's) ends in a full stop before the next sentence.
    for (const auto& [text, shown] : std::initializer_list<std::pair<QString, QString>>{
             {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
              "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server."},
             {"Is it there?", "Is it there?"},
             {"Cut short\u2026", "Cut short\u2026"}}) {
        // The text gains a full stop only when it lacks closing punctuation: "server" becomes
        // "server.", while the question mark and the ellipsis stay as they are.
        relay->failNext("send", text);
        a->send(Gesture::wave, "again");
        settle(*a);
        EXPECT_EQ(a->notice(),
                  "Not confirmed sent. " + shown + " Try again to retry this same moment.");
    }
}

// Every time the store takes comes from its clock.
TEST_F(FakesTest, TheClockDatesPreviewsMomentsAndStates) {
    Profile ada = makeProfile("Ada");
    Profile bo = makeProfile("Bo");
    // Each lists the other, so the two can exchange moments inside one library without a relay.
    ada.connections = {bo.id};
    bo.connections = {ada.id};
    writeBytes(path, encodeLibrary(Archive{{ada, bo}, {}, ada.id, {}, {}, {}, {}}));
    const Date start = clock->now();
    Store s(path, StoreServices{nullptr, nullptr, clock});
    EXPECT_TRUE(s.localMode());
    EXPECT_EQ(s.previewStart(), start);
    EXPECT_EQ(s.friendStart(), start);
    EXPECT_DOUBLE_EQ(s.now(), start.sinceReference);

    clock->advance(90);
    ASSERT_TRUE(s.send(Gesture::coffee, "tea?"));
    EXPECT_EQ(s.previewStart(), start.adding(90));
    EXPECT_EQ(s.data().moments.last().date, start.adding(90));

    clock->advance(10);
    s.shareState("Quiet time", 2);
    // The clock stands at 90 + 10 = 100 seconds past the start, and two hours add 7200.
    EXPECT_EQ(s.me().stateUntil, start.adding(100 + 7200));

    // The moment is dated 1, yet friendStart takes the clock's time on receipt.
    s.receive(makeMoment(bo, ada, 1));
    EXPECT_EQ(s.friendStart(), start.adding(100));
    clock->advance(5);
    s.resetPreview();
    EXPECT_EQ(s.previewStart(), start.adding(105));
    EXPECT_EQ(s.previewGesture(), Gesture::idle);
}

} // namespace
} // namespace tillow::test
