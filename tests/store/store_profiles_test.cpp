// Adding, switching, editing and removing profiles.
#include "store_fixture.h"

#include "model/text.h"

namespace tillow::test {
namespace {

// Takes profiles through their life in the store: adding one makes it active, switching resets the
// session, update edits the active one, and removal also strips links and moments. Most tests set
// page, selection or gestures to unusual values first, so that a reset can be told from a value
// that was there all along. StoreProbe reads the revision counters and reaches the removal by id,
// while onDisk() confirms that the file follows memory. RemoveTest supplies a cross-linked library
// for the removal cases.
TEST_F(StoreTest, AddProfileNamesAndCuts) {
    const QString emoji = QString::fromUtf8("\U0001F98A"); // one character, two code units
    const QString combined = QString::fromUtf8("e\u0301"); // one character, two code points
    const QString family = QString::fromUtf8("\U0001F469\u200D\U0001F467"); // a ZWJ sequence
    const QString smile = QString::fromUtf8("\U0001F600");
    const QString flags = QString::fromUtf8("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"); // two
    QString long40;
    // Each round adds 4 graphemes in 10 UTF-16 units, so ten rounds make 40. The limit of 32 keeps
    // eight whole rounds, or 80 units; counting units would stop early in the fourth round.
    for (int i = 0; i < 10; ++i)
        long40 += emoji + combined + family + "a";
    struct Case {
        QString given;
        QString stored;
    };
    // A name of nothing but whitespace, the line separator U+2028 included, gets the default, yet
    // the spaces around Ann are kept: blankness is tested without trimming what is stored. After
    // 30 letters and the smile there is room for one flag, the first four units of flags.
    const Case cases[] = {
        {"", "New friend"},
        {" \n\t\u2028 ", "New friend"},
        {"  Ann  ", "  Ann  "},
        {QString(40, 'x'), QString(32, 'x')},
        {QString(32, 'y'), QString(32, 'y')},
        {QString(30, 'z') + smile + flags, QString(30, 'z') + smile + flags.left(4)},
        {long40, graphemePrefix(long40, 32)},
    };
    Store& s = open();
    const Profile first = s.me();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        saves = 0;
        // The previous round left the store on Studio with no selection. Both are set again here,
        // so the checks below prove that adding a profile changes them.
        s.setPage(Store::Page::Settings);
        s.select(first.id);
        // select() has just saved, and the count below is for addProfile alone.
        saves = 0;
        s.addProfile(c.given);
        EXPECT_EQ(saves, 1);
        const Profile& added = s.data().profiles.last();
        EXPECT_EQ(added.name, c.stored);
        EXPECT_EQ(graphemeCount(added.name), std::min<qsizetype>(32, graphemeCount(c.stored)));
        EXPECT_EQ(added.avatar, Avatar::preset("bunny", 0));
        EXPECT_EQ(added.state, "Awake");
        EXPECT_TRUE(added.connections.isEmpty());
        EXPECT_EQ(s.data().active, added.id);
        EXPECT_FALSE(s.data().selected.has_value());
        EXPECT_EQ(s.page(), Store::Page::Studio);
        EXPECT_EQ(s.notice(),
                  "New local profile created. Customize it, then connect with an invite code.");
        EXPECT_EQ(onDisk().profiles.last(), added);
    }
    EXPECT_EQ(graphemeCount(s.data().profiles.last().name), 32);
}

TEST_F(StoreTest, AddProfileInRelayModeSaysSo) {
    Store& s = open(std::nullopt, QUrl("http://127.0.0.1:9/relay"));
    s.addProfile("Bo");
    // The notice is checked straight after the call, so it depends on the store's mode and not on
    // an answer from the relay.
    EXPECT_EQ(s.notice(),
              "Profile created. Your internet code will appear in Circle once connected.");
}

TEST_F(StoreTest, SwitchProfileResetsTheSessionState) {
    const Profile a = makeProfile("A");
    const Profile b = makeProfile("B");
    Archive library;
    library.profiles = {a, b};
    library.active = a.id;
    library.selected = b.id;
    Store& s = open(library);
    s.setPage(Store::Page::Settings);
    s.setNotice("kept");
    s.setPreviewGesture(Gesture::wave);
    // An arbitrary fixed time, which a restart of the preview clock would replace; the switch must
    // set the gesture to idle but leave its start alone.
    const Date start{1234};
    s.setPreviewStart(start);
    s.setFriendGesture(Gesture::hug);
    s.setFriendPerformerID(b.id);

    s.switchProfile(b.id);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(s.data().active, b.id);
    EXPECT_EQ(onDisk().active, b.id);
    EXPECT_FALSE(s.data().selected.has_value());
    EXPECT_EQ(s.previewGesture(), Gesture::idle);
    EXPECT_EQ(s.friendGesture(), Gesture::idle);
    EXPECT_FALSE(s.friendPerformerID().has_value());
    EXPECT_FALSE(s.remoteReady());
    EXPECT_FALSE(StoreProbe(s).registeredProfile().has_value());
    EXPECT_EQ(s.connectionStatus(), QString::fromUtf8("Connecting\u2026"));
    EXPECT_EQ(StoreProbe(s).profileRevision(), 1);
    // Revisions start at 0, so -1 matches none of them.
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), -1);
    EXPECT_EQ(s.page(), Store::Page::Settings);
    EXPECT_EQ(s.notice(), "kept");
    EXPECT_EQ(s.previewStart(), start);
}

