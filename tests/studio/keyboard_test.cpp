// The studio by keyboard alone: Tab reaches every control of each page in view and with a
// visible focus, menus show their highlight, and the focus comes back to whatever opened a
// menu, the sheet or the alert.
#include "studio_fixture.h"

#include "model/avatar.h"

#include <QSet>

namespace tillow::test {
namespace {

// Adds to the fixture a library with two connected profiles, a way to list the controls a page
// offers, and measures of how much of an item can be seen and what it looks like. The tests drive
// the window with keys and compare the focused item, and sometimes its pixels, with what is
// expected.
class KeyboardTest : public StudioTest {
protected:
    // Ada (a person, so the trait panel shows) and Bea, connected, with one moment from Bea;
    // the smallest window, motion reduced so that no picture moves between two grabs.
    void openPair() {
        // The connection is entered in both profiles. The moment takes its time from the fixture's
        // clock, so it does not depend on when the test runs.
        Archive library = libraryOf({QStringLiteral("Ada"), QStringLiteral("Bea")});
        library.profiles[0].avatar = Avatar::preset(QStringLiteral("human-0"));
        library.profiles[0].connections = {library.profiles[1].id};
        library.profiles[1].connections = {library.profiles[0].id};
        library.selected = library.profiles[1].id;
        library.moments = {
            makeMoment(library.profiles[1], library.profiles[0], clock->now().sinceReference)};
        openStore(library);
        show(true, QSize(1070, 740));
    }

    QQuickItem* focused() const { return window->activeFocusItem(); }

    // Goes by class name because these Qt Quick classes are private. Types derived from them, such
    // as check boxes or text fields, match as well.
    static bool isControl(const QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") || item->inherits("QQuickTextInput");
    }
    // What a mouse can use: every shown, enabled button and text field outside the popups.
    void collectControls(QQuickItem* item, QList<QQuickItem*>& found) const {
        // Leaves out the whole branch, since the children of a hidden or disabled item are hidden
        // or disabled too.
        if (!item->isVisible() || !item->isEnabled())
            return;
        // An item without any area cannot be clicked and is not counted, but its children are
        // still visited.
        if (isControl(item) && item->width() > 0 && item->height() > 0)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            collectControls(child, found);
    }
    // The list follows the item tree, which need not be the order in which Tab moves.
    QList<QQuickItem*> controls() const {
        QList<QQuickItem*> found;
        collectControls(root(), found);
        return found;
    }

