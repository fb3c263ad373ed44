#include "render/avatar_renderer.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

using namespace tillow;

namespace {

Avatar person(const QString& id, QMap<QString, QString> traits = {}) {
    Avatar avatar;
    avatar.character = id;
    avatar.traits = std::move(traits);
    return avatar;
}

// One frame at scale 1 in the rest pose: design points are pixels.
QImage frame(const Avatar& avatar) {
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    AvatarRenderer::draw(avatar, painter, QSizeF(400, 460), Gesture::idle, 0, true);
    painter.end();
    return image;
}

testing::AssertionResult near(const QImage& image, int x, int y, const char* hex,
                              int tolerance = 10) {
    return test::opaqueNear(image, x, y, hex, tolerance);
}

} // namespace

TEST(HumanFigure, SkinToneFillsTheFace) {
    const struct {
        const char* tone;
        const char* skin;
    } rows[] = {
        {"Very fair", "F8DFD0"}, {"Fair", "EDC6AA"}, {"Medium", "D9A379"}, {"Wheatish", "C38B5E"},
        {"Brown", "965F3C"},     {"Dark", "583525"}, {"medium", "D9A379"}, {"Olive", "D9A379"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tone);
        const QImage image = frame(person("human-0", {{"skinTone", row.tone}}));
        EXPECT_TRUE(near(image, 200, 150, row.skin)); // between the eyes, below any hair
    }
}

TEST(HumanFigure, EmptyTraitsDrawTheDefaults) {
    const QImage image = frame(person("human-0"));
    EXPECT_TRUE(near(image, 200, 150, "D9A379"));
    EXPECT_TRUE(near(image, 200, 96, "30282C"));      // "None" is not "Bald": a straight fringe
    EXPECT_EQ(image.pixelColor(115, 185).alpha(), 0); // no back hair
    EXPECT_TRUE(near(image, 162, 163, "492F24", 14)); // iris beside the pupil
}

