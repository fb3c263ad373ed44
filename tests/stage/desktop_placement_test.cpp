/*
 * Checks the rectangles that DesktopPlacement::frame gives for a screen area, a lane and two
 * flags. A table covers ordinary, small and shifted areas, and a second test states the rule for
 * peeking panels without fixed numbers. The function gets all it needs as arguments, so no window
 * or screen is involved.
 */
#include "stage/desktop_placement.h"

#include <gtest/gtest.h>

using namespace tillow;

namespace {

constexpr auto own = DesktopLane::own;
constexpr auto buddy = DesktopLane::friend_;

// The first four fields are the arguments in call order, and `frame` is the expected result.
struct Case {
    QRectF screen;
    DesktopLane lane;
    bool ownVisible;
    bool peeking;
    QRectF frame;
};

} // namespace

TEST(DesktopPlacement, Frames) {
    // y grows upwards: a rectangle's y is its bottom edge.
    const QRectF desk(100, 80, 1280, 800);
    const QRectF small(0, 0, 400, 300);
    const QRectF narrow(0, 0, 300, 300);
    // Its left edge is not zero, so the limit for out panels must be the area's own left edge,
    // 500, and not 0.
    const QRectF offset(500, 40, 300, 200);
    const Case cases[] = {
        {desk, buddy, true, true, {1170, 68, 210, 126}},
        {desk, buddy, false, true, {1170, 68, 210, 126}},
        {desk, own, true, true, {980, 68, 210, 126}},
        {desk, own, false, true, {1170, 68, 210, 126}},
        {desk, buddy, true, false, {1070, 100, 300, 425}},
        {desk, buddy, false, false, {1070, 100, 300, 425}},
        {desk, own, true, false, {795, 100, 300, 425}},
        {desk, own, false, false, {1070, 100, 300, 425}},
        // Out panels never start left of the area; peeking panels may.
        {small, own, true, false, {0, 20, 300, 425}},
        {small, own, true, true, {0, -12, 210, 126}},
        {narrow, own, true, true, {-100, -12, 210, 126}},
        {narrow, own, true, false, {0, 20, 300, 425}},
        {narrow, buddy, true, false, {0, 20, 300, 425}},
        {offset, own, true, false, {500, 60, 300, 425}},
        {offset, own, true, true, {400, 28, 210, 126}},
        {offset, buddy, false, true, {590, 28, 210, 126}},
    };
    for (const Case& c : cases) {
        const QRectF got = DesktopPlacement::frame(c.screen, c.lane, c.ownVisible, c.peeking);
        EXPECT_EQ(got, c.frame) << "screen (" << c.screen.x() << ", " << c.screen.y() << ", "
                                << c.screen.width() << ", " << c.screen.height() << ") lane "
                                << rawValue(c.lane).toStdString() << " ownVisible " << c.ownVisible
                                << " peeking " << c.peeking << ": got (" << got.x() << ", "
                                << got.y() << ", " << got.width() << ", " << got.height() << ")";
    }
}

// With these numbers the panel reaches from 68 to 194, across the bottom edge at 80, and its right
// side meets 1380.
TEST(DesktopPlacement, PeekingPanelStraddlesTheBottom) {
    const QRectF desk(100, 80, 1280, 800);
    const QRectF peek = DesktopPlacement::frame(desk, buddy, true, true);
    EXPECT_LT(peek.y(), desk.y());
    EXPECT_GT(peek.y() + peek.height(), desk.y());
    EXPECT_EQ(peek.x() + peek.width(), desk.x() + desk.width());
}
