#pragma once

#include "render/avatar_renderer.h"
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tillow::test {

// A transparent design-size (or other) image drawn by `paint`.
inline QImage canvas(const std::function<void(QPainter&)>& paint, int w = 400, int h = 460) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return image;
}

inline QImage frame(const Avatar& avatar, Gesture gesture, double time, bool reduced = false,
                    int w = 400, int h = 460) {
    return canvas(
        [&](QPainter& c) { AvatarRenderer::draw(avatar, c, QSizeF(w, h), gesture, time, reduced); },
        w, h);
}

// Unpremultiplied colour of a pixel.
inline QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Opaque and within `tolerance` (0..255 per channel) of `expected`.
inline bool near(const QColor& actual, const QColor& expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// The pixel at (x, y) is opaque and within `tolerance` of the colour `hex`. Surfaces are shaded,
// so a point near the middle of a shape is close to, not equal to, its base.
inline testing::AssertionResult opaqueNear(const QImage& image, int x, int y, const char* hex,
                                           int tolerance = 10) {
    const QColor actual = image.pixelColor(x, y);
    const QColor expected = rgb(hex);
    const int d = std::max({std::abs(actual.red() - expected.red()),
                            std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue())});
    if (actual.alpha() == 255 && d <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "at (" << x << ", " << y << ") " << actual.name(QColor::HexArgb).toStdString()
           << ", expected " << hex;
}

// Per pixel, the largest difference of its four channels (premultiplied, 0..255): their mean,
// the share of pixels more than 24 apart and the largest. Images of one size and format.
struct Difference {
    double mean = 0;     // per pixel, largest channel difference, 0..255
    double farShare = 0; // share of pixels more than 24 apart
    int largest = 0;
};

inline Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    long far = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            int m = 0;
            for (int shift = 0; shift < 32; shift += 8)
                m = std::max(m, std::abs(int((p[x] >> shift) & 255) - int((q[x] >> shift) & 255)));
            sum += m;
            far += m > 24;
            d.largest = std::max(d.largest, m);
        }
    }
    const double count = double(a.width()) * a.height();
    d.mean = sum / count;
    d.farShare = far / count;
    return d;
}

} // namespace tillow::test
