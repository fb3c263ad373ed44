#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <array>
#include <cstdint>
#include <vector>

// A small antialiased rasteriser that fills and strokes straight into a 32-bit premultiplied
// image. The figures are many small shaded surfaces with thin outlines, which Qt's general raster
// engine turns into scanline spans one call at a time; here a path becomes a coverage mask in one
// pass (signed-area accumulation for fills, distance to the line for strokes) that is blended
// with its source row by row.
namespace tillow::raster {

// The pixels drawing may touch: an image's memory and a device rectangle.
struct Surface {
    uchar* bits = nullptr;
    qsizetype stride = 0; // bytes per line
    QRect clip;
    explicit operator bool() const { return bits != nullptr; }
};

// The surface behind `c` when drawing into it directly gives Qt's picture: an antialiased painter
// on a raster image in a 32-bit premultiplied or opaque format, with no clip or a rectangular one
// on whole device pixels. Otherwise an empty surface.
Surface surfaceOf(QPainter& c);

// True when the painter's current state can be drawn directly: source-over, affine transform.
bool drawable(const QPainter& c);

// A path flattened to device pixels, one polyline per subpath.
struct Polylines {
    std::vector<QPointF> points;
    std::vector<quint32> ends; // one past each subpath's last point
    QRectF bounds;             // of the points; null when there are none
    void clear();
};

// Flattens `p` mapped by `toDevice`, curves to within `tolerance` device pixels.
void flatten(const QPainterPath& p, const QTransform& toDevice, Polylines& out,
             double tolerance = 0.2);

// Cuts the subpaths of `lines` (in path units) into dashes `on` long with gaps `off` long, the
// pattern restarting at each subpath, and maps them by `toDevice`.
void dash(const Polylines& lines, double on, double off, const QTransform& toDevice,
          Polylines& out);

// Coverage 0..255 over `rect`, row-major. Each row marks the blocks of 2^shift columns that
// hold any coverage (at most 64 per row); every byte outside them is zero.
struct Mask {
    QRect rect;
    std::vector<quint8> cover;
    std::vector<quint64> blocks; // per row
    int shift = 3;
    bool empty() const { return rect.isEmpty(); }
    // Marks columns [first, last) of row y as covered.
    void mark(int y, int first, int last);
};

// The fill of the closed subpaths of `outline` by the non-zero (or odd-even) winding rule,
// clipped to `clip`.
void fillMask(const Polylines& outline, const QRect& clip, Mask& mask, bool evenOdd = false);

// The stroke of `lines` at half-width `radius` with round caps and joins, clipped to `clip`.
void strokeMask(const Polylines& lines, double radius, const QRect& clip, Mask& mask);

// What a mask is filled with.
struct Source {
    enum class Kind { solid, gradient, image, resampled, radial } kind = Kind::solid;
    QRgb colour = 0; // solid, premultiplied
    // gradient: t at the centre of device pixel (x, y) is t0 + dtx * x + dty * y, looked up in
    // 1024 premultiplied steps and padded at both ends.
    const std::array<QRgb, 1024>* table = nullptr;
    double t0 = 0, dtx = 0, dty = 0;
    // image: premultiplied pixels with their top-left at device pixel `origin`; repeated in
    // both directions when `tiled`, else transparent outside.
    const QImage* image = nullptr;
    QPoint origin;
    bool tiled = false;
    // resampled: `image` repeated in both directions and sampled bilinearly (16 steps between
    // texels, as Qt's smooth texture fill) at u = u0 + dux * x + duy * y (v likewise) for
    // device pixel (x, y), in texels from the first texel's centre.
    // radial: `table` (padded) at t = |(u, v)|, u and v as for resampled, in radii from the
    // centre.
    double u0 = 0, dux = 0, duy = 0, v0 = 0, dvx = 0, dvy = 0;
    // When set, only device pixels whose centre (x + 0.5, y + 0.5) has hx x + hy y + hc < 0.
    bool halfPlane = false;
    double hx = 0, hy = 0, hc = 0;
};

// A tiled image source seen through `imageToDevice` (image pixels to device pixels), sampled
// bilinearly; kind image when the mapping cannot be inverted.
Source resampled(const QImage* image, const QTransform& imageToDevice);

// x * a / 255 for each of the four channels of x; a in 0..255.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// A premultiplied source pixel at coverage `cover` (0..255) over a premultiplied pixel.
inline void blendPixel(quint32& dst, quint32 src, quint32 cover) {
    if (cover == 255 && src >= 0xff000000u) { // the inside of an opaque surface
        dst = src;
        return;
    }
    const quint32 s = cover == 255 ? src : byteMul(src, cover);
    const quint32 keep = 255 - (s >> 24);
    dst = keep == 0 ? s : s + byteMul(dst, keep);
}

// Blends `source` through `mask` over the surface, scaled by `opacity` (0..1).
void composite(const Surface& surface, const Mask& mask, const Source& source, double opacity);

// Source-over of `n` premultiplied pixels onto `dst`, as blendPixel at full coverage.
void over(quint32* dst, const quint32* src, int n);

// The index of the first pixel of [0, n) that is not zero, or n.
int firstInk(const quint32* pixels, int n);

// Whether this thread's masks and blends use the processor's vector instructions where there
// are any (the default) or plain code. Both give the same bytes; for comparisons.
bool vectorKernels();
void setVectorKernels(bool on);

// A three-stop gradient (0, 0.48, 1) as 1024 premultiplied steps, colours interpolated
// premultiplied as Qt's gradients are.
std::array<QRgb, 1024> gradientTable(const QColor& first, const QColor& middle, const QColor& last);

// The linear gradient parameter of the line from `from` to `to` (path units) over device pixel
// centres, as a gradient source without its table.
Source linearGradient(const QPointF& from, const QPointF& to, const QTransform& toDevice);

// The radial gradient parameter of the circle about `centre` (path units) over device pixel
// centres, as a radial source without its table; a solid one of the first colour when the
// mapping cannot be inverted.
Source radialGradient(const QPointF& centre, double radius, const QTransform& toDevice);

} // namespace tillow::raster
