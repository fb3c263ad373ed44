#pragma once

#include "stage/desktop_stage.h"

#include <QRectF>

namespace tillow {

// Where a lane's companion panel stands when it has no saved position. Rectangles are screen
// points with the origin at the bottom left and y growing upwards: a rectangle's y is its bottom.
struct DesktopPlacement {
    DesktopPlacement() = delete;

    static QRectF frame(const QRectF& visibleScreen, DesktopLane lane, bool ownVisible,
                        bool peeking);
};

} // namespace tillow
