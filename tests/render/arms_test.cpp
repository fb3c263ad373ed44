/*
 * Draws arms alone on a transparent canvas and probes single pixels: a colour tells whether hand
 * or sleeve is on top, and zero alpha tells that nothing was drawn there. Poses come from
 * Pose::sample at fixed times, and the probe points are either fixed or worked out from the pose's
 * hands and elbows. Where a test depends on a feature of the pose, it asserts that first, so a
 * changed animation fails there and not at a puzzling pixel. The blanket is probed the same way at
 * the end.
 */
#include "render/avatar_renderer.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QtMath>

using namespace tillow;
using tillow::test::at;
using tillow::test::canvas;
using tillow::test::near;

namespace {

// Hand and sleeve need clearly different colours, since the tests tell the parts apart by colour
// alone.
const QColor kHand = rgb("7FBF5F");
const QColor kSleeve = rgb("5F6FBF");

QImage arms(const char* id, const Pose& pose, bool human, qint64 style = 0) {
    return canvas([&](QPainter& c) {
        Painter p(c, style);
        AvatarRenderer::arms(Avatar::preset(id, style), p, pose, kHand, kSleeve, human);
    });
}

// Where a point of the hand's own frame lands on the canvas.
QPoint handPoint(const QPointF& hand, const QPointF& elbow, QPointF local) {
    // The local y axis runs along the forearm, with negative y pointing away from the elbow. With
    // the elbow at (100, 140) and the hand at (100, 100), atan2 gives -90 degrees, the added
    // quarter turn makes 0, and local (0, -30) lands on (100, 70).
    QTransform t;
    t.translate(hand.x(), hand.y());
    t.rotateRadians(std::atan2(hand.y() - elbow.y(), hand.x() - elbow.x()) + M_PI / 2);
    const QPointF p = t.map(local);
    return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

TEST(Arms, RestHandsHangAtTheirPoints) {
    const Pose rest;
    const QImage human = arms("human-0", rest, true);
    // 134 and 266 add up to 400, so the resting hands mirror each other about x = 200.
    EXPECT_TRUE(near(at(human, 134, 311), kHand, 8));
    EXPECT_TRUE(near(at(human, 266, 311), kHand, 8));
    // The sleeve runs from the shoulder to the hand.
    EXPECT_TRUE(near(at(human, 157, 256), kSleeve, 24));
    const QImage creature = arms("fox", rest, false);
    EXPECT_TRUE(near(at(creature, 134, 311), kHand, 8));
    EXPECT_TRUE(near(at(creature, 146, 288), kSleeve, 24));
    EXPECT_EQ(at(creature, 157, 256).alpha(), 0); // creature shoulders sit lower and wider
}

TEST(Arms, HeartHandsAreMirrorImages) {
    // Compares alpha only, so shading may differ between the sides. Pixel x pairs with 399 - x,
    // e.g. 100 with 299, because the canvas is 400 pixels wide.
    auto symmetric = [](const QImage& image) {
        int worst = 0;
        for (int y = 200; y < 360; ++y)
            for (int x = 100; x < 200; ++x)
                worst = std::max(
                    worst, std::abs(qAlpha(image.pixel(x, y)) - qAlpha(image.pixel(399 - x, y))));
        return worst <= 8;
    };
    Pose heart = Pose::sample(Gesture::loveyou, 2.8, false);
    ASSERT_TRUE(heart.heart);
    EXPECT_TRUE(symmetric(arms("human-1", heart, true)));
    EXPECT_TRUE(symmetric(arms("cat", heart, false)));
    // Below e 0.8 the same hand places make fists, which are not mirrored.
    Pose fists = heart;
    // Only the flag changes and the hands stay put, so the lost symmetry must come from the shape
    // of the hands.
    fists.heart = false;
    EXPECT_FALSE(symmetric(arms("human-1", fists, true)));
}

TEST(Arms, CrossedHugPutsTheRightSleeveOverTheLeftHand) {
    const Pose hug = Pose::sample(Gesture::hug, 2.8, false);
    // The left hand lying to the right of the right hand is what makes the arms cross; without it
    // neither probe below would show an overlap.
    ASSERT_GT(hug.left.x(), hug.right.x());
    const QImage image = arms("human-0", hug, true);
    EXPECT_TRUE(near(at(image, qRound(hug.left.x()), qRound(hug.left.y())), kSleeve, 24));
    EXPECT_TRUE(near(at(image, qRound(hug.right.x()), qRound(hug.right.y())), kHand, 24));
}

TEST(Arms, WavingFlipperAndPawPads) {
    const Pose wave = Pose::sample(Gesture::wave, 2.0, false);
    ASSERT_TRUE(wave.palms);
    // Both points lie in the right hand's frame: the tip 30 units beyond its origin, the pad 3
    // units back towards the elbow.
    const QPoint tip = handPoint(wave.right, wave.rightElbow, {0, -30});
    const QPoint pad = handPoint(wave.right, wave.rightElbow, {0, 3});
    const QImage penguin = arms("penguin", wave, false);
    EXPECT_TRUE(near(at(penguin, tip.x(), tip.y()), kHand, 24));
    const QColor dark = rgb("494044");
    // Drawn without the arms() helper, which fixes the two colours; here hand and sleeve are both
    // dark. The tip that the penguin's flipper covers must be empty for the shorter paw.
    const QImage panda = canvas([&](QPainter& c) {
        Painter p(c, 0);
        AvatarRenderer::arms(Avatar::preset("panda"), p, wave, dark, dark, false);
    });
    EXPECT_EQ(at(panda, tip.x(), tip.y()).alpha(), 0);
    EXPECT_TRUE(near(at(panda, pad.x(), pad.y()), mix(dark, rgb("3D2E33"), 0.35), 6));
    // A human waves an open hand whose middle finger reaches past the palm.
    const QPoint finger = handPoint(wave.right, wave.rightElbow, {-3.4, -24});
    const QImage human = arms("human-0", wave, true);
    EXPECT_TRUE(near(at(human, finger.x(), finger.y()), kHand, 32)); // lit fingertip
    // Same pose with closed hands: the pixel the finger filled must now be empty.
    Pose fist = wave;
    fist.palms = false;
    EXPECT_EQ(at(arms("human-0", fist, true), finger.x(), finger.y()).alpha(), 0);
}

TEST(Arms, CupFollowsTheRightHandUpright) {
    for (double t : {1.0, 2.0}) {
        const Pose pose = Pose::sample(Gesture::coffee, t, false);
        ASSERT_EQ(pose.prop, "cup");
        const QImage image = arms("fox", pose, false);
        // The offset is added straight to canvas x and y, not turned with the forearm as in
        // handPoint, so a cup that tilted with the arm would slip away from the probes.
        const double cx = pose.right.x() - 14, cy = pose.right.y() - 12;
        EXPECT_TRUE(near(at(image, int(cx + 13), int(cy + 20)), rgb("FFF4E4"), 14)) << t;
        EXPECT_TRUE(near(at(image, int(cx + 13), int(cy - 3)), rgb("7A5944"), 14)) << t;
    }
}

TEST(Blanket, QuiltWithLines) {
    const QImage image = canvas([](QPainter& c) {
        Painter p(c, 0);
        AvatarRenderer::blanket(p);
    });
    EXPECT_TRUE(near(at(image, 148, 330), rgb("B5B6CC"), 12));
    // 3 * 40 / 91 is about 1.32, so the line passes x = 155.68, inside pixel column 155; column
    // 148 above is plain fabric.
    EXPECT_TRUE(near(at(image, 155, 330), rgb("DAD8E6"), 12)); // x = 157 - 3 * 40 / 91
    EXPECT_EQ(at(image, 200, 270).alpha(), 0);                 // the top edge dips to 279
    EXPECT_GT(at(image, 200, 395).alpha(), 250);               // the bottom edge sags to 397.5
}

} // namespace
