#include "render/avatar_renderer.h"

#include "render/layers.h"
#include "render/raster.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace tillow {

namespace {

// What an avatar looks like, as bytes: its character, style and traits.
QByteArray avatarKey(const Avatar& avatar) {
    QByteArray key = avatar.character.toUtf8();
    key.append('\0').append(QByteArray::number(avatar.style));
    for (auto it = avatar.traits.constBegin(); it != avatar.traits.constEnd(); ++it)
        key.append('\0').append(it.key().toUtf8()).append('=').append(it.value().toUtf8());
    return key;
}

} // namespace

void AvatarRenderer::draw(const Avatar& avatar, QPainter& c, QSizeF size, Gesture gesture,
                          double time, bool reduced, bool peeking) {
    drawFrame(avatar, c, size, gesture, time, reduced, peeking);
}

void AvatarRenderer::drawFrame(const Avatar& avatar, QPainter& c, QSizeF size, Gesture gesture,
                               double time, bool reduced, bool peeking) {
    const double w = size.width(), h = size.height();
    const double s = std::min(w / 400, h / 460);
    // An empty or broken size has nothing to fit the canvas into.
    if (!(s > 0) || !std::isfinite(s))
        return;
    if (!std::isfinite(time))
        time = 0;

    c.save();
    c.translate((w - 400 * s) / 2, (h - 460 * s) / 2);
    c.scale(s, s);
    Painter p(c, avatar.style);

    Pose pose = Pose::sample(gesture, time, reduced);
    if (peeking) {
        pose.left = {145, 241};
        pose.right = {255, 241};
        pose.leftElbow = {131, 281};
        pose.rightElbow = {269, 281};
        pose.mouth = QStringLiteral("soft");
        pose.head = reduced ? 0.04 : 0.04 + 0.035 * std::sin(0.8 * time);
    }

    const bool layered = layers::mode() == layers::Mode::layered;
    if (layers::mode() != layers::Mode::everySurface) {
        // A peeking head turns all the time: it turns in steps of 0.003 radians (its crown moves
        // a fifth of a pixel at ratio 1), so that it takes one layer per step and sub-pixel place.
        constexpr double kPeekTurn = 0.003;
        if (peeking)
            pose.head = std::round(pose.head / kPeekTurn) * kPeekTurn;
        // The body moves in eighths of a pixel (at most a sixteenth from its place), so its
        // layers take eight sub-pixel positions and are each made once. A peeking head at a high
        // density moves in quarters, which halves its layers and their memory.
        const QTransform fit = c.deviceTransform();
        if (fit.type() <= QTransform::TxScale && fit.m22() > 0) {
            const QTransform body = QTransform::fromTranslate(-200, -400) *
                                    QTransform().rotate(qRadiansToDegrees(pose.lean)) *
                                    QTransform::fromTranslate(200, 400 + pose.bob) * fit;
            const double dy = body.dy();
            const double steps = peeking && fit.m22() >= 0.75 ? 4 : 8;
            if (std::abs(dy) < 1e6)
                pose.bob += (std::round(dy * steps) / steps - dy) / fit.m22();
        }
    }
    // A body that leans is layered while the lean holds (between the ease in and the ease
    // out); a lean that changes every frame would ask for a new layer every frame.
    if (layered && (pose.lean == 0 || (time >= 0.65 && time <= 4.85))) {
        p.layerKey = avatarKey(avatar);
        // Held when the pose a frame before and after is the same (the head's tilt counts
        // through its transform).
        const Pose before = Pose::sample(gesture, time - 1.0 / 30, reduced);
        const Pose after = Pose::sample(gesture, time + 1.0 / 30, reduced);
        auto armsOf = [](const Pose& q) {
            return std::tuple(q.left, q.right, q.leftElbow, q.rightElbow, q.palms, q.heart, q.prop);
        };
        // A blink redraws only the eyes over a held head.
        auto headOf = [](const Pose& q) { return std::tuple(q.head, q.steadyEyes, q.mouth); };
        const Pose sampled = Pose::sample(gesture, time, reduced);
        p.armsHeld =
            peeking || (armsOf(before) == armsOf(sampled) && armsOf(after) == armsOf(sampled));
        // A peeking head turns in steps: it is held.
        p.headHeld =
            peeking || (headOf(before) == headOf(sampled) && headOf(after) == headOf(sampled));
    }

    // The ground shadow stays put while the body bobs and leans.
    p.flat(oval(135, 416, 130, 13), rgb("796754", 0.1));

    c.translate(200, 400 + pose.bob);
    c.rotate(qRadiansToDegrees(pose.lean));
    c.translate(-200, -400);
    if (avatar.isHuman())
        human(avatar, p, pose, time);
    else
        creature(avatar, p, pose, time);
    if (!reduced)
        effects(p, gesture, pose, time);
    c.restore();
    if (layered)
        layers::frameDone();
}

void AvatarRenderer::drawPeek(const Avatar& avatar, QPainter& c, QSizeF size, double time,
                              bool reduced) {
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return;
    c.save();
    c.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    c.translate((w - 200) / 2, -8);
    drawFrame(avatar, c, QSizeF(200, 230), Gesture::idle, time, reduced, true);
    c.restore();
}

void AvatarRenderer::effects(Painter& p, Gesture gesture, const Pose& pose, double time) {
    const double f = pose.effect;
    if (!(f > 0))
        return;
    const double t = time;
    switch (gesture) {
    case Gesture::missyou:
        // The blown kiss flies up and right, growing and fading.
        p.c.save();
        p.c.setOpacity(1 - 0.55 * f);
        p.heart(280 + 52 * f, 170 - 62 * f, 22 + 9 * f, rgb("DC8695"));
        p.c.restore();
        break;
    case Gesture::loveyou: {
        const double s = std::sin(2 * t);
        const QColor pink = rgb("DEA0AA");
        p.heart(79, 163 + 5 * s, 21, pink);
        p.heart(303, 129 - 5 * s, 16, pink);
        break;
    }
    case Gesture::goodnight: {
        const double s = std::sin(t);
        p.text(QStringLiteral("z"), 286, 120 - 5 * s, 22, rgb("9D98B9"));
        p.text(QStringLiteral("z"), 310, 93 - 7 * s, 16, rgb("9D98B9", 0.7));
        break;
    }
    case Gesture::confetti: {
        static const std::array<QColor, 4> colours = {rgb("B9A4D2"), rgb("E6B578"), rgb("A6B98D"),
                                                      rgb("E2A0AA")};
        const QPainterPath piece = rounded(-2, -4, 4, 8, 1);
        for (int i = 0; i < 20; ++i) {
            const double u = 0.25 * t + 0.071 * i;
            const double y = 60 + 290 * (u - std::trunc(u));
            const double x = 50 + (47 * i) % 300 + 12 * std::sin(2 * t + i);
            p.c.save();
            p.c.translate(x, y);
            p.c.rotate(qRadiansToDegrees(i + t));
            p.material(piece, colours[size_t(i % 4)], false);
            p.c.restore();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace tillow
