// Local connections by code, moments and day states.
#include "store_fixture.h"

#include "model/platform_nouns.h"
#include "model/text.h"

namespace tillow::test {
namespace {

// Drives one store through linking two local profiles, sending and receiving moments and sharing a
// day state. A test adjusts the profiles a, b and c first, then openLibrary copies them into a
// library with Ada active, so later changes to these members do not reach the open store. Results
// are read back through the store, through profile() by id and from the file through onDisk(),
// while saves and events record what the store announced. Refused calls are expected to leave a
// notice or nothing, with no save.
class LocalTest : public StoreTest {
protected:
    Profile a = makeProfile("Ada");
    Profile b = makeProfile("Bo");
    Profile c = makeProfile("Cy");

    // Ada is active; `connected` links Ada and Bo both ways.
    Store& openLibrary(bool connected) {
        // When false, the lists stay as the test left them. When true, both lists are overwritten,
        // so extra links for Ada or Bo must be added after opening.
        if (connected) {
            a.connections = {b.id};
            b.connections = {a.id};
        }
        Archive library;
        library.profiles = {a, b, c};
        library.active = a.id;
        return open(library);
    }
};

TEST_F(LocalTest, ConnectRefusesOwnAndUnknownCodes) {
    Store& s = openLibrary(false);
    // Ada's own code is tried as it stands and with a leading space in lower case: tidying the
    // input must not let it slip past the check for the own profile. An unknown code gets the same
    // notice.
    for (const QString& code : {a.code, QString(" ") + a.code.toLower(), QString("NOPE1234")}) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(s.connect(code));
        EXPECT_EQ(s.notice(), "That code does not belong to another profile on this " +
                                  platformNoun(PlatformNoun::Computer) + ".");
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(StoreProbe(s).profileRevision(), 0);
    EXPECT_EQ(s.data().profiles, onDisk().profiles);
    EXPECT_TRUE(s.people().isEmpty());
}

TEST_F(LocalTest, ConnectByLowerCaseCodeWithSpacesLinksBothOnce) {
    Store& s = openLibrary(false);
    // The second round connects a pair that is already linked. It still succeeds, selects Bo and
    // saves, but must not add an id twice to either list.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        saves = 0;
        s.setNotice(QString());
        EXPECT_TRUE(s.connect(" \t" + b.code.toLower() + "\n "));
        EXPECT_EQ(saves, 2); // the edit of the active profile, then the selection
        EXPECT_EQ(s.notice(), "Connected. Your little circle is ready.");
        EXPECT_EQ(profile(a.id).connections, QList<QUuid>{b.id});
        EXPECT_EQ(profile(b.id).connections, QList<QUuid>{a.id});
        EXPECT_TRUE(profile(c.id).connections.isEmpty());
        EXPECT_EQ(s.data().selected, b.id);
        ASSERT_EQ(s.people().size(), 1);
        EXPECT_EQ(s.people().first().id, b.id);
        // Two saves per call raise the revision by just one, because selecting a person is not a
        // profile edit: 1 after the first round, 2 after the second.
        EXPECT_EQ(StoreProbe(s).profileRevision(), round + 1);
        const Archive disk = onDisk();
        EXPECT_EQ(disk.profiles, s.data().profiles);
        EXPECT_EQ(disk.selected, b.id);
    }
}

TEST_F(LocalTest, DisconnectRemovesLinksAndMomentsBothWays) {
    c.connections = {a.id};
    Store& s = openLibrary(true);
    Archive data = s.data();
    // Ada's link to Cy is added here because openLibrary(true) has just replaced her list with Bo
    // alone.
    data.profiles[0].connections.append(c.id);
    // Disconnecting Bo from Ada must drop the first two, which run between that pair. Cy to Ada
    // and Bo to Cy stay, in their old order, although Bo is the sender of the last.
    data.moments = {makeMoment(a, b, 1), makeMoment(b, a, 2), makeMoment(c, a, 3),
                    makeMoment(b, c, 4)};
    data.selected = b.id;
    s.setData(data);
    s.setNotice("unchanged");

    s.disconnect(b.id);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(profile(a.id).connections, QList<QUuid>{c.id});
    EXPECT_TRUE(profile(b.id).connections.isEmpty());
    ASSERT_EQ(s.data().moments.size(), 2);
    EXPECT_EQ(s.data().moments[0].sender, c.id);
    EXPECT_EQ(s.data().moments[1].recipient, c.id);
    EXPECT_FALSE(s.data().selected.has_value());
    EXPECT_EQ(s.notice(), "unchanged");
    // Ada's list got shorter, yet disconnecting does not count as an edit of her profile, unlike
    // connecting.
    EXPECT_EQ(StoreProbe(s).profileRevision(), 0);
    EXPECT_EQ(onDisk().moments.size(), 2);
}

TEST_F(LocalTest, PerformGestureWithoutFriendOnlyPreviews) {
    Store& s = openLibrary(false);
    s.performGesture(Gesture::hug);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(s.data().moments.isEmpty());
    EXPECT_EQ(s.previewGesture(), Gesture::hug);
    EXPECT_LT(Date::now().secondsSince(s.previewStart()), 5.0);
    // Without a friend the character still plays on the own lane, with the gesture's default
    // message, but no moment is stored.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (DesktopEvent{a.id, a.avatar, Gesture::hug, message(Gesture::hug),
                                       DesktopLane::own}));
    EXPECT_EQ(s.notice(),
              "Preview only. Connect a friend in Circle to send this gesture to their screen.");
}