    // The item's box in the window's logical pixels, cut by every clipping ancestor.
    QRectF visibleBox(const QQuickItem* item) const {
        // Starts from the window's own area and narrows it by each clipping ancestor, so an item
        // scrolled halfway out of a list keeps half its box, and one scrolled out completely gets
        // an empty one.
        QRectF box = item->mapRectToScene(item->boundingRect());
        QRectF seen(QPointF(0, 0), window->size());
        for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem())
            if (p->clip())
                seen &= p->mapRectToScene(p->boundingRect());
        return box & seen;
    }
    // Clipping can only make the box smaller, so comparing the sizes is enough: if they agree
    // within half a pixel, nothing has been cut off.
    bool wholeInView(const QQuickItem* item) const {
        const QRectF box = item->mapRectToScene(item->boundingRect());
        const QRectF seen = visibleBox(item);
        return qAbs(seen.width() - box.width()) < 0.5 && qAbs(seen.height() - box.height()) < 0.5;
    }
    // The window's pixels around `box` (with the focus ring's room), in device pixels.
    QImage pixelsAround(const QRectF& box) {
        // Settles first, so that the picture shows the state after the latest key press.
        settle();
        const QImage frame = window->grabWindow();
        // The scale is taken from the grabbed image itself. At 2, a box 100 wide becomes 110 with
        // its room and 220 pixels in the picture, and toAlignedRect rounds outwards so that no
        // edge pixel is lost.
        const qreal dpr = qreal(frame.width()) / window->width();
        const QRectF room = box.adjusted(-5, -5, 5, 5);
        return frame.copy(QRectF(room.topLeft() * dpr, room.size() * dpr).toAlignedRect());
    }
};

TEST_F(KeyboardTest, TabReachesEveryControlOfEachPageInViewAndShowsWhereTheFocusIs) {
    openPair();
    for (const char* page : {"Studio", "Circle", "Moments", "Settings"}) {
        SCOPED_TRACE(page);
        store->setProperty("page", QString::fromLatin1(page));
        settle();
        const QList<QQuickItem*> expected = controls();
        // Keeps the test from passing on a page where hardly any controls were found.
        ASSERT_GE(expected.size(), 8);

        QSet<QQuickItem*> reached;
        // Tab is expected to run in a circle. The first item reached marks the start, and meeting
        // it again ends the walk.
        QQuickItem* first = nullptr;
        QQuickItem* previous = nullptr;
        QRectF previousBox;
        QImage previousFocused;
        // The limit only matters if the walk never returns to its start. Three times the number of
        // controls leaves room for stops that are not in the list.
        for (int step = 0; step < 3 * expected.size(); ++step) {
            press(Qt::Key_Tab);
            QQuickItem* now = focused();
            ASSERT_TRUE(now) << "Tab left the focus with nobody after " << step << " steps";
            // The last control seen focused, now without the focus, at the same place.
            if (previous && previous->mapRectToScene(previous->boundingRect()) == previousBox) {
                EXPECT_NE(pixelsAround(previousBox), previousFocused)
                    << qPrintable(previous->objectName()) << " looks the same with the focus";
            }
            // Leaves the loop after the comparison above, so the last item of the round is also
            // compared with and without the focus.
            if (now == first)
                break;
            if (!first)
                first = now;
            reached.insert(now);
            EXPECT_TRUE(wholeInView(now)) << qPrintable(now->objectName()) << " is out of view";
            // Keeps the item, its place and its picture with the focus for the comparison after
            // the next Tab.
            previous = now;
            previousBox = now->mapRectToScene(now->boundingRect());
            previousFocused = pixelsAround(previousBox);
        }
        // Items reached beyond the expected ones are allowed. What counts is that no control is
        // left out.
        for (QQuickItem* control : expected)
            EXPECT_TRUE(reached.contains(control))
                << qPrintable(control->objectName()) << " (" << control->metaObject()->className()
                << ", " << qPrintable(control->property("text").toString())
                << ") is never reached by Tab";
    }
}

TEST_F(KeyboardTest, AHighlightedMenuItemLooksDifferentFromTheOthers) {
    openPair();
    struct Case {
        const char* page;
        const char* opener;
        const char* menu;
    };
    for (const Case& c : {Case{"Studio", "profileButton", "profileMenu"},
                          Case{"Circle", "gestureChooser", "choiceMenu"}}) {
        SCOPED_TRACE(c.opener);
        store->setProperty("page", QString::fromLatin1(c.page));
        settle();
        QQuickItem* opener = item(c.opener);
        ASSERT_TRUE(opener);
        // A keyboard reason is given for the focus, so that the opener behaves as if it had been
        // reached by Tab.
        opener->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QObject* menu = nullptr;
        // The menu is a popup and not a visual child, so it is searched for among the opener's
        // object children.
        for (QObject* o : opener->findChildren<QObject*>(QString::fromLatin1(c.menu)))
            menu = o;
        ASSERT_TRUE(menu && menu->property("opened").toBool());
        // Opened by keyboard, the menu highlights the current row (the first here) at once; Down
        // moves the highlight on.
        auto menuItem = [&](int i) {
            QQuickItem* found = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, found),
                                      Q_ARG(int, i));
            return found;
        };
        QQuickItem* row = menuItem(0);
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->property("highlighted").toBool());
        const QRectF box = row->mapRectToScene(row->boundingRect());
        // Taking 5 off each side cancels the 5 that pixelsAround adds, so the picture covers just
        // the row and not its neighbours, whose highlight changes too.
        const QImage lit = pixelsAround(box.adjusted(5, 5, -5, -5));
        press(Qt::Key_Down);
        ASSERT_FALSE(row->property("highlighted").toBool());
        // The same row is grabbed at the same place, now without the highlight. Equal pictures
        // would mean that the highlight cannot be seen.
        EXPECT_NE(pixelsAround(box.adjusted(5, 5, -5, -5)), lit);
        // Compared as a string, because comparing the two pointers would not compare the text.
        if (c.opener == std::string("profileButton"))
            screenshot(QStringLiteral("keyboard-profile-menu-highlight"));
        // Closes the menu so that the next case starts without a popup in the way.
        press(Qt::Key_Escape);
    }
}

TEST_F(KeyboardTest, ArrowsMoveWithinAGroupAndStopAtItsEnds) {
    openPair();
    struct Case {
        const char* from;
        Qt::Key key;
        const char* to;
    };
    // The cards stand three to a row at this window size: Down from human-1 leads to human-4, and
    // Up leads back. Where there is no neighbour, as above the first row or beyond the last chip,
    // the focus stays and does not wrap round.
    const Case cases[] = {
        {"filterChip_All", Qt::Key_Right, "filterChip_People"},
        {"filterChip_All", Qt::Key_Left, "filterChip_All"},
        {"filterChip_Fantasy", Qt::Key_Right, "filterChip_Fantasy"},
        {"characterCard_human-0", Qt::Key_Right, "characterCard_human-1"},
        {"characterCard_human-1", Qt::Key_Down, "characterCard_human-4"},
        {"characterCard_human-4", Qt::Key_Up, "characterCard_human-1"},
        {"characterCard_human-1", Qt::Key_Up, "characterCard_human-1"},
        {"styleChip_0", Qt::Key_Right, "styleChip_1"},
        {"gestureButton_wave", Qt::Key_Down, "gestureButton_missyou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Each case sets its own starting point, so none depends on where the one before it ended.
        item(c.from)->forceActiveFocus(Qt::TabFocusReason);
        press(c.key);
        EXPECT_EQ(focused(), item(c.to)) << qPrintable(focused() ? focused()->objectName() : "");
    }
    // Only the cards a filter shows: from the first animal, Left stays.
    item("filterChip_Animals")->forceActiveFocus(Qt::TabFocusReason);
    // Space applies the filter, after which the fox is the first card left. The cards before it
    // still belong to the full set, but the arrows must not reach them.
    press(Qt::Key_Space);
    item("characterCard_fox")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), item("characterCard_fox"));
}

