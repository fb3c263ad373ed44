#pragma once

#include "render/raster.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <functional>
#include <memory>

// Parts of a figure that only move with the painter's transform between frames (a body under
// its bob, hands that hold still) are drawn once into a device-resolution layer and copied into
// later frames at a whole-pixel offset. A layer is the same run of surfaces drawn onto a clear
// image at the same sub-pixel position, so copying it over a frame gives the picture drawing
// them would give, up to rounding.
namespace tillow::layers {

// One part's pixels, premultiplied, cropped to what it covers. `covered` is the area that was
// drawn, in the layer's own pixels; the layer answers only for frames whose drawing area lies
// within it.
struct Layer {
    QImage pixels;
    QPoint topLeft; // of `pixels` within the layer's pixels
    QRect covered;
    qsizetype bytes() const { return pixels.sizeInBytes(); }
};

// Draws `part` through a layer of the cache when the painter draws straight into an image at
// full opacity, else straight away; `key` names every input of its picture (the painter's
// transform is added here). A part goes through a layer whether or not one is cached, so the
// same arguments always give the same picture. `draw(painter)` draws the part with
// the given QPainter; it is called on the frame's own painter or on a layer's.
// `surface` is the frame's (raster::surfaceOf when the frame began: Qt reports a clip set before
// a later fractional translation as moved by it).
void draw(QPainter& c, const raster::Surface& surface, const QByteArray& key,
          const std::function<void(QPainter&)>& part);

// How the frames of a thread are drawn: with layers and the body's motion in eighths of a pixel
// (the default), or every surface drawn, with the motion in eighths of a pixel or as sampled.
// For comparisons.
enum class Mode { layered, everySurfaceEighthPixels, everySurface };
Mode mode();
void setMode(Mode mode); // on this thread

// Sets a mode on this thread while alive.
class Scope {
public:
    explicit Scope(Mode mode);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Mode previous;
};

// What all layers may hold together, and how many frames (of every caller) a layer may go
// unused before it is dropped: about fifty seconds of two characters at 30 frames a second, longer
// than a peeking head takes to come back to the same turn and place (its bob and turn repeat
// together every 31.4 s).
constexpr qsizetype kMostBytes = qsizetype(48) << 20;
constexpr qint64 kIdleFrames = 3000;

struct Stats {
    qsizetype bytes = 0;
    int layers = 0;
    qint64 hits = 0, made = 0;
};
Stats stats();
// Forgets every layer.
void clear();

// Called once a frame: layers not used for a while are dropped (an avatar, style or ratio no
// longer drawn).
void frameDone();

} // namespace tillow::layers
