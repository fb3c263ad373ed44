/*
 * Checks how a gesture unfolds over time by sampling poses at chosen seconds and comparing hands,
 * head, eyes, mouth and props with fixed values or a default-constructed pose. The tests follow
 * one timeline: hands at rest at 0, a held middle, and hands back at rest from 5.5 seconds. Each
 * test takes its own samples, so none depends on another having run.
 */
#include "render/pose.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tillow;

TEST(Pose, ReducedIsTheRestPose) {
    for (Gesture g : allGestures())
        for (double t : {0.0, 1.0, 2.8, 5.0})
            EXPECT_EQ(Pose::sample(g, t, true), Pose()) << rawValue(g).toStdString() << " " << t;
}

TEST(Pose, StartOfAGesture) {
    // A time before the start counts as the start: -3 must give the same whole pose as 0.
    EXPECT_EQ(Pose::sample(Gesture::wave, -3, false), Pose::sample(Gesture::wave, 0, false));
    for (Gesture g : allGestures()) {
        const Pose p = Pose::sample(g, 0, false);
        EXPECT_EQ(p.left, Pose().left);
        EXPECT_EQ(p.right, Pose().right);
        EXPECT_EQ(p.rightElbow, Pose().rightElbow);
        EXPECT_DOUBLE_EQ(p.head, 0);
        EXPECT_DOUBLE_EQ(p.bob, 0);
        EXPECT_DOUBLE_EQ(p.eyes, 1);
        EXPECT_DOUBLE_EQ(p.lean, 0);
        EXPECT_FALSE(p.palms || p.heart || !p.prop.isEmpty());
    }
    // Hug has its own mouth from time 0, so the loop's rest checks leave the mouth out.
    EXPECT_EQ(Pose::sample(Gesture::hug, 0, false).mouth, "soft");
    EXPECT_EQ(Pose::sample(Gesture::missyou, 0, false).effect, 0);
}

TEST(Pose, EndsAtRestHandsFrom5_5Seconds) {
    for (Gesture g : allGestures())
        for (double t : {5.5, 6.0, 60.0}) {
            const Pose p = Pose::sample(g, t, false);
            // The resting hands mirror each other about x = 200: 200 - 66 = 134 and 200 + 66 =
            // 266.
            EXPECT_EQ(p.left, QPointF(134, 311));
            EXPECT_EQ(p.right, QPointF(266, 311));
            EXPECT_EQ(p.mouth, "smile");
            EXPECT_TRUE(p.prop.isEmpty());
        }
}

TEST(Pose, GestureShapesMidway) {
    const Pose love = Pose::sample(Gesture::loveyou, 2.8, false);
    EXPECT_TRUE(love.heart);
    EXPECT_DOUBLE_EQ(love.right.x() - love.left.x(), 32);

    const Pose hug = Pose::sample(Gesture::hug, 2.8, false);
    // The hands have crossed: the left one is 41 to the right of x = 200 and the right one 41 to
    // the left.
    EXPECT_DOUBLE_EQ(hug.left.x(), 241);
    EXPECT_DOUBLE_EQ(hug.right.x(), 159);
    EXPECT_NEAR(hug.eyes, 0.07, 1e-12);

    const Pose wave = Pose::sample(Gesture::wave, 2.0, false);
    EXPECT_LT(wave.right.y(), 180);
    // The cosine of 16 radians is about -0.958, so y is near 148.3; y grows downwards, so the hand
    // is above 180.
    EXPECT_NEAR(wave.right.y(), 155 + 7 * std::cos(16.0), 1e-9);
    EXPECT_TRUE(wave.palms);

    const Pose five = Pose::sample(Gesture::highfive, 2.0, false);
    EXPECT_DOUBLE_EQ(five.lean, -0.05);
    EXPECT_EQ(Pose::sample(Gesture::confetti, 2.0, false).effect, 1);
}

TEST(Pose, CupOnlyWhileTheEnvelopeIsPastHalf) {
    // The times pair up across the 5.5 seconds: 0.30 and 5.20 both lie 0.30 from an end, 0.36 and
    // 5.14 both 0.36.
    EXPECT_TRUE(Pose::sample(Gesture::coffee, 0.30, false).prop.isEmpty());
    EXPECT_EQ(Pose::sample(Gesture::coffee, 0.36, false).prop, "cup");
    EXPECT_EQ(Pose::sample(Gesture::coffee, 5.14, false).prop, "cup");
    EXPECT_TRUE(Pose::sample(Gesture::coffee, 5.20, false).prop.isEmpty());
}

TEST(Pose, BlinkEvery4_6Seconds) {
    EXPECT_DOUBLE_EQ(Pose::sample(Gesture::idle, 4.475, false).eyes, 0.05);
    EXPECT_NEAR(Pose::sample(Gesture::idle, 4.475 + 4.6, false).eyes, 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(Pose::sample(Gesture::idle, 4.35, false).eyes, 1);
    EXPECT_DOUBLE_EQ(Pose::sample(Gesture::idle, 2.0, false).eyes, 1);
}

// In a gesture's held middle a head turned to a target keeps the very same value from frame to
// frame (a held head is drawn from a layer), while the idle sway goes on beneath; the eyes'
// openness without the blink likewise.
TEST(Pose, HeldTargetsAreTheSameEveryFrame) {
    for (const Gesture g : {Gesture::wave, Gesture::hug, Gesture::loveyou, Gesture::missyou,
                            Gesture::goodnight, Gesture::blanket}) {
        const Pose first = Pose::sample(g, 1.0, false);
        // Frames 31 to 143 at 30 a second run from about 1.03 to 4.77 seconds. That takes in the
        // blink around 4.475, which is why steadyEyes is compared and not eyes.
        for (int frame = 31; frame < 144; ++frame) {
            const Pose p = Pose::sample(g, frame / 30.0, false);
            EXPECT_EQ(p.head, first.head) << rawValue(g).toStdString() << " " << frame;
            EXPECT_EQ(p.steadyEyes, first.steadyEyes) << rawValue(g).toStdString() << " " << frame;
        }
    }
}

TEST(Pose, FiniteEverywhere) {
    for (Gesture g : allGestures())
        for (int i = 0; i <= 120; ++i) {
            const Pose p = Pose::sample(g, i * 0.05, false);
            for (double v : {p.left.x(), p.left.y(), p.right.x(), p.right.y(), p.leftElbow.x(),
                             p.leftElbow.y(), p.rightElbow.x(), p.rightElbow.y(), p.head, p.bob,
                             p.lean, p.eyes, p.effect})
                ASSERT_TRUE(std::isfinite(v)) << rawValue(g).toStdString() << " at " << i * 0.05;
        }
}
