#include "render/painter.h"

#include "render/fonts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>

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

// Reused scratch paths for the knit loops: only their capacity survives a call.
QPainterPath& scratch(int which) {
    thread_local QPainterPath paths[2];
    return paths[which];
}

} // namespace

Painter::Painter(QPainter& context, qint64 style)
    : c(context)
    , style(style)
    , ink(rgb("3D2E33"))
    , cream(rgb("FFF1D9"))
    , lavender(rgb("AD91CC")) {}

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

void Painter::flat(const QPainterPath& p, const QColor& colour) {
    c.fillPath(p, colour);
}

void Painter::line(const QPainterPath& p, const QColor& colour, double width) {
    c.strokePath(p, roundPen(colour, width));
}

void Painter::material(const QPainterPath& p, const QColor& base, bool texture) {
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

namespace {

// The diagonal three-stop shading over the path's bounding box. Filling the path with the
// gradient brush gives the same pixels as clipping to the path and painting the whole box.
void shade(QPainter& c, const QPainterPath& p, const QRectF& box, const QColor& base,
           double highlight, double shadow, const QColor& ink) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, mix(base, kWhite, highlight));
    gradient.setColorAt(0.48, base);
    gradient.setColorAt(1, mix(base, ink, shadow));
    c.fillPath(p, gradient);
}

void outline(QPainter& c, const QPainterPath& p, const QColor& base, const QColor& ink,
             double amount, double alpha, double width) {
    c.strokePath(p, roundPen(withAlpha(mix(base, ink, amount), alpha), width));
}

} // namespace

void Painter::softClay(const QPainterPath& p, const QColor& base, bool /*texture*/) {
    shade(c, p, p.boundingRect(), base, 0.3, 0.22, ink);
    outline(c, p, base, ink, 0.2, 0.35, 0.8);
}

void Painter::storybook(const QPainterPath& p, const QColor& base, bool texture) {
    const QRectF box = p.boundingRect();
    shade(c, p, box, base, 0.2, 0.09, ink);
    if (texture) {
        // Paper specks at fixed relative places of the box.
        c.save();
        c.setClipPath(p, Qt::IntersectClip);
        c.setPen(Qt::NoPen);
        c.setBrush(withAlpha(ink, 0.055));
        for (int i = 0; i < 170; ++i) {
            const double fx = double((19 + 73 * i) % 211) / 211;
            const double fy = double((11 + 97 * i) % 223) / 223;
            c.drawEllipse(
                QRectF(box.x() + fx * box.width(), box.y() + fy * box.height(), 1.3, 0.8));
        }
        c.restore();
    }
    outline(c, p, base, ink, 0.5, 0.75, 1.7);
}

void Painter::littlePlush(const QPainterPath& p, const QColor& base, bool texture) {
    const QRectF box = p.boundingRect();
    shade(c, p, box, base, 0.3, 0.22, ink);
    if (texture) {
        // Knit loops on a 5 x 6 grid anchored at the box; odd rows (by absolute y) shift by 2.5.
        // Loops of different cells never touch, so all light strokes go into one path and all
        // dark strokes into another: the same pixels as stroking loop by loop.
        QPainterPath& light = scratch(0);
        QPainterPath& dark = scratch(1);
        light.clear();
        dark.clear();
        const double y0 = box.top() - 4, y1 = box.bottom() + 4;
        const double x0 = box.left() - 4, x1 = box.right() + 4;
        for (int row = 0;; ++row) {
            const double y = y0 + 6.0 * row;
            if (y > y1)
                break;
            const double shift = (static_cast<long long>(std::trunc(y / 6)) % 2 != 0) ? 2.5 : 0;
            for (int col = 0;; ++col) {
                const double x = x0 + 5.0 * col;
                if (x > x1)
                    break;
                const double xs = x + shift;
                light.moveTo(xs, y);
                light.quadTo(xs + 3, y + 2, xs + 2, y + 4);
                dark.moveTo(xs + 2, y + 4);
                dark.quadTo(xs - 1, y + 3, xs, y);
            }
        }
        c.save();
        c.setClipPath(p, Qt::IntersectClip);
        c.strokePath(light, roundPen(withAlpha(mix(base, kWhite, 0.3), 0.6), 0.9));
        c.strokePath(dark, roundPen(withAlpha(mix(base, ink, 0.3), 0.3), 0.65));
        c.restore();
    }
    outline(c, p, base, ink, 0.2, 0.35, 0.8);
    // Stitched seam; Qt measures dashes in pen widths.
    QPen seam = roundPen(withAlpha(mix(base, kWhite, 0.4), 0.7), 1.1);
    seam.setDashPattern({2 / 1.1, 3 / 1.1});
    seam.setDashOffset(0);
    c.strokePath(p, seam);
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
    QRadialGradient gradient(QPointF(0, 0), 20);
    gradient.setColorAt(0, rgb("E98F8B", 0.55));
    gradient.setColorAt(1, rgb("E98F8B", 0));
    // Beyond the radius the gradient is fully transparent, so the disc is all there is.
    c.fillPath(oval(-20, -20, 40, 40), gradient);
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
