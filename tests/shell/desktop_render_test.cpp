/*
 * Drives the desktop characters with a fake clock and a fake screen, and checks where their panels
 * stand, whether they peek or slide, and which origins are kept. A test calls open() to build the
 * delegate, lets sync() put the library on screen, then clicks, drags or advances the clock and
 * compares the panels with what DesktopPlacement computes. Placement and saved origins use y-up
 * coordinates while widgets use Qt's y-down ones, so rectangles pass through screens.toQt() or
 * toYUp() before they are compared.
 */
#include "desktop_fixture.h"

#include "shell/companion_view.h"
#include "stage/desktop_placement.h"

#include <QTest>

using namespace tillow;
using namespace tillow::test;

namespace {

constexpr DesktopLane kOwn = DesktopLane::own;
constexpr DesktopLane kFriend = DesktopLane::friend_;

class RenderTest : public DesktopTest {
protected:
    // The placement's frame on the fake screen, in Qt coordinates.
    QRect placed(DesktopLane lane, bool peeking, bool ownVisible = true) {
        // Valid only while screens.area is set; the test without a screen writes its expected
        // rectangle out instead.
        const QRectF area = screens.toYUp(QRectF(*screens.area));
        return screens.toQt(DesktopPlacement::frame(area, lane, ownVisible, peeking))
            .toAlignedRect();
    }
    void saveOriginOf(DesktopLane lane, QPointF origin) {
        // The key comes from the lane's view, so open() has to run first. The origin is the
        // panel's lower-left corner, in y-up coordinates.
        QSettings settings = shellSettings();
        saveOrigin(settings, view(lane).positionKey(), origin);
    }
    void click(DesktopLane lane) {
        // The press alone wakes a character and moves its panel out. Both points are relative to
        // the view, so the release lands on the panel in its new place.
        QTest::mousePress(&view(lane), Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseRelease(&view(lane), Qt::LeftButton, {}, QPoint(100, 60));
    }
};

TEST_F(RenderTest, PanelsShowOnlyForAPresentAndShownLane) {
    // edit alters the library before it is opened, change acts on the live store after a first
    // sync. The hiding cases therefore start from panels already shown and must take them away
    // again.
    struct Case {
        const char* name;
        std::function<void(Archive&)> edit;
        std::function<void(Store&)> change;
        bool own, friendShown;
    };
    const Case cases[] = {
        {"both", {}, {}, true, true},
        {"no friend",
         [&](Archive& a) {
             a.profiles[0].connections.clear();
             a.selected.reset();
         },
         {},
         true,
         false},
        {"all characters hidden", {}, [](Store& s) { s.setCompanionVisible(false); }, false, false},
        {"own avatar hidden", {}, [](Store& s) { s.setOwnAvatarVisible(false); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({}, c.edit);
        delegate->sync();
        if (c.change) {
            c.change(store());
            delegate->sync();
        }
        EXPECT_EQ(panel(kOwn).isVisible(), c.own);
        EXPECT_EQ(panel(kFriend).isVisible(), c.friendShown);
        for (const DesktopLane lane : allDesktopLanes())
            EXPECT_EQ(view(lane).timerRunning(), panel(lane).isVisible());
        // With the own character hidden, the friend's place is the one computed for ownVisible
        // false.
        if (c.friendShown && !c.own) {
            EXPECT_EQ(panel(kFriend).geometry(), placed(kFriend, true, false));
        }
    }
}

TEST_F(RenderTest, ToggleCompanionHidesBothAndShowsThemAgain) {
    open();
    delegate->sync();
    // No sync() follows the toggles: each has to bring the panels up to date before it returns.
    delegate->toggleCompanion();
    EXPECT_FALSE(panel(kOwn).isVisible());
    EXPECT_FALSE(panel(kFriend).isVisible());
    delegate->toggleCompanion();
    EXPECT_TRUE(panel(kOwn).isVisible());
    EXPECT_TRUE(panel(kFriend).isVisible());
    delegate->toggleOwnAvatar();
    EXPECT_FALSE(panel(kOwn).isVisible());
    EXPECT_FALSE(store().ownAvatarVisible());
}

TEST_F(RenderTest, IdleCharactersPeekAfterLaunchWhateverOriginIsSaved) {
    open();
    // Both origins lie far from the peeking places and must have no effect until a character comes
    // out.
    saveOriginOf(kOwn, {10, 500});
    saveOriginOf(kFriend, {400, 500});
    delegate->sync();
    for (const DesktopLane lane : allDesktopLanes()) {
        EXPECT_TRUE(view(lane).shown().peeking);
        EXPECT_FALSE(panel(lane).sliding());
        EXPECT_EQ(panel(lane).geometry(), placed(lane, true));
    }
    // The friend's peek touches the right edge and straddles the bottom.
    EXPECT_EQ(panel(kFriend).geometry(), QRect(1390, 886, 210, 126));
    // The panels overlap by 20 pixels: this one ends at 1200 + 210 = 1410 and the friend's begins
    // at 1390. Both reach down to 886 + 126 = 1012, 12 pixels below the screen's edge at 1000.
    EXPECT_EQ(panel(kOwn).geometry(), QRect(1200, 886, 210, 126));
}

TEST_F(RenderTest, AClickWakesAtOnceAndTheCharacterSlidesBackAfterEightSeconds) {
    open();
    delegate->sync();
    click(kOwn);
    EXPECT_FALSE(view(kOwn).shown().peeking);
    // A click puts the panel in place at once, unlike a performance, which slides it there.
    EXPECT_FALSE(panel(kOwn).sliding());
    EXPECT_EQ(panel(kOwn).geometry(), placed(kOwn, false));
    EXPECT_TRUE(view(kFriend).shown().peeking);

    // At 8.0 seconds the character is still out, at 8.1 it peeks. The way back is a slide, so the
    // destination is checked and not the geometry, which is still under way.
    clock.advance(8.0);
    EXPECT_FALSE(view(kOwn).shown().peeking);
    clock.advance(0.1);
    EXPECT_TRUE(view(kOwn).shown().peeking);
    EXPECT_TRUE(panel(kOwn).sliding());
    EXPECT_EQ(panel(kOwn).destination(), placed(kOwn, true));

    // With a saved origin the character comes out there.
    saveOriginOf(kFriend, {300, 200});
    click(kFriend);
    // On a screen 1000 high, a panel 425 high with its lower edge at y 200 has its Qt top at 1000
    // - 200 - 425 = 375.
    EXPECT_EQ(panel(kFriend).geometry(), screens.toQt(QRectF(300, 200, 300, 425)).toRect());
}

TEST_F(RenderTest, ATouchedCharacterPeeksAgainEightPointOneSecondsAfterTheLastTouch) {
    struct Case {
        const char* name;
        // Touches the own character; returns when the last touch was.
        std::function<Date()> touch;
    };
    const Case cases[] = {
        {"a second click while out",
         [&] {
             click(kOwn);
             clock.advance(3);
             click(kOwn);
             return clock.now();
         }},
        {"a drag",
         [&] {
             CompanionView& own = view(kOwn);
             QTest::mousePress(&own, Qt::LeftButton, {}, QPoint(100, 60));
             // Five moves a second apart, then a release half a second later. The last move counts
             // as the last touch and the release does not, so the peek is due 7.6 seconds after
             // the release.
             for (int step = 1; step <= 5; ++step) {
                 clock.advance(1);
                 QTest::mouseMove(&own, QPoint(100 - 20 * step, 60 - 10 * step));
             }
             const Date last = clock.now();
             clock.advance(0.5);
             QTest::mouseRelease(&own, Qt::LeftButton, {}, QPoint(10, 10));
             return last;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        delegate->sync();
        const Date last = c.touch();
        ASSERT_FALSE(view(kOwn).shown().peeking);
        // Goes to 8.05 seconds after the last touch, whatever the case has used up already: 8.05
        // more for the click, 7.55 for the drag. The next 0.05 reaches 8.1.
        clock.advance(last.adding(8.05).secondsSince(clock.now()));
        EXPECT_FALSE(view(kOwn).shown().peeking);
        clock.advance(0.05);
        EXPECT_TRUE(view(kOwn).shown().peeking);
        EXPECT_TRUE(panel(kOwn).sliding());
        EXPECT_EQ(panel(kOwn).destination(), placed(kOwn, true));
        panel(kOwn).stopSliding();
    }
}

TEST_F(RenderTest, APerformanceSlidesOutAndBackUnlessMotionIsReduced) {
    struct Case {
        const char* name;
        bool storeReduced, systemReduced;
    };
    for (const Case c : {Case{"animated", false, false}, Case{"store reduces", true, false},
                         Case{"system reduces", false, true}}) {
        SCOPED_TRACE(c.name);
        open();
        // Either source is enough to reduce motion. Both are set before sync(), so the first
        // render already follows them.
        motion.value = c.systemReduced;
        store().setReduceMotion(c.storeReduced);
        delegate->sync();
        const bool reduced = c.storeReduced || c.systemReduced;
        EXPECT_EQ(view(kOwn).shown().reduced, reduced);
        EXPECT_EQ(view(kOwn).timerRunning(), !reduced);

        store().performGesture(Gesture::wave);
        EXPECT_FALSE(view(kOwn).shown().peeking);
        EXPECT_EQ(panel(kOwn).destination(), placed(kOwn, false));
        // During a slide only the destination is settled. With reduced motion the panel jumps, so
        // its geometry can be compared right away.
        EXPECT_EQ(panel(kOwn).sliding(), !reduced);
        if (reduced) {
            EXPECT_EQ(panel(kOwn).geometry(), placed(kOwn, false));
        }

        // A performance is no touch: the character goes back when the 6 seconds are over and does
        // not stay out for 8.1.
        clock.advance(6.0);
        EXPECT_TRUE(view(kOwn).shown().peeking);
        EXPECT_EQ(panel(kOwn).destination(), placed(kOwn, true));
        EXPECT_EQ(panel(kOwn).sliding(), !reduced);
        panel(kOwn).stopSliding();
    }
}

TEST_F(RenderTest, TheSystemSettingFollowsItsChangeSignal) {
    open();
    delegate->sync();
    // The test makes this connection itself, so that each set() below leads to a sync() without a
    // direct call.
    QObject::connect(&motion, &MotionSetting::changed, delegate.get(), &Delegate::sync);
    motion.set(true);
    EXPECT_TRUE(view(kOwn).shown().reduced);
    EXPECT_FALSE(view(kOwn).timerRunning());
    motion.set(false);
    EXPECT_TRUE(view(kOwn).timerRunning());
}

TEST_F(RenderTest, ASavedOriginIsClampedIntoTheScreenArea) {
    // An area whose y-up form is (100, 70, 1400, 900), so its top is at 970.
    screens.area = QRect(100, 30, 1400, 900);
    open();
    saveOriginOf(kOwn, {-5000, 99999});
    delegate->sync();
    // A peeking panel does not use the saved origin, so the click is needed to bring it into play.
    click(kOwn);
    const QRectF yUp = screens.toYUp(QRectF(panel(kOwn).geometry()));
    // x rises from -5000 to the area's left edge at 100. y falls from 99999 until the panel's top
    // meets the area's, at 970 - 425 = 545.
    EXPECT_EQ(yUp, QRectF(100, 970 - 425, 300, 425));
}

TEST_F(RenderTest, SavedOriginsOfAnotherFormAreIgnored) {
    open();
    // Each value fails in its own way: too few numbers, too many, text in the list, plain text, a
    // bare number and a boolean. QVariant converts true to 1, so a check by conversion alone would
    // accept the last one.
    const QVariant wrong[] = {QVariantList{1.0},
                              QVariantList{1.0, 2.0, 3.0},
                              QVariantList{"left", 2.0},
                              QString("10,20"),
                              5.0,
                              QVariantList{true, 2.0}};
    for (const QVariant& value : wrong) {
        SCOPED_TRACE(value.toString().toStdString());
        // Each shellSettings() call gives a new QSettings object, so the value must be found again
        // by another object than the one that set it.
        shellSettings().setValue(view(kOwn).positionKey(), value);
        EXPECT_FALSE(savedOrigin(shellSettings(), view(kOwn).positionKey()));
    }
    shellSettings().setValue(view(kOwn).positionKey(), QVariantList{12.5, -40.0});
    EXPECT_EQ(savedOrigin(shellSettings(), view(kOwn).positionKey()), QPointF(12.5, -40));
}

TEST_F(RenderTest, NoScreenGivesTheFallbackArea) {
    screens.area.reset();
    open();
    delegate->sync();
    // The fallback is 1400 by 900, which gives x 1190 and y 786. The peek again reaches 12 pixels
    // below the edge.
    EXPECT_EQ(panel(kFriend).geometry(), QRect(1400 - 210, 900 + 12 - 126, 210, 126));
}

TEST_F(RenderTest, AccessibilityLabelsNameTheOwnerAndTheGesture) {
    open();
    delegate->sync();
    EXPECT_EQ(view(kOwn).accessibleName(),
              QString::fromUtf8("Your character. Just being. Drag to move; double-click to open."));
    delegate->play(DesktopEvent{bo.id, bo.avatar, Gesture::hug, "hi", kFriend});
    EXPECT_EQ(view(kFriend).accessibleName(),
              QString::fromUtf8("Bo\u2019s character. A big hug. Drag to move; double-click to "
                                "open."));
    // A performer no longer among the people is named after the stage's actor.
    DesktopActor gone(cy);
    // No profile has this new ID, so the name can only come from the actor.
    gone.profileID = newUuid();
    EXPECT_EQ(delegate->companionLabel(kFriend, gone),
              QString::fromUtf8("Cy\u2019s character. Just being. Drag to move; double-click to "
                                "open."));
}

TEST_F(RenderTest, ADragMovesThePanelExactlyAndARenderNeverFightsIt) {
    open();
    delegate->sync();
    CompanionView& own = view(kOwn);
    // The press wakes the character: the panel comes out wherever the pointer is.
    const QPoint pressed = panel(kOwn).pos() + QPoint(100, 60);
    QTest::mousePress(&own, Qt::LeftButton, {}, QPoint(100, 60));
    const QRect out = panel(kOwn).geometry();
    ASSERT_EQ(out, placed(kOwn, false));
    const QPoint moved(-1730, -2333);
    // mouseMove() takes a point relative to the view, and the panel moves with the drag, so each
    // global point is converted against the panel's position at that moment.
    auto moveTo = [&](QPoint global) { QTest::mouseMove(&own, global - panel(kOwn).pos()); };
    moveTo(pressed + QPoint(5, 5));
    moveTo(pressed + moved);
    // Far outside the screen: a drag is never clamped.
    EXPECT_EQ(panel(kOwn).pos(), out.topLeft() + moved);
    // The end of some performance renders meanwhile.
    delegate->renderDesktop(true);
    EXPECT_EQ(panel(kOwn).pos(), out.topLeft() + moved);
    QTest::mouseRelease(&own, Qt::LeftButton, {}, pressed + moved - panel(kOwn).pos());
    const QRectF yUp = screens.toYUp(QRectF(out.translated(moved)));
    // The release saves the place as it is, even far off the screen; clamping waits until the
    // origin is used.
    EXPECT_EQ(savedOrigin(shellSettings(), own.positionKey()), yUp.topLeft());
    EXPECT_FALSE(own.dragOrigin());
    // The next render while out pulls it back inside the screen.
    delegate->renderDesktop(true);
    // The panel was dragged past the left and top edges, so clamping ends in the top-left corner.
    EXPECT_EQ(panel(kOwn).destination().topLeft(), QPoint(0, 0));
}

TEST_F(RenderTest, TheFirstClickOfADoubleClickWakesAndTheSecondOpensTheStudioOnly) {
    open();
    delegate->sync();
    int reopened = 0;
    QObject::connect(&view(kOwn), &CompanionView::reopenRequested, [&] { ++reopened; });
    QTest::mouseClick(&view(kOwn), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(view(kOwn).shown().peeking);
    // The clock moves 0.2 seconds before the double click, so a limit renewed by it would differ
    // from this one.
    const Date until = view(kOwn).interactionUntil();
    clock.advance(0.2);
    QTest::mouseDClick(&view(kOwn), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(view(kOwn).interactionUntil(), until);
}

} // namespace