TEST_F(StoreTest, UpdateEditsTheActiveProfileOnce) {
    Store& s = open();
    s.update([](Profile& p) { p.name = "Renamed"; });
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(StoreProbe(s).profileRevision(), 1);
    EXPECT_EQ(s.me().name, "Renamed");
    EXPECT_EQ(onDisk().profiles.first().name, "Renamed");

    // An active id that names no profile: nothing happens, although `me` shows the first.
    s.switchProfile(newUuid());
    saves = 0;
    s.update([](Profile& p) { p.name = "Lost"; });
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(StoreProbe(s).profileRevision(), 2);
    EXPECT_EQ(s.me().name, "Renamed");
}

class RemoveTest : public StoreTest {
protected:
    Profile a = makeProfile("A");
    Profile b = makeProfile("B");
    Profile c = makeProfile("C");

    // A is linked both ways with B and with C, while C also lists B one way. B therefore appears
    // in connections, state recipients, moments, the delivered moment's sender and a key of
    // internetPeople, which shows what a removal clears and what it leaves.
    Store& openConnected() {
        a.connections = {b.id, c.id};
        b.connections = {a.id};
        c.connections = {a.id, b.id};
        a.stateRecipients = {b.id};
        Archive library;
        library.profiles = {a, b, c};
        library.active = a.id;
        library.selected = c.id;
        library.moments = {makeMoment(a, b, 1), makeMoment(b, a, 2), makeMoment(a, c, 3),
                           makeMoment(c, b, 4)};
        library.delivered = QList<QUuid>{library.moments[1].id};
        library.internetPeople =
            QMap<QString, QList<Profile>>{{uuidText(a.id), {c}}, {uuidText(b.id), {a}}};
        return open(library);
    }

    // Checks the profiles, their connections, both ends of the moments and the keys of
    // internetPeople. State recipients, delivered ids and the people inside those lists are not
    // looked at. The map must be present, as openConnected makes it.
    void expectGone(const QUuid& gone) {
        for (const Profile& p : store->data().profiles) {
            EXPECT_NE(p.id, gone);
            EXPECT_FALSE(p.connections.contains(gone)) << p.name.toStdString();
        }
        for (const Moment& m : store->data().moments) {
            EXPECT_NE(m.sender, gone);
            EXPECT_NE(m.recipient, gone);
        }
        EXPECT_FALSE(store->data().internetPeople->contains(uuidText(gone)));
    }
};

TEST_F(RemoveTest, RemovingAnInactiveProfileLeavesTheSessionAlone) {
    Store& s = openConnected();
    s.setPage(Store::Page::Circle);
    // Called through the probe because deleteProfile() acts on the active profile, and B is not
    // active.
    StoreProbe(s).removeLocalProfile(b.id);
    EXPECT_EQ(saves, 1);
    expectGone(b.id);
    EXPECT_EQ(s.data().moments.size(), 1); // A to C
    EXPECT_EQ(s.data().active, a.id);
    EXPECT_EQ(s.data().selected, c.id);
    EXPECT_EQ(s.page(), Store::Page::Circle);
    // A's connections lost B, but the removal of an inactive profile is not counted as an edit of
    // the active one.
    EXPECT_EQ(StoreProbe(s).profileRevision(), 0);
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), -1);
    // Other references stay.
    EXPECT_EQ(profile(a.id).stateRecipients, QList<QUuid>{b.id});
    // The id left here belongs to the moment from B to A, which has itself been removed.
    EXPECT_EQ(s.data().delivered->size(), 1);
    EXPECT_EQ(s.data().internetPeople->value(uuidText(a.id)).size(), 1);
    EXPECT_EQ(onDisk().profiles, s.data().profiles);
}

TEST_F(RemoveTest, DeletingTheActiveProfileActivatesTheFirstLeft) {
    Store& s = openConnected();
    s.setPage(Store::Page::Settings);
    s.deleteProfile();
    EXPECT_EQ(saves, 1);
    expectGone(a.id);
    EXPECT_EQ(s.data().profiles.size(), 2);
    // B is first in library order once A is gone. Unlike the removal of an inactive profile, this
    // one also clears the selection, returns to Studio and raises the revision.
    EXPECT_EQ(s.data().active, b.id);
    EXPECT_FALSE(s.data().selected.has_value());
    EXPECT_EQ(s.page(), Store::Page::Studio);
    EXPECT_EQ(StoreProbe(s).profileRevision(), 1);
    EXPECT_EQ(StoreProbe(s).uploadedRevision(), -1);
    EXPECT_TRUE(profile(b.id).connections.isEmpty());
    EXPECT_EQ(profile(c.id).connections, QList<QUuid>{b.id});
    EXPECT_EQ(s.data().moments.size(), 1); // C to B
    EXPECT_TRUE(s.notice().isEmpty());
}

TEST_F(StoreTest, DeletingTheLastProfileSeedsAFreshYou) {
    Store& s = open();
    // The rename makes the old profile differ from a seeded one, so finding "You" below proves a
    // new profile and not the old one kept.
    s.update([](Profile& p) { p.name = "Only"; });
    const QUuid old = s.me().id;
    s.setPage(Store::Page::Settings);
    saves = 0;
    s.deleteProfile();
    // Removing the old profile and seeding the new one share a single save, so no library without
    // profiles is announced in between.
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(s.data().profiles.size(), 1);
    const Profile& you = s.data().profiles.first();
    EXPECT_NE(you.id, old);
    EXPECT_EQ(you.name, "You");
    EXPECT_EQ(you.avatar, Avatar::preset("fox", 0));
    EXPECT_EQ(s.data().active, you.id);
    EXPECT_EQ(s.page(), Store::Page::Studio);
    EXPECT_EQ(onDisk().profiles, s.data().profiles);
}

} // namespace
} // namespace tillow::test
