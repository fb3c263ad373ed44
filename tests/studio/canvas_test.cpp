/*
 * Loads an AvatarCanvas from QML, finds the CharacterView behind it and checks when it animates,
 * what it draws and what it tells assistive tools. The redraw timer is watched as a child object
 * through changes of window, animation and reduced motion. Frames are compared pixel by pixel with
 * a direct call to AvatarRenderer, which needs a fixed clock and equal sizes. The last test binds
 * the canvas to a store and follows an edit through to the label.
 */
#include "studio/character_view.h"
#include "studio_fixture.h"

#include "model/basics.h"
#include "render/avatar_renderer.h"

#include <QAccessible>

namespace tillow::test {
namespace {

using CanvasTest = StudioTest;

// The tests find the canvas by its objectName. Its size of 135 by 155 is also the one used in
// drawnDirectly, and the two have to change together or no frame will match.
const QByteArray kCanvas = R"(
    import QtQuick
    import Tillowmere.Studio
    Item {
        width: 300; height: 300
        property alias canvas: canvas
        AvatarCanvas { id: canvas; objectName: "canvas"; width: 135; height: 155 }
    })";

// Returns null when the view has no such timer, which the tests take as the sign that it is not
// animating.
QTimer* redrawTimer(CharacterView* view) {
    return view->findChild<QTimer*>(QStringLiteral("redrawTimer"));
}

TEST_F(CanvasTest, TheTimerRunsExactlyInAWindowAnimatedAndNotReduced) {
    QQuickItem* host = showQml(kCanvas);
    ASSERT_TRUE(host);
    auto* view = qobject_cast<CharacterView*>(item("canvas"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->timerRunning());
    ASSERT_TRUE(redrawTimer(view));
    EXPECT_TRUE(redrawTimer(view)->isActive());
    // 33 milliseconds make about 30 frames a second.
    EXPECT_EQ(redrawTimer(view)->interval(), 33);

    struct Step {
        const char* name;
        bool inWindow, animated, reduced;
    };
    // Each condition is taken away alone and given back, then two at once. In "back, still
    // reduced" the view is in the window again but must stay without a timer until the last step
    // lifts the reduction.
    const Step steps[] = {
        {"reduced", true, true, true},
        {"reduced off", true, true, false},
        {"still", true, false, false},
        {"animated again", true, true, false},
        {"out of the window", false, true, false},
        {"back in the window", true, true, false},
        {"out, then reduced", false, true, true},
        {"back, still reduced", true, true, true},
        {"all conditions again", true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QTimer* before = redrawTimer(view);
        // Without a parent item the view leaves the window's scene but is not deleted, because its
        // owner as a QObject is separate from its visual parent.
        view->setParentItem(s.inWindow ? host : nullptr);
        view->setAnimated(s.animated);
        view->setReduced(s.reduced);
        const bool wanted = s.inWindow && s.animated && !s.reduced;
        EXPECT_EQ(view->timerRunning(), wanted);
        // A stopped timer is not enough: it has to be gone from the view's children by the time
        // the setters return.
        EXPECT_EQ(redrawTimer(view) != nullptr, wanted);
        if (wanted && before) {
            EXPECT_EQ(redrawTimer(view), before) << "a running timer is kept, not replaced";
        }
    }
}

TEST_F(CanvasTest, AnUnchangedUpdateKeepsTheOneTimerAndOnlyRedraws) {
    QQuickItem* host = showQml(kCanvas);
    ASSERT_TRUE(host);
    auto* view = qobject_cast<CharacterView*>(item("canvas"));
    QTimer* timer = redrawTimer(view);
    ASSERT_TRUE(timer);
    const double start = view->start();
    // Setting the values it already has must not restart anything, as a restarted timer would
    // delay the next frame. Three rounds would also show timers piling up.
    for (int i = 0; i < 3; ++i) {
        view->setAvatar(view->avatar());
        view->setGesture(view->gesture());
        view->setStart(start);
        view->setAnimated(true);
        view->setReduced(false);
    }
    EXPECT_EQ(view->findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(redrawTimer(view), timer);
    EXPECT_TRUE(timer->isActive());
}

// The reference picture for frame(). Size, pixel format and antialiasing all have to match the
// view's own drawing, since the images are compared exactly.
QImage drawnDirectly(Gesture gesture, double time, bool reduced) {
    QImage image(QSize(135, 155), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    AvatarRenderer::draw(Avatar(), p, QSizeF(135, 155), gesture, time, reduced, false);
    return image;
}

TEST_F(CanvasTest, FramesAreDrawnAtTheTimeSinceStartOrAtZeroWhenStill) {
    QQuickItem* host = showQml(kCanvas);
    ASSERT_TRUE(host);
    auto* view = qobject_cast<CharacterView*>(item("canvas"));
    double now = 1000.0;
    // The clock reads now by reference and stands still, so the time since the start is exactly
    // 1000 - 998 = 2 seconds in all cases and can be compared without a tolerance.
    view->setClock([&] { return now; });
    view->setGesture(QStringLiteral("wave"));
    view->setStart(998.0);
    struct Case {
        const char* name;
        bool animated, reduced;
        double time;
    };
    const Case cases[] = {
        {"animated", true, false, 2.0},
        {"still", false, false, 0.0},
        // Reduced motion keeps the time (a creature's tail still has its angle) but the rest pose.
        {"reduced", true, true, 2.0},
        {"still and reduced", false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setAnimated(c.animated);
        view->setReduced(c.reduced);
        EXPECT_EQ(view->animationTime(), c.time);
        // Besides the time, the reduced flag has to reach the renderer: "animated" and "reduced"
        // share the time 2.0 and differ only in that flag.
        EXPECT_EQ(view->frame(1.0), drawnDirectly(Gesture::wave, c.time, c.reduced));
    }
    EXPECT_NE(drawnDirectly(Gesture::wave, 0.0, false), drawnDirectly(Gesture::wave, 2.0, false))
        << "the wave must move for these checks to mean anything";
    // Shows that the flag matters at this time; if both pictures were the same, the "reduced" case
    // could not tell whether it was passed on.
    EXPECT_NE(drawnDirectly(Gesture::wave, 2.0, false), drawnDirectly(Gesture::wave, 2.0, true));
}

TEST_F(CanvasTest, LabelsNameTheCharacterStyleAndGesture) {
    QQuickItem* host = showQml(kCanvas);
    ASSERT_TRUE(host);
    auto* view = qobject_cast<CharacterView*>(item("canvas"));
    struct Case {
        qint64 style;
        const char* gesture;
        const char* label;
    };
    // A label is the character, the style and the gesture. Styles 7 and -1 lie outside the known
    // ones and fall back to the first, and an unknown gesture name reads as idle.
    const Case cases[] = {
        {0, "idle", "Little fox, Soft clay, Just being"},
        {1, "idle", "Little fox, Storybook, Just being"},
        {2, "hug", "Little fox, Little plush, A big hug"},
        // Drawn as the first style, so named after it.
        {7, "idle", "Little fox, Soft clay, Just being"},
        {-1, "not-a-gesture", "Little fox, Soft clay, Just being"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Avatar avatar;
        avatar.style = c.style;
        view->setAvatar(QVariant::fromValue(avatar));
        view->setGesture(QString::fromLatin1(c.gesture));
        EXPECT_EQ(view->accessibleLabel(), QString::fromUtf8(c.label));
        // Asks through Qt's accessibility interface, as a screen reader does, so the label must be
        // published there and not just returned by the view.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Graphic);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.label));
        // Any style draws: something lands on the canvas.
        const QImage frame = view->frame(1.0);
        ASSERT_FALSE(frame.isNull());
        EXPECT_NE(frame, QImage(frame.size(), frame.format()).copy()) << "drew nothing";
        settle();
    }
}

TEST_F(CanvasTest, TheStoresAvatarReachesTheCanvas) {
    Archive library = libraryOf({"Ada"});
    // A cat in style 1 differs from the default fox in both parts of the label, so the first check
    // cannot pass on a canvas that ignored the binding.
    library.profiles[0].avatar = Avatar::preset(QStringLiteral("cat"), 1);
    openStore(library);
    QQuickItem* host =
        showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Item {
            required property var store
            AvatarCanvas {
                objectName: "canvas"; width: 100; height: 100
                avatar: store.me.avatar; animated: false
            }
        })",
                QSize(200, 200), {{"store", QVariant::fromValue<QObject*>(store.get())}});
    ASSERT_TRUE(host);
    auto* view = qobject_cast<CharacterView*>(item("canvas"));
    EXPECT_EQ(view->accessibleLabel(), QStringLiteral("Cozy cat, Storybook, Just being"));
    // Only the store is touched. The new style reaches the view through the binding to
    // store.me.avatar, and the character stays a cat.
    store->setStyle(2);
    EXPECT_EQ(view->accessibleLabel(), QStringLiteral("Cozy cat, Little plush, Just being"));
}

} // namespace
} // namespace tillow::test
