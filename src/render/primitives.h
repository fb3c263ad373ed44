#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>

#include <utility>

namespace tillow {

// An opaque (or given-alpha) sRGB colour from six hexadecimal digits, no "#". Text that is not a
// 32-bit hexadecimal number gives black; bits above the low 24 are ignored.
QColor rgb(const QString& hex, double alpha = 1.0);
QColor rgb(const char* hex, double alpha = 1.0);

// (1 - t) * a + t * b per component, alpha included; `a` when either colour is invalid.
QColor mix(const QColor& a, const QColor& b, double t);

// Paths are filled by the non-zero winding rule.
QPainterPath oval(double x, double y, double width, double height);
// Corner radius must be at most half the width and half the height.
QPainterPath rounded(double x, double y, double width, double height, double radius);

// Builds one path: `build` receives a new empty path and adds its segments in drawing order.
template <typename Build> QPainterPath path(Build&& build) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    std::forward<Build>(build)(p);
    return p;
}

// Segment builders; control points come first, the end point last.
inline void m(QPainterPath& p, double x, double y) {
    p.moveTo(x, y);
}
inline void l(QPainterPath& p, double x, double y) {
    p.lineTo(x, y);
}
inline void c(QPainterPath& p, double c1x, double c1y, double c2x, double c2y, double x, double y) {
    p.cubicTo(c1x, c1y, c2x, c2y, x, y);
}
inline void q(QPainterPath& p, double cx, double cy, double x, double y) {
    p.quadTo(cx, cy, x, y);
}
inline void close(QPainterPath& p) {
    p.closeSubpath();
}

} // namespace tillow
