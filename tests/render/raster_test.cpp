#include "render/primitives.h"
#include "render/raster.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

using namespace tillow;
using namespace tillow::raster;

namespace {

Surface surfaceOn(QImage& image, QRect clip = {}) {
    return {image.bits(), image.bytesPerLine(), clip.isNull() ? image.rect() : clip};
}

int coverAt(const Mask& mask, int x, int y) {
    if (!mask.rect.contains(x, y))
        return 0;
    return mask.cover[size_t(y - mask.rect.top()) * size_t(mask.rect.width()) +
                      size_t(x - mask.rect.left())];
}

Mask filled(const QPainterPath& p, const QRect& clip, bool evenOdd = false) {
    Polylines lines;
    flatten(p, QTransform(), lines);
    Mask mask;
    fillMask(lines, clip, mask, evenOdd);
    return mask;
}

QPainterPath square(double x, double y, double size, bool clockwise = true) {
    QPainterPath p;
    p.moveTo(x, y);
    if (clockwise) {
        p.lineTo(x + size, y);
        p.lineTo(x + size, y + size);
        p.lineTo(x, y + size);
    } else {
        p.lineTo(x, y + size);
        p.lineTo(x + size, y + size);
        p.lineTo(x + size, y);
    }
    p.closeSubpath();
    return p;
}

const QRect kClip(0, 0, 64, 64);

} // namespace

