/*
 * Computes a character's pose from gesture, time and the reduced flag alone, keeping nothing
 * between calls, so frames can be sampled in any order. Pose::sample works out the idle motion and
 * an envelope e that rises from 0 to 1 and falls back, asks targetOf for the gesture's goal at
 * that moment, then moves positions and angles from rest or idle towards it by e. Whatever the
 * goal leaves unset keeps its rest position or idle motion.
 */
#include "render/pose.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tillow {

namespace {

// A gesture's goal at one moment, at full strength. The optionals tell "not set" from a real 0,
// which would hold the part still instead of leaving it to the idle motion.
struct Target {
    std::optional<QPointF> left, right, leftElbow, rightElbow; // nullopt: rest
    std::optional<double> head, bob, eyes;                     // nullopt: idle
    double lean = 0;
    const char* mouth = "smile";
    bool palms = false;
    bool heart = false;
    const char* prop = "";
    double effect = 0;
};

// Has zero slope at 0 and 1, so motion starts and stops without a jerk; x must lie in 0..1. It
// returns exactly 1 at 1, which the e >= 1 test in blend relies on.
double smooth(double x) {
    return x * x * (3 - 2 * x);
}

// The rest points are constants, so a fixed target gives the same point throughout the hold
// without the special case the scalar version needs.
QPointF blend(QPointF rest, const std::optional<QPointF>& target, double e) {
    return target ? rest + e * (*target - rest) : rest;
}

// At the full blend the target itself: idle + (target - idle) differs from it in the last bit as
// the idle motion goes on, and a held pose must be the same from frame to frame.
double blend(double idle, const std::optional<double>& target, double e) {
    if (!target)
        return idle;
    return e >= 1 ? *target : idle + e * (*target - idle);
}

Target targetOf(Gesture g, double t, double e) {
    using std::sin, std::cos, std::abs;
    Target r;
    switch (g) {
    case Gesture::idle:
        break;
    case Gesture::wave:
        r.right = QPointF(302 + 17 * sin(8 * t), 155 + 7 * cos(8 * t));
        r.rightElbow = QPointF(284, 231);
        r.head = -0.08;
        r.palms = true;
        break;
    case Gesture::hug: {
        // The arms stay open until 1.3 s and finish closing at 2.0 s. At p = 1 the left hand is at
        // x = 241 and the right at 159, so they have crossed.
        const double p = std::clamp((t - 1.3) / 0.7, 0.0, 1.0);
        r.left = QPointF(90 + 151 * p, 262 + 15 * p);
        r.right = QPointF(310 - 151 * p, 262 + 27 * p);
        r.leftElbow = QPointF(111 + 14 * p, 282);
        r.rightElbow = QPointF(289 - 14 * p, 286);
        r.head = 0.09;
        r.bob = 3 * sin(2.5 * t);
        r.eyes = 0.07;
        r.mouth = "soft";
        break;
    }
    case Gesture::loveyou:
        r.left = QPointF(184, 266);
        r.right = QPointF(216, 266);
        r.leftElbow = QPointF(126, 296);
        r.rightElbow = QPointF(274, 296);
        r.head = -0.055;
        r.heart = true;
        r.effect = e;
        break;
    case Gesture::missyou: {
        // The hand waits at (213, 207) until 1.7 s and reaches (303, 197) at 2.5 s.
        const double q = std::clamp((t - 1.7) / 0.8, 0.0, 1.0);
        r.right = QPointF(213 + 90 * q, 207 - 10 * q);
        r.rightElbow = QPointF(273, 266);
        r.head = -0.07;
        r.mouth = "kiss";
        r.palms = q > 0.7;
        r.effect = q;
        break;
    }
    case Gesture::whatdoing:
        r.left = QPointF(98, 241 + 5 * sin(3 * t));
        r.right = QPointF(302, 241 + 5 * sin(3 * t));
        r.leftElbow = QPointF(122, 284);
        r.rightElbow = QPointF(278, 284);
        r.head = 0.13 * sin(2 * t);
        r.mouth = "oh";
        r.palms = true;
        break;
    case Gesture::coffee:
        r.right = QPointF(224, 255 - 25 * (0.5 + 0.5 * sin(2 * t)));
        r.rightElbow = QPointF(273, 287);
        r.eyes = 0.5;
        r.prop = "cup";
        break;
    case Gesture::highfive:
        r.right = QPointF(282, 119);
        r.rightElbow = QPointF(294, 206);
        // The negated abs keeps the bob within -7..0, so the body only hops up from its rest
        // height.
        r.bob = -7 * abs(sin(2 * t));
        r.lean = -0.05;
        r.palms = true;
        break;
    case Gesture::confetti:
        r.left = QPointF(103, 161);
        r.right = QPointF(297, 161);
        r.leftElbow = QPointF(108, 225);
        r.rightElbow = QPointF(292, 225);
        r.bob = -16 * abs(sin(4 * t));
        r.mouth = "open";
        r.palms = true;
        r.effect = e;
        break;
    case Gesture::poke:
        r.right = QPointF(292 + 13 * sin(7 * t), 267);
        r.rightElbow = QPointF(265, 292);
        r.lean = -0.06;
        r.mouth = "oh";
        break;
    case Gesture::blanket:
        r.left = QPointF(171, 277);
        r.right = QPointF(229, 277);
        r.head = 0.07;
        r.eyes = 0.1;
        r.prop = "blanket";
        break;
    case Gesture::goodnight:
        r.left = QPointF(243, 212);
        r.right = QPointF(256, 206);
        r.leftElbow = QPointF(173, 285);
        r.rightElbow = QPointF(283, 267);
        r.head = 0.17;
        r.eyes = 0.04;
        r.mouth = "soft";
        r.effect = e;
        break;
    }
    return r;
}

} // namespace

