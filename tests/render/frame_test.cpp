/*
 * Renders whole frames, peek panels and separate effects into images and checks chosen pixels or
 * compares entire pictures. Most expected positions are in the 400 x 460 design space, where one
 * point is one pixel at the default canvas size. Some tests also sample Pose for the same gesture
 * and time, so that the picture is checked against the pose behind it. The effect tests build a
 * Pose by hand and call effects directly, which leaves the body out of the image.
 */
#include "render/avatar_renderer.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QtMath>

using namespace tillow;
using tillow::test::at;
using tillow::test::canvas;
using tillow::test::frame;
using tillow::test::near;

namespace {

// The ground shadow: 796754 at alpha 0.1 (premultiplied storage blurs the colour a little).
bool shadow(const QColor& c) {
    // Alpha 0.1 * 255 = 25.5, so 25 to 27 pass. The reference colour borrows the measured alpha,
    // leaving only the colour to compare. At alpha 26 a premultiplied channel moves in steps of
    // about 10 levels, which is why the tolerance is 8.
    return std::abs(c.alpha() - 26) <= 1 && near(c, QColor(0x79, 0x67, 0x54, c.alpha()), 8);
}

// First row from the top with coverage in column x.
int topAt(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0)
            return y;
    // An empty column gives -1, which cannot be mistaken for row 0.
    return -1;
}

TEST(Frame, ShadowStaysPutWhileTheBodyBobs) {
    const Avatar fox = Avatar::preset("fox");
    const QImage rest = frame(fox, Gesture::idle, 0);
    // Confetti hops 16 points at |sin 4t| = 1 with the envelope full.
    const double hop = M_PI / 8 + M_PI;
    // Here 4t = pi/2 + 4 pi, so the sine is 1. Negative bob is upwards. The pixel rows below
    // depend on this exact height, so a change to the hop fails here first.
    ASSERT_NEAR(Pose::sample(Gesture::confetti, hop, false).bob, -16, 1e-9);
    const QImage hopping = frame(fox, Gesture::confetti, hop);
    // The fox's feet reach y = 417 at rest and 16 points higher in the hop.
    EXPECT_GT(at(rest, 160, 410).alpha(), 250);
    // The feet rise from 417 to 417 - 16 = 401, so row 410 empties while row 395 is still covered.
    EXPECT_EQ(at(hopping, 160, 410).alpha(), 0);
    EXPECT_GT(at(hopping, 160, 395).alpha(), 250);
    const double high = M_PI / 4 + M_PI;
    const QImage highfive = frame(Avatar::preset("human-1"), Gesture::highfive, high);
    // Row 422 is below the fox's feet even at rest, so the shadow is seen there without the body
    // over it. Had it moved with the hop, these samples would change.
    for (const QImage* image : {&rest, &hopping, &highfive})
        for (int x : {140, 200, 259})
            EXPECT_TRUE(shadow(at(*image, x, 422))) << x;
}

TEST(Frame, CoffeeCupOnlyWhileThePropIsHeld) {
    const Avatar fox = Avatar::preset("fox");
    const QColor mug = rgb("FFF4E4");
    for (double t : {0.3, 0.4, 2.0, 2.8, 5.1, 5.25}) {
        SCOPED_TRACE(t);
        const Pose pose = Pose::sample(Gesture::coffee, t, false);
        // A point of the mug's body, which rides on the right hand.
        const QPoint mugPoint(qRound(pose.right.x() - 1), qRound(pose.right.y() + 8));
        const QImage image = frame(fox, Gesture::coffee, t);
        // Comparing two truth values tests both directions: the mug's colour must be there when
        // the pose holds the cup and absent when it does not.
        EXPECT_EQ(near(at(image, mugPoint.x(), mugPoint.y()), mug, 14), pose.prop == "cup");
    }
    // These two times pin one case of each kind, so the loop above cannot pass with the prop
    // missing throughout.
    EXPECT_TRUE(Pose::sample(Gesture::coffee, 0.4, false).prop == "cup");
    EXPECT_TRUE(Pose::sample(Gesture::coffee, 0.3, false).prop.isEmpty());
}

