#include "render/avatar_renderer.h"
#include "render/layers.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <iterator>

using namespace tillow;

namespace {

struct Case {
    const char* id;
    Gesture gesture;
    double time;
};

// A companion-size frame (or a peek when `peek`) at `ratio`, drawn in `mode`.
QImage drawnAs(layers::Mode mode, const Avatar& avatar, const Case& c, bool peek, int ratio) {
    const layers::Scope scope(mode);
    QImage image(peek ? QSize(210, 126) * ratio : QSize(300, 345) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (peek)
        AvatarRenderer::drawPeek(avatar, p, QSizeF(210, 126), c.time);
    else
        AvatarRenderer::draw(avatar, p, QSizeF(300, 345), c.gesture, c.time);
    return image;
}

// Creatures with and without their own motion, a long-haired and a short-haired person; held
// poses, a lean that holds, the blanket, moving hands, effects, blinks.
const Case kCases[] = {
    {"fox", Gesture::idle, 1.1},
    {"cat", Gesture::wave, 1.3},
    {"bunny", Gesture::hug, 3.0},
    {"dragon", Gesture::highfive, 2.2},
    {"panda", Gesture::blanket, 2.5},
    {"penguin", Gesture::confetti, 3.4},
    {"human-0", Gesture::poke, 0.3},
    {"human-1", Gesture::goodnight, 4.47},
    {"human-3", Gesture::loveyou, 2.8},
    {"human-5", Gesture::blanket, 3.9},
    // Blinks over a held head: a peek, and a held gesture.
    {"human-0", Gesture::idle, 4.44},
    {"bunny", Gesture::wave, 4.47},
};

} // namespace

// A layer is the run of surfaces drawn onto a clear image at the frame's sub-pixel place: over
// the frame it gives what drawing them gives, up to rounding, whether it was just made or comes
// from the cache; the motion in eighths of a pixel keeps the picture within half a level, on
// average, of the motion as sampled.
TEST(Layers, GiveThePictureOfEverySurfaceDrawn) {
    for (const bool peek : {false, true})
        for (const int ratio : {1, 2})
            for (int style = 0; style < 3; ++style) {
                double meanFromExact = 0;
                for (const Case& c : kCases) {
                    SCOPED_TRACE(testing::Message()
                                 << c.id << " style " << style << " "
                                 << rawValue(c.gesture).toStdString() << " " << c.time
                                 << (peek ? " peek" : "") << " ratio " << ratio);
                    const Avatar avatar = Avatar::preset(QString::fromLatin1(c.id), style);
                    layers::clear();
                    const QImage made = drawnAs(layers::Mode::layered, avatar, c, peek, ratio);
                    const QImage cached = drawnAs(layers::Mode::layered, avatar, c, peek, ratio);
                    EXPECT_EQ(test::compare(made, cached).largest, 0);
                    const QImage eighth =
                        drawnAs(layers::Mode::everySurfaceEighthPixels, avatar, c, peek, ratio);
                    EXPECT_LE(test::compare(cached, eighth).largest, 3);
                    meanFromExact += test::compare(cached, drawnAs(layers::Mode::everySurface,
                                                                   avatar, c, peek, ratio))
                                         .mean /
                                     std::size(kCases);
                }
                EXPECT_LT(meanFromExact, 0.5)
                    << "style " << style << (peek ? " peek" : "") << " ratio " << ratio;
            }
    EXPECT_GT(layers::stats().hits, 0);
}

// Layers of an avatar no longer drawn are dropped after a while, and all layers together stay
// within their bound however many sizes are drawn.
TEST(Layers, AreDroppedWhenUnusedAndBounded) {
    const Avatar fox = Avatar::preset(QStringLiteral("fox"), 2);
    const Avatar cat = Avatar::preset(QStringLiteral("cat"), 1);
    auto frames = [](const Avatar& avatar, int count) {
        for (int i = 0; i < count; ++i)
            drawnAs(layers::Mode::layered, avatar, {"", Gesture::idle, i / 30.0}, true, 1);
    };
    layers::clear();
    frames(cat, int(layers::kIdleFrames) + 100);
    const int catOnly = layers::stats().layers;
    EXPECT_GT(catOnly, 0);
    layers::clear();
    frames(fox, 40);
    EXPECT_GT(layers::stats().layers, 0);
    frames(cat, int(layers::kIdleFrames) + 100);
    EXPECT_EQ(layers::stats().layers, catOnly);

    layers::clear();
    for (int size = 0; size < 12; ++size)
        for (const double t : {0.2, 0.5, 0.8}) {
            const int w = 1200 + 40 * size, h = w * 460 / 400;
            test::canvas(
                [&](QPainter& p) {
                    AvatarRenderer::draw(fox, p, QSizeF(w, h), Gesture::blanket, 2 + t);
                },
                w, h);
        }
    EXPECT_LE(layers::stats().bytes, layers::kMostBytes);
    layers::clear();
}