TEST_F(LocalTest, PerformGestureWithFriendSendsTheDefaultMessage) {
    Store& s = openLibrary(true);
    // No one is selected in this library, so the recipient falls back to the first connected
    // person, Bo.
    s.performGesture(Gesture::coffee);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(s.data().moments.size(), 1);
    const Moment& m = s.data().moments.first();
    EXPECT_EQ(m.sender, a.id);
    EXPECT_EQ(m.recipient, b.id);
    EXPECT_EQ(m.gesture, Gesture::coffee);
    EXPECT_EQ(m.text, message(Gesture::coffee));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].lane, DesktopLane::own);
}

TEST_F(LocalTest, SendRefusesWithoutFriendOrWhilePaused) {
    {
        Store& s = openLibrary(false);
        EXPECT_FALSE(s.send(Gesture::wave, "hello"));
        EXPECT_EQ(s.notice(), "Connect a local profile first.");
    }
    // A pause on either side blocks sending: the first pass pauses Ada, the second Bo.
    for (bool ownPaused : {true, false}) {
        SCOPED_TRACE(ownPaused);
        (ownPaused ? a : b).paused = true;
        Store& s = openLibrary(true);
        EXPECT_FALSE(s.send(Gesture::wave, "hello"));
        EXPECT_EQ(s.notice(), "Sharing is paused for one of these profiles.");
        EXPECT_TRUE(s.data().moments.isEmpty());
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(events.empty());
        // The members outlive the pass, so without this reset Ada would still be paused in the
        // second one and Bo's pause would go untested.
        a.paused = b.paused = false;
    }
}

TEST_F(LocalTest, SendStoresTrimmedAndCutText) {
    const QString emoji = QString::fromUtf8("\U0001F44B\U0001F3FD"); // waving hand, skin tone
    const QString combined = QString::fromUtf8("a\u0308\u0323");     // a with two marks
    const QString smile = QString::fromUtf8("\U0001F600");
    const QString flags = QString::fromUtf8("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"); // two
    QString long130;
    // Each repeat adds 5 graphemes (emoji, marked letter, x, y, z) in 10 UTF-16 units, so 26
    // repeats give 130. The limit of 120 graphemes keeps 24 repeats, or 240 units; cutting at 120
    // units would keep just 12.
    for (int i = 0; i < 26; ++i)
        long130 += emoji + combined + "xyz";
    ASSERT_EQ(graphemeCount(long130), 130);
    struct Case {
        QString typed;
        QString stored;
    };
    // Blank text becomes the gesture's default message, and other text is trimmed. In the flags
    // case 118 letters and the smile make 119, so one flag fits: left(4) is its two regional
    // indicators of two units each.
    const Case cases[] = {
        {"   \n ", message(Gesture::wave)},
        {"", message(Gesture::wave)},
        {"  hi there \n", "hi there"},
        {QString(118, 'x') + smile + flags, QString(118, 'x') + smile + flags.left(4)},
        {long130, graphemePrefix(long130, 120)},
    };
    Store& s = openLibrary(true);
    // The moment is saved before the character plays, and the notice comes last.
    QObject::disconnect(&s, &Store::companionEvent, nullptr, nullptr);
    // All receivers of the signal were dropped first, so this handler alone fills events. It runs
    // inside send(), which lets it see the state between the save and the notice.
    QObject::connect(&s, &Store::companionEvent, [&](const DesktopEvent& event) {
        events.push_back(event);
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(s.notice().startsWith("Sent"));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The store is shared by all cases. The count and the notice must start afresh, or the
        // handler would see earlier saves and the previous "Sent" text.
        saves = 0;
        events.clear();
        s.setNotice(QString());
        EXPECT_TRUE(s.send(Gesture::wave, c.typed));
        EXPECT_EQ(saves, 1);
        const Moment& m = s.data().moments.last();
        EXPECT_EQ(m.text, c.stored);
        EXPECT_LE(graphemeCount(m.text), 120);
        EXPECT_LT(Date::now().secondsSince(m.date), 5.0);
        EXPECT_EQ(onDisk().moments.last().text, c.stored);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0],
                  (DesktopEvent{a.id, a.avatar, Gesture::wave, c.stored, DesktopLane::own}));
        EXPECT_EQ(s.previewGesture(), Gesture::wave);
        EXPECT_EQ(s.notice(), "Sent to Bo. Your character greets them on their screen.");
    }
    // The last case is longer than the limit, so its stored text must fill it exactly; the check
    // in the loop would also accept a shorter cut.
    EXPECT_EQ(graphemeCount(s.data().moments.last().text), 120);
}