TEST(Frame, NothingOutsideTheCharacter) {
    for (const char* id :
         {"fox", "cat", "dragon", "bunny", "panda", "penguin", "human-0", "human-3"})
        for (qint64 style : {0, 2}) {
            SCOPED_TRACE(std::string(id) + " style " + std::to_string(style));
            const QImage image = frame(Avatar::preset(id, style), Gesture::hug, 2.8);
            int stray = 0;
            for (int y = 0; y < 460; ++y)
                for (int x = 0; x < 400; ++x) {
                    // Columns 45 to 354 and rows 15 to 431 are allowed, which leaves room for the
                    // ground shadow.
                    const bool outside = x < 45 || x >= 355 || y < 15 || y >= 432;
                    if (outside && qAlpha(image.pixel(x, y)) != 0)
                        ++stray;
                }
            EXPECT_EQ(stray, 0);
            EXPECT_EQ(at(image, 0, 0).alpha(), 0);
            // The torso must be solid here; an empty image would also have no stray pixels.
            EXPECT_GT(at(image, 200, 300).alpha(), 250);
        }
}

TEST(Frame, CanvasIsFittedWholeAndCentred) {
    const Avatar avatar = Avatar::preset("human-2");
    const QImage base = frame(avatar, Gesture::wave, 2);
    // The scale is min(800 / 400, 460 / 460) = 1, and the 400 spare columns are split into 200 on
    // each side. The figure therefore lands on whole pixels and can be compared exactly.
    const QImage wide = frame(avatar, Gesture::wave, 2, false, 800, 460);
    EXPECT_EQ(wide.copy(200, 0, 400, 460), base);
    EXPECT_EQ(wide.copy(0, 0, 200, 460), canvas([](QPainter&) {}, 200, 460));
    // Half scale turns the shadow point (140, 422) into (70, 211) and column 200 into 100.
    // Antialiasing can shift the top edge, so one pixel of difference is allowed.
    const QImage half = frame(avatar, Gesture::wave, 2, false, 200, 230);
    EXPECT_TRUE(shadow(at(half, 70, 211)));
    EXPECT_NEAR(topAt(half, 100), topAt(base, 200) / 2.0, 1);
}

TEST(Frame, ReducedMotionDrawsTheRestPoseWithoutEffects) {
    const Avatar human = Avatar::preset("human-4", 1);
    const Avatar cat = Avatar::preset("cat", 0);
    const QImage humanRest = frame(human, Gesture::idle, 0, true);
    for (Gesture g : allGestures()) {
        SCOPED_TRACE(rawValue(g).toStdString());
        // A human has no motion of its own: every time gives the one rest picture.
        EXPECT_EQ(frame(human, g, 2.6, true), humanRest);
        // A creature still takes its tail from the time, nothing else.
        EXPECT_EQ(frame(cat, g, 2.6, true), frame(cat, Gesture::idle, 2.6, true));
    }
    // With motion on the picture has to change, which shows that the equalities above come from
    // the reduced flag.
    EXPECT_NE(frame(human, Gesture::loveyou, 2.6), humanRest);
}

TEST(Frame, ArtStyleOutsideTheThreeDrawsAsStyleZero) {
    for (const char* id : {"cat", "human-0"}) {
        const QImage clay = frame(Avatar::preset(id, 0), Gesture::wave, 2);
        EXPECT_EQ(frame(Avatar::preset(id, 3), Gesture::wave, 2), clay) << id;
        EXPECT_EQ(frame(Avatar::preset(id, -7), Gesture::wave, 2), clay) << id;
        // A valid style must differ from style zero, or the two equalities would hold even if the
        // style were ignored.
        EXPECT_NE(frame(Avatar::preset(id, 2), Gesture::wave, 2), clay) << id;
    }
}

TEST(Frame, BrokenSizeOrTimeDrawsSafely) {
    const Avatar fox = Avatar::preset("fox");
    const QImage empty = canvas([](QPainter&) {});
    EXPECT_EQ(canvas([&](QPainter& c) {
                  AvatarRenderer::draw(fox, c, QSizeF(0, 460), Gesture::wave, 1);
              }),
              empty);
    EXPECT_EQ(canvas([&](QPainter& c) {
                  AvatarRenderer::draw(fox, c, QSizeF(-5, -5), Gesture::wave, 1);
              }),
              empty);
    // A time that is not a number draws the same frame as time 0, whereas an empty or negative
    // size draws nothing.
    EXPECT_EQ(frame(fox, Gesture::wave, qQNaN()), frame(fox, Gesture::wave, 0));
}

TEST(Peek, DrawsNothingOutsideItsRectangle) {
    for (const char* id : {"bunny", "dragon", "human-5"}) {
        SCOPED_TRACE(id);
        // The panel sits at (100, 100) in a bigger image.
        const QImage image = canvas(
            [&](QPainter& c) {
                // Moving the panel away from the image's corner leaves a margin on all four sides,
                // so spill to the left or above is seen too.
                c.translate(100, 100);
                AvatarRenderer::drawPeek(Avatar::preset(id, 1), c, QSizeF(210, 126), 1.3);
            },
            410, 426);
        const QRect panel(100, 100, 210, 126);
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    ++(panel.contains(x, y) ? inside : outside);
        EXPECT_EQ(outside, 0);
        // At least a fifth of the panel must be covered: more than 5292 of its 26460 pixels.
        EXPECT_GT(inside, 210 * 126 / 5);
    }
}