TEST(HumanFigure, OutfitAndTrousersFollowTheId) {
    const struct {
        const char* id;
        const char* outfit;
        const char* trousers;
    } rows[] = {
        {"human-0", "B39BCB", "E7D7BA"}, {"human-1", "95A17D", "E7D7BA"},
        {"human-2", "EBA98C", "879FBB"}, {"human-5", "E4BF72", "E7D7BA"},
        {"human-8", "E4BF72", "E7D7BA"}, {"human-x", "B39BCB", "E7D7BA"},
        {"human-", "B39BCB", "E7D7BA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const QImage image = frame(person(row.id));
        EXPECT_TRUE(near(image, 195, 283, row.outfit));
        EXPECT_TRUE(near(image, 178, 352, row.trousers));
        EXPECT_TRUE(near(image, 222, 352, row.trousers));
    }
}

TEST(HumanFigure, HairStyles) {
    const struct {
        const char* style;
        bool fringe;   // hair over the forehead at (200, 100)
        bool backHair; // beside the left ear at (115, 185)
    } rows[] = {
        {"Bald", false, false},        {"Short straight", true, false},
        {"Long straight", true, true}, {"Tied up (bun/ponytail/braid)", true, true},
        {"Long curly", false, true}, // a ring of curls leaves the forehead bare
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        const QImage image = frame(person("human-0", {{"hairStyle", row.style}}));
        // Dark surfaces take their highlight strongly, hence the wide tolerance for hair.
        EXPECT_TRUE(near(image, 200, 100, row.fringe ? "30282C" : "D9A379", row.fringe ? 48 : 24));
        if (row.backHair)
            EXPECT_TRUE(near(image, 115, 185, "30282C", 48));
        else
            EXPECT_EQ(image.pixelColor(115, 185).alpha(), 0);
    }
    // Only a tied style has the bun, with its lavender tie over the fringe.
    EXPECT_TRUE(near(frame(person("human-0", {{"hairStyle", "Tied up (bun/ponytail/braid)"}})), 265,
                     113, "AD91CC"));
    EXPECT_TRUE(
        near(frame(person("human-0", {{"hairStyle", "Short straight"}})), 265, 113, "30282C", 48));
}

TEST(HumanFigure, CoveringHeadwearHidesEveryHairStyle) {
    for (const char* cover : {"Hijab", "Turban"}) {
        SCOPED_TRACE(cover);
        const QImage bald = frame(person("human-3", {{"headwear", cover}, {"hairStyle", "Bald"}}));
        for (const char* style : {"Long curly", "Tied up (bun/ponytail/braid)", "Short straight"})
            EXPECT_EQ(frame(person("human-3", {{"headwear", cover}, {"hairStyle", style}})), bald)
                << style;
    }
    const QImage hijab = frame(person("human-3", {{"headwear", "Hijab"}}));
    EXPECT_TRUE(near(hijab, 115, 215, "BA9ABD")); // the drape behind the head
    EXPECT_TRUE(near(hijab, 200, 82, "BA9ABD"));  // the front frame over the forehead
}

TEST(HumanFigure, Eyewear) {
    const QImage glasses = frame(person("human-0", {{"eyewear", "Glasses"}}));
    const QImage sunglasses = frame(person("human-0", {{"eyewear", "Sunglasses"}}));
    for (const QImage* image : {&glasses, &sunglasses}) {
        EXPECT_TRUE(near(*image, 147, 161, "D7B873", 16)); // the same gold rims
        EXPECT_TRUE(near(*image, 253, 161, "D7B873", 16));
    }
    EXPECT_TRUE(near(sunglasses, 170, 166, "34343F"));
    EXPECT_TRUE(near(sunglasses, 230, 166, "34343F"));
    EXPECT_TRUE(near(glasses, 170, 166, "251B22")); // the pupil shows through plain lenses
}

TEST(HumanFigure, FacialHair) {
    const QImage beard = frame(person("human-1", {{"facialHair", "Full beard"}}));
    const QImage mustache = frame(person("human-1", {{"facialHair", "Mustache"}}));
    const QImage none = frame(person("human-1"));
    // Below the lips' patch only a full beard covers the chin.
    EXPECT_TRUE(near(beard, 200, 221, "30282C", 48));
    EXPECT_TRUE(near(mustache, 200, 221, "D9A379", 24));
    // Beside the mouth both beard and mustache draw the mustache.
    EXPECT_TRUE(near(beard, 180, 192, "30282C", 48));
    EXPECT_TRUE(near(mustache, 180, 192, "30282C", 48));
    EXPECT_TRUE(near(none, 180, 192, "D9A379"));
}

TEST(HumanFigure, YoungHeadIsLargerButNotTheBody) {
    const QImage adult = frame(person("human-0"));
    const QImage young = frame(person("human-0", {{"ageLook", "Young"}}));
    // The left ear reaches further out.
    EXPECT_EQ(adult.pixelColor(117, 178).alpha(), 0);
    EXPECT_TRUE(near(young, 117, 178, "D9A379", 16));
    // Legs, torso and shoes are where they were.
    const QRect body(0, 300, 400, 160);
    EXPECT_EQ(young.copy(body), adult.copy(body));
}

TEST(HumanFigure, RestoresThePainterState) {
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(3, 4);
    painter.setOpacity(0.8);
    const QTransform before = painter.transform();
    Painter p(painter, 2);
    Pose pose = Pose::sample(Gesture::blanket, 2.5, false);
    const Avatar everything = person("human-4", {{"hairStyle", "Tied up (bun/ponytail/braid)"},
                                                 {"facialHair", "Stubble"},
                                                 {"ageLook", "Young"},
                                                 {"eyewear", "Sunglasses"},
                                                 {"earrings", "Hoops"},
                                                 {"headwear", "Cap"}});
    AvatarRenderer::human(everything, p, pose, 2.5);
    EXPECT_EQ(painter.transform(), before);
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.8);
    EXPECT_FALSE(painter.hasClipping());
}
