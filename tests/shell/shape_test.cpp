#include "shell/x11_desktop.h"

#include <gtest/gtest.h>

#include <QImage>

#include <tuple>

namespace tillow {
namespace {

using Rect = std::tuple<int, int, int, int>;

std::vector<Rect> rects(const AlphaShape& shape) {
    std::vector<Rect> out;
    for (const xcb_rectangle_t& r : shape.rectangles())
        out.emplace_back(r.x, r.y, r.width, r.height);
    return out;
}

// Rows drawn with '#' for alpha 255, '+' for 128, '-' for 127 and '.' for nothing.
QImage frame(std::initializer_list<const char*> rows) {
    const int w = int(strlen(*rows.begin()));
    QImage image(w, int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    int y = 0;
    for (const char* row : rows) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y++));
        for (int x = 0; x < w; ++x) {
            const int alpha = row[x] == '#' ? 255 : row[x] == '+' ? 128 : row[x] == '-' ? 127 : 0;
            line[x] = quint32(alpha) << 24 | quint32(alpha / 2) << 8;
        }
    }
    return image;
}

TEST(AlphaShapeTest, HalfCoveredPixelsMakeBandsOfEqualRows) {
    AlphaShape shape;
    // Wider than eight pixels, so that the blocks and the pixels after them both count.
    const QImage first =
        frame({"..##+-....###", "..##+-....###", ".............", "#-----------+"});
    EXPECT_EQ(shape.read(first), 13 * 4);
    EXPECT_EQ(rects(shape),
              (std::vector<Rect>{{2, 0, 3, 2}, {10, 0, 3, 2}, {0, 3, 1, 1}, {12, 3, 1, 1}}));
    shape.keep();
    EXPECT_EQ(shape.read(first), 0);
    // One pixel gained and one lost against the kept shape.
    EXPECT_EQ(
        shape.read(frame({"..####....###", "...#+-....###", ".............", "#-----------+"})), 2);
    shape.keep();
    EXPECT_EQ(rects(shape), (std::vector<Rect>{{2, 0, 4, 1},
                                               {10, 0, 3, 1},
                                               {3, 1, 2, 1},
                                               {10, 1, 3, 1},
                                               {0, 3, 1, 1},
                                               {12, 3, 1, 1}}));
    // Another size, or a shape forgotten, differs everywhere.
    EXPECT_EQ(shape.read(frame({"##", "##"})), 4);
    EXPECT_EQ(rects(shape), (std::vector<Rect>{{0, 0, 2, 2}}));
    shape.keep();
    shape.clear();
    EXPECT_EQ(shape.read(frame({"..", ".."})), 4);
    EXPECT_TRUE(shape.rectangles().empty());
}

} // namespace
} // namespace tillow
