#include "studio/character_view.h"
#include "studio/symbols.h"
#include "studio_fixture.h"

#include <QPainter>

namespace tillow::test {
namespace {

using SharpnessTest = StudioTest;

// `top` over the window's paper, as the window shows it.
QImage overPaper(const QImage& top) {
    QImage image(top.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFA, 0xF8, 0xF3));
    QPainter p(&image);
    p.drawImage(0, 0, top);
    return image;
}

// The largest difference of any colour channel between the two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 256;
    int most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// Symbols and characters reach the screen pixel for pixel as drawn at the device pixel ratio,
// never scaled up from a smaller picture. Run once as is and once at a scale factor of 2.
TEST_F(SharpnessTest, SymbolsAndCharactersAreDrawnAtTheDevicePixelRatio) {
    QQuickItem* host = showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Item {
            width: 300; height: 200
            Symbol { objectName: "symbol"; x: 20; y: 20; name: "heart.circle.fill"; size: 27; color: Theme.wordmarkHeart }
            AvatarCanvas { objectName: "canvas"; x: 80; y: 20; width: 135; height: 155; animated: false }
        })",
                               QSize(300, 200));
    ASSERT_TRUE(host);
    const qreal dpr = window->effectiveDevicePixelRatio();
    if (qEnvironmentVariableIsSet("TM_EXPECT_DPR")) {
        ASSERT_EQ(dpr, qEnvironmentVariable("TM_EXPECT_DPR").toDouble());
    }
    const QImage shot = screenshot(QStringLiteral("sharpness"));
    ASSERT_EQ(shot.size(), QSize(300, 200) * dpr);

    const QImage symbol = Symbols::render(QStringLiteral("heart.circle.fill"),
                                          QColor(0xB5, 0xA1, 0xBE), QSize(27, 27) * dpr);
    EXPECT_LE(
        largestDifference(shot.copy(QRect(QPoint(20, 20) * dpr, symbol.size())), overPaper(symbol)),
        2);

    auto* canvas = qobject_cast<CharacterView*>(item("canvas"));
    QImage character = canvas->frame(dpr);
    character.setDevicePixelRatio(1);
    EXPECT_LE(largestDifference(shot.copy(QRect(QPoint(80, 20) * dpr, character.size())),
                                overPaper(character)),
              2);
}

} // namespace
} // namespace tillow::test
