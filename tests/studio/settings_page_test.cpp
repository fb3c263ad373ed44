/*
 * Drives the settings page by real clicks and compares three things after each action: what the
 * page shows, what the store holds and what the library file contains. The fixture builds a
 * library of three profiles, opens a store on it and shows the page; tests that need another
 * library open the store first. Page state is read only after events have settled, and the file
 * only after a flush. Connections are covered both locally and through a fake relay whose answer
 * can be held back. Further tests check layout, scrolling and the delete alert.
 */
#include "page_scrolling.h"

#include "model/platform_nouns.h"

namespace tillow::test {
namespace {

class SettingsPageTest : public ScrollingPageTest {
protected:
    // The test framework builds a new fixture for each test, so links added to these profiles do
    // not leak into another one. Their ids stay valid for comparing with the store and the file.
    Profile me = makeProfile(QStringLiteral("Robin"));
    Profile sam = Profile(QStringLiteral("Sam"), Avatar::preset(QStringLiteral("bunny")));
    Profile kit = Profile(QStringLiteral("Kit"), Avatar::preset(QStringLiteral("owl")));

    // `friends` connected locally with the active profile.
    Archive library(const QList<Profile*>& friends = {}) {
        // Links both sides, and does so before the profiles are copied into the archive, so the
        // copies carry the connections. The members themselves change: naming the same friend in a
        // second call would add the id twice.
        for (Profile* f : friends) {
            me.connections.append(f->id);
            f->connections.append(me.id);
        }
        Archive archive;
        archive.profiles = {me, sam, kit};
        archive.active = me.id;
        return archive;
    }

    // The settings page, tall enough that every control is inside the window.
    void showSettings(bool withDisplayChanged = true, QSize size = QSize(1190, 1300)) {
        // A store the test has already opened is kept, and then `withDisplayChanged` has no
        // effect. A test that wants a special library or no callback must therefore call
        // openStore() first.
        if (!store)
            openStore(library(), false, withDisplayChanged);
        show(false, size);
        store->setPage(Store::Page::Settings);
        settle();
    }

    Archive onDisk() const {
        // Without the flush the file could still lack the latest change.
        store->flush();
        auto archive = decodeLibrary(readBytes(path));
        EXPECT_TRUE(archive.has_value()) << "library file does not decode";
        // A file that does not decode has already failed the test above; the empty archive lets
        // callers go on without touching an empty optional.
        return archive.value_or(Archive{});
    }
    Profile onDiskProfile(const QUuid& id) const {
        // The loop's reference keeps the temporary archive alive until the loop ends, and the
        // match is returned as a copy.
        for (const Profile& p : onDisk().profiles) {
            if (p.id == id)
                return p;
        }
        // ADD_FAILURE records the failure without leaving the function, which the fatal ASSERT
        // macros cannot do here because the function returns a value.
        ADD_FAILURE() << "no profile " << uuidText(id).toStdString();
        return {};
    }

    // Null when there is no such row, which the tests use to check that a person is gone.
    QQuickItem* personRow(int index) const { return find("personRow" + QString::number(index)); }
    QString personName(int index) const {
        QQuickItem* row = personRow(index);
        return row ? row->findChild<QQuickItem*>("personName")->property("text").toString()
                   : QString();
    }

