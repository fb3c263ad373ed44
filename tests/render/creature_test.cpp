#include "render/avatar_renderer.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

using namespace tillow;

namespace {

Avatar animal(const QString& id) {
    Avatar avatar;
    avatar.character = id;
    return avatar;
}

// One frame at scale 1 in the rest pose: design points are pixels. The creature's own motion
// still follows the time.
QImage frame(const Avatar& avatar, double time = 0) {
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    AvatarRenderer::draw(avatar, painter, QSizeF(400, 460), Gesture::idle, time, true);
    painter.end();
    return image;
}

// Opaque and close to `hex` at `at`; dark surfaces take their highlight strongly and need a
// wider tolerance.
testing::AssertionResult near(const QImage& image, QPoint at, const char* hex, int tolerance = 10) {
    return test::opaqueNear(image, at.x(), at.y(), hex, tolerance);
}

int toleranceFor(const char* hex) {
    return rgb(hex).lightness() < 100 ? 48 : 12;
}

} // namespace

TEST(Creature, ColoursAndParts) {
    const QPoint belly(188, 300), foot(166, 383), paw(134, 311), nose(200, 200), mouth(200, 225);
    const char* tongue = "E89993";
    const struct {
        const char* id;
        const char* belly; // or the cat's sweater
        const char* foot;
        const char* paw;
        const char* nose;  // or the penguin's beak, or the dragon's face between its nostrils
        const char* mouth; // the tongue of the pose's open smile, or the face below a fixed mouth
    } rows[] = {
        {"fox", "FFF0D9", "77503B", "ED933F", "523C32", tongue},
        {"cat", "9AA97F", "FFF0D9", "FFF0D9", "ECA8A5", tongue},
        {"dragon", "FFF0D9", "A3C694", "A3C694", "A3C694", tongue},
        {"bunny", "FFF0D9", "F4E6D8", "F4E6D8", "ECA8A5", "F4E6D8"},
        {"panda", "FFF0D9", "494044", "494044", "523C32", "F3E9DC"},
        {"penguin", "FFF0D9", "EEB349", "88B0D3", "F0B047", "FFF0D9"},
        {"Fox", "FFF0D9", "ED933F", "ED933F", "523C32", tongue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const QImage image = frame(animal(row.id));
        EXPECT_TRUE(near(image, belly, row.belly));
        EXPECT_TRUE(near(image, foot, row.foot, toleranceFor(row.foot)));
        EXPECT_TRUE(near(image, paw, row.paw, toleranceFor(row.paw)));
        EXPECT_TRUE(near(image, nose, row.nose, toleranceFor(row.nose)));
        EXPECT_TRUE(near(image, mouth, row.mouth, row.mouth == tongue ? 2 : 12));
    }
}

TEST(Creature, OwnParts) {
    const QImage cat = frame(animal("cat"));
    EXPECT_TRUE(near(cat, {131, 290}, "9AA97F", 16)); // green sleeves
    EXPECT_EQ(cat.pixelColor(285, 256).alpha(), 0);   // no wings

    const QImage dragon = frame(animal("dragon"));
    EXPECT_TRUE(near(dragon, {285, 256}, "BDA4CE"));
    EXPECT_TRUE(near(dragon, {115, 256}, "BDA4CE")); // mirrored

    const QImage panda = frame(animal("panda"));
    EXPECT_TRUE(near(panda, {135, 100}, "494044", 48)); // dark ears
    EXPECT_TRUE(near(panda, {157, 179}, "494044", 48)); // eye patch around the eye's edge
    EXPECT_TRUE(near(panda, {200, 270}, "9AA97F"));     // green bow

    const QImage penguin = frame(animal("penguin"));
    EXPECT_TRUE(near(penguin, {197, 259}, "EFA98F")); // its own scarf colour
    EXPECT_TRUE(near(frame(animal("fox")), {197, 259}, "AD91CC"));
    EXPECT_EQ(penguin.pixelColor(134, 100).alpha(), 0); // no ears
}

TEST(Creature, OwnMotionFollowsTheTime) {
    // Tails, wings, bunny ears and scarf ends swing; the panda and an unknown id have none of them.
    const struct {
        const char* id;
        bool moves;
    } rows[] = {{"fox", true},    {"cat", true},     {"dragon", true}, {"bunny", true},
                {"panda", false}, {"penguin", true}, {"Fox", false}};
    for (const auto& row : rows)
        EXPECT_EQ(frame(animal(row.id), 0) != frame(animal(row.id), 0.7), row.moves) << row.id;
}

TEST(Creature, RestoresThePainterState) {
    for (const char* id : {"fox", "cat", "dragon", "bunny", "panda", "penguin", "other"}) {
        QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(3, 4);
        painter.setOpacity(0.8);
        const QTransform before = painter.transform();
        Painter p(painter, 2);
        AvatarRenderer::creature(animal(id), p, Pose::sample(Gesture::blanket, 2.5, false), 1.3);
        EXPECT_EQ(painter.transform(), before) << id;
        EXPECT_DOUBLE_EQ(painter.opacity(), 0.8) << id;
        EXPECT_FALSE(painter.hasClipping()) << id;
    }
}
