/*
 * Drives the Circle page in a real window with clicks, keys and the clipboard, then checks both
 * what the page shows and what the store holds. A test opens a store first, shows the page over
 * it, acts through named items and compares the item's text, the root item's state and the store's
 * data. With a local store the result of a click is there at once. With a relay store the test
 * must run a successful pass before connecting or sending, and then poll, because answers arrive
 * later. Scripted replies hold a request open so that the state in between can be examined.
 */
#include "studio_fixture.h"

#include "model/platform_nouns.h"
#include "model/text.h"
#include "store/fakes.h"

#include <QClipboard>
#include <QMimeData>

#include <functional>

namespace tillow::test {
namespace {

using namespace std::chrono_literals;

const QString kCopied =
    QStringLiteral("Internet invitation code copied. Share it privately with your friend.");

// The Circle page over a real store: local libraries of profiles on this computer, or relay
// stores that talk to the in-process test relay.
class CirclePageTest : public StudioTest {
protected:
    // The friend's side of a relay test. The fixture owns it, so references handed out by
    // friendOnTestRelay() stay good until the next call or the teardown.
    std::unique_ptr<Store> other;

    // The friend's store uses the fixture's relay address and temporary folder, so it goes before
    // the base class takes down its own state.
    void TearDown() override {
        other.reset();
        StudioTest::TearDown();
    }

    // A local store over `library` whose clock stands at `now`.
    Store& openAt(const Archive& library, double now = 800000000.0) {
        // Set before opening, so that anything the store works out while loading already sees this
        // time. The unit is seconds: the day-state tests add hours times 3600 to it.
        clock->set(Date{now});
        return openStore(library);
    }

    // Tall enough for the whole page, so that every control can be clicked without scrolling.
    QQuickItem* showCircle() {
        QQuickItem* view = show(false, QSize(1190, 1000));
        store->setPage(Store::Page::Circle);
        settle();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The test carries on after a failure here.
        EXPECT_TRUE(shown(item(QStringLiteral("circlePage"))));
        return view;
    }

    QQuickItem* named(const char* name) const { return item(QString::fromUtf8(name)); }
    // A missing item gives an empty string, just like an item with empty text.
    QString textOf(const char* name) {
        QQuickItem* found = named(name);
        return found ? found->property("text").toString() : QString();
    }
    // A missing item answers false as a disabled one does, so a test that cares about the
    // difference checks visibility first.
    bool enabled(const char* name) {
        QQuickItem* found = named(name);
        return found && found->isEnabled();
    }
    bool visibleItem(const char* name) { return shown(find(QString::fromUtf8(name))); }
    // Reads the state the root item keeps, apart from what a control displays. Tests compare it
    // with textOf() on the matching field to see that both sides changed together.
    QVariant viewState(const char* name) const { return root()->property(name); }

    // Focuses a text field with a click and puts the caret at its end.
    void focusField(const char* name) {
        QQuickItem* field = item(QString::fromLatin1(name));
        ASSERT_TRUE(field);
        click(field);
        // Key events go to the item with focus, so typing without it would reach something else. A
        // failure leaves just this helper, not the calling test.
        ASSERT_TRUE(field->hasActiveFocus());
        // The click puts the caret wherever it landed in existing text, and later typing would be
        // inserted there.
        press(Qt::Key_End);
    }
    // Pastes `text` into the focused field through the clipboard, as a user would.
    void paste(const QString& text) {
        // The text arrives as a single insertion, not key by key, and replaces any selection. The
        // clipboard's earlier content is lost.
        QGuiApplication::clipboard()->setText(text);
        press(Qt::Key_V, Qt::ControlModifier);
    }

