#include "stage/desktop_placement.h"

#include <algorithm>

namespace tillow {

namespace {

constexpr double kPeekWidth = 210;
constexpr double kPeekHeight = 126;
// The panel's own width: the friend's peeking panel touches the right edge.
constexpr double kPeekRightMargin = 210;
constexpr double kPeekOwnShift = 190;
// Partly below the visible area, so only the top of the character shows.
constexpr double kPeekBelowBottom = 12;

constexpr double kOutWidth = 300;
constexpr double kOutHeight = 425;
// Ten points of gap between the friend's panel and the right edge.
constexpr double kOutRightMargin = 310;
constexpr double kOutOwnShift = 275;
constexpr double kOutAboveBottom = 20;

} // namespace

QRectF DesktopPlacement::frame(const QRectF& visibleScreen, DesktopLane lane, bool ownVisible,
                               bool peeking) {
    const double minX = visibleScreen.x();
    const double maxX = visibleScreen.x() + visibleScreen.width();
    const double minY = visibleScreen.y(); // y up: the bottom edge

    const bool shifted = lane == DesktopLane::own && ownVisible;
    if (peeking) {
        const double shift = shifted ? kPeekOwnShift : 0;
        // Not clamped: a peeking panel may start left of a very narrow area.
        return QRectF(maxX - kPeekRightMargin - shift, minY - kPeekBelowBottom, kPeekWidth,
                      kPeekHeight);
    }
    const double shift = shifted ? kOutOwnShift : 0;
    const double x = std::max(minX, maxX - kOutRightMargin - shift);
    return QRectF(x, minY + kOutAboveBottom, kOutWidth, kOutHeight);
}

} // namespace tillow
