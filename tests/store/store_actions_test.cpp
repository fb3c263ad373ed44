// Connect, send, disconnect and delete through the in-process test relay.
#include "internet_fixture.h"

#include "model/text.h"

namespace tillow::test {
namespace {

// The store's actions return before the relay answers, so the tests wait on sending(),
// connecting() or the notice before they check results, and read the relay's recorded requests to
// see what really went out.
class ActionTest : public InternetTest {
protected:
    Profile own = makeProfile("Ada");
    Profile spare = makeProfile("Spare");

    // Ada active, a second local profile beside her.
    Store& openTwo() {
        Archive library;
        library.profiles = {own, spare};
        library.active = own.id;
        return openRelay(library);
    }

    // Keeps the event loop running while it waits, which the store's tasks need to go on; gives up
    // after ten seconds.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }

    // The moment id of the last send that reached the relay.
    QString lastMomentID() const {
        // Read from the recorded request, so a send that the relay answered with a failure counts
        // too.
        const auto sends = requestsTo("v1/moments");
        return sends.empty()
                   ? QString()
                   : QString::fromStdString(bodyOf(sends.back())["id"].get<std::string>());
    }

    QString sendAndWait(Store& s, const QString& text) {
        s.send(Gesture::wave, text);
        // sending() falls on success and failure alike. If nothing went out, the id returned is
        // that of an earlier send.
        EXPECT_TRUE(waitFor([&] { return !s.sending(); }));
        return lastMomentID();
    }
};

TEST_F(ActionTest, ConnectWaitsForReadinessRunsOnceAndReports) {
    Store& a = openRelay();
    // No pass has run yet, so the store is not ready and refuses by itself, with no request made.
    EXPECT_FALSE(a.connect("ANYCODE"));
    EXPECT_EQ(a.notice(), "Wait for the app to connect, then try the code again.");
    EXPECT_FALSE(a.connecting());
    EXPECT_TRUE(relay.requests().empty());

    auto b = another("Bo");
    makeReady(a);
    makeReady(*b);
    // Typed as it is: the relay, not this side, reads blanks and case.
    const QString typed = "  " + b->me().code.toLower() + "\n";
    // The result is false here too, though the call has started; connecting() is what tells it
    // from the refusal above.
    EXPECT_FALSE(a.connect(typed));
    EXPECT_TRUE(a.connecting());
    // Both calls come before the event loop turns again, while the first is under way, and are
    // dropped: one request is counted below.
    a.connect(typed);
    a.connect("OTHER");
    ASSERT_TRUE(waitFor([&] { return !a.connecting(); }));
    const auto connects = requestsTo("v1/connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(bodyOf(connects[0])["code"], typed.toStdString());
    EXPECT_EQ(a.joinedCount(), 1);
    EXPECT_EQ(a.notice(), "Connected over the internet. Send a little hello.");
    ASSERT_EQ(a.people().size(), 1);
    EXPECT_EQ(a.people().first().id, b->me().id);
    EXPECT_EQ(a.data().selected, b->me().id);
    EXPECT_EQ(a.me().connections, QList<QUuid>{b->me().id});

    a.connect("NOPE");
    ASSERT_TRUE(waitFor([&] { return !a.connecting(); }));
    EXPECT_EQ(a.notice(), "No one has that invitation code.");
    EXPECT_EQ(a.joinedCount(), 1);
    EXPECT_EQ(a.people().size(), 1);
}

TEST_F(ActionTest, SendNormalisesTheTextAndShowsTheOwnGesture) {
    Store& a = openRelay();
    auto b = another("Bo");
    connectBoth(a, *b);
    const Profile friendProfile = b->me();
    events.clear();
    struct Case {
        Gesture gesture;
        QString typed;
        QString sent;
    };
    // Blank text is replaced by the gesture's own message, blanks at the ends are cut, and 130
    // characters are shortened to 120.
    const Case cases[] = {
        {Gesture::wave, " \n\t ", message(Gesture::wave)},
        {Gesture::hug, "", message(Gesture::hug)},
        {Gesture::wave, "  hello  ", "hello"},
        {Gesture::wave, QString(130, 'x'), QString(120, 'x')},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_FALSE(a.send(c.gesture, c.typed));
        EXPECT_TRUE(a.sending());
        a.send(Gesture::hug, "ignored while the first is under way");
        ASSERT_TRUE(waitFor([&] { return !a.sending(); }));
        ++count;
        // One request more per case shows that the second send above was dropped and not queued.
        const auto sends = requestsTo("v1/moments");
        ASSERT_EQ(sends.size(), std::size_t(count));
        const Json body = bodyOf(sends.back());
        EXPECT_EQ(body["text"], c.sent.toStdString());
        EXPECT_EQ(body["gesture"], rawValue(c.gesture).toStdString());
        EXPECT_EQ(body["recipient"], uuidText(friendProfile.id).toStdString());
        EXPECT_EQ(a.sentCount(), count);
        EXPECT_EQ(a.notice(), "Sent to Bo. Your character greets them on their screen.");
        ASSERT_EQ(events.size(), std::size_t(count));
        EXPECT_EQ(events.back().lane, DesktopLane::own);
        EXPECT_EQ(events.back().profileID, a.me().id);
        EXPECT_EQ(events.back().gesture, c.gesture);
        EXPECT_EQ(events.back().text, c.sent);
        EXPECT_EQ(a.previewGesture(), c.gesture);
    }
    EXPECT_TRUE(a.data().moments.isEmpty()); // relay sends live on the relay
    EXPECT_TRUE(onDisk().moments.isEmpty());
    pass(*b);
    EXPECT_EQ(b->incoming().size(), count);
    // performGesture goes the same way, with the default message.
    a.performGesture(Gesture::wave);
    ASSERT_TRUE(waitFor([&] { return !a.sending(); }));
    EXPECT_EQ(a.sentCount(), count + 1);
}

TEST_F(ActionTest, SendRefusesWithoutFriendOrWhilePaused) {
    Store& a = openRelay();
    makeReady(a);
    // Ready but with nobody connected, which gives a different notice from the pause.
    a.send(Gesture::wave, "hi");
    EXPECT_EQ(a.notice(), "Connect with your friend's internet code first.");
    auto b = another("Bo");
    connectBoth(a, *b);
    // The store's own pause counts at once, without a pass. Lifting it again below leaves Bo's as
    // the only reason to refuse.
    a.update([](Profile& p) { p.paused = true; });
    a.send(Gesture::wave, "hi");
    EXPECT_EQ(a.notice(), "Sharing is paused for one of you.");
    a.update([](Profile& p) { p.paused = false; });
    b->update([](Profile& p) { p.paused = true; });
    pass(*b);
    pass(a); // brings Bo's pause
    ASSERT_TRUE(a.person()->paused);
    // The expected text is the same as before, so the old notice is cleared to prove that this
    // send sets it anew.
    a.setNotice("");
    a.send(Gesture::wave, "hi");
    EXPECT_EQ(a.notice(), "Sharing is paused for one of you.");
    EXPECT_FALSE(a.sending());
    EXPECT_TRUE(requestsTo("v1/moments").empty());
}

TEST_F(ActionTest, RetryKeepsTheMomentIDUntilConfirmed) {
    Store& a = openRelay();
    auto b = another("Bo");
    connectBoth(a, *b);
    fail("POST", "v1/moments", 500);
    const QString failed = sendAndWait(a, "hi");
    EXPECT_EQ(a.notice(), "Not confirmed sent. Connection service returned 500. Please try again. "
                          "Try again to retry this same moment.");
    EXPECT_EQ(a.sentCount(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sendAndWait(a, "  hi "), failed); // the same moment once normalised
    EXPECT_EQ(a.sentCount(), 1);
    // The same text again, but the earlier moment is confirmed by now, so this is a new one with
    // an id of its own.
    const QString afterConfirmed = sendAndWait(a, "hi");
    EXPECT_NE(afterConfirmed, failed);

    fail("POST", "v1/moments", 500);
    const QString failedAgain = sendAndWait(a, "hi");
    EXPECT_NE(failedAgain, afterConfirmed);
    fail("POST", "v1/moments", 500);
    // Failing a different text displaces the unconfirmed "hi", so going back to "hi" gets a fresh
    // id instead of a retry. Of the six sends in this test, three are answered with 500 and three
    // are kept, which is the count Bo sees.
    const QString other = sendAndWait(a, "other");
    EXPECT_NE(other, failedAgain);
    const QString back = sendAndWait(a, "hi");
    EXPECT_NE(back, failedAgain);
    EXPECT_NE(back, other);
    pass(*b);
    EXPECT_EQ(b->incoming().size(), 3); // the retried one, and the two confirmed at once
}

TEST_F(ActionTest, SendForASwitchedSenderReportsNothing) {
    Store& a = openTwo();
    auto b = another("Bo");
    connectBoth(a, *b);
    events.clear();
    a.setNotice("kept");

    // Confirmed after the switch: counted nowhere, but no longer a retry.
    relay.setDelay(300ms);
    a.send(Gesture::wave, "hi");
    // The switch must come after the request has reached the relay and before its answer, which
    // the 300 ms delay holds back.
    ASSERT_TRUE(waitFor([&] { return requestsTo("v1/moments").size() == 1; }));
    const QString first = lastMomentID();
    a.switchProfile(spare.id);
    ASSERT_TRUE(waitFor([&] { return !a.sending(); }));
    EXPECT_EQ(a.sentCount(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(a.notice(), "kept");
    EXPECT_EQ(a.previewGesture(), Gesture::idle);

    relay.setDelay(0ms);
    a.switchProfile(own.id);
    makeReady(a);
    ASSERT_TRUE(a.person().has_value());
    fail("POST", "v1/moments", 500, "", 300ms);
    a.send(Gesture::wave, "hi");
    ASSERT_TRUE(waitFor([&] { return requestsTo("v1/moments").size() == 2; }));
    // Same sender and text as before. A new id shows that the first send was taken as confirmed,
    // although its answer came after the switch.
    EXPECT_NE(lastMomentID(), first);
    a.switchProfile(spare.id);
    ASSERT_TRUE(waitFor([&] { return !a.sending(); }));
    // A failure that arrives after the switch is kept quiet as well, unlike that of a disconnect,
    // which is told.
    EXPECT_EQ(a.notice(), "kept");
}

TEST_F(ActionTest, DisconnectAppliesTheAnswerOrSaysWhatFailed) {
    Store& a = openTwo();
    auto b = another("Bo");
    connectBoth(a, *b);
    const QUuid friendID = b->me().id;

    // A failure is told whichever profile is active by then.
    a.setNotice("");
    fail("DELETE", "", 500, "", 300ms);
    a.disconnect(friendID);
    ASSERT_TRUE(waitFor(
        [&] { return !requestsTo("v1/connections/" + uuidText(friendID).toStdString()).empty(); }));
    a.switchProfile(spare.id);
    ASSERT_TRUE(waitFor([&] { return !a.notice().isEmpty(); }));
    EXPECT_EQ(a.notice(), "Connection service returned 500. Please try again.");

    a.switchProfile(own.id);
    makeReady(a);
    // The failed attempt left the connection in place, so the second one has something to remove.
    ASSERT_EQ(a.people().size(), 1);
    a.setNotice("");
    a.disconnect(friendID);
    ASSERT_TRUE(waitFor([&] { return !a.notice().isEmpty(); }));
    EXPECT_EQ(a.notice(), "Connection removed for both of you.");
    EXPECT_TRUE(a.people().isEmpty());
    EXPECT_TRUE(a.me().connections.isEmpty());
    EXPECT_FALSE(a.data().selected.has_value());
    // The friends saved for Ada in the library file are cleared too, not just the ones in memory.
    EXPECT_TRUE(onDisk().internetPeople->value(uuidText(own.id)).isEmpty());
    pass(*b);
    EXPECT_TRUE(b->people().isEmpty());
}

TEST_F(ActionTest, DeleteRemovesTheProfileThatAsked) {
    Store& a = openTwo();
    makeReady(a);
    // Read before the delete, to be compared with the header of the request and with the token
    // made afterwards.
    const QString token =
        StoreProbe(a).credentials().token(own.id); // in memory: the store's are ephemeral
    ASSERT_EQ(relay.accountCount(), 1u);

    relay.setDelay(300ms);
    a.deleteProfile();
    ASSERT_TRUE(waitFor([&] { return !requestsTo("v1/account").empty(); }));
    // Spare is active when the answer comes, yet Ada must be the one removed: the delete belongs
    // to the profile that was active when it was asked for.
    a.switchProfile(spare.id);
    ASSERT_TRUE(waitFor([&] { return !a.notice().isEmpty(); }));
    EXPECT_EQ(a.notice(), "Internet profile and its exchanges deleted.");
    const auto deletes = requestsTo("v1/account");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].header("Authorization").value_or(""), "Bearer " + token.toStdString());
    ASSERT_EQ(a.data().profiles.size(), 1);
    EXPECT_EQ(a.data().profiles.first().id, spare.id);
    EXPECT_EQ(a.data().active, spare.id);
    EXPECT_EQ(onDisk().profiles.size(), 1);
    EXPECT_NE(StoreProbe(a).credentials().token(own.id), token); // forgotten: a new one is made
}

TEST_F(ActionTest, FailedDeleteKeepsProfileAndToken) {
    own.connections = {spare.id};
    Archive library;
    library.profiles = {own, spare};
    library.active = own.id;
    // Local data that a delete carried out too early could take away; its id is compared after the
    // failure.
    library.moments = {makeMoment(own, spare, 5)};
    Store& a = openRelay(library);
    makeReady(a);
    const QString token = StoreProbe(a).credentials().token(own.id);
    fail("DELETE", "v1/account", 500);
    a.deleteProfile();
    ASSERT_TRUE(waitFor([&] { return !a.notice().isEmpty(); }));
    EXPECT_EQ(a.notice(),
              "Profile was not deleted. Connection service returned 500. Please try again.");
    EXPECT_EQ(a.data().profiles.size(), 2);
    EXPECT_EQ(a.data().active, own.id);
    EXPECT_EQ(idsOf(a.data().moments), idsOf(library.moments));
    // The relay still has the account under this token, so the store must keep it for another try.
    EXPECT_EQ(StoreProbe(a).credentials().token(own.id), token);
    EXPECT_EQ(relay.accountCount(), 1u);
}

TEST_F(ActionTest, TasksOutliveTheirStoreHarmlessly) {
    Store& a = openRelay();
    auto b = another("Bo");
    connectBoth(a, *b);
    relay.setDelay(300ms);
    // The setup has made requests already, so the wait below counts from here.
    const std::size_t before = relay.requests().size();
    // Started back to back, so that answers are still due when the store is destroyed.
    a.send(Gesture::wave, "hi");
    a.connect(b->me().code);
    a.disconnect(b->me().id);
    a.deleteProfile();
    a.requestRefresh();
    a.startInternet();
    ASSERT_TRUE(relayHasSeen(before + 5));
    // From here on the reference to the first store dangles and must not be used.
    store.reset();
    // Every answer arrives after its store has gone; Ada's delete goes through, Bo's stays.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return relay.accountCount() == 1u && StoreProbe::relayIdle(); }, 10000));
    // Runs the steps still queued on the clock and due within a minute; one whose guard has been
    // destroyed is dropped. None of this may leave a request under way or register Ada again.
    fakeClock->advance(60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(StoreProbe::relayIdle());
    EXPECT_EQ(relay.accountCount(), 1u);
}

} // namespace
} // namespace tillow::test