    // Opens a chooser and picks the menu entry labelled so.
    void choose(const char* chooser, const QString& label) {
        click(item(QString::fromLatin1(chooser)));
        QQuickItem* entry = menuEntry(label);
        ASSERT_TRUE(entry) << "no menu entry " << label.toStdString();
        click(entry);
    }
    // Searches depth first from the window's content item and not from the page, so that entries
    // in an overlay are found too. The first visible button with exactly this text wins, so a
    // label must be unique among the visible buttons. Returns null when there is none.
    QQuickItem* menuEntry(const QString& label) const {
        // The lambda calls itself, which needs a named type that it can capture by reference.
        std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* at) -> QQuickItem* {
            for (QQuickItem* child : at->childItems()) {
                // The visibility test passes over entries of a menu that exists but is closed.
                if (child->isVisible() && child->inherits("QQuickAbstractButton") &&
                    child->property("text").toString() == label)
                    return child;
                if (QQuickItem* deeper = search(child))
                    return deeper;
            }
            return nullptr;
        };
        return search(window->contentItem());
    }

    // A relay pass that succeeds.
    void readyPass(Store& s) {
        pass(s);
        // The notice is printed because it is the store's own account of what went wrong.
        ASSERT_TRUE(s.remoteReady()) << s.notice().toStdString();
    }
    // A friend's store on a library of its own, registered on the same relay.
    Store& friendOnTestRelay(const QString& name) {
        // A file of its own keeps the two stores' libraries apart, while the shared address lets
        // them meet on the relay. Assigning here destroys an earlier friend, so a test has one at
        // a time.
        other = std::make_unique<Store>(dir.path() + "/friend.json", urlOf(*relay));
        // Named before the pass, so that the pass already runs under this name.
        other->setName(name);
        readyPass(*other);
        return *other;
    }
    // Connects the relay store to the friend through the page, then lets the friend see it.
    void connectThroughPage(Store& friendStore) {
        // The page must be showing, the store must have had its first pass, or the connect button
        // stays disabled, and it must have no people yet, as the count below expects exactly one.
        focusField("joinCodeField");
        type(friendStore.me().code);
        click(item("connectButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!store->connecting(), 10000);
        ASSERT_EQ(store->people().size(), 1) << store->notice().toStdString();
        // The friend's store learns of the new connection from its own pass.
        readyPass(friendStore);
    }
    // Returns copies of everything recorded so far in the test, so counts are running totals: a
    // second send is awaited as a size of two.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& r : relay->requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }
    // The relay holds the next request to `path` until it stops, then answers `status`.
    void holdNext(const std::string& method, const std::string& path, int status,
                  const std::string& body = {}) {
        // Must be scripted before the click that sends the request, or the relay would answer in
        // its normal way.
        ScriptedReply reply;
        reply.method = method;
        reply.path = path;
        reply.status = status;
        reply.body = body;
        // Far longer than the ten-second waits in the tests, so the reply cannot slip out by
        // itself while the state in flight is being checked.
        reply.delay = 5min;
        relay->script(reply);
    }

    // Two local profiles, "Ada" active; connected to "Bea" when `connected`.
    static Archive pairLibrary(bool connected) {
        Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Bea")});
        library.profiles[1].avatar = Avatar::preset(QStringLiteral("human-1"));
        if (connected) {
            // A connection is recorded on both profiles, each holding the other's id.
            library.profiles[0].connections = {library.profiles[1].id};
            library.profiles[1].connections = {library.profiles[0].id};
        }
        return library;
    }
};

// --- invitation and connection ------------------------------------------------------------------

TEST_F(CirclePageTest, WithoutPeopleTheCardShowsTheCodeAndThePanelItsEmptyState) {
    openAt(pairLibrary(false));
    showCircle();
    EXPECT_EQ(textOf("inviteCode"), store->me().code);
    EXPECT_EQ(item("inviteCard")->width(), 260);
    // Whatever the platform's words, the card's content keeps its 22 pt inset.
    QQuickItem* card = item("inviteCard");
    for (const char* name : {"inviteNote", "joinCodeField", "createProfileLink"}) {
        QQuickItem* child = named(name);
        // Measured in the card's own coordinates, since a child's position is relative to its
        // direct parent. With a 260 wide card the content must lie between 22 and 238, and the
        // half unit allows for fractional layout.
        const QRectF box =
            child->mapRectToItem(card, QRectF(0, 0, child->width(), child->height()));
        EXPECT_GE(box.left(), 22) << name;
        EXPECT_LE(box.right(), card->width() - 22 + 0.5) << name;
    }
    EXPECT_TRUE(enabled("copyCodeButton"));
    EXPECT_FALSE(enabled("connectButton")) << "an empty field";
    EXPECT_TRUE(visibleItem("emptyPeopleSymbol"));
    EXPECT_EQ(textOf("emptyPeopleTitle"), QStringLiteral("A little room for someone."));
    EXPECT_TRUE(visibleItem("emptyPeopleText"));
    // With nobody to send to or share with, neither the composer nor the day-state controls may be
    // in view.
    for (const char* name : {"friendChooser", "stages", "gestureChooser", "messageField",
                             "sendButton", "dayStateTitle", "dayStateRow", "hoursChooser"})
        EXPECT_FALSE(visibleItem(name)) << name;
    screenshot(QStringLiteral("circle-no-people"));
}

TEST_F(CirclePageTest, CopyPutsExactlyTheCodeOnTheClipboardAndSetsTheNoticeEachTime) {
    openAt(pairLibrary(false));
    showCircle();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Whatever was there before, rich or nothing, gives way to the code as plain text alone.
    for (const bool richBefore : {true, false}) {
        SCOPED_TRACE(richBefore);
        if (richBefore) {
            auto* rich = new QMimeData;
            rich->setText(QStringLiteral("something the user had"));
            rich->setHtml(QStringLiteral("<b>something the user had</b>"));
            // The clipboard takes ownership of the data object, so it is not deleted here.
            clipboard->setMimeData(rich);
        } else {
            clipboard->clear();
        }
        // Emptied in each round, so that the second round cannot pass on the notice left by the
        // first.
        store->setNotice(QString());
        click(item("copyCodeButton"));
        EXPECT_EQ(clipboard->text(), store->me().code);
        // Comparing the whole list of formats shows that the earlier HTML is gone. The text alone
        // would not reveal it.
        EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
        EXPECT_EQ(store->notice(), kCopied);
    }
    // Selecting the code with the mouse copies it the platform's way too.
    clipboard->clear();
    QQuickItem* code = item("inviteCode");
    // The double click selects the word under the pointer, and the whole code is expected to count
    // as one. The clipboard was just cleared, so the code can only come from the key press that
    // follows.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(code));
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), store->me().code);
    clipboard->clear();
}

TEST_F(CirclePageTest, ConnectingTwoLocalProfilesByCodeEmptiesTheFieldAndShowsTheFriend) {
    Archive library = pairLibrary(false);
    openAt(library);
    showCircle();
    const QString code = library.profiles[1].code;
    focusField("joinCodeField");
    // Lower case and surrounding blanks must not matter: the store still finds the profile by its
    // code.
    type(QStringLiteral("  ") + code.toLower() + QStringLiteral(" "));
    EXPECT_TRUE(enabled("connectButton"));
    click(item("connectButton"));
    EXPECT_EQ(store->notice(), QStringLiteral("Connected. Your little circle is ready."));
    // Both the page's state and the field itself must be empty. Checking one would miss a field
    // that had stopped following the state.
    EXPECT_EQ(viewState("joinCode").toString(), QString());
    EXPECT_EQ(textOf("joinCodeField"), QString());
    ASSERT_EQ(store->people().size(), 1);
    EXPECT_TRUE(visibleItem("friendChooser"));
    EXPECT_EQ(item("friendChooser")->property("selectedLabel").toString(), QStringLiteral("Bea"));
    EXPECT_EQ(textOf("ownCaption"), QStringLiteral("You \u00B7 Ada"));
    EXPECT_EQ(textOf("friendCaption"), QStringLiteral("Bea"));
    EXPECT_EQ(textOf("sendAsLine"),
              QStringLiteral("You send as Ada. Your character will greet Bea on their screen."));
    EXPECT_FALSE(visibleItem("emptyPeopleTitle"));
    for (const char* name : {"dayStateTitle", "dayStateRow", "hoursChooser"})
        EXPECT_TRUE(visibleItem(name)) << name;
}

TEST_F(CirclePageTest, AFailedLocalConnectKeepsTheFieldAndTheLinkOpensTheSheet) {
    openAt(pairLibrary(false));
    showCircle();
    focusField("joinCodeField");
    type(QStringLiteral(" "));
    ASSERT_TRUE(enabled("connectButton")) << "a blank is not an empty field";
    click(item("connectButton"));
    // The notice names the computer in the platform's own word, so the expected text is built from
    // the same noun.
    EXPECT_EQ(store->notice(), "That code does not belong to another profile on this " +
                                   platformNoun(PlatformNoun::Computer) + ".");
    // The blank is kept exactly as typed, so a failed attempt can be corrected in place.
    EXPECT_EQ(viewState("joinCode").toString(), QStringLiteral(" "));
    click(item("createProfileLink"));
    EXPECT_TRUE(viewState("showNewProfile").toBool());
    // Polled, because the sheet may take a moment to appear.
    QTRY_VERIFY_WITH_TIMEOUT(shown(find(QStringLiteral("newNameField"))), 5000);
}

TEST_F(CirclePageTest, BeforeTheFirstRelayPassTheCardWaitsAndNothingCanBeSent) {
    // A friend the relay reported in an earlier run, so the composer is there too.
    Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Cy")});
    const Profile bea = makeProfile(QStringLiteral("Bea"));
    // People known from the relay are kept per local profile, keyed by its id as text. Bea is
    // listed under Ada alone and is not a profile of this library.
    library.internetPeople =
        QMap<QString, QList<Profile>>{{uuidText(library.profiles[0].id), QList<Profile>{bea}}};
    openStore(library, Mode::testRelay);
    showCircle();
    EXPECT_EQ(textOf("inviteCode"), QStringLiteral("Connecting\u2026"));
    EXPECT_FALSE(enabled("copyCodeButton"));
    focusField("joinCodeField");
    // This text stays in the field through the pass below, which is why the connect button becomes
    // enabled then without more typing.
    type(QStringLiteral("ABC"));
    EXPECT_EQ(viewState("joinCode").toString(), QStringLiteral("ABC")) << "the field takes typing";
    EXPECT_FALSE(enabled("connectButton"));
    // Must be fatal and come first: enabled() is also false for an item that does not exist.
    ASSERT_TRUE(visibleItem("sendButton"));
    EXPECT_FALSE(enabled("sendButton"));
    EXPECT_TRUE(enabled("messageField"));
    EXPECT_TRUE(enabled("createProfileLink"));
    click(item("createProfileLink"));
    EXPECT_TRUE(viewState("showNewProfile").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(shown(find(QStringLiteral("newNameField"))), 5000);
    click(item("newProfileCancel"));
    QTRY_VERIFY_WITH_TIMEOUT(!shown(find(QStringLiteral("newNameField"))), 5000);

    readyPass(*store);
    settle();
    EXPECT_EQ(textOf("inviteCode"), store->me().code);
    EXPECT_TRUE(enabled("copyCodeButton"));
    EXPECT_TRUE(enabled("connectButton"));

    // Another profile waits for its own first pass.
    store->switchProfile(library.profiles[1].id);
    // Chosen again after the switch, so that the checks do not depend on which page switching
    // leaves open.
    store->setPage(Store::Page::Circle);
    settle();
    // Ada's pass does not count for Cy: readiness belongs to the active profile, and the code is
    // withheld again.
    EXPECT_EQ(textOf("inviteCode"), QStringLiteral("Connecting…"));
    EXPECT_FALSE(enabled("copyCodeButton"));
    EXPECT_FALSE(enabled("connectButton"));
}

TEST_F(CirclePageTest, ABlankCodeReachesTheRelayAsTyped) {
    openStore(std::nullopt, Mode::testRelay);
    showCircle();
    readyPass(*store);
    settle();
    focusField("joinCodeField");
    type(QStringLiteral(" "));
    ASSERT_TRUE(enabled("connectButton"));
    click(item("connectButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!store->connecting(), 10000);
    const auto connects = requestsTo("v1/connect");
    ASSERT_EQ(connects.size(), 1u);
    // The page and the store do not trim the code or turn it down themselves. The relay receives
    // the single blank and decides.
    EXPECT_EQ(Json::parse(connects[0].body).at("code").get<std::string>(), " ");
    EXPECT_EQ(viewState("joinCode").toString(), QStringLiteral(" ")) << "nothing was joined";
}

TEST_F(CirclePageTest, ARelayConnectInFlightReadsConnectingAndItsSuccessEmptiesTheField) {
    openStore(std::nullopt, Mode::testRelay);
    showCircle();
    readyPass(*store);
    Store& bea = friendOnTestRelay(QStringLiteral("Bea"));
    settle();
    Profile own = store->me();
    // `own` is a copy, so the connection exists just in the scripted answer. The store can learn
    // of it only by taking in that snapshot.
    own.connections = {bea.me().id};
    holdNext("POST", "v1/connect", 200, snapshotText(own, {bea.me()}));

    focusField("joinCodeField");
    type(bea.me().code);
    click(item("connectButton"));
    // Waits until the relay has the request, so that the checks below look at a request truly in
    // flight and not one about to be sent.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo("v1/connect").size(), 1u, 10000);
    settle();
    ASSERT_TRUE(store->connecting());
    EXPECT_EQ(textOf("connectButton"), QStringLiteral("Connecting\u2026"));
    EXPECT_FALSE(enabled("connectButton")) << "though the field holds a code";
    EXPECT_EQ(viewState("joinCode").toString(), bea.me().code) << "connect returned false";

    relay->stop(); // answers the held request
    QTRY_VERIFY_WITH_TIMEOUT(!store->connecting(), 10000);
    settle();
    // The snapshot has been taken in as one join. The field empties now, on success, and not at
    // the click.
    EXPECT_EQ(store->joinedCount(), 1) << store->notice().toStdString();
    EXPECT_EQ(viewState("joinCode").toString(), QString());
    EXPECT_EQ(textOf("joinCodeField"), QString());
    EXPECT_EQ(textOf("connectButton"), QStringLiteral("Connect"));
}

// --- people, sending and day states -------------------------------------------------------------

TEST_F(CirclePageTest, TheMessageFieldHoldsAtMostAHundredAndTwentyCharactersAsTheUserSeesThem) {
    openAt(pairLibrary(true));
    showCircle();
    EXPECT_EQ(textOf("messageCounter"), QStringLiteral("0/120"));
    focusField("messageField");

    const QString longText = QString(130, QLatin1Char('x'));
    paste(longText);
    // Of 130 pasted letters the first 120 stay: a paste that is too long is cut and not refused.
    EXPECT_EQ(viewState("message").toString(), longText.left(120));
    EXPECT_EQ(textOf("messageField"), longText.left(120));
    EXPECT_EQ(textOf("messageCounter"), QStringLiteral("120/120"));
    // At the limit a further key changes nothing, neither in the state nor in the field.
    type(QStringLiteral("y"));
    EXPECT_EQ(viewState("message").toString(), longText.left(120)) << "typing at the limit";
    EXPECT_EQ(textOf("messageField"), longText.left(120));

    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Delete);
    EXPECT_EQ(textOf("messageCounter"), QStringLiteral("0/120"));
    // A flag, a skin tone, a family, a heart with its variation selector, a plain face.
    const QString emoji = QStringLiteral("🇫🇷👍🏽👨‍👩‍👧❤️😀");
    paste(emoji);
    EXPECT_EQ(viewState("message").toString(), emoji);
    // These five take 20 UTF-16 units, so a counter based on string length would read 20.
    EXPECT_EQ(textOf("messageCounter"), QStringLiteral("5/120"));
    // 119 letters and five emoji: only the first of them fits.
    press(Qt::Key_A, Qt::ControlModifier);
    paste(QString(119, QLatin1Char('x')) + emoji);
    // left(4) is the flag, whose two code points take four UTF-16 units. The result is 123 units
    // long yet counts as 119 + 1 = 120 characters, and no emoji is split.
    EXPECT_EQ(viewState("message").toString(), QString(119, QLatin1Char('x')) + emoji.left(4));
    EXPECT_EQ(textOf("messageCounter"), QStringLiteral("120/120"));
}

TEST_F(CirclePageTest, ALocalSendStoresTheMomentAndEmptiesTheField) {
    Archive library = pairLibrary(true);
    openAt(library);
    showCircle();
    // The placeholder shows the words that would go out if the field were left empty, and follows
    // the chosen gesture.
    EXPECT_EQ(item("messageField")->property("placeholderText").toString(), message(Gesture::wave));
    choose("gestureChooser", title(Gesture::hug));
    EXPECT_EQ(viewState("chosen").toString(), QStringLiteral("hug"));
    EXPECT_EQ(item("messageField")->property("placeholderText").toString(), message(Gesture::hug));

    focusField("messageField");
    type(QStringLiteral("  see you soon "));
    ASSERT_TRUE(enabled("sendButton"));
    click(item("sendButton"));
    ASSERT_EQ(store->data().moments.size(), 1);
    const Moment sent = store->data().moments.first();
    EXPECT_EQ(sent.gesture, Gesture::hug);
    // The blanks at both ends are removed before the moment is stored.
    EXPECT_EQ(sent.text, QStringLiteral("see you soon"));
    EXPECT_EQ(sent.recipient, library.profiles[1].id);
    EXPECT_EQ(viewState("message").toString(), QString());
    EXPECT_EQ(textOf("messageField"), QString());
    EXPECT_EQ(viewState("chosen").toString(), QStringLiteral("hug")) << "the gesture stays";

    // An empty field still sends: the store puts in the gesture's own words.
    click(item("sendButton"));
    ASSERT_EQ(store->data().moments.size(), 2);
    EXPECT_EQ(store->data().moments.last().text, message(Gesture::hug));
}

TEST_F(CirclePageTest, OnlyTheFriendWhoPerformsMovesAndChoosingAnotherSelectsIt) {
    Archive library =
        libraryOf({QStringLiteral("Ada"), QStringLiteral("Bea"), QStringLiteral("Cy")});
    library.profiles[0].connections = {library.profiles[1].id, library.profiles[2].id};
    library.profiles[1].connections = {library.profiles[0].id};
    library.profiles[2].connections = {library.profiles[0].id};
    // Made 1000 seconds before the clock's time, which lets the start check below tell the two
    // times apart.
    Moment hug = makeMoment(library.profiles[1], library.profiles[0], 799999000.0);
    hug.gesture = Gesture::hug;
    library.moments = {hug};
    openAt(library);
    showCircle();
    QQuickItem* friendCanvas = item("friendCanvas");
    ASSERT_TRUE(friendCanvas);
    for (const char* name : {"ownCanvas", "friendCanvas"}) {
        EXPECT_EQ(item(QString::fromLatin1(name))->size(), QSizeF(135, 155)) << name;
        EXPECT_TRUE(item(QString::fromLatin1(name))->property("timerRunning").toBool()) << name;
    }
    EXPECT_EQ(textOf("friendCaption"), QStringLiteral("Bea"));
    // A moment that is merely in the library does not play. The friend stays idle until receive()
    // is called.
    EXPECT_EQ(friendCanvas->property("gesture").toString(), QStringLiteral("idle"));

    store->receive(hug); // replayed from the Moments page: Bea performs
    settle();
    EXPECT_EQ(friendCanvas->property("gesture").toString(), QStringLiteral("hug"));
    // The performance starts at the clock's time of receipt, 800000000, and not at the moment's
    // own 799999000.
    EXPECT_EQ(friendCanvas->property("start").toDouble(), 800000000.0);

    choose("friendChooser", QStringLiteral("Cy"));
    EXPECT_EQ(store->data().selected, library.profiles[2].id);
    EXPECT_EQ(textOf("friendCaption"), QStringLiteral("Cy"));
    EXPECT_EQ(textOf("sendAsLine"),
              QStringLiteral("You send as Ada. Your character will greet Cy on their screen."));
    // Bea is still the one performing, so the gesture must not carry over to whoever is selected.
    EXPECT_EQ(friendCanvas->property("gesture").toString(), QStringLiteral("idle"));

    choose("friendChooser", QStringLiteral("Bea"));
    // Looking at Cy did not end the performance: the clock has not moved, and Bea is shown in it
    // again.
    EXPECT_EQ(friendCanvas->property("gesture").toString(), QStringLiteral("hug"));

    // Reduced motion reaches both stages.
    store->setReduceMotion(true);
    settle();
    for (const char* name : {"ownCanvas", "friendCanvas"}) {
        EXPECT_TRUE(item(QString::fromLatin1(name))->property("reduced").toBool()) << name;
        // Reduced motion must also stop the timers, not just change how the figures are drawn.
        EXPECT_FALSE(item(QString::fromLatin1(name))->property("timerRunning").toBool()) << name;
    }
}

TEST_F(CirclePageTest, TheFriendsDayStateIsTaggedOnlyWhileItIsSharedWithUs) {
    // The first case meets all the conditions, and each of the others breaks a single one, so a
    // failure points to the condition concerned.
    struct Case {
        const char* name;
        bool paused;
        // Seconds from the clock's time. Zero is a case of its own because the end is exclusive: a
        // state that ends now is already over.
        double untilFromNow;
        bool sharedWithUs;
        bool tagged;
    };
    const Case cases[] = {
        {"shared", false, 3600, true, true},
        {"paused", true, 3600, true, false},
        {"ended now", false, 0, true, false},
        {"ended earlier", false, -1, true, false},
        {"shared with someone else", false, 3600, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive library = pairLibrary(true);
        const double now = 800000000.0;
        Profile& bea = library.profiles[1];
        bea.state = QStringLiteral("Quiet time");
        bea.paused = c.paused;
        bea.stateUntil = Date{now + c.untilFromNow};
        // A fresh id stands for somebody else, so the list is not empty but does not include Ada.
        bea.stateRecipients = {c.sharedWithUs ? library.profiles[0].id : newUuid()};
        openAt(library, now);
        showCircle();
        EXPECT_EQ(visibleItem("friendStateTag"), c.tagged);
        if (c.tagged) {
            EXPECT_EQ(textOf("friendStateTag"), QStringLiteral("QUIET TIME"));
            screenshot(QStringLiteral("circle-one-friend"));
        }
        // The page reads from the store, so the window goes first. The next case then builds both
        // anew.
        window.reset();
        store.reset();
    }
}

TEST_F(CirclePageTest, DayStateButtonsShareForTheChosenHours) {
    Archive library = pairLibrary(true);
    const double now = 800000000.0;
    openAt(library, now);
    showCircle();
    EXPECT_EQ(item("hoursChooser")->width(), 230);
    EXPECT_EQ(item("hoursChooser")->property("selectedLabel").toString(),
              QStringLiteral("4 hours"));
    const QStringList labels = {"Awake",   "Sleeping",   "Studying",
                                "Working", "Travelling", "Quiet time"};
    for (const QString& label : labels)
        EXPECT_TRUE(visibleItem(qPrintable(QStringLiteral("dayState ") + label)));

    struct Step {
        const char* hoursLabel; // chosen first; none keeps the current hours
        double hours;
    };
    // The first step leaves the chooser alone and so tests the default of four hours. Going from
    // eight hours to one also checks that a new share can shorten the last.
    for (const Step step : {Step{nullptr, 4}, Step{"8 hours", 8}, Step{"1 hour", 1}}) {
        SCOPED_TRACE(step.hours);
        if (step.hoursLabel)
            choose("hoursChooser", QString::fromLatin1(step.hoursLabel));
        EXPECT_EQ(viewState("stateHours").toDouble(), step.hours);
        click(named("dayState Working"));
        EXPECT_EQ(store->me().state, QStringLiteral("Working"));
        // Counted from now each time and not added to the earlier end: 4 hours gives now + 14400,
        // then 8 gives now + 28800, then 1 gives now + 3600.
        EXPECT_EQ(store->me().stateUntil.sinceReference, now + step.hours * 3600);
        EXPECT_EQ(store->me().stateRecipients, QList<QUuid>{library.profiles[1].id});
        EXPECT_EQ(store->notice(), QStringLiteral("Shared with Bea."));
    }
    click(named("dayState Quiet time"));
    EXPECT_EQ(store->me().state, QStringLiteral("Quiet time"));
}

TEST_F(CirclePageTest, RelaySendsEmptyTheFieldOnlyWhenConfirmed) {
    openStore(std::nullopt, Mode::testRelay);
    store->setName(QStringLiteral("Ada"));
    showCircle();
    // The pass comes before connectThroughPage(), which needs an enabled connect button.
    readyPass(*store);
    Store& bea = friendOnTestRelay(QStringLiteral("Bea"));
    settle();
    connectThroughPage(bea);
    settle();

    // Confirmed: send() returns false at once, and the field empties with sentCount.
    focusField("messageField");
    type(QStringLiteral("hello there"));
    click(item("sendButton"));
    QTRY_COMPARE_WITH_TIMEOUT(store->sentCount(), 1, 10000);
    settle();
    EXPECT_EQ(viewState("message").toString(), QString());
    EXPECT_EQ(textOf("messageField"), QString());

    // In flight: the button reads "Sending…", and neither it nor the field can be used.
    holdNext("POST", "v1/moments", 500, R"({"error":"The relay is busy."})");
    focusField("messageField");
    type(QStringLiteral("again"));
    click(item("sendButton"));
    // Two, because the confirmed send above was recorded as well.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo("v1/moments").size(), 2u, 10000);
    settle();
    ASSERT_TRUE(store->sending());
    EXPECT_EQ(textOf("sendButton"), QStringLiteral("Sending\u2026"));
    EXPECT_FALSE(enabled("sendButton"));
    EXPECT_FALSE(enabled("messageField"));
    screenshot(QStringLiteral("circle-sending"));

    // Failed: the text stays for a retry.
    relay->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!store->sending(), 10000);
    settle();
    // Just the opening is compared, since the rest of the notice carries the reason.
    EXPECT_TRUE(store->notice().startsWith(QStringLiteral("Not confirmed sent. ")))
        << store->notice().toStdString();
    // The count still stands at the one confirmed send. The field empties when it rises, so the
    // text is kept.
    EXPECT_EQ(store->sentCount(), 1);
    EXPECT_EQ(viewState("message").toString(), QStringLiteral("again"));
    EXPECT_EQ(textOf("messageField"), QStringLiteral("again"));
    // Once the failure is known the field takes typing again and the button returns to its usual
    // label.
    EXPECT_TRUE(enabled("messageField"));
    EXPECT_EQ(textOf("sendButton"), QStringLiteral("Send a little moment"));
}

} // namespace
} // namespace tillow::test