// Coverage is the pixel's area inside the shape.
TEST(Raster, FillCoverageIsTheAreaInside) {
    QPainterPath p;
    p.addRect(QRectF(10.25, 5, 10.5, 3.5)); // x 10.25..20.75, y 5..8.5
    const Mask mask = filled(p, kClip);
    struct Case {
        int x, y, cover;
    } cases[] = {
        {9, 6, 0},    {10, 6, 191}, {11, 6, 255}, {20, 6, 191}, {21, 6, 0},
        {15, 8, 128}, {10, 8, 96},  {15, 4, 0},   {15, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(coverAt(mask, c.x, c.y), c.cover, 1) << c.x << ", " << c.y;
}

// Overlaps follow the winding rule; a reversed inner square is a hole under either rule.
TEST(Raster, WindingRules) {
    QPainterPath twice = square(4, 4, 20);
    twice.addPath(square(14, 14, 20));
    EXPECT_EQ(coverAt(filled(twice, kClip), 18, 18), 255);
    EXPECT_EQ(coverAt(filled(twice, kClip, true), 18, 18), 0);
    EXPECT_EQ(coverAt(filled(twice, kClip, true), 8, 8), 255);

    QPainterPath ring = square(4, 4, 40);
    ring.addPath(square(14, 14, 20, false));
    EXPECT_EQ(coverAt(filled(ring, kClip), 24, 24), 0);
    EXPECT_EQ(coverAt(filled(ring, kClip), 8, 24), 255);
}

// A shape crossing the clip's edges gets, inside it, exactly the coverage it has unclipped.
TEST(Raster, ClippingKeepsTheCoverageInside) {
    // Shallow edges cross the clip's sides part way through a row.
    QPainterPath p;
    p.moveTo(2.3, 15.1);
    p.lineTo(60.2, 21.3);
    p.cubicTo(70, 30, 40, 40, 45.5, 50.2);
    p.lineTo(5.7, 27.9);
    p.closeSubpath();
    const Mask whole = filled(p, kClip);
    const QRect inner(17, 11, 20, 23);
    const Mask clipped = filled(p, inner);
    EXPECT_EQ(clipped.rect, inner & whole.rect);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ASSERT_NEAR(coverAt(clipped, x, y), coverAt(whole, x, y), 1) << x << ", " << y;
}

// A stroke covers what lies within half its width of the line, caps and joins round, and two
// segments meeting at a corner do not add up.
TEST(Raster, StrokeCoverage) {
    Polylines lines;
    QPainterPath p;
    p.moveTo(10, 10.5);
    p.lineTo(30, 10.5);
    p.lineTo(30, 30.5);
    flatten(p, QTransform(), lines);
    Mask mask;
    strokeMask(lines, 1, kClip, mask);
    EXPECT_EQ(coverAt(mask, 20, 10), 255); // on the line
    EXPECT_NEAR(coverAt(mask, 20, 9), 128, 1);
    EXPECT_NEAR(coverAt(mask, 20, 11), 128, 1);
    EXPECT_EQ(coverAt(mask, 20, 8), 0);
    EXPECT_EQ(coverAt(mask, 30, 10), 255); // the corner
    EXPECT_GT(coverAt(mask, 30, 9), 0);    // the join outside the corner
    EXPECT_GT(coverAt(mask, 9, 10), 0);    // round cap
    EXPECT_EQ(coverAt(mask, 7, 10), 0);
    EXPECT_EQ(coverAt(mask, 25, 20), 0); // inside the bend, out of reach

    // Thin lines keep their ink: a 0.6 wide line puts 0.6 of a pixel across it.
    strokeMask(lines, 0.3, kClip, mask);
    EXPECT_NEAR(coverAt(mask, 20, 9) + coverAt(mask, 20, 10) + coverAt(mask, 20, 11), 153, 2);
}

// Dashes follow the path's length, round corners too, restarting at each subpath.
// Moving a stroke by a sixty-fourth of a pixel moves its coverage by about as much: near a
// slanted segment's ends, where it turns from steep to shallow, no pixel is left out.
TEST(Raster, StrokeCoverageMovesSmoothly) {
    int worst = 0;
    for (double angle = 0; angle < 0.2; angle += 0.01)
        for (double dy = 0; dy < 1; dy += 1.0 / 16) {
            QPainterPath arc;
            arc.moveTo(150, 179);
            arc.quadTo(160, 188, 170, 179);
            auto mask = [&](double shift) {
                QTransform t;
                t.translate(10, 20 + dy + shift);
                t.rotateRadians(angle);
                t.scale(1.5, 1.5);
                Polylines lines;
                flatten(arc, t, lines);
                Mask m;
                strokeMask(lines, 2.55, QRect(0, 0, 400, 400), m);
                return m;
            };
            const Mask a = mask(0), b = mask(1.0 / 64);
            for (int y = 300; y < 350; ++y)
                for (int x = 180; x < 240; ++x)
                    worst = std::max(worst, std::abs(coverAt(a, x, y) - coverAt(b, x, y)));
        }
    EXPECT_LE(worst, 8);
}

TEST(Raster, DashesAlongThePath) {
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(6, 0);
    p.lineTo(6, 6);
    p.moveTo(0, 10);
    p.lineTo(4, 10);
    Polylines lines, dashes;
    flatten(p, QTransform(), lines);
    dash(lines, 2, 3, QTransform::fromScale(2, 2), dashes);
    // Along the first subpath 0-2, 5-7 (round the corner at 6) and 10-12; then 0-2 again.
    const std::vector<QPointF> points = {{0, 0},  {4, 0},   {10, 0}, {12, 0}, {12, 2},
                                         {12, 8}, {12, 12}, {0, 20}, {4, 20}};
    const std::vector<quint32> ends = {2, 5, 7, 9};
    EXPECT_EQ(dashes.points, points);
    EXPECT_EQ(dashes.ends, ends);
}

// Source-over in premultiplied colour, through coverage and opacity, never past the clip.
TEST(Raster, CompositeBlendsSourceOver) {
    QImage image(8, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    auto* px = reinterpret_cast<QRgb*>(image.bits());
    px[1] = px[2] = qRgba(0, 0, 255, 255);
    Mask mask;
    mask.rect = QRect(0, 0, 8, 1);
    mask.cover = {255, 255, 128, 128, 255, 255, 255, 255};
    mask.blocks = {~quint64(0)};
    Source red;
    red.colour = qRgba(255, 0, 0, 255);
    composite(surfaceOn(image, QRect(0, 0, 6, 1)), mask, red, 1.0);
    EXPECT_EQ(px[0], qRgba(255, 0, 0, 255));
    EXPECT_EQ(px[1], qRgba(255, 0, 0, 255));
    EXPECT_EQ(px[2], qRgba(128, 0, 127, 255));
    EXPECT_EQ(px[3], qRgba(128, 0, 0, 128));
    EXPECT_EQ(px[6], 0u); // outside the clip
    composite(surfaceOn(image), mask, red, 0.5);
    EXPECT_EQ(px[7], qRgba(128, 0, 0, 128));
}

// The direct surface exists only where drawing into it gives Qt's own picture.
TEST(Raster, SurfaceOnlyWhereTheSamePicture) {
    QImage premultiplied(40, 30, QImage::Format_ARGB32_Premultiplied);
    QImage straight(40, 30, QImage::Format_ARGB32);
    {
        QPainter c(&premultiplied);
        EXPECT_FALSE(surfaceOf(c)); // not antialiased
        c.setRenderHint(QPainter::Antialiasing);
        EXPECT_EQ(surfaceOf(c).clip, QRect(0, 0, 40, 30));
        c.setClipRect(QRect(5, 6, 10, 12));
        c.scale(0.5, 0.5);
        EXPECT_EQ(surfaceOf(c).clip, QRect(5, 6, 10, 12));
        c.setClipRect(QRectF(12, 14, 9.5, 9), Qt::IntersectClip);
        EXPECT_FALSE(surfaceOf(c)); // not on whole pixels
    }
    {
        QPainter c(&straight);
        c.setRenderHint(QPainter::Antialiasing);
        EXPECT_FALSE(surfaceOf(c));
    }
}

namespace {

// Premultiplied pixels from a fixed sequence: clear, opaque and translucent ones mixed.
quint32 pixelFrom(quint32& seed) {
    seed = seed * 1664525u + 1013904223u;
    const quint32 a = (seed >> 24) % 4 == 0 ? 0 : (seed >> 24) % 4 == 1 ? 255 : seed >> 24;
    auto channel = [&](int shift) { return ((seed >> shift) & 255) * a / 255; };
    return a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// Coverage bytes over `rect` in short runs of none, full and partial, every block marked.
Mask maskFrom(const QRect& rect, quint32 seed) {
    Mask mask;
    mask.rect = rect;
    mask.cover.resize(size_t(rect.width()) * size_t(rect.height()));
    int run = 0;
    quint32 kind = 0;
    for (quint8& k : mask.cover) {
        seed = seed * 1664525u + 1013904223u;
        if (run-- == 0) {
            run = int(seed >> 29);
            kind = (seed >> 16) % 3;
        }
        k = kind == 0 ? 0 : kind == 1 ? 255 : quint8(seed >> 24);
    }
    mask.blocks.assign(size_t(rect.height()), ~quint64(0));
    return mask;
}

} // namespace

// The vector kernels give the plain ones' bytes for every source, opacity and odd width or
// offset, on a destination of clear, opaque and translucent pixels; so do a layer's copy and
// the coverage of fills and strokes.
TEST(Raster, VectorAndPlainKernelsAgree) {
    QImage texture(5, 3, QImage::Format_ARGB32_Premultiplied);
    quint32 seed = 7;
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            texture.setPixel(x, y, pixelFrom(seed));
    const std::array<QRgb, 1024> table =
        gradientTable(QColor(200, 40, 10), QColor(10, 200, 40, 120), QColor(0, 0, 255, 0));
    Source opaque;
    opaque.colour = qRgba(20, 40, 60, 255);
    Source translucent;
    translucent.colour = qRgba(20, 40, 60, 100);
    Source gradient = linearGradient({-3, 0}, {30, 9}, QTransform());
    gradient.table = &table;
    Source image;
    image.kind = Source::Kind::image;
    image.image = &texture;
    image.origin = {2, 1};
    Source tiled = image;
    tiled.tiled = true;
    const Source turned = resampled(&texture, QTransform().rotate(-23).scale(1.7, 0.8));
    const Source shrunk = resampled(&texture, QTransform::fromScale(0.3, 0.45));
    // More than a tile's width a pixel, and mirrored.
    const Source tiny = resampled(&texture, QTransform().rotate(100).scale(-0.15, 0.12));
    Source halved = turned;
    halved.halfPlane = true;
    halved.hx = 1;
    halved.hy = -0.4;
    halved.hc = -9.3;
    const struct Case {
        const char* name;
        const Source& source;
        double opacity;
    } cases[] = {
        {"opaque colour", opaque, 1},       {"translucent colour", translucent, 1},
        {"colour, faded", opaque, 0.37},    {"gradient", gradient, 1},
        {"gradient, faded", gradient, 0.8}, {"image", image, 1},
        {"tiled image", tiled, 1},          {"resampled, turned", turned, 1},
        {"resampled, shrunk", shrunk, 0.6}, {"resampled, tiny", tiny, 1},
        {"half-plane", halved, 1},
    };
    for (const Case& c : cases)
        for (int width = 1; width <= 19; width += 3)
            for (int left = 0; left < 5; ++left) {
                auto drawn = [&](bool vector) {
                    QImage out(32, 4, QImage::Format_ARGB32_Premultiplied);
                    quint32 dseed = 11;
                    for (int y = 0; y < out.height(); ++y)
                        for (int x = 0; x < out.width(); ++x)
                            out.setPixel(x, y, pixelFrom(dseed));
                    setVectorKernels(vector);
                    composite(surfaceOn(out, QRect(1, 0, 30, 4)),
                              maskFrom(QRect(left, 1, width, 3), quint32(width * 31 + left)),
                              c.source, c.opacity);
                    setVectorKernels(true);
                    return out;
                };
                ASSERT_TRUE(drawn(true) == drawn(false))
                    << c.name << ", width " << width << ", left " << left;
            }
    // A layer's pixels copied over the frame.
    for (int width = 1; width <= 19; width += 3)
        for (int left = 0; left < 5; ++left) {
            auto copied = [&](bool vector) {
                std::vector<quint32> row(32);
                std::vector<quint32> layer(static_cast<size_t>(width));
                quint32 dseed = 3, sseed = quint32(width * 5 + left);
                for (quint32& p : row)
                    p = pixelFrom(dseed);
                for (quint32& p : layer)
                    p = pixelFrom(sseed);
                setVectorKernels(vector);
                over(row.data() + left, layer.data(), width);
                setVectorKernels(true);
                return row;
            };
            ASSERT_EQ(copied(true), copied(false)) << "over, width " << width << ", left " << left;
        }
    // Coverage of a curved outline filled and stroked, turned to steep and shallow, thin and
    // wide, crossing the clip.
    QPainterPath outline;
    outline.moveTo(3.3, 40.1);
    outline.cubicTo(10, -5, 50, 70, 61.7, 12.2);
    outline.lineTo(30.5, 55.5);
    outline.closeSubpath();
    const QRect clip(2, 1, 59, 61);
    for (const double angle : {0.0, 0.3, 1.2, 2.0})
        for (const double radius : {0.3, 0.8, 2.6}) {
            Polylines lines;
            flatten(outline,
                    QTransform().translate(32, 32).rotateRadians(angle).translate(-32, -32), lines);
            auto masks = [&](bool vector) {
                setVectorKernels(vector);
                std::array<Mask, 2> both;
                strokeMask(lines, radius, clip, both[0]);
                fillMask(lines, clip, both[1]);
                setVectorKernels(true);
                return both;
            };
            const std::array<Mask, 2> vector = masks(true), plain = masks(false);
            for (size_t i = 0; i < 2; ++i) {
                const size_t bytes = size_t(plain[i].rect.width()) * size_t(plain[i].rect.height());
                ASSERT_EQ(vector[i].rect, plain[i].rect);
                ASSERT_EQ(vector[i].blocks, plain[i].blocks) << angle << ", " << radius;
                ASSERT_TRUE(std::equal(plain[i].cover.begin(), plain[i].cover.begin() + bytes,
                                       vector[i].cover.begin()))
                    << (i == 0 ? "stroke, " : "fill, ") << angle << ", " << radius;
            }
        }
}