TEST_F(LocalTest, IncomingEventShowsOnlyMomentsForThisDesktop) {
    // A one-way link: Cy lists Ada, but she does not list Cy. It shows below that the receiver's
    // own list decides whether a moment is shown.
    c.connections = {a.id};
    Store& s = openLibrary(true);
    const Moment fromB = makeMoment(b, a, 1, "secret words");
    EXPECT_EQ(s.incomingEvent(fromB),
              (DesktopEvent{b.id, b.avatar, Gesture::wave, "secret words", DesktopLane::friend_}));
    EXPECT_FALSE(s.incomingEvent(makeMoment(b, c, 1)).has_value()); // to someone else
    EXPECT_FALSE(s.incomingEvent(makeMoment(c, a, 1)).has_value()); // not a connection of Ada

    // The setting belongs to the receiving profile and replaces the text in the event; fromB
    // itself still holds the secret words.
    s.update([](Profile& p) { p.privatePreview = true; });
    EXPECT_EQ(s.incomingEvent(fromB)->text, "A little moment for you");
}

TEST_F(LocalTest, ReceiveTwiceRecordsTheMomentOnce) {
    Store& s = openLibrary(true);
    const Moment fromB = makeMoment(b, a, 1, "hello Ada");
    // Receiving the same moment again saves and plays it again, but its id must stay single in the
    // delivered list.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        s.receive(fromB);
        EXPECT_EQ(saves, round);
        EXPECT_EQ(s.data().delivered, QList<QUuid>{fromB.id});
        EXPECT_EQ(onDisk().delivered, QList<QUuid>{fromB.id});
        EXPECT_EQ(s.data().selected, b.id);
        EXPECT_EQ(s.friendGesture(), Gesture::wave);
        EXPECT_EQ(s.friendPerformerID(), b.id);
        ASSERT_EQ(events.size(), size_t(round));
        EXPECT_EQ(events.back(),
                  (DesktopEvent{b.id, b.avatar, Gesture::wave, "hello Ada", DesktopLane::friend_}));
    }

    // A moment that does not belong here changes nothing at all.
    s.receive(makeMoment(c, a, 1));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(LocalTest, ShareStateWithTheCurrentFriend) {
    Store& s = openLibrary(true);
    Archive data = s.data();
    // Cy is preset as a recipient to show that sharing replaces the list with the current friend
    // instead of adding to it.
    data.profiles[0].stateRecipients = {c.id};
    s.setData(data);
    // Taken before the call, so one hour from the store's own clock reading is at least 3600
    // seconds after it. The upper bound leaves 5 seconds for a slow run.
    const Date before = Date::now();
    s.shareState("Deep work", 1);
    EXPECT_EQ(saves, 1);
    const Profile& me = profile(a.id);
    EXPECT_EQ(me.state, "Deep work");
    EXPECT_GE(me.stateUntil.secondsSince(before), 3600.0);
    EXPECT_LT(me.stateUntil.secondsSince(before), 3605.0);
    EXPECT_EQ(me.stateRecipients, QList<QUuid>{b.id});
    EXPECT_EQ(s.notice(), "Shared with Bo.");
    EXPECT_EQ(StoreProbe(s).profileRevision(), 1);
    EXPECT_EQ(onDisk().profiles.first(), me);
}

TEST_F(LocalTest, ShareStateRefusesWithoutFriendOrWhilePaused) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        // The first pass has no friend and no pause, the second a friend but a paused Ada, so each
        // reason for refusing is tested alone.
        a.paused = connected;
        Store& s = openLibrary(connected);
        s.shareState("Busy", 2);
        EXPECT_EQ(s.notice(), "Choose a connection and resume sharing first.");
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(s.me().state, "Awake");
    }
}

} // namespace
} // namespace tillow::test
