#include "render/painter.h"

#include "render/fonts.h"
#include "render/layers.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace tillow {

namespace {

const QColor kWhite(255, 255, 255);

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QPen roundPen(const QColor& colour, double width) {
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Painter only reads the paths it is given: the figures keep their constant paths in plain
// statics that frames on other threads may draw at the same moment, and a QPainterPath fills in
// caches of its own (bounds, Qt's vector form) the first time it is asked. So the bounds are
// taken here from the elements, and Qt is handed a copy of its own.
QRectF controlBox(const QPainterPath& p) {
    const int n = p.elementCount();
    if (n == 0)
        return {};
    double x0 = p.elementAt(0).x, x1 = x0, y0 = p.elementAt(0).y, y1 = y0;
    for (int i = 1; i < n; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        x0 = std::min(x0, e.x);
        x1 = std::max(x1, e.x);
        y0 = std::min(y0, e.y);
        y1 = std::max(y1, e.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// The exact bounds, curve extrema included.
QRectF tightBox(const QPainterPath& p) {
    const int n = p.elementCount();
    if (n == 0)
        return {};
    double x0 = p.elementAt(0).x, x1 = x0, y0 = p.elementAt(0).y, y1 = y0;
    auto add = [&](double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    // Where the derivative of one coordinate of a cubic vanishes inside (0, 1).
    auto extrema = [](double a, double b, double c, double d, auto&& at) {
        const double d0 = b - a, d1 = c - b, d2 = d - c;
        const double qa = d0 - 2 * d1 + d2, qb = 2 * (d1 - d0), qc = d0;
        auto root = [&](double t) {
            if (t > 0 && t < 1)
                at(t);
        };
        if (std::abs(qa) < 1e-12) {
            if (std::abs(qb) > 1e-12)
                root(-qc / qb);
            return;
        }
        const double disc = qb * qb - 4 * qa * qc;
        if (disc < 0)
            return;
        const double r = std::sqrt(disc);
        root((-qb + r) / (2 * qa));
        root((-qb - r) / (2 * qa));
    };
    QPointF last(x0, y0);
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
            const QPointF p0 = last, c1(e.x, e.y);
            const QPointF c2(p.elementAt(i + 1).x, p.elementAt(i + 1).y);
            const QPointF p3(p.elementAt(i + 2).x, p.elementAt(i + 2).y);
            auto point = [&](double t) {
                const double u = 1 - t;
                add(u * u * u * p0.x() + 3 * u * u * t * c1.x() + 3 * u * t * t * c2.x() +
                        t * t * t * p3.x(),
                    u * u * u * p0.y() + 3 * u * u * t * c1.y() + 3 * u * t * t * c2.y() +
                        t * t * t * p3.y());
            };
            extrema(p0.x(), c1.x(), c2.x(), p3.x(), point);
            extrema(p0.y(), c1.y(), c2.y(), p3.y(), point);
            add(p3.x(), p3.y());
            last = p3;
            i += 2;
            continue;
        }
        add(e.x, e.y);
        last = QPointF(e.x, e.y);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QPainterPath unshared(const QPainterPath& p) {
    QPainterPath copy;
    copy.setFillRule(p.fillRule());
    const int n = p.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            copy.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            copy.lineTo(e.x, e.y);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < n) {
                const QPainterPath::Element c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
                copy.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            }
            i += 2;
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return copy;
}

} // namespace

Painter::Painter(QPainter& context, qint64 style)
    : Painter(context, style, raster::surfaceOf(context)) {}

Painter::Painter(QPainter& context, qint64 style, const raster::Surface& surface)
    : c(context)
    , style(style)
    , ink(rgb("3D2E33"))
    , cream(rgb("FFF1D9"))
    , lavender(rgb("AD91CC"))
    , surface(surface) {}

ArtStyle Painter::artStyle() const {
    switch (style) {
    case 1:
        return ArtStyle::storybook;
    case 2:
        return ArtStyle::littlePlush;
    default:
        return ArtStyle::softClay;
    }
}

namespace {

// What one thread's direct drawing reuses from call to call.
struct Scratch {
    raster::Polylines shape; // the last shaded or outlined path, in device pixels
    const QPainterPath* shapeOf = nullptr;
    raster::Polylines lines, units, dashes;
    raster::Mask fill, stroke;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// The scale of a transform that keeps shapes (rotation and uniform scale), else 0: only then is
// a stroke's width the same in every direction on the device.
double similarScale(const QTransform& t) {
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sx = a * a + b * b, sy = c * c + d * d;
    const double tolerance = 1e-9 * (sx + sy);
    if (!(sx > 0) || std::abs(a * c + b * d) > tolerance || std::abs(sx - sy) > tolerance)
        return 0;
    return std::sqrt(sx);
}

raster::Source solid(const QColor& colour) {
    raster::Source s;
    s.colour = qPremultiply(colour.rgba());
    return s;
}

// Values that never change once made (shading tables, knit tiles), shared by every drawing
// thread: each is made once, outside the lock, and handed out as a shared copy, so it stays
// valid while in use even when the cache is emptied to bound its size.
template <typename Key, typename Value> class SharedCache {
public:
    explicit SharedCache(qsizetype limit)
        : limit(limit) {}

    template <typename Make> std::shared_ptr<const Value> get(const Key& key, Make&& make) {
        {
            std::shared_lock lock(mutex);
            if (auto found = values.constFind(key); found != values.constEnd())
                return *found;
        }
        auto made = std::make_shared<const Value>(std::forward<Make>(make)());
        std::unique_lock lock(mutex);
        if (auto found = values.constFind(key); found != values.constEnd())
            return *found;
        if (values.size() >= limit)
            values.clear();
        values.insert(key, made);
        return made;
    }

private:
    const qsizetype limit;
    std::shared_mutex mutex;
    QHash<Key, std::shared_ptr<const Value>> values;
};

using Shading = std::array<QRgb, 1024>;

// The shading from mix(base, white, highlight) through base to mix(base, ink, shadow), kept per
// colour and style since it never changes.
std::shared_ptr<const Shading> shadingTable(const QColor& base, double highlight, double shadow,
                                            const QColor& ink) {
    static SharedCache<quint64, Shading> tables(256);
    const quint64 key = quint64(base.rgba()) | quint64(std::lround(highlight * 100)) << 32 |
                        quint64(std::lround(shadow * 100)) << 48;
    return tables.get(key, [&] {
        return raster::gradientTable(mix(base, QColor(255, 255, 255), highlight), base,
                                     mix(base, ink, shadow));
    });
}

} // namespace

const raster::Surface* Painter::direct() const {
    return surface && raster::drawable(c) ? &surface : nullptr;
}

bool Painter::missed(const QRectF& box, double margin) const {
    const raster::Surface* s = direct();
    if (!s || !box.isValid())
        return false;
    const QRectF reach =
        c.deviceTransform().mapRect(box.adjusted(-margin, -margin, margin, margin));
    return !reach.adjusted(-1, -1, 1, 1).intersects(QRectF(s->clip));
}

void Painter::flat(const QPainterPath& p, const QColor& colour) {
    if (missed(controlBox(p), 0))
        return;
    if (const raster::Surface* s = direct()) {
        Scratch& k = scratch();
        raster::flatten(p, c.deviceTransform(), k.lines);
        raster::fillMask(k.lines, s->clip, k.fill, p.fillRule() == Qt::OddEvenFill);
        raster::composite(*s, k.fill, solid(colour), c.opacity());
        return;
    }
    c.fillPath(unshared(p), colour);
}

void Painter::line(const QPainterPath& p, const QColor& colour, double width) {
    if (missed(controlBox(p), width / 2))
        return;
    scratch().shapeOf = nullptr; // a line of its own, not the outline of the last fill
    outlined(p, colour, width);
}

void Painter::shaded(const QPainterPath& p, const QRectF& box, const QColor& base, double highlight,
                     double shadow) {
    if (const raster::Surface* s = direct()) {
        Scratch& k = scratch();
        const QTransform t = c.deviceTransform();
        raster::flatten(p, t, k.shape);
        k.shapeOf = &p;
        raster::fillMask(k.shape, s->clip, k.fill, p.fillRule() == Qt::OddEvenFill);
        raster::Source gradient = raster::linearGradient(box.topLeft(), box.bottomRight(), t);
        const std::shared_ptr<const Shading> table = shadingTable(base, highlight, shadow, ink);
        gradient.table = table.get();
        raster::composite(*s, k.fill, gradient, c.opacity());
        return;
    }
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, mix(base, kWhite, highlight));
    gradient.setColorAt(0.48, base);
    gradient.setColorAt(1, mix(base, ink, shadow));
    c.fillPath(unshared(p), gradient);
}

void Painter::outlined(const QPainterPath& p, const QColor& colour, double width) {
    const QTransform t = c.deviceTransform();
    const double scale = similarScale(t);
    if (const raster::Surface* s = direct(); s && scale > 0) {
        Scratch& k = scratch();
        if (k.shapeOf != &p) {
            raster::flatten(p, t, k.shape);
            k.shapeOf = &p;
        }
        raster::strokeMask(k.shape, width / 2 * scale, s->clip, k.stroke);
        raster::composite(*s, k.stroke, solid(colour), c.opacity());
        return;
    }
    c.strokePath(unshared(p), roundPen(colour, width));
}

void Painter::material(const QPainterPath& p, const QColor& base, bool texture) {
    // Outline and seam reach at most 1.1 beyond the path.
    if (missed(controlBox(p), 1.1))
        return;
    switch (artStyle()) {
    case ArtStyle::storybook:
        storybook(p, base, texture);
        break;
    case ArtStyle::littlePlush:
        littlePlush(p, base, texture);
        break;
    case ArtStyle::softClay:
        softClay(p, base, texture);
        break;
    }
}

void Painter::softClay(const QPainterPath& p, const QColor& base, bool /*texture*/) {
    shaded(p, tightBox(p), base, 0.3, 0.22);
    outlined(p, withAlpha(mix(base, ink, 0.2), 0.35), 0.8);
}

namespace {

// Where the i-th paper speck of a box sits, relative to the box (fractions of its size).
QPointF speckPlace(int i) {
    return {double((19 + 73 * i) % 211) / 211, double((11 + 97 * i) % 223) / 223};
}

// Whether a paper speck (a 1.3 x 0.8 oval) is small enough on the device to pass for pixels.
bool specksArePixels(const QTransform& t) {
    const double ex = 0.5 * std::hypot(1.3 * t.m11(), 0.8 * t.m21());
    const double ey = 0.5 * std::hypot(1.3 * t.m12(), 0.8 * t.m22());
    return ex > 0 && ex <= 2 && ey > 0 && ey <= 2 && std::abs(t.determinant()) > 0;
}

// The paper specks of `box`, each a 1.3 x 0.8 oval, on device pixels: a speck covers about one
// device pixel, so it is stamped as a box of the oval's device area and extent instead of being
// flattened and scan-converted as a path (a sub-pixel redistribution of the same ink that the
// eye cannot tell apart; up to 4 device pixels wide). Calls `stamp(x, y, cover)` for each pixel
// of `device` a speck covers, coverage 0..255; specks that overlap are stamped one over the
// other, which at their faint alpha is their summed coverage to within 1/255. Only for
// transforms where specksArePixels.
template <typename Stamp>
void stampSpecks(const QRectF& box, const QTransform& toDevice, const QRect& device,
                 Stamp&& stamp) {
    constexpr double kW = 1.3, kH = 0.8;
    // The oval's device extent (half-widths of its bounding box) and area.
    const double ex = 0.5 * std::hypot(kW * toDevice.m11(), kH * toDevice.m21());
    const double ey = 0.5 * std::hypot(kW * toDevice.m12(), kH * toDevice.m22());
    const double ovalArea = std::numbers::pi / 4 * kW * kH * std::abs(toDevice.determinant());
    const QRect area =
        toDevice.mapRect(box.adjusted(-1, -1, kW + 1, kH + 1)).toAlignedRect() & device;
    if (area.isEmpty())
        return;
    const QPoint origin = area.topLeft();
    const int w = area.width(), h = area.height();
    // A box of the oval's area and proportions, in 1/256 pixel.
    const double k = std::sqrt(ovalArea / (4 * ex * ey));
    const int halfW = std::max(1, int(std::lround(ex * k * 256)));
    const int halfH = std::max(1, int(std::lround(ey * k * 256)));
    // Speck centres are affine in their places: corner + f.x * across + f.y * down, in 1/256
    // pixel from the area's origin.
    static const std::array<QPointF, 170> places = [] {
        std::array<QPointF, 170> all;
        for (int i = 0; i < 170; ++i)
            all[size_t(i)] = speckPlace(i);
        return all;
    }();
    const QPointF corner =
        (toDevice.map(QPointF(box.x() + kW / 2, box.y() + kH / 2)) - QPointF(origin)) * 256;
    const QPointF across = (toDevice.map(QPointF(box.width(), 0)) - toDevice.map(QPointF())) * 256;
    const QPointF down = (toDevice.map(QPointF(0, box.height())) - toDevice.map(QPointF())) * 256;
    for (const QPointF& f : places) {
        // Rows first: a band of rows keeps few of the specks. Also rejects NaN.
        const double fy = std::floor(corner.y() + f.x() * across.y() + f.y() * down.y() + 0.5);
        if (!(fy > -halfH && fy < 256.0 * h + halfH))
            continue;
        const double fx = std::floor(corner.x() + f.x() * across.x() + f.y() * down.x() + 0.5);
        if (!(fx > -halfW && fx < 256.0 * w + halfW))
            continue;
        const int cx = int(fx), cy = int(fy);
        const int x0 = cx - halfW, x1 = cx + halfW, y0 = cy - halfH, y1 = cy + halfH;
        const int pxFirst = std::max(0, x0 >> 8), pxLast = std::min(w - 1, (x1 - 1) >> 8);
        const int pyFirst = std::max(0, y0 >> 8), pyLast = std::min(h - 1, (y1 - 1) >> 8);
        for (int py = pyFirst; py <= pyLast; ++py) {
            const int oy = std::min(y1, (py + 1) * 256) - std::max(y0, py * 256);
            for (int px = pxFirst; px <= pxLast; ++px) {
                const int ox = std::min(x1, (px + 1) * 256) - std::max(x0, px * 256);
                // Area in 1/65536 pixel as 0..255.
                const int cover = (std::min(ox * oy, 65536) * 255 + 32768) >> 16;
                if (ox > 0 && oy > 0 && cover > 0)
                    stamp(origin.x() + px, origin.y() + py, quint32(cover));
            }
        }
    }
}

// The diagonal shading of `box` with the specks stamped over it, as a device-aligned image
// whose top-left pixel is `origin`; for devices that are not drawn directly.
QImage paperImage(const QRectF& box, const QTransform& toDevice, const QRect& device,
                  const std::array<QRgb, 1024>& shading, const QColor& ink, QPoint& origin) {
    constexpr double kW = 1.3, kH = 0.8;
    const QRect area =
        toDevice.mapRect(box.adjusted(-1, -1, kW + 1, kH + 1)).toAlignedRect() & device;
    if (area.isEmpty())
        return {};
    origin = area.topLeft();
    const int w = area.width(), h = area.height();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRgb* pixels = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    // The diagonal shading at each pixel centre, as the direct fill draws it.
    const raster::Source g = raster::linearGradient(box.topLeft(), box.bottomRight(), toDevice);
    const double t0 = g.t0 + g.dtx * origin.x() + g.dty * origin.y();
    for (int y = 0; y < h; ++y) {
        QRgb* out = pixels + qsizetype(y) * stride;
        double t = (t0 + y * g.dty) * 1023 + 0.5;
        const double step = g.dtx * 1023;
        for (int x = 0; x < w; ++x, t += step)
            out[x] = shading[size_t(std::clamp(t, 0.0, 1023.0))];
    }
    const QRgb speckInk = qPremultiply(withAlpha(ink, 0.055).rgba());
    stampSpecks(box, toDevice, area, [&](int x, int y, quint32 cover) {
        raster::blendPixel(pixels[qsizetype(y - origin.y()) * stride + (x - origin.x())], speckInk,
                           cover);
    });
    return image;
}

// The specks of the path's box, clipped to the path, the classic way: one path of ovals.
void specksThroughClip(QPainter& c, const QPainterPath& p, const QRectF& box, const QColor& ink) {
    QPainterPath specks;
    specks.setFillRule(Qt::WindingFill);
    for (int i = 0; i < 170; ++i) {
        const QPointF f = speckPlace(i);
        specks.addEllipse(
            QRectF(box.x() + f.x() * box.width(), box.y() + f.y() * box.height(), 1.3, 0.8));
    }
    c.save();
    c.setClipPath(unshared(p), Qt::IntersectClip);
    c.fillPath(specks, withAlpha(ink, 0.055));
    c.restore();
}

} // namespace

void Painter::storybook(const QPainterPath& p, const QColor& base, bool texture) {
    const QRectF box = tightBox(p);
    const QColor edge = withAlpha(mix(base, ink, 0.5), 0.75);
    const QTransform toDevice = c.deviceTransform();
    const raster::Surface* s = direct();
    const QPaintEngine* engine = c.paintEngine();
    const QPaintDevice* device = c.device();
    const bool stamped = texture && engine && device && engine->type() == QPaintEngine::Raster &&
                         toDevice.isAffine() && box.width() > 0 && box.height() > 0 &&
                         specksArePixels(toDevice);
    if (s && stamped) {
        // The shading, then each speck pixel through the surface's coverage (at the very edge
        // the speck now blends over the edge's coverage of the shading, a difference of a few
        // 1/255).
        shaded(p, box, base, 0.2, 0.09);
        const raster::Mask& fill = scratch().fill;
        const QRgb speckInk = qPremultiply(withAlpha(ink, 0.055).rgba());
        const quint32 opacity = quint32(std::lround(255 * std::clamp(c.opacity(), 0.0, 1.0)));
        if (!fill.empty() && opacity > 0)
            stampSpecks(box, toDevice, fill.rect, [&](int x, int y, quint32 cover) {
                const quint32 inside =
                    fill.cover[size_t(y - fill.rect.top()) * size_t(fill.rect.width()) +
                               size_t(x - fill.rect.left())];
                if (inside == 0)
                    return;
                auto* row = reinterpret_cast<QRgb*>(s->bits + qsizetype(y) * s->stride);
                const quint32 k = (cover * inside + 127) / 255;
                raster::blendPixel(row[x], speckInk, (k * opacity + 127) / 255);
            });
    } else if (stamped) {
        // On another raster device a textured surface is one fill of the path with a
        // device-aligned image of the shading with the specks stamped over it: the path's
        // coverage clips both as a clip path would.
        const double dpr = device->devicePixelRatio();
        const QRect area(0, 0, int(std::ceil(device->width() * dpr)),
                         int(std::ceil(device->height() * dpr)));
        QPoint origin;
        const QImage image =
            paperImage(box, toDevice, area, *shadingTable(base, 0.2, 0.09, ink), ink, origin);
        if (!image.isNull()) {
            QBrush brush(image);
            // Image pixels land on device pixels: device = image + origin.
            const QPointF o = c.brushOrigin();
            brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()) *
                               toDevice.inverted() * QTransform::fromTranslate(-o.x(), -o.y()));
            c.fillPath(unshared(p), brush);
        }
    } else {
        shaded(p, box, base, 0.2, 0.09);
        if (texture)
            specksThroughClip(c, p, box, ink);
    }
    outlined(p, edge, 1.7);
}

namespace {

// One knit loop: a light stroke out and a darker stroke back.
void addLoop(QPainterPath& light, QPainterPath& dark, double x, double y) {
    light.moveTo(x, y);
    light.quadTo(x + 3, y + 2, x + 2, y + 4);
    dark.moveTo(x + 2, y + 4);
    dark.quadTo(x - 1, y + 3, x, y);
}

// The light strokes of the loops, then the dark ones, into a transparent tile. A tile holds a
// thousand loops or more; the outline of each colour's strokes is one fill of our own (Qt's
// stroking and filling of the same outline cost ten times as much, noticeable when the eyes'
// squash asks for a new tile at every step of a blink).
void strokeLoops(QImage& tile, const QPainterPath& light, const QPainterPath& dark,
                 const QColor& base, const QColor& ink, const QTransform& toTile) {
    const raster::Surface surface{tile.bits(), tile.bytesPerLine(), tile.rect()};
    raster::Polylines outline;
    raster::Mask mask;
    auto stroke = [&](const QPainterPath& loops, double width, const QColor& colour) {
        raster::flatten(Painter::tube(loops, width), toTile, outline);
        raster::fillMask(outline, surface.clip, mask);
        raster::composite(surface, mask, solid(colour), 1);
    };
    stroke(light, 0.9, withAlpha(mix(base, kWhite, 0.3), 0.6));
    stroke(dark, 0.65, withAlpha(mix(base, ink, 0.3), 0.3));
}

// How many device pixels one unit along x and along y covers.
QPointF deviceScale(const QPainter& c) {
    const QTransform t = c.combinedTransform();
    return {std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())};
}

// A tile of knit loops in the colours of `base`, rendered close to device resolution: 5 nx
// units wide and 12 ny high (an unshifted row at 0, a shifted one at 6). Immutable once made,
// so tiles are kept per colour and scale.
struct KnitTile {
    QImage image;
    double unitsWide = 0, unitsHigh = 0;
};

std::shared_ptr<const KnitTile> knitTile(const QColor& base, const QColor& ink, double sx,
                                         double sy) {
    static SharedCache<QByteArray, KnitTile> tiles(512);
    const double qx = std::max(1.0, std::round(sx * 32)) / 32;
    const double qy = std::max(1.0, std::round(sy * 32)) / 32;
    QByteArray key;
    key.reserve(24);
    const QRgba64 rgba = base.rgba64();
    key.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    key.append(reinterpret_cast<const char*>(&qx), sizeof qx);
    key.append(reinterpret_cast<const char*>(&qy), sizeof qy);
    return tiles.get(key, [&] {
        const int nx = std::max(1, int(std::ceil(64 / (5 * qx))));
        const int ny = std::max(1, int(std::ceil(64 / (12 * qy))));
        KnitTile tile;
        tile.unitsWide = 5.0 * nx;
        tile.unitsHigh = 12.0 * ny;
        const int wp = std::max(1, int(std::lround(tile.unitsWide * qx)));
        const int hp = std::max(1, int(std::lround(tile.unitsHigh * qy)));
        tile.image = QImage(wp, hp, QImage::Format_ARGB32_Premultiplied);
        tile.image.fill(Qt::transparent);
        QPainterPath light, dark;
        // One row and column beyond each edge, so loops that cross an edge wrap round.
        for (int row = -1; row <= 2 * ny; ++row)
            for (int col = -1; col <= nx; ++col)
                addLoop(light, dark, 5.0 * col + ((row & 1) ? 2.5 : 0), 6.0 * row);
        strokeLoops(tile.image, light, dark, base, ink,
                    QTransform::fromScale(wp / tile.unitsWide, hp / tile.unitsHigh));
        return tile;
    });
}

// How many grid periods of `period` device pixels make a whole number of pixels at least
// `minPixels` wide; 0 when no small count does (the tile then cannot repeat pixel for pixel).
int wholePixelPeriods(double period, int minPixels) {
    if (!(period > 0.5) || !(period < 256))
        return 0;
    for (int n = 1; n <= 64; ++n) {
        const double pixels = n * period;
        if (std::abs(pixels - std::round(pixels)) < 1e-6) {
            const int repeat = std::max(1, int(std::ceil(minPixels / std::round(pixels))));
            return n * repeat;
        }
    }
    return 0;
}

// A tile of knit loops at exactly the device scale (sx, sy), nx columns and 2 ny rows, with the
// grid origin `phase` quarter pixels past the tile's top-left pixel. Its period is a whole
// number of pixels, so filled with a whole-pixel offset it paints every loop where a direct
// stroke would, to within 1/8 pixel, with a plain tiled copy instead of filtered resampling.
std::shared_ptr<const QImage> knitDeviceTile(const QColor& base, const QColor& ink, double sx,
                                             double sy, int nx, int ny, QPoint phase) {
    static SharedCache<QByteArray, QImage> tiles(2048);
    QByteArray key;
    key.reserve(40);
    const QRgba64 rgba = base.rgba64();
    const int cells[4] = {nx, ny, phase.x(), phase.y()};
    key.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    key.append(reinterpret_cast<const char*>(&sx), sizeof sx);
    key.append(reinterpret_cast<const char*>(&sy), sizeof sy);
    key.append(reinterpret_cast<const char*>(cells), sizeof cells);
    return tiles.get(key, [&] {
        const int wp = int(std::lround(5.0 * nx * sx));
        const int hp = int(std::lround(12.0 * ny * sy));
        QImage image(wp, hp, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainterPath light, dark;
        // One row and column beyond each edge, so loops that cross an edge wrap round.
        for (int row = -1; row <= 2 * ny; ++row)
            for (int col = -1; col <= nx; ++col)
                addLoop(light, dark, 5.0 * col + ((row & 1) ? 2.5 : 0), 6.0 * row);
        strokeLoops(image, light, dark, base, ink,
                    QTransform(sx, 0, 0, sy, phase.x() / 4.0, phase.y() / 4.0));
        return image;
    });
}

bool shiftedRow(double y) {
    return static_cast<long long>(std::trunc(y / 6)) % 2 != 0;
}

} // namespace

void Painter::littlePlush(const QPainterPath& p, const QColor& base, bool texture) {
    const QRectF box = tightBox(p);
    shaded(p, box, base, 0.3, 0.22);
    const raster::Surface* s = direct();
    if (texture) {
        // Knit loops on a 5 x 6 grid anchored at (minX - 4, minY - 4); a row shifts by 2.5 when
        // the integer part of its y / 6 is odd. The loops never touch one another and the grid
        // is periodic, so a cached tile filled through the path paints them all at once. Rows
        // above y = 0 and below it alternate in opposite phase (truncation toward zero), so a
        // box across y = 0 takes the two halves separately.
        const QPointF scale = deviceScale(c);
        if (scale.x() > 0 && scale.y() > 0 && std::isfinite(scale.x() + scale.y())) {
            const double x0 = box.left() - 4, y0 = box.top() - 4, y1 = box.bottom() + 4;
            // With an unrotated raster transform and a grid period of whole device pixels the
            // tile is made at device resolution and copied; otherwise it is resampled.
            const QTransform toDevice = c.combinedTransform();
            const QPaintEngine* engine = c.paintEngine();
            int nx = 0, ny = 0;
            if (engine && engine->type() == QPaintEngine::Raster &&
                toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 &&
                toDevice.m22() > 0) {
                nx = wholePixelPeriods(5 * toDevice.m11(), 32);
                ny = wholePixelPeriods(12 * toDevice.m22(), 16);
            }
            // Drawn directly, the fill reuses the surface's coverage; `side` keeps it above (-1)
            // or below (+1) the local row `split`, or not (0).
            const bool direct = s && scratch().shapeOf == &p;
            auto fillFrom = [&](double row, int side, double split) {
                auto kept = [&](raster::Source knit) {
                    if (side != 0) {
                        const QTransform toLocal = c.deviceTransform().inverted();
                        knit.halfPlane = true;
                        knit.hx = side * toLocal.m12();
                        knit.hy = side * toLocal.m22();
                        knit.hc = side * (toLocal.dy() - split);
                    }
                    return knit;
                };
                const double origin = shiftedRow(row) ? row - 6 : row;
                if (nx > 0 && ny > 0) {
                    const QPointF at = toDevice.map(QPointF(x0, origin));
                    const QPointF quarters(std::round(at.x() * 4), std::round(at.y() * 4));
                    if (std::abs(quarters.x()) < 1e9 && std::abs(quarters.y()) < 1e9) {
                        const double px = std::floor(quarters.x() / 4);
                        const double py = std::floor(quarters.y() / 4);
                        const QPoint phase(int(quarters.x() - 4 * px), int(quarters.y() - 4 * py));
                        const std::shared_ptr<const QImage> tile = knitDeviceTile(
                            base, ink, toDevice.m11(), toDevice.m22(), nx, ny, phase);
                        if (direct) {
                            raster::Source knit;
                            knit.kind = raster::Source::Kind::image;
                            knit.image = tile.get();
                            knit.origin = QPoint(int(px), int(py));
                            knit.tiled = true;
                            raster::composite(*s, scratch().fill, kept(knit), c.opacity());
                            return;
                        }
                        QBrush brush(*tile);
                        const QPointF o = c.brushOrigin();
                        brush.setTransform(QTransform::fromTranslate(px, py) * toDevice.inverted() *
                                           QTransform::fromTranslate(-o.x(), -o.y()));
                        c.fillPath(unshared(p), brush);
                        return;
                    }
                }
                const std::shared_ptr<const KnitTile> tile =
                    knitTile(base, ink, scale.x(), scale.y());
                const QTransform toUnits(tile->unitsWide / tile->image.width(), 0, 0,
                                         tile->unitsHigh / tile->image.height(), x0, origin);
                if (direct) {
                    // Resampled through the surface's coverage, as Qt's smooth fill would.
                    const raster::Source knit =
                        raster::resampled(&tile->image, toUnits * c.deviceTransform());
                    if (knit.kind == raster::Source::Kind::resampled) {
                        raster::composite(*s, scratch().fill, kept(knit), c.opacity());
                        return;
                    }
                }
                QBrush brush(tile->image);
                // Qt moves textures by the painter's brush origin; the grid must not move.
                const QPointF o = c.brushOrigin();
                brush.setTransform(toUnits * QTransform::fromTranslate(-o.x(), -o.y()));
                c.fillPath(unshared(p), brush);
            };
            const bool smooth = c.testRenderHint(QPainter::SmoothPixmapTransform);
            c.setRenderHint(QPainter::SmoothPixmapTransform, true);
            const int rows = int(std::floor((y1 - y0) / 6 + 1e-9)) + 1;
            const double lastRow = y0 + 6.0 * (rows - 1);
            if (y0 >= 0 || lastRow < 0) {
                fillFrom(y0, 0, 0);
            } else {
                const int negatives = int(std::ceil(-y0 / 6 - 1e-12));
                const double lastNegative = y0 + 6.0 * (negatives - 1);
                const double split = lastNegative + 5; // in the gap between two rows
                if (direct) {
                    // Each half through the surface's coverage, cut at the gap's pixel centres.
                    fillFrom(y0, -1, split);
                    fillFrom(y0 + 6.0 * negatives, 1, split);
                } else {
                    const QRectF wide = box.adjusted(-10, -10, 10, 10);
                    c.save();
                    c.setClipRect(QRectF(wide.left(), wide.top(), wide.width(), split - wide.top()),
                                  Qt::IntersectClip);
                    fillFrom(y0, 0, 0);
                    c.restore();
                    c.save();
                    c.setClipRect(QRectF(wide.left(), split, wide.width(), wide.bottom() - split),
                                  Qt::IntersectClip);
                    fillFrom(y0 + 6.0 * negatives, 0, 0);
                    c.restore();
                }
            }
            c.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        }
    }
    outlined(p, withAlpha(mix(base, ink, 0.2), 0.35), 0.8);
    // Stitched seam: dashes 2 on and 3 off along the path.
    const QColor stitch = withAlpha(mix(base, kWhite, 0.4), 0.7);
    const QTransform t = c.deviceTransform();
    const double scale = similarScale(t);
    if (s && scale > 0) {
        Scratch& k = scratch();
        raster::flatten(p, QTransform(), k.units, 0.2 / scale);
        raster::dash(k.units, 2, 3, t, k.dashes);
        raster::strokeMask(k.dashes, 0.55 * scale, s->clip, k.stroke);
        raster::composite(*s, k.stroke, solid(stitch), c.opacity());
        return;
    }
    // Qt measures dashes in pen widths.
    QPen seam = roundPen(stitch, 1.1);
    seam.setDashPattern({2 / 1.1, 3 / 1.1});
    seam.setDashOffset(0);
    c.strokePath(unshared(p), seam);
}

namespace {

QByteArray headInputs(const Pose& pose) {
    QByteArray inputs(reinterpret_cast<const char*>(&pose.steadyEyes), sizeof pose.steadyEyes);
    return inputs.append(pose.mouth.toUtf8());
}

} // namespace

void Painter::headLayer(const Pose& pose, const std::array<QPointF, 2>& eyes,
                        const std::function<void(Painter&, double)>& head) {
    if (!headHeld) {
        head(*this, pose.eyes);
        return;
    }
    auto held = [&](Painter& p) { head(p, pose.steadyEyes); };
    if (pose.eyes == pose.steadyEyes) {
        layer("head", headInputs(pose), held);
        return;
    }
    layer("head", headInputs(pose), held,
          {eyeBox(eyes[0].x(), eyes[0].y()), eyeBox(eyes[1].x(), eyes[1].y())},
          [&](Painter& p) { head(p, pose.eyes); });
}

void Painter::layer(const char* name, const QByteArray& inputs,
                    const std::function<void(Painter&)>& part) {
    const raster::Surface* s = direct();
    if (layerKey.isEmpty() || !s) {
        part(*this);
        return;
    }
    QByteArray key = layerKey;
    key.append('\0').append(name).append('\0').append(inputs);
    layers::draw(c, *s, key, [&](QPainter& q) {
        if (&q == &c) {
            part(*this);
            return;
        }
        Painter inner(q, style); // takes no layers of its own
        part(inner);
    });
}

void Painter::layer(const char* name, const QByteArray& inputs,
                    const std::function<void(Painter&)>& held, const std::vector<QRectF>& patches,
                    const std::function<void(Painter&)>& part) {
    const raster::Surface* s = direct();
    if (layerKey.isEmpty() || !s) {
        part(*this);
        return;
    }
    // The patches in device pixels, with a margin for antialiasing; patches that meet are one.
    const QTransform t = c.deviceTransform();
    std::vector<QRect> areas;
    for (const QRectF& r : patches) {
        QRect area = t.mapRect(r).toAlignedRect().adjusted(-2, -2, 2, 2) & s->clip;
        if (area.isEmpty())
            continue;
        for (auto it = areas.begin(); it != areas.end();)
            if (it->intersects(area)) {
                area |= *it;
                it = areas.erase(it);
            } else {
                ++it;
            }
        areas.push_back(area);
    }
    // What lies under each patch before the part.
    std::vector<std::vector<quint32>> under(areas.size());
    auto row = [&](const QRect& a, int y) {
        return reinterpret_cast<quint32*>(s->bits + qsizetype(y) * s->stride) + a.left();
    };
    for (size_t i = 0; i < areas.size(); ++i) {
        const QRect& a = areas[i];
        under[i].resize(size_t(a.width()) * size_t(a.height()));
        for (int y = a.top(); y <= a.bottom(); ++y)
            std::copy_n(row(a, y), a.width(), under[i].data() + size_t(y - a.top()) * a.width());
    }
    layer(name, inputs, held);
    const QTransform world = c.worldTransform();
    const QTransform deviceScale = world.inverted() * t;
    for (size_t i = 0; i < areas.size(); ++i) {
        const QRect& a = areas[i];
        for (int y = a.top(); y <= a.bottom(); ++y)
            std::copy_n(under[i].data() + size_t(y - a.top()) * a.width(), a.width(), row(a, y));
        // Qt's own drawing (gradient discs, text) clips to the same pixels.
        c.save();
        c.setWorldTransform(deviceScale.inverted());
        c.setClipRect(QRectF(a), Qt::IntersectClip);
        c.setWorldTransform(world);
        Painter inner(c, style, raster::Surface{s->bits, s->stride, a});
        part(inner);
        c.restore();
    }
}

void Painter::ellipse(double x, double y, double width, double height, const QColor& colour) {
    material(oval(x, y, width, height), colour, true);
}

QPainterPath Painter::tube(const QPainterPath& p, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(1);
    QPainterPath outline = stroker.createStroke(p);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

void Painter::strokeBody(const QPainterPath& p, double width, const QColor& colour) {
    if (missed(controlBox(p), width / 2 + 1.1))
        return;
    material(tube(p, width), colour, true);
}

void Painter::heart(double x, double y, double size, const QColor& colour) {
    c.save();
    c.translate(x, y);
    c.scale(size / 40, size / 40);
    material(path([](QPainterPath& h) {
                 m(h, 20, 36);
                 tillow::c(h, -16, 14, 3, -9, 20, 5);
                 tillow::c(h, 37, -9, 56, 14, 20, 36);
                 close(h);
             }),
             colour, false);
    c.restore();
}

QRectF Painter::eyeBox(double x, double y) {
    // The open eye's white reaches 14 across and 17 up and down, its outline a little more.
    return {x - 15, y - 18, 30, 36};
}

void Painter::eye(double x, double y, const QColor& iris, double openness, bool human) {
    if (openness < 0.2) {
        line(path([&](QPainterPath& a) {
                 m(a, x - 10, y + 1);
                 q(a, x, y + 10, x + 10, y + 1);
             }),
             ink, 3.4);
        return;
    }
    c.save();
    c.translate(x, y);
    c.scale(1, openness);
    if (artStyle() == ArtStyle::littlePlush && !human) {
        material(oval(-8, -10, 16, 21), ink, true);
        flat(oval(-4, -7, 4, 5), withAlpha(kWhite, 0.85));
    } else {
        material(oval(-14, -17, 28, 34), rgb("FFF9EA"), true);
        material(oval(-10, -15, 21, 29), iris, true);
        flat(oval(-6, -11, 14, 22), rgb("251B22"));
        flat(oval(-7, -11, 7, 8), kWhite);
        flat(oval(3, 4, 3, 3), withAlpha(kWhite, 0.6));
        line(path([](QPainterPath& a) {
                 m(a, -13, -5);
                 q(a, -11, -20, 1, -18);
             }),
             withAlpha(ink, 0.65), 2);
    }
    c.restore();
}

void Painter::mouth(const Pose& pose, bool human) {
    const double y0 = human ? 188 : 207;
    if (pose.mouth == QLatin1String("kiss")) {
        line(path([&](QPainterPath& a) {
                 m(a, 194, y0 - 3);
                 q(a, 205, y0 - 8, 202, y0);
                 q(a, 211, y0 + 5, 196, y0 + 8);
             }),
             ink, 2.8);
    } else if (pose.mouth == QLatin1String("oh")) {
        material(oval(195, y0, 10, 13), ink, true);
    } else if (pose.mouth == QLatin1String("soft")) {
        line(path([&](QPainterPath& a) {
                 m(a, 187, y0);
                 q(a, 200, y0 + 13, 213, y0);
             }),
             ink, 2.8);
    } else {
        material(path([&](QPainterPath& a) {
                     m(a, 182, y0);
                     q(a, 200, y0 + 9, 218, y0);
                     tillow::c(a, 212, y0 + 29, 187, y0 + 26, 182, y0);
                     close(a);
                 }),
                 rgb("64352F"), false);
        flat(path([&](QPainterPath& a) {
                 m(a, 186, y0 + 2);
                 q(a, 200, y0 + 9, 214, y0 + 2);
                 l(a, 211, y0 + 8);
                 q(a, 200, y0 + 12, 189, y0 + 7);
                 close(a);
             }),
             rgb("FFF9EA"));
        flat(oval(193, y0 + 15, 16, 7), rgb("E89993"));
    }
}

void Painter::blush(double x, double y) {
    c.save();
    c.translate(x, y);
    c.scale(1, 0.72);
    // Beyond the radius the gradient is fully transparent, so the disc is all there is.
    static const QPainterPath disc = oval(-20, -20, 40, 40);
    if (missed(controlBox(disc), 0)) {
        c.restore();
        return;
    }
    if (const raster::Surface* s = direct()) {
        // Qt would hand a disc this size to its thread pool, row by row.
        static const std::array<QRgb, 1024> table = raster::gradientTable(
            rgb("E98F8B", 0.55), rgb("E98F8B", 0.55 * 0.52), rgb("E98F8B", 0));
        Scratch& k = scratch();
        raster::flatten(disc, c.deviceTransform(), k.lines);
        raster::fillMask(k.lines, s->clip, k.fill);
        raster::Source gradient = raster::radialGradient(QPointF(0, 0), 20, c.deviceTransform());
        gradient.table = &table;
        raster::composite(*s, k.fill, gradient, c.opacity());
        c.restore();
        return;
    }
    QRadialGradient gradient(QPointF(0, 0), 20);
    gradient.setColorAt(0, rgb("E98F8B", 0.55));
    gradient.setColorAt(1, rgb("E98F8B", 0));
    c.fillPath(disc, gradient);
    c.restore();
}

void Painter::text(const QString& text, double x, double y, double size, const QColor& colour) {
    if (!(size > 0) || !std::isfinite(size))
        return;
    // Fonts take whole pixel sizes: draw at a whole size and scale to the exact one.
    const double whole = std::max(1.0, std::round(size));
    const double k = size / whole;
    const QFont font = systemFont(whole, QFont::Medium);
    c.save();
    c.setFont(font);
    c.setPen(colour);
    c.translate(x, y);
    c.scale(k, k);
    c.drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
    c.restore();
}

} // namespace tillow
