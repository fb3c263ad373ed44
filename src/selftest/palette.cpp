/*
 * Reduces a picture to a small palette in two stages, working on a table of distinct colours with
 * pixel counts rather than on the pixels. If the table already fits, its colours become the
 * palette unchanged. Otherwise a priority queue keeps cutting the box with the largest squared
 * error until there are enough boxes, and their means become the palette, which is then refined
 * against the whole table. Boxes are index ranges into one shared entry vector, which each cut
 * reorders inside its own range. Finally each distinct colour is matched once and the pixels are
 * filled from that lookup.
 */
#include "selftest/palette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <queue>
#include <unordered_map>

namespace tillow {

namespace {

struct Entry {
    std::uint32_t colour; // 0xRRGGBB
    std::uint32_t count;
};

// Axis 0 is red, 1 green and 2 blue: for 0xFAF8F3, axis 1 shifts right by 8 and gives 0xF8, which
// is 248.
int channel(std::uint32_t colour, int axis) {
    return int((colour >> (16 - 8 * axis)) & 0xff);
}

// Weighted sums over a run of entries, enough for the mean and the squared error.
struct Moments {
    double weight = 0;
    std::array<double, 3> sum{};
    double squares = 0;

    void add(const Entry& e) {
        const double w = e.count;
        weight += w;
        for (int axis = 0; axis < 3; ++axis) {
            const double v = channel(e.colour, axis);
            sum[axis] += w * v;
            squares += w * v * v;
        }
    }
    // Uses sum(w*v*v) - sum(w*v)^2 / weight for each channel, so no second pass over the entries
    // is needed. Values 10 and 20 in one channel, one pixel each, give 500 - 900 / 2 = 50, the
    // same as 25 + 25 around the mean of 15. Rounding can push the result slightly below zero,
    // hence the clamp.
    double error() const {
        if (weight <= 0)
            return 0;
        double spread = squares;
        for (double s : sum)
            spread -= s * s / weight;
        return std::max(0.0, spread);
    }
    Moments plus(const Moments& other) const {
        Moments m = *this;
        m.weight += other.weight;
        for (int axis = 0; axis < 3; ++axis)
            m.sum[axis] += other.sum[axis];
        m.squares += other.squares;
        return m;
    }
    // Only meaningful when `other` sums a subset of the same entries; split() uses it to get the
    // upper side without adding it up again.
    Moments minus(const Moments& other) const {
        Moments m = *this;
        m.weight -= other.weight;
        for (int axis = 0; axis < 3; ++axis)
            m.sum[axis] -= other.sum[axis];
        m.squares -= other.squares;
        return m;
    }
    // Needs a weight above zero, as it divides by it. Adding 0.5 rounds to nearest: a mean of 12.5
    // becomes 13.
    std::uint32_t mean() const {
        std::uint32_t colour = 0;
        for (int axis = 0; axis < 3; ++axis)
            colour =
                (colour << 8) | std::uint32_t(std::clamp(int(sum[axis] / weight + 0.5), 0, 255));
        return colour;
    }
};

struct Box {
    size_t begin = 0, end = 0; // entries [begin, end)
    Moments moments;
    double error = 0;

    Box() = default;
    Box(size_t begin, size_t end, Moments moments)
        : begin(begin)
        , end(end)
        , moments(moments)
        , error(moments.error()) {}
    // Puts the box with the largest error at the top of the priority queue.
    bool operator<(const Box& other) const { return error < other.error; }
};

Moments momentsOf(const std::vector<Entry>& entries, size_t begin, size_t end) {
    Moments m;
    for (size_t i = begin; i < end; ++i)
        m.add(entries[i]);
    return m;
}

// Splits the box along the channel and at the value that leave the least squared error, cutting
// only between distinct values. False when the box holds a single colour.
bool split(std::vector<Entry>& entries, const Box& box, Box& low, Box& high) {
    if (box.end - box.begin < 2)
        return false;
    double best = std::numeric_limits<double>::infinity();
    int bestAxis = -1;
    int bestValue = 0;
    Moments bestLow;
    for (int axis = 0; axis < 3; ++axis) {
        std::array<Moments, 256> bins{};
        for (size_t i = box.begin; i < box.end; ++i)
            bins[size_t(channel(entries[i].colour, axis))].add(entries[i]);
        Moments below;
        // Stops at 254, because a cut at 255 would put everything on the low side.
        for (int value = 0; value < 255; ++value) {
            // An empty bin would only repeat the previous cut.
            if (bins[size_t(value)].weight <= 0)
                continue;
            below = below.plus(bins[size_t(value)]);
            // Once the low side holds the full weight, the high side is empty, and later values
            // cannot change that.
            if (below.weight >= box.moments.weight)
                break;
            const double error = below.error() + box.moments.minus(below).error();
            if (error < best) {
                best = error;
                bestAxis = axis;
                bestValue = value;
                bestLow = below;
            }
        }
    }
    if (bestAxis < 0)
        return false;
    // Reorders only this box's range, so the ranges of other boxes stay valid. The test matches
    // the bins summed into bestLow, and both sides are non-empty because the chosen cut had weight
    // on each.
    const auto middle = std::partition(
        entries.begin() + std::ptrdiff_t(box.begin), entries.begin() + std::ptrdiff_t(box.end),
        [&](const Entry& e) { return channel(e.colour, bestAxis) <= bestValue; });
    const size_t at = size_t(middle - entries.begin());
    low = {box.begin, at, bestLow};
    high = {at, box.end, box.moments.minus(bestLow)};
    return true;
}

int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const int c = channel(a, axis) - channel(b, axis);
        d += c * c;
    }
    return d;
}

