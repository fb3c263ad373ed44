// The window frame: header, page switch, notice banner, reactions, sheet and alert, layout.
#include "studio_fixture.h"

#include <QSignalSpy>

namespace tillow::test {
namespace {

using FrameTest = StudioTest;

// Reads the colour through the property system, as the items have no C++ type of their own here.
// An item without such a property gives an invalid colour, which equals none of the expected ones.
QColor colourOf(QQuickItem* item) {
    return item->property("color").value<QColor>();
}

TEST_F(FrameTest, TheStatusDotIsGreenOnlyWhileOnline) {
    openStore(std::nullopt, Mode::fakeRelay);
    show();
    // One step of a sequence: act changes the connection, then text and dot are what the header
    // must show.
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* text;
        QColor dot;
    };
    const QColor green(0x9B, 0xAD, 0x8E), amber(0xC7, 0xA2, 0x74);
    // The steps share one store and build on each other, so their order matters. Amber stands for
    // both connecting and offline, and only the text tells these apart.
    const Step steps[] = {
        {"at launch", [] {}, "Connecting\u2026", amber},
        {"after a pass", [&] { pass(*store); }, "Online", green},
        {"after a failed pass",
         [&] {
             // The failure is set up before the pass that is to meet it. It is used up by that
             // pass, which is why the next step can be online again without any clean-up.
             fakeRelay->failNext(QStringLiteral("sync"), QStringLiteral("No way."));
             pass(*store);
         },
         "Offline \u00B7 retrying", amber},
        {"online again", [&] { pass(*store); }, "Online", green},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        settle();
        EXPECT_EQ(item("statusText")->property("text").toString(), QString::fromUtf8(s.text));
        EXPECT_EQ(colourOf(item("statusDot")), s.dot);
    }
}

TEST_F(FrameTest, TheBannerShowsTheNoticeBelowThePageAndItsButtonEmptiesIt) {
    show();
    // These items are looked up once and used throughout, so the banner has to exist while hidden
    // and must not be made anew for each notice.
    QQuickItem* banner = item("noticeBanner");
    QQuickItem* page = item("pageLoader");
    QQuickItem* column = item("mainColumn");
    // No notice: no banner and no gap, the page reaches the bottom.
    EXPECT_FALSE(shown(banner));
    EXPECT_NEAR(page->y() + page->height(), column->height(), 0.5);

    // The second notice shows that the banner comes back after being closed and takes the new
    // text.
    for (const QString& notice : {QStringLiteral("First notice."),
                                  QStringLiteral("A later notice \u00B7 with its own text.")}) {
        SCOPED_TRACE(notice.toStdString());
        store->setNotice(notice);
        settle();
        ASSERT_TRUE(shown(banner));
        EXPECT_EQ(item("noticeText")->property("text").toString(), notice);
        // Below the page with 16 of margin all round.
        EXPECT_NEAR(banner->y(), page->y() + page->height() + 16, 0.5);
        // Together with the line before, this fixes the page's height: the column's height less
        // the banner's and 32 for the two margins.
        EXPECT_NEAR(banner->y() + banner->height() + 16, column->height(), 0.5);
        EXPECT_NEAR(banner->x(), 16, 0.5);
        // The button must empty the notice in the store itself. Hiding only the banner would leave
        // the old text there.
        click(item("noticeClose"));
        EXPECT_EQ(store->notice(), QString());
        EXPECT_FALSE(shown(banner));
    }
}

TEST_F(FrameTest, ConfirmedSendsClearTheMessageAndAFailedOneKeepsIt) {
    openStore(std::nullopt, Mode::fakeRelay);
    QQuickItem* view = show();
    pass(*store);
    auto other = friendOnRelay(QStringLiteral("Bo"));
    // The field holds something other than the code that is sent, so its clearing can only follow
    // from the confirmed connection and not from a match with the code.
    view->setProperty("joinCode", QStringLiteral("typed code"));
    // False is the expected answer even though the connection succeeds: the relay's reply comes
    // later and shows in joinedCount, which the next line waits for.
    ASSERT_TRUE(store->connectCode(fakeRelay->codeOf(other->me().id)) == false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->joinedCount() == 1; }, 10000))
        << store->notice().toStdString();
    settle();
    EXPECT_EQ(view->property("joinCode").toString(), QString());

    // Sends one message and returns by how much the count of confirmed sends grew, 1 for a success
    // and 0 for a failure. It uses EXPECT because an ASSERT cannot return from a lambda that has a
    // value.
    auto sendWith = [&](const QString& message) {
        view->setProperty("message", message);
        const int before = store->sentCount();
        store->send(QStringLiteral("wave"), message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !store->sending(); }, 10000));
        settle();
        return store->sentCount() - before;
    };
    EXPECT_EQ(sendWith(QStringLiteral("one")), 1);
    EXPECT_EQ(view->property("message").toString(), QString());
    // A second success shows that the message is cleared for each confirmed send and not just for
    // the first.
    EXPECT_EQ(sendWith(QStringLiteral("two")), 1);
    EXPECT_EQ(view->property("message").toString(), QString());

    // Only the next send fails. The count stays where it was, and the text stays in the field so
    // that the user can try again.
    fakeRelay->failNext(QStringLiteral("send"), QStringLiteral("The relay is resting."));
    EXPECT_EQ(sendWith(QStringLiteral("three")), 0);
    EXPECT_EQ(view->property("message").toString(), QStringLiteral("three"));
    // A write of an unchanged count is no change.
    view->setProperty("joinCode", QStringLiteral("kept"));
    // Raises the signal by hand while the count is still 1. A view that cleared its field on every
    // signal, without comparing counts, would lose "kept" here.
    emit store->joinedCountChanged();
    settle();
    EXPECT_EQ(view->property("joinCode").toString(), QStringLiteral("kept"));
}

