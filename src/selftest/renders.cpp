/*
 * Draws the sample pictures by handing painter callbacks to the image helpers, which supply the
 * canvas and the file. The callbacks share small helpers that draw at the painter's current
 * origin, so a caller moves the origin first and restores it afterwards. Still pictures use fixed
 * animation times, while the animation derives its time from the frame number. Target folders are
 * made before anything is written into them.
 */
#include "model/avatar.h"
#include "model/catalogue.h"
#include "model/gesture.h"
#include "render/avatar_renderer.h"
#include "render/painter.h"
#include "render/primitives.h"
#include "selftest/gif_writer.h"
#include "selftest/images.h"
#include "selftest/modes.h"

#include <QDir>

#include <array>

namespace tillow {

namespace {

// Six characters at 210 wide make up the 1260 width of both peeking pictures, so a change here
// means changing those widths too.
const std::array<const char*, 6> kPeekers{"human-0", "fox", "dragon", "bunny", "panda", "penguin"};

void fill(QPainter& c, int width, int height, const char* colour) {
    c.fillRect(QRectF(0, 0, width, height), rgb(colour));
}

void caption(QPainter& c, const QString& text, double x, double y, double size) {
    Painter(c, 0).text(text, x, y, size, rgb("564661"));
}

void draw(QPainter& c, const Avatar& avatar, double w, double h, Gesture g, double t) {
    AvatarRenderer::draw(avatar, c, QSizeF(w, h), g, t, false, false);
}

// One strip of peeking characters, 210 x 126 each, `y` from the top.
void peekStrip(QPainter& c, double y) {
    for (size_t i = 0; i < kPeekers.size(); ++i) {
        // Saving and restoring keeps each offset relative to the same origin; otherwise the
        // translations would add up.
        c.save();
        c.translate(210.0 * double(i), y);
        AvatarRenderer::drawPeek(Avatar::preset(kPeekers[i]), c, QSizeF(210, 126), 2.0, false);
        c.restore();
    }
}

} // namespace

void renderGallery(const QString& folderText) {
    const QDir folder(folderText);
    makeFolder(folderText);

    writePNG(folder.filePath("app-icon.png"), 1024, 1024, [](QPainter& c) {
        Painter(c, 0).material(rounded(20, 20, 984, 984, 220), rgb("E7DBED"), false);
        c.save();
        // Centres the 800-wide fox on the 1024 canvas: (1024 - 800) / 2 = 112.
        c.translate(112, 20);
        draw(c, Avatar::preset("fox"), 800, 920, Gesture::wave, 2.0);
        c.restore();
    });

    writePNG(folder.filePath("dock-peeking.png"), 1260, 210, [](QPainter& c) {
        fill(c, 1260, 210, "EEE8DE");
        peekStrip(c, 50);
    });

    // `n` selects both the heading from artStyles() and the style of the presets, so the two must
    // stay in the same order.
    for (int n = 0; n < 3; ++n) {
        writePNG(folder.filePath(QStringLiteral("characters-%1.png").arg(n)), 1600, 1500,
                 [n](QPainter& c) {
                     fill(c, 1600, 1500, "FAF8F3");
                     caption(c, QStringLiteral("Tillowmere  /  ") + artStyles()[n], 40, 25, 28);
                     const auto& list = characters();
                     for (qsizetype i = 0; i < list.size(); ++i) {
                         c.save();
                         // Four columns below a 70-high heading: character 5 lands at x = 400, y =
                         // 535. Three rows end at 70 + 3 * 465 = 1465, so a thirteenth character
                         // would fall almost wholly off the 1500-high sheet.
                         c.translate(double(i % 4) * 400, double(i / 4) * 465 + 70);
                         draw(c, Avatar::preset(list[i].id, n), 400, 440, Gesture::wave, 2.0);
                         caption(c, list[i].name, 85, 425, 16);
                         c.restore();
                     }
                 });
    }

    writePNG(folder.filePath("gesture-poses.png"), 1600, 1440, [](QPainter& c) {
        fill(c, 1600, 1440, "FAF8F3");
        const auto& gestures = allGestures();
        for (size_t i = 0; i < gestures.size(); ++i) {
            const Gesture g = gestures[i];
            c.save();
            // The 1600 x 1440 sheet has room for four columns and three rows, twelve poses in all.
            c.translate(double(i % 4) * 400, double(i / 4) * 480);
            draw(c, Avatar::preset("human-0"), 400, 450, g, g == Gesture::missyou ? 2.4 : 2.8);
            caption(c, title(g), 140, 441, 17);
            c.restore();
        }
    });

    const QString frames = folder.filePath("motion-frames");
    makeFolder(frames);
    GifWriter gif(folder.filePath("native-motion.gif"), 600, 460, 0);
    // The 66 frames step through 5.5 s of motion. At 8 hundredths each they play in 5.28 s,
    // slightly fast, because 1/12 s is 8.33 hundredths.
    for (int i = 0; i < 66; ++i) {
        const QImage frame = motionFrame(i);
        writePNG(QDir(frames).filePath(QString::asprintf("frame-%03d.png", i)), frame);
        // 1/12 s in the format's hundredths.
        gif.addFrame(frame, 8);
    }
    gif.finish();
}

QImage motionFrame(int index) {
    const Avatar fox = Avatar::preset("fox");
    const Avatar plush = Avatar::preset("human-0", 2);
    // Dividing by 12.0 keeps the fraction: frame 30 is 2.5 s, and both characters share that time.
    const double t = index / 12.0;
    return makeImage(600, 460, [&](QPainter& c) {
        fill(c, 600, 460, "FAF8F3");
        c.save();
        draw(c, fox, 300, 420, Gesture::wave, t);
        c.restore();
        c.save();
        c.translate(300, 0);
        draw(c, plush, 300, 420, Gesture::loveyou, t);
        c.restore();
        caption(c, QString::fromUtf8("Native articulated motion \u00B7 hello & hand heart"), 100,
                430, 14);
    });
}

void renderWebAssets(const QString& folderText) {
    const QDir folder(folderText);
    makeFolder(folderText);
    for (const Character& character : characters())
        writePNG(folder.filePath(character.id + ".png"), 400, 460, [&](QPainter& c) {
            draw(c, Avatar::preset(character.id), 400, 460, Gesture::wave, 2.0);
        });
    for (Gesture g : {Gesture::wave, Gesture::hug, Gesture::coffee, Gesture::goodnight})
        writePNG(folder.filePath("fox-" + rawValue(g) + ".png"), 400, 460,
                 [g](QPainter& c) { draw(c, Avatar::preset("fox"), 400, 460, g, 2.8); });
    // The canvas is exactly one strip high, so the strip starts at 0 instead of the 50 used in the
    // gallery.
    writePNG(folder.filePath("peeking.png"), 1260, 126, [](QPainter& c) { peekStrip(c, 0); });
}

} // namespace tillow
