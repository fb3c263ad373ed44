/*
 * Checks the colour and path helpers. Colours go from hex text through rgb to a QColor, which mix
 * then blends; paths are built inside a lambda handed to path, or by oval and rounded, and the
 * result is probed by its end point, elements, bounds and contained points.
 */
#include "render/primitives.h"

#include <gtest/gtest.h>

using namespace tillow;

namespace {

// The expected channels are 0 to 255. The alpha is both the argument and the expected result, so
// unreadable text such as "-1" with 0.3 gives black at alpha 0.3, not opaque black.
struct RgbCase {
    const char* text;
    double alpha;
    int r, g, b;
};

TEST(Rgb, ReadsHexTextAndFallsBackToBlack) {
    const RgbCase cases[] = {
        {"3D2E33", 1.0, 0x3D, 0x2E, 0x33},
        {"796754", 0.1, 0x79, 0x67, 0x54},
        {"fff1d9", 1.0, 0xFF, 0xF1, 0xD9},   // lower case
        {"+FFF1D9", 1.0, 0xFF, 0xF1, 0xD9},  // optional plus sign
        {"FF3D2E33", 1.0, 0x3D, 0x2E, 0x33}, // bits above 24 ignored
        {"FFFFFFFF", 0.5, 0xFF, 0xFF, 0xFF}, // largest 32-bit value
        {"1FF3D2E33", 1.0, 0, 0, 0},         // does not fit 32 bits
        {"", 1.0, 0, 0, 0},
        {"#3D2E33", 1.0, 0, 0, 0},
        {"GGGGGG", 1.0, 0, 0, 0},
        {"3D2E3 ", 1.0, 0, 0, 0},
        {"-1", 0.3, 0, 0, 0},
        {"+", 1.0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const QColor colour = rgb(k.text, k.alpha);
        EXPECT_NEAR(colour.redF(), k.r / 255.0, 1e-6);
        EXPECT_NEAR(colour.greenF(), k.g / 255.0, 1e-6);
        EXPECT_NEAR(colour.blueF(), k.b / 255.0, 1e-6);
        // Alpha gets a wider tolerance because QColor stores 16-bit channels: 0.1 has no exact
        // step there, while n / 255 does.
        EXPECT_NEAR(colour.alphaF(), k.alpha, 1e-4);
    }
    EXPECT_EQ(rgb("3D2E33").alphaF(), 1.0f);
}

TEST(Mix, BlendsEveryComponentIncludingAlpha) {
    const QColor white(255, 255, 255), black(0, 0, 0);
    const QColor a = rgb("3D2E33"), b = rgb("AD91CC", 0.5);
    EXPECT_EQ(mix(a, b, 0).rgba(), a.rgba());
    EXPECT_EQ(mix(a, b, 1).rgba(), b.rgba());
    const QColor grey = mix(white, black, 0.5);
    EXPECT_NEAR(grey.redF(), 0.5, 1e-4);
    EXPECT_NEAR(grey.greenF(), 0.5, 1e-4);
    EXPECT_NEAR(grey.blueF(), 0.5, 1e-4);
    EXPECT_NEAR(grey.alphaF(), 1.0, 1e-6);
    // Halfway between alpha 1 and 0.5 is (1 + 0.5) / 2 = 0.75.
    EXPECT_NEAR(mix(a, b, 0.5).alphaF(), 0.75, 1e-4);
    // A colour that cannot be blended leaves the first one unchanged.
    EXPECT_EQ(mix(a, QColor(), 0.5).rgba(), a.rgba());
}

TEST(Path, ControlPointsComeFirstAndEndPointLast) {
    const QPainterPath cubic = path([](QPainterPath& p) {
        m(p, 0, 0);
        c(p, 10, 0, 20, 0, 30, 0);
    });
    EXPECT_EQ(cubic.currentPosition(), QPointF(30, 0));

    const QPainterPath quad = path([](QPainterPath& p) {
        m(p, 0, 0);
        q(p, 10, 10, 20, 0);
    });
    EXPECT_EQ(quad.currentPosition(), QPointF(20, 0));
    // The curve bends towards its control point: its highest point is y = 5 at x = 10.
    EXPECT_NEAR(quad.boundingRect().bottom(), 5, 1e-9);

    const QPainterPath lines = path([](QPainterPath& p) {
        m(p, 1, 2);
        l(p, 3, 4);
        m(p, 5, 6);
        l(p, 7, 8);
    });
    // A move and a line take one element each, so element 2 starts the second subpath. The
    // assertion stops the test before a missing element is indexed.
    ASSERT_EQ(lines.elementCount(), 4);
    EXPECT_TRUE(lines.elementAt(2).isMoveTo());
    EXPECT_EQ(QPointF(lines.elementAt(3)), QPointF(7, 8));
}

TEST(Path, ShapesFillByNonZeroWinding) {
    // Two overlapping squares drawn the same way round: the overlap stays filled.
    const QPainterPath squares = path([](QPainterPath& p) {
        for (double x : {0.0, 5.0}) {
            m(p, x, 0);
            l(p, x + 10, 0);
            l(p, x + 10, 10);
            l(p, x, 10);
            close(p);
        }
    });
    // The squares span x 0 to 10 and 5 to 15, so this point has winding 2; the odd-even rule would
    // leave it empty.
    EXPECT_TRUE(squares.contains(QPointF(7.5, 5)));
    QPainterPath both = oval(0, 0, 10, 10);
    // addPath keeps the receiving path's fill rule, so the first oval must already carry the
    // winding rule.
    both.addPath(oval(2, 2, 10, 10));
    EXPECT_TRUE(both.contains(QPointF(6, 6)));
    QPainterPath corners = rounded(0, 0, 20, 10, 5);
    corners.addPath(rounded(5, 0, 20, 10, 5));
    EXPECT_TRUE(corners.contains(QPointF(12, 5)));
    EXPECT_EQ(rounded(0, 0, 20, 10, 5).boundingRect(), QRectF(0, 0, 20, 10));
    // The corner's arc is centred on (5, 5); this point is about 6.4 away, beyond the radius of 5.
    EXPECT_FALSE(rounded(0, 0, 20, 10, 5).contains(QPointF(0.5, 0.5)));
}

} // namespace