// Two results are kept apart: storeFlag is what the store remembers, and reduced is what the view
// acts on.
TEST_F(FrameTest, SystemReduceMotionOnlyEverTurnsTheStoresFlagOn) {
    struct Case {
        const char* name;
        bool atLaunch;
        QList<bool> changes;
        bool storeFlag;
        bool reduced;
    };
    // Switching the system setting on while the view runs sets the store's flag, and switching it
    // off again does not clear it. A setting that is already on at launch reduces motion but
    // leaves the store's flag false, since nothing has changed yet.
    const Case cases[] = {
        {"on", false, {true}, true, true},
        {"on, then off", false, {true, false}, true, true},
        {"already on at launch", true, {}, false, true},
        {"on at launch, off, on", true, {false, true}, true, true},
        {"off at launch, stays off", false, {false}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openStore();
        QQuickItem* view = show(c.atLaunch);
        for (bool on : c.changes) {
            view->setProperty("systemReduceMotion", on);
            settle();
        }
        EXPECT_EQ(store->reduceMotion(), c.storeFlag);
        EXPECT_EQ(view->property("reduced").toBool(), c.reduced);
        // The window goes first because its view still uses the store.
        window.reset();
        store.reset();
    }
}

TEST_F(FrameTest, TheNewProfileSheetCreatesOrKeepsTheTypedName) {
    openStore(libraryOf({"Ada"}));
    QQuickItem* view = show();
    // The field may not exist before the sheet is first opened, so the result of find is tested
    // before asking whether it is shown.
    ASSERT_FALSE(find("newNameField") && shown(find("newNameField")));

    // Create with an empty field: a profile all the same, and the sheet goes.
    view->setProperty("showNewProfile", true);
    settle();
    ASSERT_TRUE(shown(item("newNameField")));
    screenshot(QStringLiteral("new-profile-sheet"));
    // The library starts with Ada alone, so creating without a name brings it to two profiles.
    click(item("newProfileCreate"));
    EXPECT_EQ(store->data().profiles.size(), 2);
    EXPECT_FALSE(view->property("showNewProfile").toBool());
    EXPECT_FALSE(shown(find("newNameField")));

    // Cancel keeps the typed name for next time; Create then uses it and empties it.
    view->setProperty("showNewProfile", true);
    settle();
    click(item("newNameField"));
    type(QStringLiteral("Zoë"));
    EXPECT_EQ(view->property("newName").toString(), QStringLiteral("Zoë"));
    // Return in the name field must neither create a profile nor close the sheet. The count is
    // checked after Cancel and is still two.
    press(Qt::Key_Return);
    EXPECT_TRUE(view->property("showNewProfile").toBool()) << "Return does nothing more";
    click(item("newProfileCancel"));
    EXPECT_FALSE(view->property("showNewProfile").toBool());
    EXPECT_EQ(store->data().profiles.size(), 2);
    view->setProperty("showNewProfile", true);
    settle();
    // The typed name lives in the view's newName and so outlasts the closed sheet. Only Create
    // empties it.
    EXPECT_EQ(item("newNameField")->property("text").toString(), QStringLiteral("Zoë"));
    click(item("newProfileCreate"));
    ASSERT_EQ(store->data().profiles.size(), 3);
    // The new profile also becomes the current one.
    EXPECT_EQ(store->me().name, QStringLiteral("Zoë"));
    EXPECT_EQ(view->property("newName").toString(), QString());

    // Escape closes it as the platform would.
    view->setProperty("showNewProfile", true);
    settle();
    press(Qt::Key_Escape);
    EXPECT_FALSE(view->property("showNewProfile").toBool());
    EXPECT_EQ(store->data().profiles.size(), 3);
}

TEST_F(FrameTest, WhileTheSheetIsUpTheWindowBehindTakesNoInput) {
    QQuickItem* view = show();
    view->setProperty("showNewProfile", true);
    settle();
    // Aims at a page row behind the sheet, and the page must not change.
    click(item("pageRowCircle"));
    EXPECT_EQ(store->page(), Store::Page::Studio);
    click(item("newProfileCancel"));
    // The same click works once the sheet is gone, which shows that the first one was held back by
    // the sheet and did not simply miss the row.
    click(item("pageRowCircle"));
    EXPECT_EQ(store->page(), Store::Page::Circle);
}

TEST_F(FrameTest, TheDeleteAlertDeletesOnlyWhenConfirmed) {
    openStore(libraryOf({"Ada", "Bo"}));
    QQuickItem* view = show();
    // Remembered before the deletion, so that the current profile can be compared with it
    // afterwards.
    const QUuid ada = store->me().id;

    view->setProperty("showDelete", true);
    settle();
    ASSERT_TRUE(shown(item("deleteConfirm")));
    screenshot(QStringLiteral("delete-alert"));
    click(item("deleteCancel"));
    EXPECT_FALSE(view->property("showDelete").toBool());
    EXPECT_EQ(store->data().profiles.size(), 2);

    view->setProperty("showDelete", true);
    settle();
    click(item("deleteConfirm"));
    EXPECT_FALSE(view->property("showDelete").toBool());
    ASSERT_EQ(store->data().profiles.size(), 1);
    // With Ada deleted, the store must have moved on to the profile that remains.
    EXPECT_NE(store->me().id, ada);
    EXPECT_FALSE(shown(find("deleteConfirm")));
}

// Boxes of the named items in window coordinates.
QRectF boxOf(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST_F(FrameTest, TheContentKeepsItsMinimumSizeAndNothingOverlaps) {
    openStore(libraryOf({"A name long enough to need cutting in the sidebar"}));
    // One size above the minimum, one exactly at it and one below. The long profile name puts the
    // sidebar under strain at each.
    for (QSize size : {QSize(1190, 860), QSize(1070, 740), QSize(800, 500)}) {
        SCOPED_TRACE(size.width());
        QQuickItem* view = show(false, size);
        store->setNotice(QStringLiteral("A notice, so that the banner takes its room."));
        settle();
        const QRectF sidebar = boxOf(item("sidebarColumn"));
        const QRectF rule = boxOf(item("rule"));
        const QRectF column = boxOf(item("mainColumn"));
        // The content never gets smaller than 1070 by 740. In a window of 800 by 500 the sidebar
        // is still 740 high and the main column 1070 - 206 = 864 wide, while the view itself keeps
        // the window's width of 800.
        EXPECT_EQ(sidebar, QRectF(0, 0, 205, std::max(740, size.height())));
        EXPECT_EQ(rule.left(), 205);
        EXPECT_EQ(rule.width(), 1);
        EXPECT_EQ(column.left(), 206);
        EXPECT_EQ(column.width(), std::max(1070, size.width()) - 206);
        EXPECT_EQ(view->width(), size.width());

        // The sidebar's parts stack without touching, inside the column's padding.
        QList<QRectF> parts;
        // Listed from top to bottom, as the loop below compares each part with the one before it.
        for (const char* name :
             {"wordmark", "tagline", "pageRowStudio", "pageRowCircle", "pageRowMoments",
              "pageRowSettings", "desktopCard", "profileButton"})
            parts.append(boxOf(item(QString::fromLatin1(name))));
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_GE(parts[i].left(), 17);
            // The right limit is 205 - 17 = 188, which mirrors the 17 on the left.
            EXPECT_LE(parts[i].right(), 205 - 17 + 0.5);
            if (i > 0) {
                EXPECT_LE(parts[i - 1].bottom(), parts[i].top() + 0.5) << i;
            }
        }
        EXPECT_LE(parts.last().bottom(), sidebar.bottom() - 24 + 0.5);
        // The overlong name must be cut to stay within its button, which is the last part in the
        // list.
        EXPECT_LE(boxOf(item("profileName")).right(), parts.last().right());

        // Header, page and banner stack in the main column.
        const QRectF header = boxOf(item("header"));
        const QRectF page = boxOf(item("pageLoader"));
        const QRectF banner = boxOf(item("noticeBanner"));
        EXPECT_LE(header.bottom(), page.top() + 0.5);
        EXPECT_LE(page.bottom(), banner.top() + 0.5);
        EXPECT_LE(banner.bottom(), column.bottom());
        EXPECT_LE(boxOf(item("headerTitle")).right(), boxOf(item("statusDot")).left());
        if (size == QSize(1070, 740))
            screenshot(QStringLiteral("minimum-size"));
        // Only the window is replaced between sizes. The store and its notice carry over.
        window.reset();
    }
}

TEST_F(FrameTest, StudioWindowScreenshot) {
    openStore(libraryOf({"Ada"}));
    show();
    const QImage shot = screenshot(QStringLiteral("studio-window"));
    EXPECT_EQ(shot.size(), QSize(1190, 860) * window->effectiveDevicePixelRatio());
    // Paper behind the main column, the sidebar's colour behind the sidebar.
    const qreal dpr = window->effectiveDevicePixelRatio();
    // The points are in logical units and are scaled to the image's pixels. The second, at x =
    // 190, lies in the sidebar's padding to the right of its parts, which end at 188, so it meets
    // plain background.
    EXPECT_EQ(shot.pixelColor(QPoint(700, 8) * dpr), QColor(0xFA, 0xF8, 0xF3));
    EXPECT_EQ(shot.pixelColor(QPoint(190, 420) * dpr), QColor(0xF0, 0xED, 0xE7));
}

} // namespace
} // namespace tillow::test
