/*
 * Draws each catalogue character, plus two extra ids, in three styles, every gesture and three
 * times, and checks the painter's state after each frame. PainterState takes a copy of that state
 * before the call and is compared with a fresh copy afterwards, while WarningTrap gathers Qt's
 * warnings over the whole run and is read once at the end. A second test draws the same confetti
 * frame twice and expects equal images.
 */
#include "model/catalogue.h"
#include "render/avatar_renderer.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QPainterPath>

using namespace tillow;

namespace {

// Everything about a QPainter that a drawing call might leave changed.
struct PainterState {
    QTransform transform;
    double opacity;
    bool clipping;
    QPainterPath clip;
    QPen pen;
    QBrush brush;
    QPainter::CompositionMode composition;
    QPainter::RenderHints hints;
    QFont font;
    QPointF brushOrigin;
    Qt::BGMode background;

    explicit PainterState(const QPainter& c)
        : transform(c.transform())
        , opacity(c.opacity())
        , clipping(c.hasClipping())
        , clip(c.clipPath())
        , pen(c.pen())
        , brush(c.brush())
        , composition(c.compositionMode())
        , hints(c.renderHints())
        , font(c.font())
        , brushOrigin(c.brushOrigin())
        , background(c.backgroundMode()) {}

    bool operator==(const PainterState& o) const {
        return transform == o.transform && opacity == o.opacity && clipping == o.clipping &&
               clip == o.clip && pen == o.pen && brush == o.brush && composition == o.composition &&
               hints == o.hints && font == o.font && brushOrigin == o.brushOrigin &&
               background == o.background;
    }
};

// Collects every Qt warning issued while drawing (unbalanced save/restore, bad coordinates...).
struct WarningTrap {
    // Static because Qt's handler is a plain function pointer: the lambda can capture nothing, so
    // it reaches the list this way. Two traps alive at once would share and overwrite both fields.
    static inline QStringList messages;
    static inline QtMessageHandler previous = nullptr;
    WarningTrap() {
        messages.clear();
        // Installing returns the handler that was active, which the destructor puts back. Until
        // then messages are not passed on to it.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    messages << text;
            });
    }
    ~WarningTrap() { qInstallMessageHandler(previous); }
};

QStringList everyCharacter() {
    QStringList ids;
    for (const Character& ch : characters())
        ids << ch.id;
    ids << QStringLiteral("foxx") << QStringLiteral("human-x");
    return ids;
}

TEST(EveryFrame, DrawsAndLeavesThePainterAsItFoundIt) {
    const QStringList ids = everyCharacter();
    // Twelve catalogue ids plus the two added by hand; a shorter list would let the loops pass
    // having drawn little.
    ASSERT_GE(ids.size(), 14);
    QImage image(300, 345, QImage::Format_ARGB32_Premultiplied);
    WarningTrap trap;
    for (const QString& id : ids)
        for (qint64 style : {0, 1, 2}) {
            const Avatar avatar = Avatar::preset(id, style);
            for (Gesture g : allGestures())
                for (double t : {0.4, 1.9, 5.3}) {
                    SCOPED_TRACE(QStringLiteral("%1 style %2 %3 at %4")
                                     .arg(id)
                                     .arg(style)
                                     .arg(rawValue(g))
                                     .arg(t)
                                     .toStdString());
                    // The image is reused, so ink left from the previous frame would satisfy the
                    // pixel check below.
                    image.fill(Qt::transparent);
                    QPainter c(&image);
                    // A caller's state that the frame must neither rely on nor disturb.
                    c.translate(3, 4);
                    c.setOpacity(0.9);
                    c.setClipRect(QRectF(1, 1, 290, 330));
                    c.setPen(QPen(Qt::red, 3, Qt::DashLine));
                    c.setBrush(Qt::blue);
                    c.setRenderHint(QPainter::Antialiasing);
                    const PainterState before(c);
                    // Reduced motion is on for the middle time only, so both modes run for each
                    // gesture.
                    AvatarRenderer::draw(avatar, c, QSizeF(290, 330), g, t, t == 1.9);
                    ASSERT_TRUE(PainterState(c) == before);
                    if (g == Gesture::idle) {
                        AvatarRenderer::drawPeek(avatar, c, QSizeF(210, 126), t, t == 1.9);
                        ASSERT_TRUE(PainterState(c) == before);
                    }
                    c.end();
                    // Size 290 x 330 fits the 400 x 460 design at 330 / 460 = 0.717, so this pixel
                    // is near design point (203, 301), on the torso. It lies below the 126-point
                    // peek panel, which therefore cannot supply the ink.
                    ASSERT_GT(qAlpha(image.pixel(150, 220)), 0);
                }
        }
    EXPECT_TRUE(trap.messages.isEmpty()) << trap.messages.join('\n').toStdString();
}

TEST(EveryFrame, SameArgumentsSamePicture) {
    for (const char* id : {"dragon", "human-3"}) {
        const Avatar avatar = Avatar::preset(id, 2);
        EXPECT_EQ(test::frame(avatar, Gesture::confetti, 2.2),
                  test::frame(avatar, Gesture::confetti, 2.2));
    }
}

} // namespace
