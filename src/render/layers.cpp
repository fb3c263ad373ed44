#include "render/layers.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>

namespace tillow::layers {

namespace {

struct Entry {
    std::shared_ptr<const Layer> layer;
    qint64 lastUse = 0;
};

struct Cache {
    std::mutex mutex;
    QHash<QByteArray, Entry> entries;
    qsizetype bytes = 0;
    qint64 frame = 0, hits = 0, made = 0;
    quint32 seed = 2463534242u;

    void drop(QHash<QByteArray, Entry>::iterator it) {
        bytes -= it->layer->bytes();
        entries.erase(it);
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

thread_local Mode tlsMode = Mode::layered;

// The part drawn onto a clear image over the frame's drawing area and a margin, at the frame's
// sub-pixel position, then cropped to the pixels it covers.
std::shared_ptr<const Layer> render(const QPainter& c, const QTransform& t, QPoint offset,
                                    const QRect& area, const std::function<void(QPainter&)>& part) {
    const int margin = std::max(16, std::max(area.width(), area.height()) / 8);
    auto layer = std::make_shared<Layer>();
    layer->covered = area.adjusted(-margin, -margin, margin, margin);
    QImage scratch(layer->covered.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return layer;
    scratch.fill(Qt::transparent);
    {
        QPainter q(&scratch);
        q.setRenderHints(c.renderHints());
        q.setTransform(t * QTransform::fromTranslate(-offset.x() - layer->covered.left(),
                                                     -offset.y() - layer->covered.top()));
        part(q);
    }
    int top = scratch.height(), bottom = -1, left = scratch.width(), right = -1;
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        const int first = raster::firstInk(row, scratch.width());
        if (first == scratch.width())
            continue;
        int last = scratch.width() - 1;
        while (row[last] == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom >= 0) {
        const QRect used(QPoint(left, top), QPoint(right, bottom));
        layer->pixels = scratch.copy(used);
        layer->topLeft = layer->covered.topLeft() + used.topLeft();
    }
    return layer;
}

// Source-over of the layer's pixels, placed at `offset`, within the surface's clip.
void composite(const raster::Surface& surface, const Layer& layer, QPoint offset) {
    if (layer.pixels.isNull())
        return;
    const QRect placed(layer.topLeft + offset, layer.pixels.size());
    const QRect area = placed & surface.clip;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* src =
            reinterpret_cast<const quint32*>(layer.pixels.constScanLine(y - placed.top())) -
            placed.left();
        auto* dst = reinterpret_cast<quint32*>(surface.bits + qsizetype(y) * surface.stride);
        raster::over(dst + area.left(), src + area.left(), area.width());
    }
}

} // namespace

void draw(QPainter& c, const raster::Surface& surface, const QByteArray& key,
          const std::function<void(QPainter&)>& part) {
    const QTransform t = c.deviceTransform();
    // A hair's breadth past a whole pixel counts as that pixel.
    const double fx = std::floor(t.dx() + 1.0 / 512), fy = std::floor(t.dy() + 1.0 / 512);
    if (tlsMode != Mode::layered || !surface || !raster::drawable(c) || c.opacity() != 1 ||
        !t.isAffine() || !(std::abs(fx) < 1e6 && std::abs(fy) < 1e6)) {
        part(c);
        return;
    }
    // The picture depends on the transform's linear part and sub-pixel position; whole pixels
    // are the offset it is copied at.
    const QPoint offset{int(fx), int(fy)};
    QByteArray full = key;
    const double placement[6] = {t.m11(),
                                 t.m12(),
                                 t.m21(),
                                 t.m22(),
                                 std::round((t.dx() - fx) * 256),
                                 std::round((t.dy() - fy) * 256)};
    full.append(reinterpret_cast<const char*>(placement), sizeof placement);
    const QRect area = surface.clip.translated(-offset);

    Cache& k = cache();
    std::shared_ptr<const Layer> layer;
    {
        std::lock_guard lock(k.mutex);
        if (auto it = k.entries.find(full); it != k.entries.end()) {
            if (it->layer->covered.contains(area)) {
                it->lastUse = k.frame;
                layer = it->layer;
                ++k.hits;
            } else {
                k.drop(it); // moved beyond its margin: drawn anew
            }
        }
    }
    if (!layer) {
        layer = render(c, t, offset, area, part);
        std::lock_guard lock(k.mutex);
        if (auto it = k.entries.find(full); it != k.entries.end())
            k.drop(it);
        k.entries.insert(full, Entry{layer, k.frame});
        k.bytes += layer->bytes();
        ++k.made;
        // Over the bound, layers go at random rather than the least recently used: a peeking
        // head comes back to its layers in a long cycle, and with more of them than fit, dropping
        // the oldest would drop each one just before it is needed again.
        while (k.bytes > kMostBytes && k.entries.size() > 1) {
            k.seed ^= k.seed << 13;
            k.seed ^= k.seed >> 17;
            k.seed ^= k.seed << 5;
            auto victim =
                std::next(k.entries.begin(), qsizetype(k.seed % quint32(k.entries.size())));
            if (victim.key() == full)
                victim =
                    std::next(victim) == k.entries.end() ? k.entries.begin() : std::next(victim);
            k.drop(victim);
        }
    }
    composite(surface, *layer, offset);
}

Mode mode() {
    return tlsMode;
}

void setMode(Mode mode) {
    tlsMode = mode;
}

Scope::Scope(Mode mode)
    : previous(tlsMode) {
    tlsMode = mode;
}

Scope::~Scope() {
    tlsMode = previous;
}

Stats stats() {
    Cache& k = cache();
    std::lock_guard lock(k.mutex);
    return {k.bytes, int(k.entries.size()), k.hits, k.made};
}

void clear() {
    Cache& k = cache();
    std::lock_guard lock(k.mutex);
    k.entries.clear();
    k.bytes = 0;
}

void frameDone() {
    Cache& k = cache();
    std::lock_guard lock(k.mutex);
    ++k.frame;
    if (k.frame % 64 != 0)
        return;
    for (auto it = k.entries.begin(); it != k.entries.end();) {
        if (it->lastUse < k.frame - kIdleFrames) {
            k.bytes -= it->layer->bytes();
            it = k.entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace tillow::layers