TEST_F(KeyboardTest, TheFocusComesBackToWhatOpenedAMenuTheSheetOrTheAlert) {
    openPair();
    struct Case {
        const char* name;
        const char* page;
        const char* opener;
        // The keys after the opener is pressed with Space.
        QList<Qt::Key> keys;
        // The shown popup closed by these keys.
        const char* popupField;
    };
    // In the fourth case the menu opens the sheet: two Downs and Return pick the entry, then Tab
    // and Return press Cancel. The focus must return to the profile button, although the menu
    // entry that opened the sheet is gone by then.
    const Case cases[] = {
        {"profile menu, Escape", "Studio", "profileButton", {Qt::Key_Escape}, nullptr},
        {"choice menu, a choice",
         "Circle",
         "gestureChooser",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         nullptr},
        {"sheet from its link, Escape",
         "Circle",
         "createProfileLink",
         {Qt::Key_Escape},
         "showNewProfile"},
        {"sheet from the profile menu, Cancel",
         "Studio",
         "profileButton",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Return},
         "showNewProfile"},
        {"alert, Return on Cancel", "Settings", "deleteProfile", {Qt::Key_Return}, "showDelete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setProperty("page", QString::fromLatin1(c.page));
        settle();
        QQuickItem* opener = item(c.opener);
        ASSERT_TRUE(opener);
        opener->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        for (Qt::Key key : c.keys)
            press(key);
        settle();
        // Only the sheet and the alert have a property in the view that tells whether they are up.
        // For the menus there is none to check.
        if (c.popupField) {
            EXPECT_FALSE(root()->property(c.popupField).toBool());
        }
        EXPECT_EQ(focused(), opener) << qPrintable(focused() ? focused()->objectName() : "nobody");
        // Having the focus is not enough. A control has visual focus only if the focus came by
        // keyboard, so it must be given back with such a reason or the ring would be missing.
        EXPECT_TRUE(opener->property("visualFocus").toBool());
    }
    // Exactly two also means that no sheet created a profile on the way.
    EXPECT_EQ(store->data().profiles.size(), 2) << "Return in the alert presses Cancel";
}

TEST_F(KeyboardTest, ReturnPressesTheFocusedButtonAndConnectAndSendLeaveTheFocusInTheirField) {
    openPair();
    store->setProperty("page", QStringLiteral("Circle"));
    settle();
    // Return on a row of the sidebar, as Space does.
    item("pageRowSettings")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(store->property("page").toString(), QStringLiteral("Settings"));
    item("pageRowCircle")->forceActiveFocus(Qt::TabFocusReason);
    // Enter is the key on the number pad and a different key code from Return, so it is tried
    // separately.
    press(Qt::Key_Enter);
    ASSERT_EQ(store->property("page").toString(), QStringLiteral("Circle"));

    // A connect leaves the focus in the code field, whatever its outcome.
    item("joinCodeField")->forceActiveFocus(Qt::TabFocusReason);
    type(QStringLiteral("NOPE"));
    press(Qt::Key_Tab);
    // The button has to be the very next stop after the field, or the Return below would press
    // something else.
    ASSERT_EQ(focused(), item("connectButton"));
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), item("joinCodeField"));

    QQuickItem* field = item("messageField");
    field->forceActiveFocus(Qt::TabFocusReason);
    type(QStringLiteral("Hi, you!"));
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), item("sendButton"));
    const auto sentBefore = store->data().moments.size();
    press(Qt::Key_Return);
    // The moment is in the store as soon as the key has been handled, so there is no waiting here.
    EXPECT_EQ(store->data().moments.size(), sentBefore + 1);
    EXPECT_EQ(focused(), field);
    // Typing on writes the next message and sends nothing.
    type(QStringLiteral(" see you soon"));
    // The text contains spaces, and a space presses a focused button. Had the focus stayed on the
    // send button, typing would have sent again.
    EXPECT_EQ(store->data().moments.size(), sentBefore + 1);
    // The text is the new one alone, so sending has emptied the field before the typing went on.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral(" see you soon"));
}

} // namespace
} // namespace tillow::test
