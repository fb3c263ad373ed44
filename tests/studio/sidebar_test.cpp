// The sidebar: page rows, the Moments badge, the desktop card and the profile menu.
#include "studio_fixture.h"

#include <QSignalSpy>

namespace tillow::test {
namespace {

using SidebarTest = StudioTest;

const QStringList kPages{"Studio", "Circle", "Moments", "Settings"};

QFont fontOf(QQuickItem* item) {
    return item->property("font").value<QFont>();
}

TEST_F(SidebarTest, RowsWriteTheirKeyAndOnlyTheCurrentOneStandsOut) {
    show();
    QSignalSpy writes(store.get(), &Store::pageChanged);
    // From the Studio page it opens on, through every other one and back.
    for (const QString& key : kPages.mid(1) + QStringList{"Studio"}) {
        SCOPED_TRACE(key.toStdString());
        writes.clear();
        click(item("pageRow" + key));
        EXPECT_EQ(store->property("page").toString(), key);
        EXPECT_EQ(writes.size(), 1);
        for (const QString& other : kPages)
            EXPECT_EQ(fontOf(item("pageLabel" + other)).weight(),
                      other == key ? QFont::DemiBold : QFont::Normal)
                << other.toStdString();
    }
    // Pressing the current row changes nothing, so nothing is announced.
    writes.clear();
    click(item("pageRowStudio"));
    EXPECT_EQ(writes.size(), 0);
    EXPECT_EQ(store->page(), Store::Page::Studio);

    // A name that is no page is refused: the current row stays the one that stands out.
    store->setProperty("page", QStringLiteral("Elsewhere"));
    settle();
    EXPECT_EQ(store->page(), Store::Page::Studio);
    for (const QString& key : kPages)
        EXPECT_EQ(fontOf(item("pageLabel" + key)).weight(),
                  key == "Studio" ? QFont::DemiBold : QFont::Normal)
            << key.toStdString();
}

// Two connected profiles, the first active, with `moments` moments from the second to it.
Archive friendsWithMoments(int moments) {
    Archive library = StudioTest::libraryOf({"Ada", "Bo"});
    Profile& ada = library.profiles[0];
    Profile& bo = library.profiles[1];
    ada.connections = {bo.id};
    bo.connections = {ada.id};
    for (int i = 0; i < moments; ++i)
        library.moments.append(makeMoment(bo, ada, 700000000.0 + i));
    // A moment of another pair never counts.
    library.moments.append(makeMoment(ada, bo, 700000100.0));
    return library;
}

TEST_F(SidebarTest, TheMomentsBadgeCountsEveryIncomingMoment) {
    for (int moments : {0, 1, 12}) {
        SCOPED_TRACE(moments);
        Archive library = friendsWithMoments(moments);
        // Delivered or not, a moment counts.
        if (moments > 0)
            library.delivered = QList<QUuid>{library.moments.first().id};
        openStore(library);
        show();
        QQuickItem* badge = item("momentsBadge");
        EXPECT_EQ(shown(badge), moments > 0);
        if (moments > 0) {
            EXPECT_EQ(badge->property("text").toString(), QString::number(moments));
            EXPECT_GE(badge->width(), badge->height() - 0.5) << "a circle around the digits";
        }
        EXPECT_TRUE(badge->isAncestorOf(item("pageRowMoments")) ||
                    item("pageRowMoments")->isAncestorOf(badge));
        window.reset();
        store.reset();
    }
}

TEST_F(SidebarTest, TheProfileMenuListsProfilesInLibraryOrderAndChecksTheActiveOne) {
    Archive library = libraryOf({"Sam", "Sam", "Kim"});
    library.active = library.profiles[1].id;
    openStore(library);
    QQuickItem* view = show();
    EXPECT_EQ(item("profileName")->property("text").toString(), QStringLiteral("Sam"));

    auto menuTexts = [&] {
        QStringList texts;
        for (int i = 0; QQuickItem* entry = find("profileItem" + QString::number(i)); ++i)
            texts.append(entry->property("text").toString());
        return texts;
    };
    click(item("profileButton"));
    EXPECT_EQ(menuTexts(), QStringList({"Sam", "Sam \u2713", "Kim"}));
    ASSERT_TRUE(shown(item("createProfileItem")));
    EXPECT_EQ(item("createProfileItem")->property("text").toString(),
              QStringLiteral("Create another profile\u2026"));
    // The divider sits between the profiles and the last item.
    EXPECT_GT(item("createProfileItem")->y(),
              item("profileItem2")->y() + item("profileItem2")->height());

    click(item("profileItem0"));
    EXPECT_EQ(store->me().id, library.profiles[0].id);
    click(item("profileButton"));
    EXPECT_EQ(menuTexts(), QStringList({"Sam \u2713", "Sam", "Kim"}));

    // A profile added later shows up in its place.
    store->addProfile(QStringLiteral("Lu"));
    settle();
    EXPECT_EQ(menuTexts(), QStringList({"Sam", "Sam", "Kim", "Lu \u2713"}));
    EXPECT_EQ(item("profileName")->property("text").toString(), QStringLiteral("Lu"));

    click(item("profileButton"));
    click(item("createProfileItem"));
    EXPECT_TRUE(view->property("showNewProfile").toBool());
    EXPECT_TRUE(shown(item("newNameField")));
}

TEST_F(SidebarTest, TheDesktopButtonFlipsAndTellsTheDelegateOnce) {
    for (bool withCallback : {true, false}) {
        SCOPED_TRACE(withCallback);
        openStore(std::nullopt, Mode::local, withCallback);
        show();
        QQuickItem* button = item("desktopButton");
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Hide desktop characters"));
        displayChanges = 0;
        click(button);
        EXPECT_FALSE(store->companionVisible());
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Show desktop characters"));
        EXPECT_EQ(displayChanges, withCallback ? 1 : 0);
        click(button);
        EXPECT_TRUE(store->companionVisible());
        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Hide desktop characters"));
        EXPECT_EQ(displayChanges, withCallback ? 2 : 0);
        window.reset();
        store.reset();
    }
}

TEST_F(SidebarTest, TheOwnAvatarSwitchIsStoredInTheLibrary) {
    openStore();
    show();
    QQuickItem* toggle = item("ownAvatarSwitch");
    EXPECT_TRUE(toggle->property("checked").toBool());
    click(toggle);
    EXPECT_FALSE(store->ownAvatarVisible());
    store->flush();
    EXPECT_EQ(decodeLibrary(readBytes(path))->showOwnAvatar, std::optional<bool>(false));
    // The store's value shows when it changes from elsewhere.
    store->setOwnAvatarVisible(true);
    settle();
    EXPECT_TRUE(toggle->property("checked").toBool());
}

} // namespace
} // namespace tillow::test
