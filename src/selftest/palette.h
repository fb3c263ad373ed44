#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace tillow {

// An opaque picture in at most 256 colours: the palette (0xRRGGBB) and one index per pixel.
struct IndexedImage {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices; // row by row
};

// Chooses the palette for this one picture by splitting its colour population where that most
// lowers the squared error, each colour at full precision, and maps every pixel to its nearest
// palette colour. Alpha is flattened onto black (callers pass opaque pictures).
IndexedImage reduceColours(const QImage& image, int colours = 256);

} // namespace tillow
