/*
 * Checks that systemFont gives a distinct face for each listed weight of three font designs. The
 * style name Qt resolves must match the table, and the same line of text, drawn by ink, must get
 * measurably darker from one weight to the next.
 */
#include "render/fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace tillow {
namespace {

// The ink of one line of text: the sum of its coverage.
double ink(const QFont& font) {
    QImage image(640, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    // The y of 34 is the baseline, leaving room for ascenders above and descenders below in the 48
    // rows.
    p.drawText(QPointF(4, 34), QStringLiteral("Find your little you. MADE TO MOVE"));
    p.end();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(line[x]);
    }
    return sum;
}

TEST(Fonts, EveryNamedWeightHasAFaceOfItsOwn) {
    struct Case {
        FontDesign design;
        std::vector<std::pair<QFont::Weight, const char*>> weights;
    };
    const Case cases[] = {
        {FontDesign::serif,
         {{QFont::Normal, "Regular"},
          {QFont::Medium, "Medium"},
          {QFont::DemiBold, "SemiBold"},
          {QFont::Bold, "Bold"}}},
        {FontDesign::rounded,
         {{QFont::Normal, "Regular"}, {QFont::DemiBold, "SemiBold"}, {QFont::Bold, "Bold"}}},
        {FontDesign::standard,
         {{QFont::Normal, "Regular"}, {QFont::Medium, "Medium"}, {QFont::DemiBold, "Semi Bold"}}},
    };
    for (const Case& c : cases) {
        // Starts again for each design, so the first weight only has to leave some ink.
        double lighter = 0;
        for (const auto& [weight, style] : c.weights) {
            const QFont font = systemFont(24, weight, c.design);
            EXPECT_EQ(QFontInfo(font).styleName().toStdString(), style)
                << fontFamily(c.design, weight).toStdString();
            // Each step darkens the same line: no weight falls back on its neighbour's face.
            const double drawn = ink(font);
            // After a sum of 100000 the next weight needs more than 104000; a repeated face would
            // give the same sum and fail.
            EXPECT_GT(drawn, lighter * 1.04) << fontFamily(c.design).toStdString() << " " << style;
            lighter = drawn;
        }
    }
}

} // namespace
} // namespace tillow
