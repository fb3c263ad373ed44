/*
 * Drives the Moments page against a real store loaded from a library file, with a clock the tests
 * set by hand. A test builds an archive, open() writes it and starts a recording store on it, and
 * showMoments() brings up the page whose rows are then read by object name. A press on a row
 * travels from QML to the store's receive(), which is recorded, and from there comes back as a
 * companion event collected by the fixture. The store has to be open before the window is shown,
 * and ages on the page move only after the clock is advanced and tick() is called.
 */
#include "page_scrolling.h"
#include "store/fakes.h"

namespace tillow::test {

// A real store that also records which moments QML asked it to replay, since replaying a
// moment from a sender who is not among the people changes nothing to look at.
class RecordingStore : public Store {
    Q_OBJECT

public:
    using Store::Store;
    // The ids are kept in the order of the presses, repeats included.
    QStringList received;

    // Being invokable here puts the method in this class's own meta-object, where a call from QML
    // finds it ahead of the inherited one. The id is noted before the base call, so a replay that
    // does nothing is still recorded.
    Q_INVOKABLE void receive(const QString& momentID) {
        received.append(momentID);
        Store::receive(momentID);
    }
};

namespace {

constexpr double kNow = 788'000'000; // 2025-12-21, seconds since 2001

// Robin is the active profile and receives; Sam is the connected friend who sends. Every test gets
// a new fixture, so the list of events starts empty.
class MomentsPageTest : public ScrollingPageTest {
protected:
    Profile me = makeProfile(QStringLiteral("Robin"));
    Profile sam = Profile(QStringLiteral("Sam"), Avatar::preset(QStringLiteral("bunny")));

    MomentsPageTest() {
        // The clock is set before any store exists, and open() passes this same clock to the
        // store, so moment times written as kNow minus some seconds have exact ages.
        clock->set(Date{kNow});
        me.connections = {sam.id};
        sam.connections = {me.id};
    }

    // The profiles are copied as they are at the call, so a change to me or sam has to be made
    // before it.
    Archive library(const QList<Moment>& moments) const {
        Archive archive;
        archive.profiles = {me, sam};
        archive.active = me.id;
        archive.moments = moments;
        return archive;
    }

    RecordingStore& open(const Archive& archive) {
        store.reset(); // its last save lands before the file is written again
        writeBytes(path, encodeLibrary(archive));
        // The reference is taken before ownership moves to the base-class pointer. It stays valid
        // until the store is replaced or reset, and gives tests access to the recorded ids.
        auto recording = std::make_unique<RecordingStore>(path, StoreServices{{}, {}, clock});
        RecordingStore& ref = *recording;
        store = std::move(recording);
        // This store is made without the fixture's openStore(), so the counter of display changes
        // has to be connected here.
        QObject::connect(store.get(), &Store::displayChanged, [this] { ++displayChanges; });
        QObject::connect(store.get(), &Store::companionEvent,
                         [this](const DesktopEvent& e) { events.append(e); });
        return ref;
    }

    void goTo(const char* name) {
        store->setProperty("page", QString::fromLatin1(name));
        settle();
    }
    void showMoments() {
        show();
        goTo("Moments");
    }

    // The page's once-a-second reading of the store's clock, now.
    void tick() {
        // Emitting the timer's signal directly runs its handler at once, without waiting a real
        // second.
        QMetaObject::invokeMethod(item("momentsPage")->findChild<QObject*>("momentsClock"),
                                  "triggered");
        settle();
    }
    QQuickItem* row(int index) const { return find("momentRow" + QString::number(index)); }
    QString rowText(int index, const char* part) const {
        // A missing row or label yields an empty string, so a comparison with expected text fails
        // cleanly and no null pointer is followed.
        QQuickItem* r = row(index);
        QQuickItem* label = r ? r->findChild<QQuickItem*>(QString::fromLatin1(part)) : nullptr;
        return label ? label->property("text").toString() : QString();
    }
    bool rowShows(int index, const char* part) const {
        // False can mean a hidden part or a missing row, so a test that expects false has to
        // assert first that the row exists.
        QQuickItem* r = row(index);
        return r && shown(r->findChild<QQuickItem*>(QString::fromLatin1(part)));
    }

