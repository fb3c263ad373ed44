// The studio's pop-up menus at desktop proportions: the choice menus of the Circle page and the
// profile menu of the sidebar, measured on the real window.
#include "studio_fixture.h"

namespace tillow::test {
namespace {

class MenusTest : public StudioTest {
protected:
    // Two connected local profiles, "Ada" active.
    void openPair() {
        // Each profile lists the other's id, so the connection holds from both sides.
        Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Bea")});
        library.profiles[0].connections = {library.profiles[1].id};
        library.profiles[1].connections = {library.profiles[0].id};
        openStore(library);
    }
    // Item positions are relative to their parents; scene coordinates let rows, labels, the menu
    // and its button be compared with each other.
    QRectF sceneRect(const QQuickItem* it) const {
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    // The sidebar's profile menu of `library`, opened by a click on its button.
    QObject* openProfileMenu(const Archive& library) {
        openStore(library);
        show();
        click(item("profileButton"));
        // The menu is a QObject searched for under its button. Null comes back both when it is
        // missing and when the click did not open it, so callers assert on the result before
        // measuring.
        QObject* menu = item("profileButton")->findChild<QObject*>(QStringLiteral("profileMenu"));
        return menu && menu->property("opened").toBool() ? menu : nullptr;
    }
};

TEST_F(MenusTest, ChoiceMenusHaveDesktopRowsWithTheMarkBesideTheLabel) {
    openPair();
    show(false, QSize(1190, 1000));
    store->setPage(Store::Page::Circle);
    settle();

    for (const char* chooser : {"gestureChooser", "friendChooser", "hoursChooser"}) {
        SCOPED_TRACE(chooser);
        QQuickItem* field = item(QString::fromLatin1(chooser));
        ASSERT_TRUE(field);
        click(field);
        // The chooser hands out its menu through a property, and "opened" turns true only once the
        // popup is fully open, so the rows are measured in their final place.
        QObject* menu = field->property("menu").value<QObject*>();
        ASSERT_TRUE(menu && menu->property("opened").toBool());
        screenshot(QStringLiteral("menu-") + QString::fromLatin1(chooser));

        int checked = 0;
        // Options are numbered from 0 and the loop ends at the first number that finds nothing. A
        // hidden option is passed over without ending the count.
        for (int i = 0; QQuickItem* option = find(QStringLiteral("choiceOption%1").arg(i)); ++i) {
            if (!shown(option))
                continue;
            SCOPED_TRACE(i);
            EXPECT_GE(option->height(), 26);
            EXPECT_LE(option->height(), 28);
            auto* label = option->findChild<QQuickItem*>(QStringLiteral("choiceOptionLabel"));
            auto* check = option->findChild<QQuickItem*>(QStringLiteral("choiceCheck"));
            ASSERT_TRUE(label && check);
            const QRectF row = sceneRect(option);
            const QRectF text = sceneRect(label);
            const QRectF mark = sceneRect(check);
            // The mark stands in a gutter 12 px in from the row's edge, just before the label,
            // checked or not, so the labels line up.
            EXPECT_NEAR(mark.left() - row.left(), 12, 0.5);
            // The gap between mark and label may be 0 to 8 px: a mark ending at x = 30 allows a
            // label starting from 30 to 38.
            EXPECT_GE(text.left(), mark.right());
            EXPECT_LE(text.left() - mark.right(), 8);
            // The label's middle line must cross the mark's height, which holds them on one row
            // without demanding equal centres.
            EXPECT_LE(mark.top(), text.center().y());
            EXPECT_GE(mark.bottom(), text.center().y());
            if (shown(check))
                ++checked;
        }
        // This also fails when no visible option was found, because the count then stays at 0.
        EXPECT_EQ(checked, 1);
        // The menu has to be gone before the next chooser opens, since its options are looked up
        // by the same object names.
        press(Qt::Key_Escape);
        EXPECT_FALSE(menu->property("visible").toBool());
    }
}

TEST_F(MenusTest, TheProfileMenuIsAsWideAsItsButtonAndStaysInTheSidebar) {
    Archive library = libraryOf({QStringLiteral("Sam"), QStringLiteral("Kim")});
    // The long name goes to the second profile, which is also made active, so the row that has to
    // cut its text is the one that carries the mark.
    library.profiles[1].name = QStringLiteral("A profile name long enough to be cut!");
    library.active = library.profiles[1].id;
    QObject* menuObject = openProfileMenu(library);
    ASSERT_TRUE(menuObject);
    QQuickItem* button = item("profileButton");
    screenshot(QStringLiteral("menu-profile"));

    auto* menuItem = qvariant_cast<QQuickItem*>(menuObject->property("contentItem"));
    ASSERT_TRUE(menuItem);
    const QRectF buttonRect = sceneRect(button);
    // A popup is not an item and has no scene rectangle itself. Its content item sits inside the
    // padding, so the parent of that item gives the outer frame.
    QQuickItem* popup = menuItem->parentItem();
    const QRectF menuRect = sceneRect(popup);
    EXPECT_NEAR(menuRect.left(), buttonRect.left(), 0.5);
    EXPECT_NEAR(menuRect.width(), buttonRect.width(), 0.5);
    // The item named "rule" is the right-hand bound: the menu has to end at or before its left
    // edge.
    EXPECT_LE(menuRect.right(), sceneRect(item("rule")).left());
    for (const char* name : {"profileItem0", "profileItem1", "createProfileItem"}) {
        SCOPED_TRACE(name);
        QQuickItem* entry = item(QString::fromLatin1(name));
        EXPECT_GE(entry->height(), 26);
        EXPECT_LE(entry->height(), 28);
        EXPECT_LE(sceneRect(entry).right(), menuRect.right());
    }
    // The active profile's mark stays whole beside its cut name.
    auto* check = item("profileItem1")->findChild<QQuickItem*>(QStringLiteral("profileCheck"));
    // findChild returns null when the mark is missing, so this comes before its size is read.
    ASSERT_TRUE(check);
    EXPECT_TRUE(shown(check));
    EXPECT_GT(check->width(), 0);
    // The mark keeps 12 px free at the right, with half a pixel for rounding: in a menu ending at
    // x = 220 it may reach 208.5.
    EXPECT_LE(sceneRect(check).right(), menuRect.right() - 12 + 0.5);
    EXPECT_FALSE(
        shown(item("profileItem0")->findChild<QQuickItem*>(QStringLiteral("profileCheck"))));
}

TEST_F(MenusTest, AShortProfileNameIsShownWholeBesideItsMark) {
    Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Bo")});
    // The first profile is active, so the mark is looked for in profileItem0 and takes its width
    // from that row's label.
    library.active = library.profiles[0].id;
    ASSERT_TRUE(openProfileMenu(library));
    for (const char* name : {"profileItem0", "profileItem1"}) {
        SCOPED_TRACE(name);
        auto* label =
            item(QString::fromLatin1(name))->findChild<QQuickItem*>(QStringLiteral("profileName"));
        ASSERT_TRUE(label);
        // "truncated" tells whether the text was elided, and implicitWidth is the width the text
        // asks for, so the two checks together catch both a cut name and a squeezed label.
        EXPECT_FALSE(label->property("truncated").toBool());
        EXPECT_GE(label->width(), label->implicitWidth());
    }
    auto* check = item("profileItem0")->findChild<QQuickItem*>(QStringLiteral("profileCheck"));
    ASSERT_TRUE(check && shown(check));
    auto* label = item("profileItem0")->findChild<QQuickItem*>(QStringLiteral("profileName"));
    // The mark starts where the label's box ends, within half a pixel, so there is neither a gap
    // nor an overlap.
    EXPECT_NEAR(sceneRect(check).left(), sceneRect(label).right(), 0.5);
}

} // namespace
} // namespace tillow::test