Pose Pose::sample(Gesture gesture, double time, bool reduced) {
    const Pose rest;
    if (reduced)
        return rest;
    const double t = std::max(time, 0.0);

    const double bobIdle = 2 * std::sin(1.8 * t);
    const double headIdle = 0.025 * std::sin(0.85 * t);
    const double m = std::fmod(t, 4.6);
    // The eyes close and reopen in the last 0.25 s of each 4.6 s cycle: 1 at m = 4.35, the floor
    // of 0.05 around 4.475, and 1 again at 4.6, so neither end jumps.
    const double eyesIdle = m > 4.35 ? std::max(std::abs(m - 4.475) * 8, 0.05) : 1.0;

    // From 5.5 s on, a finished gesture is plain idle; this also keeps 5.5 - t positive for the
    // envelope below.
    if (gesture == Gesture::idle || t >= 5.5) {
        Pose pose;
        pose.head = headIdle;
        pose.bob = bobIdle;
        pose.eyes = eyesIdle;
        return pose;
    }

    // At t = 0.325 the first factor is smooth(0.5) = 0.5; from 0.65 to 4.85 s both factors are
    // exactly 1.
    const double e = smooth(std::min(t / 0.65, 1.0)) * smooth(std::min((5.5 - t) / 0.65, 1.0));
    const Target target = targetOf(gesture, t, e);

    Pose pose;
    pose.left = blend(rest.left, target.left, e);
    pose.right = blend(rest.right, target.right, e);
    pose.leftElbow = blend(rest.leftElbow, target.leftElbow, e);
    pose.rightElbow = blend(rest.rightElbow, target.rightElbow, e);
    pose.head = blend(headIdle, target.head, e);
    pose.bob = blend(bobIdle, target.bob, e);
    pose.eyes = blend(eyesIdle, target.eyes, e);
    // Blends from a constant 1 instead of eyesIdle, so blinks never reach it.
    pose.steadyEyes = blend(1.0, target.eyes, e);
    pose.lean = e * target.lean;
    pose.mouth = QString::fromLatin1(target.mouth);
    // On/off parts cannot be blended, so they switch when e crosses a threshold, on the way in and
    // again on the way out.
    pose.palms = target.palms && e > 0.6;
    pose.heart = target.heart && e > 0.8;
    pose.prop = e > 0.5 ? QString::fromLatin1(target.prop) : QString();
    pose.effect = target.effect;
    return pose;
}

} // namespace tillow