    // The page's own switch named so (the sidebar has one of the same name).
    QQuickItem* pageSwitch(const char* name) const {
        // Searching below the page's root, not the whole window, keeps the sidebar's switch of the
        // same name out of the result.
        QQuickItem* found = findIn(item("settingsPage"), QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no switch named " << name << " on the page";
        return found;
    }
    bool switchOn(const char* name) const {
        // A missing switch reads as off, but pageSwitch() has then already recorded a failure, so
        // an expected "off" cannot pass by accident.
        QQuickItem* found = pageSwitch(name);
        return found && found->property("checked").toBool();
    }
};

TEST_F(SettingsPageTest, PauseSharingGoesThroughTheProfileUpdate) {
    // Sam is paused and Robin, the active one, is not. The switch must therefore start off, and it
    // must turn on at the end when Sam becomes active.
    Archive archive = library();
    archive.profiles[1].paused = true; // another profile, paused
    openStore(archive);
    showSettings();
    EXPECT_FALSE(switchOn("pausedSwitch"));

    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Read anew before each click, so that each one must raise the revision by exactly one,
        // both on the way on and on the way off.
        const int revision = StoreProbe(*store).profileRevision();
        click(item("pausedSwitch"));
        EXPECT_EQ(store->me().paused, on);
        EXPECT_EQ(onDiskProfile(me.id).paused, on);
        EXPECT_EQ(StoreProbe(*store).profileRevision(), revision + 1);
        EXPECT_EQ(switchOn("pausedSwitch"), on);
    }