// Nearest palette colour by squared distance; the palette is sorted by green so the search can
// stop once green alone is farther than the best found.
class Nearest {
public:
    explicit Nearest(const std::vector<std::uint32_t>& palette) {
        // The index is stored before sorting, so results refer to the caller's palette order. It
        // is one byte, which limits the palette to 256 colours.
        for (size_t i = 0; i < palette.size(); ++i)
            order_.push_back({channel(palette[i], 1), palette[i], std::uint8_t(i)});
        std::sort(order_.begin(), order_.end(),
                  [](const Item& a, const Item& b) { return a.green < b.green; });
    }

    std::uint8_t operator()(std::uint32_t colour) const {
        const int green = channel(colour, 1);
        const auto start = std::lower_bound(order_.begin(), order_.end(), green,
                                            [](const Item& a, int g) { return a.green < g; });
        int best = std::numeric_limits<int>::max();
        std::uint8_t index = 0;
        const auto consider = [&](const Item& item) {
            const int d = distance(item.colour, colour);
            if (d < best) {
                best = d;
                index = item.index;
            }
        };
        // Walks up from the first item at or above the wanted green. The full distance is at least
        // g * g, so with a best of 25, an item 5 greens away cannot improve it and neither can
        // those beyond.
        for (auto it = start; it != order_.end(); ++it) {
            const int g = it->green - green;
            if (g * g >= best)
                break;
            consider(*it);
        }
        // Walks down the other side with the same cut-off; decrementing first avoids testing the
        // start item twice.
        for (auto it = start; it != order_.begin();) {
            --it;
            const int g = green - it->green;
            if (g * g >= best)
                break;
            consider(*it);
        }
        return index;
    }

private:
    struct Item {
        int green;
        std::uint32_t colour;
        std::uint8_t index;
    };
    std::vector<Item> order_;
};

} // namespace

IndexedImage reduceColours(const QImage& image, int colours) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    IndexedImage result;
    result.indices.resize(size_t(width) * size_t(height));

    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            ++counts[line[x] & 0xffffff];
    }
    std::vector<Entry> entries;
    entries.reserve(counts.size());
    for (const auto& [colour, count] : counts)
        entries.push_back({colour, count});
    // The hash map's order is unspecified; sorting makes the palette and its order independent of
    // it.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.colour < b.colour; });

    colours = std::clamp(colours, 1, 256);
    if (entries.size() <= size_t(colours)) {
        for (const Entry& e : entries)
            result.palette.push_back(e.colour);
    } else {
        std::priority_queue<Box> boxes;
        boxes.push({0, entries.size(), momentsOf(entries, 0, entries.size())});
        std::vector<Box> done; // single colours
        // A successful cut adds one box to the total, while a failed one just moves to `done`, so
        // the total never passes `colours`.
        while (!boxes.empty() && boxes.size() + done.size() < size_t(colours)) {
            const Box box = boxes.top();
            boxes.pop();
            Box low, high;
            if (split(entries, box, low, high)) {
                boxes.push(low);
                boxes.push(high);
            } else {
                done.push_back(box);
            }
        }
        for (; !boxes.empty(); boxes.pop())
            done.push_back(boxes.top());
        for (const Box& box : done)
            result.palette.push_back(box.moments.mean());
    }

    // Two rounds of moving each palette colour to the mean of the colours nearest to it.
    for (int round = 0; round < 2 && entries.size() > result.palette.size(); ++round) {
        const Nearest near(result.palette);
        std::vector<Moments> groups(result.palette.size());
        for (const Entry& e : entries)
            groups[near(e.colour)].add(e);
        // A palette colour that attracted no entries keeps its value, since its mean would divide
        // by zero.
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].weight > 0)
                result.palette[i] = groups[i].mean();
    }
    const Nearest nearest(result.palette);
    std::unordered_map<std::uint32_t, std::uint8_t> mapped;
    mapped.reserve(entries.size());
    for (const Entry& e : entries)
        mapped.emplace(e.colour, nearest(e.colour));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Rows are packed without padding: at width 600, pixel x = 5, y = 2 is index 1205.
        std::uint8_t* out = result.indices.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = mapped.at(line[x] & 0xffffff);
    }
    return result;
}

} // namespace tillow