TEST(Peek, ReducedMotionHoldsTheTiltStill) {
    const Avatar human = Avatar::preset("human-0");
    auto peek = [&](double t, bool reduced) {
        return canvas(
            [&](QPainter& c) { AvatarRenderer::drawPeek(human, c, QSizeF(210, 126), t, reduced); },
            210, 126);
    };
    EXPECT_EQ(peek(1, true), peek(3.7, true));
    EXPECT_NE(peek(1, false), peek(3.7, false));
    // The peeking pose is the idle one with raised hands: drawn at half scale, 8 points up.
    const QImage direct = canvas(
        [&](QPainter& c) {
            // The clip is set before the translation, so it stays on the panel. The 200-point
            // figure is then centred in 210 by (210 - 200) / 2 = 5, and its lower part is cut off
            // at row 126.
            c.setClipRect(0, 0, 210, 126);
            c.translate(5, -8);
            AvatarRenderer::draw(human, c, QSizeF(200, 230), Gesture::idle, 1, true, true);
        },
        210, 126);
    EXPECT_EQ(peek(1, true), direct);
}

TEST(Effects, MissYouHeartFliesAndFades) {
    const Avatar human = Avatar::preset("human-0");
    // Full effect: heart at (332, 108), 31 wide, at alpha 0.45.
    const QImage late = frame(human, Gesture::missyou, 3);
    // The heart spans x 332 to 363, so column 347 is at its middle. The expected alpha is 114.75,
    // and at 1.6 and 5.6 seconds the same pixel must be clear.
    EXPECT_NEAR(at(late, 347, 125).alpha(), 0.45 * 255, 3);
    EXPECT_EQ(at(frame(human, Gesture::missyou, 1.6), 347, 125).alpha(), 0);
    EXPECT_EQ(at(frame(human, Gesture::missyou, 5.6), 347, 125).alpha(), 0);
}

TEST(Effects, ConfettiPiecesFallFromTheirBases) {
    Pose pose;
    pose.effect = 1;
    // The lambda refers to the outer pose, so later changes to pose.effect alter what it draws. At
    // t = 4, piece 0 has x = 50 + 12 sin 8, about 61.9, hence the sample at column 61.
    auto confetti = [&](double t) {
        return canvas([&](QPainter& c) {
            Painter p(c, 0);
            AvatarRenderer::effects(p, Gesture::confetti, pose, t);
        });
    };
    const QImage start = confetti(0);
    EXPECT_TRUE(near(at(start, 50, 60), rgb("B9A4D2"), 12)); // piece 0 at (50, 60)
    EXPECT_GT(at(start, 328, 183).alpha(), 200);             // piece 6 near (328.6, 183.5)
    EXPECT_TRUE(near(at(start, 328, 183), rgb("A6B98D"), 14));
    // Ten points above piece 0 is clear, which bounds the piece's size and place.
    EXPECT_EQ(at(start, 50, 50).alpha(), 0);
    // Four seconds later piece 0 falls from y 60 again, wobbled to x = 50 + 12 sin 8.
    EXPECT_TRUE(near(at(confetti(4), 61, 60), rgb("B9A4D2"), 30));
    // Nothing without effect progress, nor for a gesture without effects.
    const QImage empty = canvas([](QPainter&) {});
    // Effect progress is still 1 here, so the gesture alone must account for the empty picture.
    EXPECT_EQ(canvas([&](QPainter& c) {
                  Painter p(c, 0);
                  AvatarRenderer::effects(p, Gesture::wave, pose, 0);
              }),
              empty);
    pose.effect = 0;
    EXPECT_EQ(confetti(1), empty);
}

TEST(Effects, GoodNightZsFloatBesideTheHead) {
    Pose pose;
    pose.effect = 0.5;
    const QImage image = canvas([&](QPainter& c) {
        Painter p(c, 0);
        AvatarRenderer::effects(p, Gesture::goodnight, pose, 0);
    });
    // Row 120 divides the letters: ink from there down counts as big, ink above it as small. Both
    // counts must pass, so one letter alone in either half is not enough.
    int big = 0, small = 0;
    for (int y = 0; y < 460; ++y)
        for (int x = 0; x < 400; ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++(y >= 120 ? big : small);
    EXPECT_GT(big, 20);
    EXPECT_GT(small, 10);
}

} // namespace
