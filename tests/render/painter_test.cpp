/*
 * Tests the drawing primitives of Painter one at a time: materials, eyes, mouths, hearts, blush
 * and text. withPainter draws on a clear canvas in a given style, and the result is then checked
 * by single pixels, by the bounding box from inkBox, or by comparing shifted regions with
 * sameRegion. Coordinates are pixels, since no scaling is applied here.
 */
#include "render/painter.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

using namespace tillow;
using tillow::test::at;
using tillow::test::canvas;
using tillow::test::near;

namespace {

QImage withPainter(qint64 style, const std::function<void(Painter&)>& draw, int w = 400,
                   int h = 460) {
    return canvas(
        [&](QPainter& c) {
            Painter p(c, style);
            draw(p);
        },
        w, h);
}

// Bounding box of the pixels with any coverage.
QRect inkBox(const QImage& image) {
    // A null rectangle united with a pixel gives that pixel, so the box starts at the first ink
    // found. An image without ink returns the null rectangle.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool sameRegion(const QImage& a, QPoint pa, const QImage& b, QPoint pb, QSize size) {
    // The comparison is exact, so the two drawings must be a whole number of pixels apart; a
    // fractional shift would change the antialiased edges.
    return a.copy(QRect(pa, size)) == b.copy(QRect(pb, size));
}

TEST(Painter, StyleOutsideTheThreeDrawsAsSoftClay) {
    const QPainterPath shape = rounded(40, 40, 120, 80, 20);
    auto draw = [&](Painter& p) {
        p.material(shape, rgb("9AA97F"), true);
        p.eye(60, 200, rgb("69422F"), 1, false);
    };
    const QImage clay = withPainter(0, draw, 200, 240);
    for (qint64 style : {-1LL, 3LL, 99LL}) {
        SCOPED_TRACE(style);
        EXPECT_EQ(withPainter(style, draw, 200, 240), clay);
    }
    // Both other styles must differ from clay, or the equalities above would hold for a painter
    // that ignores its style.
    EXPECT_NE(withPainter(1, draw, 200, 240), clay);
    EXPECT_NE(withPainter(2, draw, 200, 240), clay);
}

TEST(Painter, StorybookSpecksDependOnlyOnTheBox) {
    auto specks = [](double x, double y) {
        return withPainter(
            1, [&](Painter& p) { p.material(oval(x, y, 90, 70), rgb("F4E6D8"), true); }, 200, 200);
    };
    const QImage first = specks(10, 10);
    EXPECT_EQ(specks(10, 10), first);
    // The box moves by (50, 100) and so does the compared region, which takes in the whole 90 x 70
    // oval with a margin. Specks placed by absolute position would not match.
    EXPECT_TRUE(sameRegion(first, {0, 0}, specks(60, 110), {50, 100}, {110, 90}));
}

TEST(Painter, KnitRowShiftFollowsAbsoluteY) {
    auto knit = [](double y) {
        return withPainter(
            2, [&](Painter& p) { p.material(rounded(10, y, 80, 40, 8), rgb("ED933F"), true); }, 100,
            100);
    };
    const QImage base = knit(10);
    // Twelve points lower the rows keep their parity; six lower every row flips its shift.
    EXPECT_TRUE(sameRegion(base, {0, 0}, knit(22), {0, 12}, {100, 60}));
    // A pattern anchored to the shape's own top edge would make these regions equal; the mismatch
    // shows that the rows are anchored to the canvas.
    EXPECT_FALSE(sameRegion(base, {0, 0}, knit(16), {0, 6}, {100, 60}));
}

TEST(Painter, EyeClosesBelowOpenness02) {
    const QColor pupil = rgb("251B22");
    auto eye = [](double openness, bool human, qint64 style) {
        return withPainter(
            style, [&](Painter& p) { p.eye(50, 50, rgb("558FBD"), openness, human); }, 100, 100);
    };
    // Just under the limit the eye becomes an arc that passes below the centre, so (50, 50) is
    // clear.
    const QImage closed = eye(0.19, true, 0);
    EXPECT_EQ(at(closed, 50, 50).alpha(), 0);
    EXPECT_TRUE(near(at(closed, 50, 55), rgb("3D2E33"), 10)); // the happy arc's low point
    // At exactly 0.2 the eye is still open: 34 * 0.2 = 6.8 points high, ending near 53.4, so row
    // 55 stays clear.
    const QImage squashed = eye(0.2, true, 0);
    EXPECT_TRUE(near(at(squashed, 51, 50), pupil, 2));
    EXPECT_EQ(at(squashed, 50, 55).alpha(), 0); // 20 % of the 34-point sclera is under 4 high

    // Plush creatures get button eyes, plush humans keep their eyes.
    EXPECT_TRUE(near(at(eye(1, true, 2), 51, 50), pupil, 2));
    const QColor button = at(eye(1, false, 2), 51, 50);
    // The button and pupil colours differ by only 24, 19 and 17 levels, so the wide tolerance of
    // the next check may not separate them. This one does.
    EXPECT_FALSE(near(button, pupil, 8));
    EXPECT_TRUE(near(button, rgb("3D2E33"), 24));
    EXPECT_TRUE(near(at(eye(1, false, 1), 51, 50), pupil, 2));
}

TEST(Painter, EveryMouthTextButThreeIsTheOpenSmile) {
    auto mouth = [](const char* shape, bool human) {
        Pose pose;
        pose.mouth = QString::fromLatin1(shape);
        return withPainter(
            0, [&](Painter& p) { p.mouth(pose, human); }, 400, 240);
    };
    const QImage smile = mouth("smile", true);
    EXPECT_EQ(mouth("open", true), smile);
    EXPECT_EQ(mouth("Smile", true), smile);
    EXPECT_EQ(mouth("", true), smile);
    for (const char* other : {"kiss", "oh", "soft"})
        EXPECT_NE(mouth(other, true), smile) << other;
    // The creature's mouth sits 19 points lower.
    EXPECT_EQ(inkBox(mouth("smile", false)), inkBox(smile).translated(0, 19));
    EXPECT_TRUE(near(at(smile, 200, 208), rgb("E89993"), 4)); // tongue
}

TEST(Painter, HeartSizeIsItsWidthFromNearTheTopLeft) {
    const QRect big =
        inkBox(withPainter(0, [](Painter& p) { p.heart(100, 100, 40, rgb("DC8695")); }));
    // A size of 40 gives about 40 columns and 36 rows, starting near the given point. The
    // half-size heart below must shrink in both directions.
    EXPECT_NEAR(big.left(), 99, 1);
    EXPECT_NEAR(big.right(), 140, 1);
    EXPECT_NEAR(big.top(), 100, 1);
    EXPECT_NEAR(big.bottom(), 136, 1);
    const QRect half =
        inkBox(withPainter(0, [](Painter& p) { p.heart(100, 100, 20, rgb("DC8695")); }));
    EXPECT_NEAR(half.width(), big.width() / 2.0, 1.5);
    EXPECT_NEAR(half.height(), big.height() / 2.0, 1.5);
}

TEST(Painter, BlushIsASoftSquashedDisc) {
    const QImage image = withPainter(
        0, [](Painter& p) { p.blush(50, 50); }, 100, 100);
    EXPECT_NEAR(at(image, 50, 50).alpha(), 0.55 * 255, 8); // pixel centre is just off the middle
    EXPECT_NEAR(at(image, 50, 50).red(), 0xE9, 3);
    // The radii are 20 and 14.4 about (50, 50), so the disc ends at x = 70 and y = 64.4. Column 65
    // is inside, while row 65 and column 71 are outside.
    EXPECT_GT(at(image, 65, 50).alpha(), 0); // 20 wide
    EXPECT_EQ(at(image, 50, 65).alpha(), 0); // 14.4 high
    EXPECT_EQ(at(image, 71, 50).alpha(), 0);
}

TEST(Painter, TextHasItsTopLeftAtThePoint) {
    const QImage image = withPainter(
        0, [](Painter& p) { p.text(QStringLiteral("Hi"), 20, 30, 22, rgb("9D98B9")); }, 200, 100);
    const QRect box = inkBox(image);
    ASSERT_FALSE(box.isEmpty());
    // Were the point a baseline, the letters would stand above row 30 and the check on the top
    // would fail.
    EXPECT_GE(box.left(), 20);
    EXPECT_LE(box.left(), 24);
    EXPECT_GE(box.top(), 30);
    EXPECT_LE(box.bottom(), 30 + 24);
}

} // namespace