    // The switches follow the active profile.
    store->switchProfile(uuidText(sam.id));
    settle();
    EXPECT_TRUE(switchOn("pausedSwitch"));
}

TEST_F(SettingsPageTest, ReduceMotionCallsDisplayChangedOncePerChangeWhereverItComesFrom) {
    showSettings();
    // Counts are compared with this start value, so display changes made while the page was
    // opening do not matter.
    const int start = displayChanges;
    click(item("reduceMotionSwitch"));
    EXPECT_TRUE(store->reduceMotion());
    EXPECT_EQ(displayChanges, start + 1);
    click(item("reduceMotionSwitch"));
    EXPECT_FALSE(store->reduceMotion());
    EXPECT_EQ(displayChanges, start + 2);

    // A change made elsewhere counts too (here the system's setting turning on); a write of the
    // value the store already has is no change.
    root()->setProperty("systemReduceMotion", true);
    settle();
    EXPECT_TRUE(store->reduceMotion());
    EXPECT_TRUE(switchOn("reduceMotionSwitch"));
    EXPECT_EQ(displayChanges, start + 3);
    // The store is already at true, so the count has to stay at start + 3; the later write of
    // false is a real change and brings it to start + 4.
    store->setReduceMotion(true);
    settle();
    EXPECT_EQ(displayChanges, start + 3);
    store->setReduceMotion(false);
    settle();
    EXPECT_FALSE(switchOn("reduceMotionSwitch"));
    EXPECT_EQ(displayChanges, start + 4);
}

TEST_F(SettingsPageTest, WithoutACallbackTheSwitchesOnlyWriteTheStore) {
    openStore(library(), false, false);
    store->flush();
    store->flush();
    // Taken after flushing, so that a write still pending from opening the store is not mistaken
    // for an effect of the clicks.
    const QByteArray before = readBytes(path);
    showSettings(false);
    click(item("reduceMotionSwitch"));
    click(item("companionVisibleSwitch"));
    EXPECT_TRUE(store->reduceMotion());
    EXPECT_FALSE(store->companionVisible());
    EXPECT_TRUE(switchOn("reduceMotionSwitch"));
    store->flush();
    store->flush();
    // Neither reduced motion nor the visibility of desktop characters belongs to the library file:
    // both values changed in the store, yet the bytes are the same.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(store->notice(), QString());
    EXPECT_EQ(displayChanges, 0);
}

TEST_F(SettingsPageTest, ShowDesktopCharactersOffHidesThemAndTellsTheDesktop) {
    showSettings();
    EXPECT_TRUE(switchOn("companionVisibleSwitch"));
    const int start = displayChanges;
    click(item("companionVisibleSwitch"));
    EXPECT_FALSE(store->companionVisible());
    EXPECT_FALSE(switchOn("companionVisibleSwitch"));
    EXPECT_EQ(displayChanges, start + 1);
}

TEST_F(SettingsPageTest, OwnAvatarSwitchIsSavedAndTellsTheDesktopOnlyThroughTheSave) {
    showSettings();
    EXPECT_TRUE(switchOn("ownAvatarSwitch"));
    const int start = displayChanges;
    click(pageSwitch("ownAvatarSwitch"));
    EXPECT_FALSE(store->ownAvatarVisible());
    // Unlike the two display switches above, this one ends up in the library file, and the click
    // still yields a single display change.
    EXPECT_EQ(onDisk().showOwnAvatar, false);
    EXPECT_EQ(displayChanges, start + 1);
    EXPECT_FALSE(switchOn("ownAvatarSwitch"));

    // The sidebar's switch of the same name is the same control, of the same size, and follows.
    QQuickItem* inSidebar = findIn(item("sidebarColumn"), QStringLiteral("ownAvatarSwitch"));
    ASSERT_TRUE(inSidebar);
    EXPECT_FALSE(inSidebar->property("checked").toBool());
    EXPECT_EQ(inSidebar->size(), pageSwitch("ownAvatarSwitch")->size());
    click(inSidebar);
    EXPECT_TRUE(store->ownAvatarVisible());
    EXPECT_TRUE(switchOn("ownAvatarSwitch"));
}

TEST_F(SettingsPageTest, TheSwitchesStandOneSpacingApart) {
    showSettings(true, QSize(1190, 860));
    const auto topOf = [&](const char* name) { return pageSwitch(name)->mapToScene({0, 0}).y(); };
    const char* names[] = {"privatePreviewSwitch", "pausedSwitch", "reduceMotionSwitch",
                           "ownAvatarSwitch"};
    // Starts at the second name and compares each with the one before. The distance between two
    // tops is the upper switch's height plus a gap of 22, so the names must stay in their order on
    // the page, top to bottom. Half a pixel is allowed for fractional positions.
    for (size_t i = 1; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(topOf(names[i]) - topOf(names[i - 1]), pageSwitch(names[i - 1])->height() + 22,
                    0.5);
    }
}

TEST_F(SettingsPageTest, RemoveConnectionActsAtOnce) {
    openStore(library({&sam, &kit}));
    showSettings();
    ASSERT_TRUE(personRow(0) && personRow(1));
    EXPECT_EQ(personName(0), "Sam");
    screenshot(QStringLiteral("settings-filled"));

    click(personRow(0)->findChild<QQuickItem*>("removeConnection"));
    // The remaining row moves up: Kit goes from index 1 to index 0, so it is index 1 that becomes
    // empty, not index 0.
    EXPECT_EQ(personRow(1), nullptr);
    ASSERT_TRUE(personRow(0));
    EXPECT_EQ(personName(0), "Kit");
    ASSERT_EQ(store->people().size(), 1);
    EXPECT_EQ(store->people().first().id, kit.id);
    EXPECT_FALSE(onDiskProfile(me.id).connections.contains(sam.id));
}

TEST_F(SettingsPageTest, OnTheRelayRemoveConnectionAsksAtOnceAndTheRowGoesWithTheAnswer) {
    openStore(std::nullopt, Mode::fakeRelay);
    pass(*store);
    std::unique_ptr<Store> friendStore = friendOnRelay(QStringLiteral("Sam"));
    store->connectCode(fakeRelay->codeOf(friendStore->me().id));
    // Connecting runs asynchronously, so the test waits up to 10 seconds for it to end and only
    // then looks at the people list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->connecting(); }, 10000));
    ASSERT_EQ(store->people().size(), 1) << store->notice().toStdString();
    showSettings();
    ASSERT_EQ(personName(0), "Sam");

    // Must come before the click; otherwise the relay could answer before the test has seen the
    // row in its waiting state.
    fakeRelay->hold(QStringLiteral("disconnect"));
    click(personRow(0)->findChild<QQuickItem*>("removeConnection"));
    // One waiting request shows that the click reached the relay without any further confirmation.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fakeRelay->waiting(QStringLiteral("disconnect")) == 1; }, 10000));
    EXPECT_TRUE(personRow(0)); // until the relay answers
    fakeRelay->release();
    // The store's list empties first and the page follows it, hence the settle() before the row is
    // looked up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->people().isEmpty(); }, 10000));
    settle();
    EXPECT_EQ(personRow(0), nullptr);
}

TEST_F(SettingsPageTest, WithoutPeopleTheHeadingIsFollowedByTheDivider) {
    showSettings();
    EXPECT_EQ(personRow(0), nullptr);
    QQuickItem* heading = item("peopleHeading");
    QQuickItem* divider = item("settingsDivider");
    // With no rows in between, the divider begins 24 below the heading's lower edge; leftover
    // space for an empty list would make this fail.
    EXPECT_EQ(divider->y(), heading->y() + heading->height() + 24);
    EXPECT_EQ(item("privacyStatement")->property("text").toString(),
              QString::fromUtf8(
                  "Your profile, avatar, connections, and messages sync through the Tillowmere "
                  "internet service. Messages arrive every few seconds while the app is running "
                  "and remain available when you reopen it. Keep your invitation code private. "
                  "Connections use HTTPS; messages are not end-to-end encrypted. Your private "
                  "device credential is held in this ") +
                  platformNoun(PlatformNoun::Computer) + QString::fromUtf8("\u2019s ") +
                  platformNoun(PlatformNoun::Keychain) + ".");
    screenshot(QStringLiteral("settings-empty"));
}

TEST_F(SettingsPageTest, TheScrollBarBringsTheLowerPageIntoTheWindow) {
    openStore(library({&sam, &kit}));
    showSettings(true, QSize(1190, 860));
    QQuickItem* button = item("deleteProfile");
    const auto bottomOf = [](QQuickItem* i) { return i->mapToScene(QPointF(0, i->height())).y(); };
    // Makes sure that the button starts below the 860 high window, since otherwise the test would
    // pass without any scrolling.
    ASSERT_GT(bottomOf(button), 860);

    QQuickItem* bar = verticalBarOf(item("settingsPage"));
    ASSERT_TRUE(bar);
    dragToBottom(bar);
    EXPECT_LE(bottomOf(button), 860);
    // The click lands at the button's place in the window, so it also shows that the button can be
    // used after scrolling.
    click(button);
    EXPECT_TRUE(root()->property("showDelete").toBool());
}

TEST_F(SettingsPageTest, DeleteOnlyOpensTheAlert) {
    openStore(library({&sam}));
    showSettings();
    store->flush();
    const QByteArray before = readBytes(path);
    EXPECT_EQ(item("deleteProfile")->property("text").toString(),
              QString::fromUtf8("Delete this internet profile\u2026"));
    click(item("deleteProfile"));
    EXPECT_TRUE(root()->property("showDelete").toBool());
    EXPECT_TRUE(shown(find("deleteConfirm")));
    screenshot(QStringLiteral("settings-delete-alert"));
    // The alert is open but its confirm button has not been pressed, so all three profiles, the
    // active one and the file's bytes must be as before.
    EXPECT_EQ(store->data().profiles.size(), 3);
    EXPECT_EQ(store->me().id, me.id);
    store->flush();
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(SettingsPageTest, OnAWideWindowTheColumnStaysAt700AtTheLeadingEdge) {
    showSettings(true, QSize(1600, 1300));
    QQuickItem* page = item("settingsPage");
    QQuickItem* column = item("settingsColumn");
    // Shows that the page itself grew with the window, so the column's 700 is a limit of its own
    // and not just the space available.
    EXPECT_GT(page->width(), 1000);
    EXPECT_EQ(column->width(), 700);
    EXPECT_EQ(column->mapToItem(page, QPointF(0, 0)).x(), 0);
    EXPECT_EQ(item("settingsCard")->width(), 640);
}

} // namespace
} // namespace tillow::test
