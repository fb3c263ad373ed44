#include "render/avatar_renderer.h"
#include "render/layers.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace tillow;

namespace {

struct Drawing {
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    double dpr = 1;
    bool onPoolThread = false; // the caller is a pool thread
    layers::Mode mode = layers::Mode::layered;
    QRect clip;

    static Drawing at(double dpr, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
        Drawing d;
        d.dpr = dpr;
        d.format = format;
        return d;
    }
};

// A frame at the companion size in device pixels, premultiplied.
QImage drawn(const Avatar& avatar, Gesture gesture, double time, const Drawing& how = {}) {
    QImage image(int(300 * how.dpr), int(345 * how.dpr), how.format);
    image.setDevicePixelRatio(how.dpr);
    image.fill(Qt::transparent);
    auto draw = [&] {
        const layers::Scope scope(how.mode);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        if (!how.clip.isNull())
            c.setClipRect(how.clip);
        AvatarRenderer::draw(avatar, c, QSizeF(300, 345), gesture, time);
    };
    if (how.onPoolThread) {
        QSemaphore done;
        QThreadPool::globalInstance()->start([&] {
            draw();
            done.release();
        });
        done.acquire();
    } else {
        draw();
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Drawn straight into a premultiplied image, a frame is Qt's own picture (an image of another
// format takes Qt's path) up to antialiasing: outlines may move by a fraction of a pixel and
// the plush seam's dashes by a little along the edge.
TEST(DirectDrawing, SamePictureAsQt) {
    for (const char* id : {"fox", "cat", "penguin", "human-0", "human-4"})
        for (int style = 0; style < 3; ++style)
            for (const auto& [gesture, time] :
                 {std::pair{Gesture::wave, 0.4}, {Gesture::confetti, 2.7}, {Gesture::missyou, 2.6}})
                for (const double dpr : {1.0, 2.0}) {
                    const Avatar avatar = Avatar::preset(QString::fromLatin1(id), style);
                    const test::Difference d = test::compare(
                        drawn(avatar, gesture, time, Drawing::at(dpr)),
                        drawn(avatar, gesture, time, Drawing::at(dpr, QImage::Format_ARGB32)));
                    SCOPED_TRACE(testing::Message()
                                 << id << " style " << style << " "
                                 << rawValue(gesture).toStdString() << " dpr " << dpr);
                    EXPECT_LT(d.mean, style == 2 ? 1.5 : 0.6);
                    EXPECT_LT(d.farShare, style == 2 ? 0.02 : 0.002);
                }
}

// A frame is the same picture whichever thread draws it, also when frames of characters that
// share the figures' constant paths are drawn on several threads at once.
TEST(DirectDrawing, SamePictureOnAnyThread) {
    Drawing everySurface;
    everySurface.mode = layers::Mode::everySurface;
    Drawing onPool;
    onPool.onPoolThread = true;
    onPool.mode = layers::Mode::everySurface;
    std::vector<std::pair<Avatar, QImage>> alone;
    for (const char* id : {"fox", "cat", "human-0", "human-3"})
        for (int style = 0; style < 3; ++style) {
            const Avatar avatar = Avatar::preset(QString::fromLatin1(id), style);
            const QImage image = drawn(avatar, Gesture::wave, 1.3, everySurface);
            EXPECT_EQ(test::compare(image, drawn(avatar, Gesture::wave, 1.3, onPool)).largest, 0)
                << id << " style " << style;
            alone.emplace_back(avatar, image);
        }
    std::vector<QImage> together(alone.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < alone.size(); ++i)
        threads.emplace_back(
            [&, i] { together[i] = drawn(alone[i].first, Gesture::wave, 1.3, onPool); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(test::compare(alone[i].second, together[i]).largest, 0) << i;
}

// A caller's clip keeps every band and every direct fill inside it.
TEST(DirectDrawing, CallerClipIsKept) {
    const Avatar avatar = Avatar::preset(QStringLiteral("human-2"), 1);
    const QRect clip(60, 80, 150, 170);
    const QImage whole = drawn(avatar, Gesture::highfive, 2);
    Drawing inside;
    inside.clip = clip;
    const QImage clipped = drawn(avatar, Gesture::highfive, 2, inside);
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb expected = clip.contains(x, y) ? whole.pixel(x, y) : 0;
            ASSERT_EQ(clipped.pixel(x, y), expected) << x << ", " << y;
        }
}
