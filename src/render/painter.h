#pragma once

#include "render/pose.h"
#include "render/primitives.h"
#include "render/raster.h"

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace tillow {

// The three art styles; any other style value draws as softClay.
enum class ArtStyle { softClay = 0, storybook = 1, littlePlush = 2 };

// One frame's drawing context with its art style and shared colours. Every operation leaves the
// QPainter's state as it found it. Coordinates are those of the painter's current transform.

class Painter {
public:
    Painter(QPainter& context, qint64 style);
    // Draws directly into `surface` (within its clip) where it can.
    Painter(QPainter& context, qint64 style, const raster::Surface& surface);

    QPainter& c;
    const qint64 style;
    const QColor ink;      // 3D2E33
    const QColor cream;    // FFF1D9
    const QColor lavender; // AD91CC

    // The style actually drawn: softClay for values outside 0..2.
    ArtStyle artStyle() const;

    void flat(const QPainterPath& p, const QColor& colour);
    void line(const QPainterPath& p, const QColor& colour, double width = 2);
    // Art-style fill: diagonal three-stop gradient, the style's texture when `texture`, outline,
    // and in Little plush a stitched seam.
    void material(const QPainterPath& p, const QColor& base, bool texture);
    void ellipse(double x, double y, double width, double height, const QColor& colour);
    // Fills the outline of the path's stroke (round cap and join) with material.
    void strokeBody(const QPainterPath& p, double width, const QColor& colour);
    // (x, y) is about the top-left corner; size is the width.
    void heart(double x, double y, double size, const QColor& colour);
    void eye(double x, double y, const QColor& iris, double openness, bool human);
    // What eye(x, y, ...) may cover, at any openness.
    static QRectF eyeBox(double x, double y);
    void mouth(const Pose& pose, bool human);
    void blush(double x, double y);
    // Top-left corner at (x, y), default design, medium weight, `size` in canvas units.
    void text(const QString& text, double x, double y, double size, const QColor& colour);

    // The three materials by name; `material` dispatches to one of them.
    void softClay(const QPainterPath& p, const QColor& base, bool texture);
    void storybook(const QPainterPath& p, const QColor& base, bool texture);
    void littlePlush(const QPainterPath& p, const QColor& base, bool texture);

    // Outline of a stroke at `width` with round cap and join, miter limit 1.
    static QPainterPath tube(const QPainterPath& p, double width);

    // The frame's avatar as a layer key; empty (the default) when the frame takes no layers.
    QByteArray layerKey;
    // Set when the pose's arms, or its head (tilt, eyes and mouth), hold still from frame to
    // frame (peeking, a held gesture), so they take a layer.
    bool armsHeld = false;
    bool headHeld = false;
    // Draws `part`, a run of surfaces that only moves with the painter's transform, from a
    // device-resolution layer when the painter allows it (render/layers.h), else straight away.
    // `inputs` names what its picture depends on besides the avatar and the transform.
    void layer(const char* name, const QByteArray& inputs,
               const std::function<void(Painter&)>& part);
    // `part` through the layer of `held`, a held picture it differs from only within `patches`
    // (rectangles in the painter's present coordinates): the layer is copied, then the patches
    // are drawn anew from what was under them. A blink redraws only the eyes.
    void layer(const char* name, const QByteArray& inputs,
               const std::function<void(Painter&)>& held, const std::vector<QRectF>& patches,
               const std::function<void(Painter&)>& part);
    // A head, `head(painter, openness)` with its eyes at `eyes`, from a layer when the pose holds
    // it (its layer depends on the eyes without the blink and the mouth), else straight away.
    void headLayer(const Pose& pose, const std::array<QPointF, 2>& eyes,
                   const std::function<void(Painter&, double)>& head);

private:
    // Set when the frame can be drawn straight into the device's pixels.
    const raster::Surface surface;
    // The surface when the painter's present state allows drawing into it directly.
    const raster::Surface* direct() const;
    // Fills with the diagonal three-stop shading of `base` over `box`; `p` is flattened into
    // the painter's scratch polylines when drawn directly.
    void shaded(const QPainterPath& p, const QRectF& box, const QColor& base, double highlight,
                double shadow);
    // True when drawing directly and `box` grown by `margin` (path units) misses the surface:
    // nothing of it would be drawn.
    bool missed(const QRectF& box, double margin) const;
    // Strokes the path (flattened by the last direct fill) with round cap and join.
    void outlined(const QPainterPath& p, const QColor& colour, double width);
};

} // namespace tillow
