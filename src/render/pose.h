#pragma once

#include "model/gesture.h"

#include <QPointF>
#include <QString>

namespace tillow {

// Everything about one frame of a character that changes with time, on the 400 x 460 design
// canvas (y down).
struct Pose {
    QPointF left{134, 311};
    QPointF right{266, 311};
    QPointF leftElbow{122, 282};
    QPointF rightElbow{278, 282};
    double head = 0;       // radians about the neck pivot, clockwise on screen
    double bob = 0;        // design points, negative is up
    double lean = 0;       // radians about the foot point (200, 400)
    double eyes = 1;       // openness; under 0.2 is drawn closed
    double steadyEyes = 1; // the openness without the blink
    QString mouth = QStringLiteral("smile");
    bool palms = false;
    bool heart = false;
    QString prop; // "", "cup" or "blanket"
    double effect = 0;

    // Gestures last 5.5 s: 0.65 s in, a hold, 0.65 s out, over an idle bob, sway and blink.
    static Pose sample(Gesture gesture, double time, bool reduced);

    bool operator==(const Pose&) const = default;
};

} // namespace tillow
