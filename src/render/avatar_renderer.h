#pragma once

#include "model/avatar.h"
#include "model/gesture.h"
#include "render/painter.h"
#include "render/pose.h"

#include <QColor>
#include <QPainter>
#include <QSizeF>

namespace tillow {

// Draws characters on a 400 x 460 design canvas (y down) fitted into the caller's size. Keeps no
// state; every call restores the QPainter's state.
class AvatarRenderer {
public:
    AvatarRenderer() = delete;

    static void draw(const Avatar& avatar, QPainter& c, QSizeF size, Gesture gesture, double time,
                     bool reduced = false, bool peeking = false);
    // The head and raised hands, for a panel resting at the screen's bottom edge.
    static void drawPeek(const Avatar& avatar, QPainter& c, QSizeF size, double time,
                         bool reduced = false);

    // Hearts, z's and confetti, inside the body transform.
    static void effects(Painter& p, Gesture gesture, const Pose& pose, double time);

    // The person of the eleven traits; `time` is unused.
    static void human(const Avatar& avatar, Painter& p, const Pose& pose, double time);
    // Front hair; the last argument is unused.
    static void hairShape(const Avatar& avatar, Painter& p, const QColor& hair, bool isLong,
                          double unused);
    static void headwear(const Avatar& avatar, Painter& p, const QColor& outfit);
    // The six creatures (and the plain body plan for any other id), with their own motion.
    static void creature(const Avatar& avatar, Painter& p, const Pose& pose, double time);

    // Sleeves from the shoulders, then hands (fist, open hand, paws, flipper, heart halves), then
    // the cup when the pose holds one.
    static void arms(const Avatar& avatar, Painter& p, const Pose& pose, const QColor& hand,
                     const QColor& sleeve, bool human);
    static void blanket(Painter& p);

private:
    // draw() and, within its clip, drawPeek().
    static void drawFrame(const Avatar& avatar, QPainter& c, QSizeF size, Gesture gesture,
                          double time, bool reduced, bool peeking);
};

} // namespace tillow