    QList<DesktopEvent> events;
};

TEST_F(MomentsPageTest, WithoutMomentsOnlyTheTitleSubtitleAndEmptyState) {
    open(library({}));
    showMoments();
    EXPECT_EQ(item("momentsTitle")->property("text").toString(), "Little moments.");
    EXPECT_EQ(item("momentsSubtitle")->property("text").toString(),
              "Received by Robin. Select a moment to play it on your desktop.");
    EXPECT_TRUE(shown(item("momentsEmpty")));
    EXPECT_EQ(row(0), nullptr);
    screenshot(QStringLiteral("moments-empty"));
}

TEST_F(MomentsPageTest, RowsNewestFirstWithDatesThatStayCurrent) {
    Moment older = makeMoment(sam, me, kNow - 3600, QStringLiteral("Morning, sleepyhead"));
    Moment newer = makeMoment(sam, me, kNow - 125,
                              QStringLiteral("Thinking of you on this long grey afternoon, and "
                                             "saving you the last biscuit like I promised."));
    newer.gesture = Gesture::hug;
    // This is the most recent of the three, but Robin sent it, so it must take no row; the check
    // that row 2 is missing depends on it.
    Moment elsewhere = makeMoment(me, sam, kNow - 10, QStringLiteral("sent, not received"));
    open(library({older, elsewhere, newer}));
    showMoments();

    EXPECT_FALSE(shown(find("momentsEmpty")));
    ASSERT_TRUE(row(0) && row(1));
    EXPECT_EQ(row(2), nullptr);
    EXPECT_EQ(rowText(0, "momentText"), newer.text);
    EXPECT_EQ(rowText(1, "momentText"), older.text);
    EXPECT_EQ(rowText(0, "momentName"), "Sam");
    // 125 seconds hold two whole minutes, and the remaining 5 seconds are dropped.
    EXPECT_EQ(rowText(0, "momentDate"), "2 minutes ago");
    EXPECT_EQ(rowText(1, "momentDate"), "1 hour ago");
    // The comparison is strict and uses the real height of the first row, whose text is long, so
    // rows that overlap or touch are caught.
    EXPECT_GT(row(1)->y(), row(0)->y() + row(0)->height());
    EXPECT_EQ(row(0)->findChild<QQuickItem*>("momentGesture")->property("name").toString(),
              "figure.arms.open");

    // The sender stands still whatever the motion settings say.
    for (bool reduce : {false, true}) {
        store->setReduceMotion(reduce);
        settle();
        auto* sender = row(0)->findChild<QQuickItem*>("momentSender");
        ASSERT_TRUE(shown(sender));
        EXPECT_FALSE(sender->property("animated").toBool());
        EXPECT_FALSE(sender->property("timerRunning").toBool());
        EXPECT_EQ(sender->width(), 80);
        EXPECT_EQ(sender->height(), 90);
    }
    store->setReduceMotion(false);
    screenshot(QStringLiteral("moments-filled"));

    // The page's clock tick reads the store's clock again.
    clock->advance(60);
    // The newer moment is now 125 + 60 = 185 seconds old, which reads as three minutes.
    tick();
    EXPECT_EQ(rowText(0, "momentDate"), "3 minutes ago");
}

TEST_F(MomentsPageTest, ALongHistoryIsMadeAsItScrolls) {
    // Moment i is i + 1 minutes old and has i as its text, so row number and text agree: row 0 is
    // one minute old and row 299 is 300 minutes, or 5 hours.
    QList<Moment> moments;
    for (int i = 0; i < 300; ++i)
        moments.append(makeMoment(sam, me, kNow - 60 * (i + 1), QString::number(i)));
    open(library(moments));
    showMoments();
    ASSERT_TRUE(row(0));
    EXPECT_EQ(rowText(0, "momentText"), "0");
    // The last row must not exist yet, which shows that rows are not all made up front.
    EXPECT_EQ(row(299), nullptr);

    // Dragged to the bottom until nothing more comes.
    QQuickItem* bar = verticalBarOf(item("momentsPage"));
    ASSERT_TRUE(bar);
    // Rows appear during scrolling, so one drag may not reach the true end. The limit of 20 turns
    // a list that stops growing into a failed assertion instead of an endless loop.
    for (int drag = 0; drag < 20 && !row(299); ++drag)
        dragToBottom(bar);
    ASSERT_TRUE(row(299));
    EXPECT_EQ(rowText(299, "momentText"), "299");
    EXPECT_EQ(rowText(299, "momentDate"), "5 hours ago");
    EXPECT_EQ(row(300), nullptr);
}

TEST_F(MomentsPageTest, HidingMessageTextsShowsThePlaceholderInEveryRow) {
    const Moment first = makeMoment(sam, me, kNow - 30, QStringLiteral("first"));
    // Sent 20 seconds ago against 30 for the other, this one takes row 0.
    const Moment second = makeMoment(sam, me, kNow - 20, QStringLiteral("second"));
    open(library({first, second}));
    show(false, QSize(1190, 1300));
    // One click per round flips the switch, on in the first and off in the second, so the second
    // round also shows that the stored texts come back.
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        goTo("Settings");
        click(item("privatePreviewSwitch"));
        ASSERT_EQ(store->me().privatePreview, hide);
        goTo("Moments");
        EXPECT_EQ(rowText(0, "momentText"), hide ? "A little moment for you" : "second");
        EXPECT_EQ(rowText(1, "momentText"), hide ? "A little moment for you" : "first");
    }
}

TEST_F(MomentsPageTest, UnknownSenderShowsOnlyTheSymbolsAndItsPressStillReplays) {
    // A connection that names no profile of this library: its moments are incoming, yet the
    // sender is not among the people.
    Profile stranger = makeProfile(QStringLiteral("Gone"));
    // The id is added before library() copies the profile, and the stranger is left out of the
    // archive's profiles.
    me.connections.append(stranger.id);
    const Moment fromStranger = makeMoment(stranger, me, kNow - 5, QStringLiteral("secret"));
    RecordingStore& recording = open(library({fromStranger}));
    showMoments();

    // Without this, the checks for hidden parts below would also pass on a page with no row at
    // all.
    ASSERT_TRUE(row(0));
    EXPECT_FALSE(rowShows(0, "momentSender"));
    EXPECT_FALSE(rowShows(0, "momentName"));
    EXPECT_FALSE(rowShows(0, "momentText"));
    EXPECT_FALSE(rowShows(0, "momentDate"));
    EXPECT_TRUE(rowShows(0, "momentGesture"));
    EXPECT_TRUE(rowShows(0, "momentPlay"));
    screenshot(QStringLiteral("moments-unknown-sender"));

    // The count is taken after the page has settled, so only changes caused by the press are
    // compared.
    const int before = displayChanges;
    click(row(0));
    EXPECT_EQ(recording.received, QStringList{uuidText(fromStranger.id)});
    EXPECT_EQ(displayChanges, before); // nothing to replay, nothing saved
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(MomentsPageTest, AMomentFromARelayFriendArrivesWithAPassAndReplays) {
    openStore(std::nullopt, Mode::fakeRelay);
    events.clear();
    // openStore() is used here in place of open(), so the events have to be connected by hand.
    QObject::connect(store.get(), &Store::companionEvent,
                     [this](const DesktopEvent& e) { events.append(e); });
    pass(*store);
    std::unique_ptr<Store> friendStore = friendOnRelay(QStringLiteral("Sam"));
    store->connectCode(fakeRelay->codeOf(friendStore->me().id));
    // Connecting finishes asynchronously, and the friend's pass below must not start before it
    // has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->connecting(); }, 10000));
    pass(*friendStore);
    showMoments();
    EXPECT_TRUE(shown(item("momentsEmpty")));

    friendStore->send(Gesture::coffee, QStringLiteral("Coffee later?"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !friendStore->sending(); }, 10000));
    // The friend's send only reaches the relay; the moment comes into this store with its own
    // pass.
    pass(*store);
    // The clock stands still between sending and this step, so the age is exactly 30 seconds once
    // the tick reads it.
    clock->advance(30);
    tick();
    ASSERT_TRUE(row(0)) << store->notice().toStdString();
    EXPECT_FALSE(shown(find("momentsEmpty")));
    EXPECT_EQ(rowText(0, "momentName"), "Sam");
    EXPECT_EQ(rowText(0, "momentText"), "Coffee later?");
    EXPECT_EQ(rowText(0, "momentDate"), "30 seconds ago");

    click(row(0));
    // Events have been collected since the store was opened, so a count of one also shows that the
    // arrival itself played nothing on this path.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().profileID, friendStore->me().id);
    EXPECT_EQ(events.first().gesture, Gesture::coffee);
}

TEST_F(MomentsPageTest, EveryPressReplaysAgain) {
    const Moment moment = makeMoment(sam, me, kNow - 90, QStringLiteral("again?"));
    RecordingStore& recording = open(library({moment}));
    showMoments();

    click(row(0));
    click(row(0));
    EXPECT_EQ(recording.received.size(), 2);
    ASSERT_EQ(events.size(), 2);
    for (const DesktopEvent& event : events) {
        EXPECT_EQ(event.profileID, sam.id);
        EXPECT_EQ(event.lane, DesktopLane::friend_);
        EXPECT_EQ(event.text, "again?");
    }
    EXPECT_EQ(store->data().selected, sam.id);
    // Two replays leave the moment's id in the delivered list once, so repeated presses do not
    // pile up entries.
    EXPECT_EQ(store->data().delivered, QList<QUuid>{moment.id});
    EXPECT_EQ(store->friendPerformerID(), sam.id);

    // The keyboard reaches the same press.
    row(0)->forceActiveFocus();
    // Focus is put on the row directly and Space is then sent as a key, so the count of three
    // proves that the row handles the keyboard as well as the mouse.
    press(Qt::Key_Space);
    EXPECT_EQ(recording.received.size(), 3);
}

} // namespace
} // namespace tillow::test

#include "moments_page_test.moc"
