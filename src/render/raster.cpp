/*
 * Draws vector shapes straight into the pixels of the QImage behind a raster QPainter. A path
 * becomes device-space polylines through flatten, which dash may cut up; fillMask or strokeMask
 * turns them into a byte of coverage per pixel, and composite blends a colour, gradient or image
 * through that mask. Each mask row carries 64 block bits telling which columns may hold ink, and
 * later steps visit just those, so ink outside a marked block would be neither drawn nor cleared.
 * Scratch buffers and the switch between SSE2 and scalar loops are per thread, and the
 * accumulation buffer must be all zero between fills.
 */
#include "render/raster.h"

#include <QPaintEngine>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tillow::raster {

namespace {

// Device coordinates beyond this are not drawn directly (they would overflow pixel indices).
constexpr double kLimit = 1 << 24;

// Chosen per thread, so one thread can run the scalar loops while others keep the vector ones.
// Without SSE2 the flag is still stored and reported but selects nothing.
thread_local bool tlsVector = true;

} // namespace

// Gives an empty surface whenever the painter's state can't be reproduced by writing pixels
// directly, and composite then returns at once. The surface borrows the image's memory, so it must
// not outlive the image.
Surface surfaceOf(QPainter& c) {
    QPaintDevice* device = c.device();
    const QPaintEngine* engine = c.paintEngine();
    if (!device || !engine || engine->type() != QPaintEngine::Raster ||
        device->devType() != QInternal::Image || !c.testRenderHint(QPainter::Antialiasing))
        return {};
    // This cast relies on the devType() test just above.
    auto* image = static_cast<QImage*>(device);
    // In both formats a pixel is one quint32 with alpha, or 0xff, in the top byte, which is the
    // layout the blending loops read and write.
    if (image->format() != QImage::Format_ARGB32_Premultiplied &&
        image->format() != QImage::Format_RGB32)
        return {};
    if (image->isNull())
        return {};
    // Starting from the image's own rectangle keeps later writes inside its memory whatever the
    // painter's clip says.
    QRect clip(0, 0, image->width(), image->height());
    if (c.hasClipping()) {
        // Only a rectangle on whole device pixels clips exactly as Qt's rectangle clip does.
        const QPolygonF shape = c.clipPath().toFillPolygon(c.deviceTransform());
        // The clip passes as a rectangle when each vertex sits on a corner of the bounding box and
        // the box itself lies on whole pixels. A square turned by 45 degrees has its vertices at
        // the middle of the box's sides and fails. An empty clip path passes with an empty box, so
        // the clip becomes empty and nothing is drawn.
        const QRectF box = shape.boundingRect();
        // QRect includes its right and bottom pixels, hence the - 1: a box from 10 to 20 covers
        // columns 10 to 19.
        const QRect whole(
            QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
            QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
        const bool rectangle = std::all_of(shape.begin(), shape.end(),
                                           [&](const QPointF& p) {
                                               return (std::abs(p.x() - box.left()) < 1e-3 ||
                                                       std::abs(p.x() - box.right()) < 1e-3) &&
                                                      (std::abs(p.y() - box.top()) < 1e-3 ||
                                                       std::abs(p.y() - box.bottom()) < 1e-3);
                                           }) &&
                               std::abs(box.left() - std::round(box.left())) < 1e-3 &&
                               std::abs(box.top() - std::round(box.top())) < 1e-3 &&
                               std::abs(box.right() - std::round(box.right())) < 1e-3 &&
                               std::abs(box.bottom() - std::round(box.bottom())) < 1e-3;
        if (!rectangle || std::abs(box.left()) > kLimit || std::abs(box.right()) > kLimit ||
            std::abs(box.top()) > kLimit || std::abs(box.bottom()) > kLimit)
            return {};
        clip &= whole;
    }
    // bits() detaches shared image data first, so the writes don't show up in other QImage copies.
    return {image->bits(), image->bytesPerLine(), clip};
}

// The blending here is source-over and nothing else. The transform must be affine because flatten
// maps control points one by one, which gives the right curve only without perspective.
bool drawable(const QPainter& c) {
    return c.compositionMode() == QPainter::CompositionMode_SourceOver &&
           c.deviceTransform().isAffine();
}

// The vectors keep their capacity, so a reused object stops allocating once it has grown to its
// usual size.
void Polylines::clear() {
    points.clear();
    ends.clear();
    bounds = QRectF();
}

namespace {

void closeBounds(Polylines& out) {
    if (out.points.empty()) {
        out.bounds = QRectF();
        return;
    }
    // Infinite starting values let the first point set all four sides.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const QPointF& p : out.points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    out.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// An entry in ends is the index just past a subpath's last point; the subpath begins at the
// previous entry, or at 0. When no point was added since the last entry this does nothing, so it
// can be called freely and never records an empty subpath.
void endSubpath(Polylines& out) {
    if (!out.points.empty() && (out.ends.empty() || out.ends.back() != out.points.size()))
        out.ends.push_back(quint32(out.points.size()));
}

} // namespace

// Points are transformed before curves are split, so the tolerance is measured in the units t maps
// to. The old content of out is dropped first.
void flatten(const QPainterPath& p, const QTransform& t, Polylines& out, double tolerance) {
    out.clear();
    const int count = p.elementCount();
    out.points.reserve(size_t(count) * 4);
    // Holds the end of the previous element, which is where a following curve starts, since a
    // curve element stores just its two control points and its end.
    QPointF last;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        const QPointF at = t.map(QPointF(e.x, e.y));
        switch (e.type) {
        case QPainterPath::MoveToElement:
            endSubpath(out);
            out.points.push_back(at);
            break;
        case QPainterPath::LineToElement:
            out.points.push_back(at);
            break;
        case QPainterPath::CurveToElement: {
            // A curve needs two more elements after this one; a cut-off curve at the end of the
            // path is dropped rather than read past the end.
            if (i + 2 >= count)
                break;
            const QPointF c1 = at;
            const QPainterPath::Element e2 = p.elementAt(i + 1), e3 = p.elementAt(i + 2);
            const QPointF c2 = t.map(QPointF(e2.x, e2.y));
            const QPointF end = t.map(QPointF(e3.x, e3.y));
            // Steps over the two data elements just read, so that the loop goes on at the next
            // real element.
            i += 2;
            const QPointF p0 = last;
            // Segments for the flatness: sqrt(3/4 * max second difference / tolerance).
            const QPointF d1 = p0 - 2 * c1 + c2, d2 = c1 - 2 * c2 + end;
            const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
            // With a largest second difference of 12 and a tolerance of 0.25 this is sqrt(0.75 *
            // 12 / 0.25) = 6 segments. Halving the tolerance raises the count by a factor of about
            // 1.4.
            const double wanted = std::ceil(std::sqrt(0.75 * dd / tolerance));
            // Evenly spaced control points on a straight line give 0, raised to one segment; 256
            // caps the work for huge curves, and a result that is not finite falls back to a
            // straight line.
            const int n = std::isfinite(wanted) ? std::clamp(int(wanted), 1, 256) : 1;
            // Just the inner points are computed. The end point is added as it stands, so rounding
            // can't open a gap before the next element.
            for (int k = 1; k < n; ++k) {
                const double u = double(k) / n, v = 1 - u;
                const double b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
                out.points.push_back(b0 * p0 + b1 * c1 + b2 * c2 + b3 * end);
            }
            out.points.push_back(end);
            last = end;
            // Skips the assignment after the switch, which would make the first control point the
            // start of the next curve.
            continue;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
        last = at;
    }
    endSubpath(out);
    closeBounds(out);
}

// Lengths are measured in the coordinates of the input and the cut points mapped by t afterwards,
// so a scaling t stretches the dashes too. Each subpath starts with a full dash. A segment of
// length 10 with on = 3 and off = 2 gives dashes 0 to 3 and 5 to 8. The output must be a different
// object from the input, because it is cleared first.
void dash(const Polylines& lines, double on, double off, const QTransform& t, Polylines& out) {
    out.clear();
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // lengths; a zero-length pattern would never use up the segment.
    if (!(on > 0) || !(off > 0) || !std::isfinite(on + off))
        return;
    quint32 begin = 0;
    for (const quint32 end : lines.ends) {
        bool inDash = true, drawing = false;
        double remaining = on;
        for (quint32 i = begin; i + 1 < end; ++i) {
            const QPointF a = lines.points[i], b = lines.points[i + 1];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // Repeated points are passed over without touching the dash state, which also keeps
            // the divisions by length below from dividing by zero.
            if (!(length > 0))
                continue;
            double done = 0;
            // The small slack here and below absorbs rounding, which could otherwise leave slivers
            // too short to advance the pattern.
            while (length - done > 1e-12) {
                const double step = std::min(remaining, length - done);
                if (inDash) {
                    // A new polyline begins only where a dash begins. A dash that runs round a
                    // corner keeps drawing set, so the corner becomes an ordinary point inside it.
                    if (!drawing) {
                        endSubpath(out);
                        out.points.push_back(t.map(a + (b - a) * (done / length)));
                        drawing = true;
                    }
                    out.points.push_back(t.map(a + (b - a) * ((done + step) / length)));
                }
                done += step;
                remaining -= step;
                if (remaining <= 1e-12) {
                    if (inDash) {
                        endSubpath(out);
                        drawing = false;
                    }
                    inDash = !inDash;
                    remaining = inDash ? on : off;
                }
            }
        }
        // Finishes a dash cut short by the end of the subpath; if the last dash was already
        // finished this changes nothing.
        endSubpath(out);
        begin = end;
    }
    closeBounds(out);
}

namespace {

// Thread-local scratch so that masks cost no allocation once warm.
std::vector<float>& accumulator(size_t size) {
    // The buffer only grows, and its contents are expected to be zero on entry although it is not
    // cleared here: fillMask must zero each cell it has touched, or old edges would leak into the
    // next shape. Growing it refills it with zeros.
    thread_local std::vector<float> buffer;
    if (buffer.size() < size)
        buffer.assign(size, 0.0f);
    return buffer;
}

// Adds the signed area of one edge to the accumulation rows; x already within [0, w].
// Each row's touched columns widen [lo, hi).
void accumulate(float* acc, int* lo, int* hi, int w, int h, double x0, double y0, double x1,
                double y1) {
    // A horizontal edge changes no winding along a row, and it would divide by zero in the slope
    // below.
    if (y0 == y1)
        return;
    // Downward edges add and upward edges subtract, so the running sum rises where a row enters
    // the shape and falls back where it leaves.
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    if (y1 <= 0 || y0 >= h)
        return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    // Moves the start down to the top of the mask. An edge from (10, -2) to (14, 2) has slope 1,
    // so it enters row 0 at x = 10 + 2 = 12.
    if (y0 < 0) {
        x -= y0 * dxdy;
        y0 = 0;
    }
    // Two spare columns per row: an edge lying exactly on x = w writes to columns w and w + 1.
    const int stride = w + 2;
    const int rowEnd = std::min(h, int(std::ceil(y1)));
    for (int y = int(y0); y < rowEnd; ++y) {
        float* line = acc + size_t(y) * size_t(stride);
        const double dy = std::min(double(y + 1), y1) - std::max(double(y), y0);
        // The clamp stops rounding in the repeated steps from carrying x past the borders and
        // writing into a neighbouring row.
        const double xnext = std::clamp(x + dxdy * dy, 0.0, double(w));
        const float d = float(dy) * dir;
        const double left = std::min(x, xnext), right = std::max(x, xnext);
        const double loFloor = std::floor(left);
        const int li = int(loFloor);
        const double hiCeil = std::ceil(right);
        const int hiI = int(hiCeil);
        lo[y] = std::min(lo[y], li);
        hi[y] = std::max(hi[y], std::max(hiI, li + 1) + 1);
        // The edge stays within one pixel column of this row. The cells hold differences, not
        // coverage: a full-height edge at x = 2.25 adds 0.75 to column 2 and 0.25 to column 3, so
        // the running sum reads 0.75 in column 2 and 1 from there on.
        if (hiI <= li + 1) {
            const float mid = float(0.5 * (x + xnext) - loFloor);
            line[li] += d - d * mid;
            line[li + 1] += d * mid;
        } else {
            // The edge crosses several columns: a triangle of area in the first, another in the
            // last, equal steps between. For x from 0 to 3 over one full row, s = 1/3 and the
            // cells get 1/6, 1/3, 1/3 and 1/6, so the running sum reads 1/6, 1/2, 5/6, 1. Together
            // the cells add up to d, which keeps the pixels further right correct.
            const double s = 1 / (right - left);
            const double lf = left - loFloor;
            const double a0 = 0.5 * s * (1 - lf) * (1 - lf);
            const double hf = right - hiCeil + 1;
            const double am = 0.5 * s * hf * hf;
            line[li] += float(d * a0);
            if (hiI == li + 2) {
                line[li + 1] += float(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - lf);
                line[li + 1] += float(d * (a1 - a0));
                for (int xi = li + 2; xi < hiI - 1; ++xi)
                    line[xi] += float(d * s);
                const double a2 = a1 + (hiI - li - 3) * s;
                line[hiI - 1] += float(d * (1 - a2 - am));
            }
            line[hiI] += float(d * am);
        }
        x = xnext;
    }
}

// One edge in mask coordinates, cut at x = 0 and x = w: what lies left of the mask counts in
// full for every pixel of its rows, what lies right of it for none.
void edge(float* acc, int* lo, int* hi, int w, int h, double x0, double y0, double x1, double y1) {
    // Clamping turns a piece outside the mask into a vertical line on the border. On the left
    // border it still counts for the whole row; on the right one it lands in the spare columns.
    auto piece = [&](double ax, double ay, double bx, double by) {
        accumulate(acc, lo, hi, w, h, std::clamp(ax, 0.0, double(w)), ay,
                   std::clamp(bx, 0.0, double(w)), by);
    };
    // Split where the edge crosses the two vertical borders.
    double cuts[4] = {0, 1, 1, 1};
    int n = 1;
    // With w = 10, an edge from x = -5 to x = 15 is cut at 0.25 and 0.75, giving three pieces.
    // Clamping the uncut edge instead would change its slope inside the mask.
    if (x0 != x1) {
        for (const double border : {0.0, double(w)}) {
            const double u = (border - x0) / (x1 - x0);
            if (u > 0 && u < 1)
                cuts[n++] = u;
        }
    }
    // Borders are tried left first, so an edge running right to left finds its cuts in descending
    // order.
    if (n == 3 && cuts[2] < cuts[1])
        std::swap(cuts[1], cuts[2]);
    cuts[n] = 1;
    for (int k = 0; k < n; ++k) {
        const double u = cuts[k], v = cuts[k + 1];
        piece(x0 + (x1 - x0) * u, y0 + (y1 - y0) * u, x0 + (x1 - x0) * v, y0 + (y1 - y0) * v);
    }
}

// Keeps coordinates small enough for the conversion to int in pixelsOf and for the pixel
// arithmetic that follows.
bool reasonable(const QRectF& bounds) {
    return bounds.isValid() && std::abs(bounds.left()) < kLimit &&
           std::abs(bounds.right()) < kLimit && std::abs(bounds.top()) < kLimit &&
           std::abs(bounds.bottom()) < kLimit;
}

// Calls `run(first, last)` for each stretch of marked blocks of a row, in mask columns.
template <typename Run> void forEachRun(const Mask& mask, int y, Run&& run) {
    // With shift 3, bits 1 and 2 set give the run of columns 8 to 24, cut to the mask's width. A
    // marked block may still contain pixels without coverage, so receivers have to cope with
    // zeros.
    quint64 bits = mask.blocks[size_t(y)];
    const int w = mask.rect.width();
    while (bits) {
        const int first = std::countr_zero(bits);
        const int length = std::countr_one(bits >> first);
        // A run that reaches bit 63 is handled apart, because shifting a 64-bit value by 64 is
        // undefined.
        bits = length + first >= 64 ? 0 : bits & (~quint64(0) << (first + length));
        run(first << mask.shift, std::min(w, (first + length) << mask.shift));
    }
}

// The device pixels a rectangle touches.
QRect pixelsOf(const QRectF& b) {
    // A side lying exactly on a pixel border does not take in the next pixel: left 1.2 and right
    // 3.0 give columns 1 and 2.
    return QRect(QPoint(int(std::floor(b.left())), int(std::floor(b.top()))),
                 QPoint(int(std::ceil(b.right())) - 1, int(std::ceil(b.bottom())) - 1));
}

// Gives the mask a new rectangle with every byte zero, clearing only the old marked blocks.
void prepare(Mask& mask, const QRect& rect) {
    // Rows are packed at the mask's own width, so the old width is needed to find the old ink.
    // Clearing by blocks is enough only because whoever writes coverage also marks its block.
    const size_t oldW = size_t(std::max(0, mask.rect.width()));
    for (int y = 0; y < int(mask.blocks.size()); ++y)
        forEachRun(mask, y, [&](int first, int last) {
            std::fill_n(mask.cover.begin() + ptrdiff_t(size_t(y) * oldW + size_t(first)),
                        last - first, quint8(0));
        });
    mask.rect = rect;
    const size_t w = size_t(std::max(0, rect.width())), h = size_t(std::max(0, rect.height()));
    if (mask.cover.size() < w * h)
        mask.cover.resize(w * h);
    // Blocks start at 8 columns and double until a row fits in 64 of them. A width of 1000 gives
    // 999 >> 3 = 124, too many, then 999 >> 4 = 62, so blocks of 16 columns.
    mask.shift = 3;
    while ((int(w) - 1) >> mask.shift >= 64)
        ++mask.shift;
    mask.blocks.assign(h, 0);
}

} // namespace

namespace {

// The running sums of one accumulation row over [from, to) as coverage bytes; the row is left
// zeroed.
template <bool evenOdd> void coverRow(float* line, quint8* out, int from, int to) {
#if defined(__SSE2__)
    // Even-odd needs a remainder per pixel and stays with the scalar loop below.
    if (!evenOdd && tlsVector) {
        // The sums in order, as below, four pixels at a time; four pixels adding nothing (the
        // inside of a shape, mostly) keep the sum without waiting for it. Only a zero's sign
        // can differ, which the coverage does not see.
        const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1), full = _mm_set1_ps(255),
                     half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
        float running = 0;
        int x = from;
        for (; x + 4 <= to; x += 4) {
            __m128 sums = _mm_loadu_ps(line + x);
            if (_mm_movemask_ps(_mm_cmpneq_ps(sums, zero)) == 0) {
                sums = _mm_set1_ps(running);
            } else {
                alignas(16) float four[4];
                // The additions stay one after another, as in the scalar loop, because adding
                // floats in another order would round differently.
                for (int j = 0; j < 4; ++j)
                    four[j] = running += line[x + j];
                sums = _mm_load_ps(four);
            }
            // Zeroes the cells just read, as the next fill expects.
            _mm_storeu_ps(line + x, zero);
            // Clearing the sign bit takes the absolute value, so the direction a shape is drawn in
            // does not matter. Adding a half before truncating rounds to the nearest byte.
            const __m128i v = _mm_cvttps_epi32(
                _mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_andnot_ps(sign, sums), one), full), half));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
            const quint32 cover4 = quint32(_mm_cvtsi128_si32(bytes));
            std::memcpy(out + x, &cover4, 4);
        }
        for (; x < to; ++x) {
            running += line[x];
            line[x] = 0;
            out[x] = quint8(int(std::min(1.0f, std::abs(running)) * 255 + 0.5f));
        }
        return;
    }
#endif
    // Under the non-zero rule the magnitude is merely capped at 1, so two overlapping loops in the
    // same direction stay fully covered while opposite ones cancel.
    float sum = 0;
    for (int x = from; x < to; ++x) {
        sum += line[x];
        line[x] = 0;
        float winding = std::abs(sum);
        if constexpr (evenOdd) {
            // Folds the winding into a wave between 0 and 1: 1.25 becomes 0.75 and 2 becomes 0, so
            // doubly covered areas are holes.
            winding = std::fmod(winding, 2.0f);
            if (winding > 1)
                winding = 2 - winding;
        }
        out[x] = quint8(int(std::min(1.0f, winding) * 255 + 0.5f));
    }
}

} // namespace

// Marks the blocks holding columns first up to, but not including, last. With shift 3, columns 5
// to 20 touch blocks 0, 1 and 2. Bits are only added, so calls for one row accumulate.
void Mask::mark(int y, int first, int last) {
    if (first >= last)
        return;
    const int a = first >> shift, b = (last - 1) >> shift;
    // The top block gets its own case, as a shift by 64 would be undefined.
    const quint64 high = b >= 63 ? ~quint64(0) : (quint64(1) << (b + 1)) - 1;
    blocks[size_t(y)] |= high & (~quint64(0) << a);
}

void fillMask(const Polylines& outline, const QRect& clip, Mask& mask, bool evenOdd) {
    // Emptying the mask before the checks means an early return leaves it blank rather than
    // showing the previous shape.
    prepare(mask, QRect());
    if (outline.points.empty() || !reasonable(outline.bounds))
        return;
    const QRect area = pixelsOf(outline.bounds) & clip;
    if (area.isEmpty())
        return;
    prepare(mask, area);
    const int w = area.width(), h = area.height();
    const size_t stride = size_t(w) + 2;
    float* acc = accumulator(stride * size_t(h)).data();
    thread_local std::vector<int> lows, highs;
    // A row no edge touches keeps a low beyond its high, so its range is empty and the final loop
    // does nothing for it.
    lows.assign(size_t(h), w + 2);
    highs.assign(size_t(h), 0);
    int* lo = lows.data();
    int* hi = highs.data();
    const double ox = area.left(), oy = area.top();
    quint32 begin = 0;
    for (const quint32 end : outline.ends) {
        for (quint32 i = begin; i < end; ++i) {
            const QPointF a = outline.points[i];
            // The last point is joined back to the first, so open subpaths are filled as if
            // closed. That also brings each row's sum back to zero after its last edge, which is
            // why nothing right of the touched columns is visited.
            const QPointF z = outline.points[i + 1 < end ? i + 1 : begin]; // closed
            edge(acc, lo, hi, w, h, a.x() - ox, a.y() - oy, z.x() - ox, z.y() - oy);
        }
        begin = end;
    }
    // Running sums give each pixel's winding coverage; the buffer is left zeroed for reuse.
    for (int y = 0; y < h; ++y) {
        float* line = acc + size_t(y) * stride;
        quint8* out = mask.cover.data() + size_t(y) * size_t(w);
        const int end = std::min(w, hi[y]);
        if (evenOdd)
            coverRow<true>(line, out, lo[y], end);
        else
            coverRow<false>(line, out, lo[y], end);
        // Trims pixels without coverage from both ends so that composite isn't sent to empty
        // blocks.
        int first = lo[y], last = end;
        while (first < last && out[first] == 0)
            ++first;
        while (last > first && out[last - 1] == 0)
            --last;
        // coverRow stops at the mask's width; the spare columns beyond it are zeroed here to keep
        // the shared buffer clean for the next fill.
        for (int x = std::max(end, lo[y]); x < hi[y]; ++x)
            line[x] = 0;
        mask.mark(y, first, last);
    }
}

namespace {

// The capsule of half-width r round the segment a-z (mask coordinates) into the mask, keeping
// the larger coverage where it meets another. It walks the segment's major axis and evaluates
// only the pixels across it within reach R = r + 0.5.
void capsule(Mask& mask, float r, float R, QPointF a, QPointF z) {
    const int w = mask.rect.width(), h = mask.rect.height();
    const float ax = float(a.x()), ay = float(a.y());
    const float dx = float(z.x() - a.x()), dy = float(z.y() - a.y());
    const float len2 = dx * dx + dy * dy;
    // For a segment of no length the projection below stays at its start, so the result is a disc
    // round that point.
    const float inv = len2 > 0 ? 1 / len2 : 0;
    const float R2 = R * R;
    // Walking along the longer axis keeps the band across it narrow: half is then at most about
    // 1.41 times R.
    const bool steep = std::abs(dy) > std::abs(dx);
    // Major coordinate u, minor v.
    const float au = steep ? ay : ax, av = steep ? ax : ay;
    const float du = steep ? dy : dx, dv = steep ? dx : dy;
    const int majorCount = steep ? h : w, minorCount = steep ? w : h;
    const bool flat = std::abs(du) < 1e-6f;
    // Across the band, pixel centres lie within R / cos of the segment's minor coordinate.
    const float half = flat ? R : R * std::sqrt(len2) / std::abs(du);
    // Both loop ranges are cut to the mask here and below, which is what keeps the writes within
    // its rows and columns.
    const int uFirst = std::max(0, int(std::floor(std::min(au, au + du) - R)));
    const int uLast = std::min(majorCount - 1, int(std::ceil(std::max(au, au + du) + R)));
    quint8* cover = mask.cover.data();
    quint64* blocks = mask.blocks.data();
    const int shift = mask.shift;
#if defined(__SSE2__)
    const __m128 ax4 = _mm_set1_ps(ax), ay4 = _mm_set1_ps(ay), dx4 = _mm_set1_ps(dx),
                 dy4 = _mm_set1_ps(dy), inv4 = _mm_set1_ps(inv), r4 = _mm_set1_ps(r),
                 reach4 = _mm_set1_ps(R2), half4 = _mm_set1_ps(0.5f),
                 minusHalf4 = _mm_set1_ps(-0.5f), one4 = _mm_set1_ps(1), zero4 = _mm_setzero_ps(),
                 full4 = _mm_set1_ps(255);
    const __m128i zeroi = _mm_setzero_si128();
#endif
    for (int pu = uFirst; pu <= uLast; ++pu) {
        const float cu = float(pu) + 0.5f;
        // Position along the segment's endless line, 0 at its start and 1 at its end, where the
        // line passes this row or column of pixel centres.
        const float t = flat ? 0 : (cu - au) / du;
        // Pixel centres within reach lie in the band round the segment's line or in the disc
        // round its nearer end: a slanted segment reaches rows a little beyond its ends.
        const float cv = av + t * dv, cvEnd = av + std::clamp(t, 0.0f, 1.0f) * dv;
        const float low = std::min(cv - half, cvEnd - R), high = std::max(cv + half, cvEnd + R);
        // Pixel pv has its centre at pv + 0.5, so low = 3.2 gives ceil(2.7) = 3, the first pixel
        // whose centre, 3.5, is not below it.
        const int vFirst = std::max(0, int(std::ceil(low - 0.5f)));
        const int vLast = std::min(minorCount - 1, int(std::floor(high - 0.5f)));
        auto put = [&](int px, int py, int v) {
            quint8& out = cover[size_t(py) * size_t(w) + size_t(px)];
            if (v > out)
                out = quint8(v);
            blocks[py] |= quint64(1) << (px >> shift);
        };
        int pv = vFirst;
#if defined(__SSE2__)
        // The same steps on four pixels across at once; lanes past the last or out of reach
        // come out as zero coverage.
        if (tlsVector) {
            const __m128 along = _mm_set1_ps(float(pu));
            // Steps past vLast when the count is no multiple of four, so the scalar loop further
            // down finds nothing left to do.
            for (; pv <= vLast; pv += 4) {
                const __m128i across = _mm_add_epi32(_mm_set1_epi32(pv), _mm_set_epi32(3, 2, 1, 0));
                const __m128 fv = _mm_cvtepi32_ps(across);
                const __m128 ex0 = _mm_sub_ps(_mm_add_ps(steep ? fv : along, half4), ax4);
                const __m128 ey0 = _mm_sub_ps(_mm_add_ps(steep ? along : fv, half4), ay4);
                const __m128 dot = _mm_add_ps(_mm_mul_ps(ex0, dx4), _mm_mul_ps(ey0, dy4));
                // Projects the pixel centre on the segment and limits the result to its ends;
                // beyond an end the distance is taken to the end point, which makes the caps
                // round.
                const __m128 k = _mm_min_ps(one4, _mm_max_ps(zero4, _mm_mul_ps(dot, inv4)));
                const __m128 ex = _mm_sub_ps(ex0, _mm_mul_ps(k, dx4));
                const __m128 ey = _mm_sub_ps(ey0, _mm_mul_ps(k, dy4));
                const __m128 d2 = _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey));
                const __m128 d = _mm_sqrt_ps(d2);
                const __m128 c = _mm_sub_ps(_mm_min_ps(_mm_add_ps(d, r4), half4),
                                            _mm_max_ps(_mm_sub_ps(d, r4), minusHalf4));
                const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, full4), half4));
                const __m128i inside =
                    _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(d2, reach4)),
                                  _mm_cmpgt_epi32(_mm_set1_epi32(vLast + 1), across));
                const __m128i kept = _mm_and_si128(v, inside);
                const int ink = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(kept, zeroi)));
                if (ink == 0)
                    continue;
                // Storing four bytes at once needs all four pixels to be inside the band, and so
                // inside the row; a shorter remainder goes pixel by pixel below.
                if (steep && pv + 3 <= vLast) {
                    // Four pixels of one row: the larger coverage byte by byte, and the blocks
                    // from the first to the last pixel drawn.
                    quint8* out = cover + size_t(pu) * size_t(w) + size_t(pv);
                    quint32 old;
                    std::memcpy(&old, out, 4);
                    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(kept, kept), kept);
                    const quint32 now = quint32(
                        _mm_cvtsi128_si32(_mm_max_epu8(bytes, _mm_cvtsi32_si128(int(old)))));
                    std::memcpy(out, &now, 4);
                    // Bit i of ink stands for pixel pv + i. With ink 0110 the first is pv + 1 and
                    // the last pv + 31 - 29 = pv + 2.
                    const int first = pv + std::countr_zero(unsigned(ink));
                    const int last = pv + 31 - std::countl_zero(unsigned(ink));
                    for (int b = first >> shift; b <= last >> shift; ++b)
                        blocks[pu] |= quint64(1) << b;
                    continue;
                }
                alignas(16) qint32 values[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(values), kept);
                if (steep) {
                    for (int i = 0; i < 4; ++i)
                        if (values[i] > 0)
                            put(pv + i, pu, values[i]);
                    continue;
                }
                // Four rows of one column: one block bit.
                const quint64 bit = quint64(1) << (pu >> shift);
                quint8* column = cover + size_t(pv) * size_t(w) + size_t(pu);
                for (int i = 0; i < 4; ++i) {
                    // Lanes past vLast hold zero here, so skipping them also avoids touching rows
                    // below the mask.
                    if (values[i] <= 0)
                        continue;
                    quint8& out = column[size_t(i) * size_t(w)];
                    out = std::max(out, quint8(values[i]));
                    blocks[pv + i] |= bit;
                }
            }
        }
#endif
        for (; pv <= vLast; ++pv) {
            const int px = steep ? pv : pu, py = steep ? pu : pv;
            const float ex0 = float(px) + 0.5f - ax, ey0 = float(py) + 0.5f - ay;
            const float k = std::clamp((ex0 * dx + ey0 * dy) * inv, 0.0f, 1.0f);
            const float ex = ex0 - k * dx, ey = ey0 - k * dy;
            const float d2 = ex * ex + ey * ey;
            // At a distance of r + 0.5 the coverage has just fallen to zero, so nothing is lost by
            // stopping there, and the square root is saved.
            if (d2 >= R2)
                continue;
            // Box-filtered coverage of a band of half-width r at distance d.
            const float d = std::sqrt(d2);
            // The overlap of a one-pixel interval at distance d with the band from -r to r. For r
            // = 1 and d = 1.25 it is 0.5 - 0.25 = 0.25, stored as 64. A line thinner than a pixel
            // fades instead of vanishing: r = 0.25 at d = 0 gives 0.5.
            const float c = std::min(0.5f, d + r) - std::max(-0.5f, d - r);
            const int v = int(c * 255 + 0.5f);
            if (v > 0)
                put(px, py, v);
        }
    }
}

} // namespace

// Each pair of neighbouring points becomes one capsule, so ends and joins come out round, and
// keeping the larger coverage stops the overlap at a join from turning darker. The radius is half
// the line width in the units of the points. Subpaths are not closed here.
void strokeMask(const Polylines& lines, double radius, const QRect& clip, Mask& mask) {
    prepare(mask, QRect());
    if (lines.points.empty() || !(radius > 0) || !reasonable(lines.bounds) || radius > kLimit)
        return;
    // The soft edge extends half a pixel beyond the radius, so the mask has to be that much larger
    // on each side.
    const double reach = radius + 0.5;
    const QRect area = pixelsOf(lines.bounds.adjusted(-reach, -reach, reach, reach)) & clip;
    if (area.isEmpty())
        return;
    prepare(mask, area);
    const float r = float(radius), R = float(reach);
    const QPointF origin = area.topLeft();
    quint32 begin = 0;
    for (const quint32 end : lines.ends) {
        for (quint32 i = begin; i + 1 < end; ++i)
            capsule(mask, r, R, lines.points[i] - origin, lines.points[i + 1] - origin);
        begin = end;
    }
}

namespace {

// The % operator keeps the sign of v, so wrap(-1, 8) must add 8 to -1 to give 7. n has to be
// positive.
inline int wrap(int v, int n) {
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// Four texels weighted by the position between them in sixteenths, as Qt's smooth fill: the
// weights sum to 256, so each channel's sum fits in 16 bits.
struct Texels {
    quint32 tl, tr, bl, br;
    quint32 wx, wy; // 0..15
};

// Each masked word carries two channels 16 bits apart, so one multiplication weighs both. With wx
// = 8 and wy = 0 the two upper texels get 128 each and the lower ones nothing. Alpha and green
// need no shift at the end because their results already sit in the upper bytes.
inline quint32 bilinear(const Texels& t) {
    const quint32 wbr = t.wx * t.wy, wtr = 16 * t.wx - wbr, wbl = 16 * t.wy - wbr;
    const quint32 wtl = 256 - 16 * t.wx - 16 * t.wy + wbr;
    const quint32 rb = (t.tl & 0xff00ff) * wtl + (t.tr & 0xff00ff) * wtr + (t.bl & 0xff00ff) * wbl +
                       (t.br & 0xff00ff) * wbr;
    const quint32 ag = ((t.tl >> 8) & 0xff00ff) * wtl + ((t.tr >> 8) & 0xff00ff) * wtr +
                       ((t.bl >> 8) & 0xff00ff) * wbl + ((t.br >> 8) & 0xff00ff) * wbr;
    return ((rb >> 8) & 0xff00ff) | (ag & 0xff00ff00);
}

#if defined(__SSE2__)
// Two texels with their channels interleaved, as 16-bit lanes.
inline __m128i texelPair(const quint32* left, const quint32* right) {
    return _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*left)), _mm_cvtsi32_si128(int(*right))),
        _mm_setzero_si128());
}

// bilinear of pixel j of four as four 32-bit channels, given each pixel's texel pairs and the
// weights of its top pair (left | right << 16) and bottom pair in lane j: one multiply-add
// weighs a pair.
template <int j>
inline __m128i bilinearLane(const __m128i* tops, const __m128i* bottoms, __m128i topWeights,
                            __m128i bottomWeights) {
    // Repeats the lane number in all four two-bit fields of the shuffle: j = 2 gives 0xaa, which
    // copies lane 2 everywhere.
    constexpr int lane = j * 0x55;
    return _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(tops[j], _mm_shuffle_epi32(topWeights, lane)),
                      _mm_madd_epi16(bottoms[j], _mm_shuffle_epi32(bottomWeights, lane))),
        8);
}
#endif

// The source pixels of device row y, columns [x0, x1).
void fetch(const Source& source, int y, int x0, int x1, quint32* src) {
    // src[0] receives the pixel of column x0, and x1 - x0 entries are written. The image pointer
    // is used by the resampled and image kinds alone, and may be anything for the others.
    const QImage* image = source.image;
    switch (source.kind) {
    case Source::Kind::solid:
        std::fill(src, src + (x1 - x0), quint32(source.colour));
        return;
    case Source::Kind::gradient: {
        // 1023 * t in 16.16 fixed point, rounded to the nearest step.
        const double start = (source.t0 + source.dty * y + source.dtx * x0) * 1023;
        const double step = source.dtx * 1023;
        const auto& table = *source.table;
        // Below this size the 16.16 values fit easily into 64 bits; larger ones take the slower
        // floating-point loop.
        if (std::abs(start) < 1e6 && std::abs(start + step * (x1 - x0)) < 1e6) {
            qint64 t = qint64(std::floor(start * 65536)) + 32768;
            const qint64 dt = qint64(std::floor(step * 65536));
            // The position moves in one direction along the row, so if its first and last values
            // are inside the table, those between are too.
            const qint64 last = t + dt * (x1 - 1 - x0);
            if (std::min(t, last) >= 0 && std::max(t, last) < (qint64(1024) << 16)) {
                // Inside the gradient's box no step needs padding.
                for (int x = x0; x < x1; ++x, t += dt)
                    src[x - x0] = table[size_t(t >> 16)];
            } else {
                // Positions outside the gradient take the colour of the nearer end.
                for (int x = x0; x < x1; ++x, t += dt)
                    src[x - x0] = table[size_t(std::clamp<qint64>(t >> 16, 0, 1023))];
            }
        } else {
            double t = start + 0.5;
            for (int x = x0; x < x1; ++x, t += step)
                src[x - x0] = table[size_t(std::clamp(t, 0.0, 1023.0))];
        }
        return;
    }
    case Source::Kind::radial: {
        const auto& table = *source.table;
        double u = source.u0 + source.dux * x0 + source.duy * y;
        double v = source.v0 + source.dvx * x0 + source.dvy * y;
        for (int x = x0; x < x1; ++x, u += source.dux, v += source.dvx) {
            // The plane is scaled so that the gradient's circle has radius 1, which makes the
            // distance from its origin the gradient position.
            const double t = std::sqrt(u * u + v * v) * 1023 + 0.5;
            // Limited while still a double, so a huge distance gets the last colour instead of
            // overflowing in the conversion to an index.
            src[x - x0] = table[size_t(t < 1023 ? t : 1023)];
        }
        return;
    }
    case Source::Kind::resampled: {
        const int iw = image->width(), ih = image->height();
        const double u = source.u0 + source.dux * x0 + source.duy * y;
        const double v = source.v0 + source.dvx * x0 + source.dvy * y;
        const double n = x1 - x0;
        const double reach = std::max(
            {std::abs(u), std::abs(v), std::abs(u + source.dux * n), std::abs(v + source.dvx * n)});
        // Positions too large for the fixed-point steps below yield clear pixels.
        if (!(reach < 1e8)) {
            std::fill(src, src + (x1 - x0), 0u);
            return;
        }
        // 16.16 fixed point, kept positive by whole periods of the tile and then within one
        // period: stepping wraps by a subtraction instead of a division per pixel.
        const qint64 shiftU = (qint64(reach / iw) + 2) * iw, shiftV = (qint64(reach / ih) + 2) * ih;
        const qint64 periodU = qint64(iw) << 16, periodV = qint64(ih) << 16;
        qint64 fu = std::llround((u + double(shiftU)) * 65536) % periodU;
        qint64 fv = std::llround((v + double(shiftV)) * 65536) % periodV;
        // A backward step becomes the equal forward one: -0.5 in a tile 16 wide turns into 15.5.
        // Position and step are then both below one period, so a single subtraction wraps their
        // sum.
        const qint64 du = (std::llround(source.dux * 65536) % periodU + periodU) % periodU;
        const qint64 dv = (std::llround(source.dvx * 65536) % periodV + periodV) % periodV;
        const uchar* bits = image->constBits();
        const qsizetype stride = image->bytesPerLine();
        // The texels round the current position and the weights between them; then steps on.
        auto next = [&] {
            const int px = int(fu >> 16), py = int(fv >> 16);
            // At the last column or row the neighbour is the first one, so the tile's edges blend
            // into each other without a seam.
            const int px1 = px + 1 == iw ? 0 : px + 1, py1 = py + 1 == ih ? 0 : py + 1;
            const auto* top = reinterpret_cast<const quint32*>(bits + py * stride);
            const auto* bottom = reinterpret_cast<const quint32*>(bits + py1 * stride);
            // The weights are the top four of the sixteen fraction bits: half a texel, 0x8000,
            // gives 8.
            const Texels t{top[px],
                           top[px1],
                           bottom[px],
                           bottom[px1],
                           quint32(fu >> 12) & 15,
                           quint32(fv >> 12) & 15};
            fu += du;
            if (fu >= periodU)
                fu -= periodU;
            fv += dv;
            if (fv >= periodV)
                fv -= periodV;
            return t;
        };
        const int count = x1 - x0;
        int i = 0;
#if defined(__SSE2__)
        // Four positions at a time in 32-bit lanes, stepped by four pixels within the period;
        // the weights are worked out for all four, the texels fetched one by one.
        if (tlsVector && count >= 4 && periodU < (qint64(1) << 30) && periodV < (qint64(1) << 30)) {
            qint32 startU[4], startV[4];
            // Calls next() just to advance; the texels it returns are dropped, and fu and fv are
            // set again after the vector loop.
            for (int j = 0; j < 4; ++j) {
                startU[j] = qint32(fu);
                startV[j] = qint32(fv);
                next();
            }
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(startU));
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(startV));
            const __m128i stepU = _mm_set1_epi32(qint32(4 * du % periodU));
            const __m128i stepV = _mm_set1_epi32(qint32(4 * dv % periodV));
            const __m128i lastU = _mm_set1_epi32(qint32(periodU - 1));
            const __m128i lastV = _mm_set1_epi32(qint32(periodV - 1));
            const __m128i periodU4 = _mm_set1_epi32(qint32(periodU));
            const __m128i periodV4 = _mm_set1_epi32(qint32(periodV));
            const __m128i fifteen = _mm_set1_epi32(15), all = _mm_set1_epi32(256);
            for (; i + 4 <= count; i += 4) {
                const __m128i wx = _mm_and_si128(_mm_srli_epi32(u, 12), fifteen);
                const __m128i wy = _mm_and_si128(_mm_srli_epi32(v, 12), fifteen);
                const __m128i wbr = _mm_mullo_epi16(wx, wy); // both below 16
                const __m128i wx16 = _mm_slli_epi32(wx, 4), wy16 = _mm_slli_epi32(wy, 4);
                const __m128i wtl =
                    _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(all, wx16), wy16), wbr);
                const __m128i wtr = _mm_sub_epi32(wx16, wbr), wbl = _mm_sub_epi32(wy16, wbr);
                // Left weight in the low half, right weight in the high half, matching the order
                // in which texelPair interleaves the channels.
                const __m128i topWeights = _mm_or_si128(wtl, _mm_slli_epi32(wtr, 16));
                const __m128i bottomWeights = _mm_or_si128(wbl, _mm_slli_epi32(wbr, 16));
                alignas(16) qint32 columns[4], rows[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(columns), _mm_srli_epi32(u, 16));
                _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_srli_epi32(v, 16));
                __m128i tops[4], bottoms[4];
                for (int j = 0; j < 4; ++j) {
                    const int px = columns[j], py = rows[j];
                    const int px1 = px + 1 == iw ? 0 : px + 1, py1 = py + 1 == ih ? 0 : py + 1;
                    const auto* top = reinterpret_cast<const quint32*>(bits + py * stride);
                    const auto* bottom = reinterpret_cast<const quint32*>(bits + py1 * stride);
                    tops[j] = texelPair(top + px, top + px1);
                    bottoms[j] = texelPair(bottom + px, bottom + px1);
                }
                const __m128i p0 = bilinearLane<0>(tops, bottoms, topWeights, bottomWeights);
                const __m128i p1 = bilinearLane<1>(tops, bottoms, topWeights, bottomWeights);
                const __m128i p2 = bilinearLane<2>(tops, bottoms, topWeights, bottomWeights);
                const __m128i p3 = bilinearLane<3>(tops, bottoms, topWeights, bottomWeights);
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(src + i),
                    _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3)));
                u = _mm_add_epi32(u, stepU);
                // The comparison gives all ones where the position has passed the period, so the
                // period is subtracted in those lanes and zero in the rest.
                u = _mm_sub_epi32(u, _mm_and_si128(_mm_cmpgt_epi32(u, lastU), periodU4));
                v = _mm_add_epi32(v, stepV);
                v = _mm_sub_epi32(v, _mm_and_si128(_mm_cmpgt_epi32(v, lastV), periodV4));
            }
            // Lane 0 is the position of the next pixel, from which the scalar loop finishes the
            // row.
            fu = _mm_cvtsi128_si32(u);
            fv = _mm_cvtsi128_si32(v);
        }
#endif
        for (; i < count; ++i)
            src[i] = bilinear(next());
        return;
    }
    case Source::Kind::image: {
        const int iw = image->width(), ih = image->height();
        int iy = y - source.origin.y();
        // A tiled image repeats in both directions; otherwise rows and columns beyond it read as
        // clear pixels.
        if (source.tiled)
            iy = wrap(iy, ih);
        if (iy < 0 || iy >= ih) {
            std::fill(src, src + (x1 - x0), 0u);
            return;
        }
        const auto* line = reinterpret_cast<const quint32*>(image->constScanLine(iy));
        if (source.tiled) {
            // One division finds the first column; after that a counter wraps at the tile's edge.
            int ix = wrap(x0 - source.origin.x(), iw);
            for (int x = x0; x < x1; ++x) {
                src[x - x0] = line[ix];
                if (++ix == iw)
                    ix = 0;
            }
        } else {
            for (int x = x0; x < x1; ++x) {
                const int ix = x - source.origin.x();
                src[x - x0] = ix >= 0 && ix < iw ? line[ix] : 0u;
            }
        }
        return;
    }
    }
}

} // namespace

namespace {

// Source pixels (one repeated when `solid`) through coverage over the destination, pixel by pixel.
template <bool solid>
void blendPlain(quint32* dst, const quint32* src, const quint8* cover, int n) {
    // With solid set only src[0] is read, so the source may be a single colour instead of a row.
    for (int x = 0; x < n; ++x)
        if (const quint32 k = cover[x])
            blendPixel(dst[x], src[solid ? 0 : x], k);
}

#if defined(__SSE2__)

// byteMul on 16-bit channels: x * a stays below 2^16, so the rounding is the same.
inline __m128i mulChannels(__m128i x, __m128i a) {
    // Adding t >> 8 and 128 before the shift divides by 255 with rounding: 255 * 255 = 65025
    // becomes 65025 + 254 + 128 = 65407, and >> 8 gives 255. The sum stays within 16 bits.
    const __m128i t = _mm_mullo_epi16(x, a);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
}

// 255 minus the alpha of each of two pixels held as 16-bit channels, over all four channels.
inline __m128i keepOf(__m128i s) {
    // Alpha is the highest of a pixel's four lanes; index 3 in each shuffle field copies it over
    // the other three.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
    return _mm_sub_epi16(_mm_set1_epi16(255), alpha);
}

// blendPixel four pixels at a time. Coverage 255 multiplies by one and a zero alpha keeps the
// destination whole, so its shortcuts need no lanes of their own; the sum is taken on whole
// pixels as blendPixel's is.
template <bool solid>
void blendVector(quint32* dst, const quint32* src, const quint8* cover, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        quint32 k4;
        std::memcpy(&k4, cover + x, 4);
        if (k4 == 0)
            continue;
        const __m128i s = solid ? _mm_set1_epi32(int(src[0]))
                                : _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        auto* d = reinterpret_cast<__m128i*>(dst + x);
        // Full coverage and an opaque source on all four pixels replace the destination, so it
        // need not be read.
        if (k4 == 0xffffffffu &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xffff) {
            _mm_storeu_si128(d, s);
            continue;
        }
        // Spreads each coverage byte over its pixel's four channels: widened to 16 bits, doubled
        // here, and doubled again in the two lines that use it.
        __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k4)), zero);
        k = _mm_unpacklo_epi16(k, k);
        const __m128i sLo = mulChannels(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi32(k, k));
        const __m128i sHi = mulChannels(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi32(k, k));
        const __m128i old = _mm_loadu_si128(d);
        const __m128i dLo = mulChannels(_mm_unpacklo_epi8(old, zero), keepOf(sLo));
        const __m128i dHi = mulChannels(_mm_unpackhi_epi8(old, zero), keepOf(sHi));
        // Colours are premultiplied, so the scaled source is added as it is to the destination
        // weighed by what the source leaves free.
        _mm_storeu_si128(d, _mm_add_epi32(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi)));
    }
    // The last zero to three pixels; a solid source pointer must not advance, as there is just one
    // pixel behind it.
    blendPlain<solid>(dst + x, src + (solid ? 0 : x), cover + x, n - x);
}

// over() four pixels at a time: clear ones are skipped, opaque ones copied.
void overVector(quint32* dst, const quint32* src, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff)
            continue;
        auto* d = reinterpret_cast<__m128i*>(dst + x);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque)) == 0xffff) {
            _mm_storeu_si128(d, s);
            continue;
        }
        const __m128i old = _mm_loadu_si128(d);
        const __m128i dLo =
            mulChannels(_mm_unpacklo_epi8(old, zero), keepOf(_mm_unpacklo_epi8(s, zero)));
        const __m128i dHi =
            mulChannels(_mm_unpackhi_epi8(old, zero), keepOf(_mm_unpackhi_epi8(s, zero)));
        _mm_storeu_si128(d, _mm_add_epi32(s, _mm_packus_epi16(dLo, dHi)));
    }
    for (; x < n; ++x)
        if (src[x])
            blendPixel(dst[x], src[x], 255);
}

#endif

template <bool solid> void blend(quint32* dst, const quint32* src, const quint8* cover, int n) {
#if defined(__SSE2__)
    if (tlsVector) {
        blendVector<solid>(dst, src, cover, n);
        return;
    }
#endif
    blendPlain<solid>(dst, src, cover, n);
}

} // namespace

void over(quint32* dst, const quint32* src, int n) {
#if defined(__SSE2__)
    if (tlsVector) {
        overVector(dst, src, n);
        return;
    }
#endif
    for (int x = 0; x < n; ++x)
        if (src[x])
            blendPixel(dst[x], src[x], 255);
}

// Returns the index of the first pixel that is not zero, or n when there is none. The first loop
// stops at a group of eight with ink or when fewer than eight remain, and the second finds the
// exact pixel.
int firstInk(const quint32* pixels, int n) {
    int x = 0;
    // Eight pixels a step: a frame's layers are mostly clear.
    for (; x + 8 <= n; x += 8) {
        quint64 words[4];
        std::memcpy(words, pixels + x, sizeof words);
        if (words[0] | words[1] | words[2] | words[3])
            break;
    }
    while (x < n && pixels[x] == 0)
        ++x;
    return x;
}

bool vectorKernels() {
    return tlsVector;
}

// Affects the calling thread alone.
void setVectorKernels(bool on) {
    tlsVector = on;
}

// Visits the marked blocks of each mask row inside the surface's clip, fetches source pixels for
// them and blends. The mask is in device coordinates and may reach beyond the clip on any side.
void composite(const Surface& surface, const Mask& mask, const Source& source, double opacity) {
    if (!surface || mask.empty() || !(opacity > 0))
        return;
    const QRect area = mask.rect & surface.clip;
    if (area.isEmpty())
        return;
    // Opacity above 1 counts as 1. One that rounds to 0 of 255, such as 0.001, draws nothing.
    const quint32 alpha = quint32(std::lround(std::min(1.0, opacity) * 255));
    if (alpha == 0)
        return;
    const int mw = mask.rect.width();
    // Kept between calls to save allocations. One mask width is enough, since no run is longer
    // than a row.
    thread_local std::vector<quint32> row;
    thread_local std::vector<quint8> scaled;
    row.resize(size_t(mw));
    if (alpha != 255)
        scaled.resize(size_t(mw));
    const QImage* image = source.image;
    // fetch reads image rows as raw premultiplied 32-bit pixels, so an image in any other format
    // is not drawn.
    if ((source.kind == Source::Kind::image || source.kind == Source::Kind::resampled) &&
        (!image || image->isNull() || image->format() != QImage::Format_ARGB32_Premultiplied))
        return;
    // A half plane clears some of the source pixels, so even a single colour then needs a row of
    // its own.
    const bool plainColour = source.kind == Source::Kind::solid && !source.halfPlane;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int my = y - mask.rect.top();
        auto* dst = reinterpret_cast<quint32*>(surface.bits + qsizetype(y) * surface.stride);
        // Offset by the mask's left side so that it is indexed by device column, like dst.
        const quint8* cover = mask.cover.data() + size_t(my) * size_t(mw) - mask.rect.left();
        forEachRun(mask, my, [&](int first, int last) {
            const int x0 = std::max(first + mask.rect.left(), area.left());
            const int x1 = std::min(last + mask.rect.left(), area.right() + 1);
            if (x0 >= x1)
                return;
            const quint8* k = cover + x0;
            if (alpha != 255) {
                // Adding 127 rounds to the nearest: coverage 100 at alpha 128 is (12800 + 127) /
                // 255 = 50.
                for (int x = x0; x < x1; ++x)
                    scaled[size_t(x - x0)] = quint8((cover[x] * alpha + 127) / 255);
                k = scaled.data();
            }
            if (plainColour) {
                // The common case, a plain colour: no source row.
                const quint32 colour = source.colour;
                blend<true>(dst + x0, &colour, k, x1 - x0);
                return;
            }
            quint32* src = row.data();
            fetch(source, y, x0, x1, src);
            if (source.halfPlane) {
                // Source pixels whose centre lies on the line or on its positive side are cleared.
                // The test is per pixel centre, so this cut has a hard edge.
                const double base = source.hy * (y + 0.5) + source.hc;
                for (int x = x0; x < x1; ++x)
                    if (source.hx * (x + 0.5) + base >= 0)
                        src[x - x0] = 0;
            }
            blend<false>(dst + x0, src, k, x1 - x0);
        });
    }
}

// Colours are mixed after multiplying by alpha, so a fully transparent stop fades its neighbour
// out without tinting it, and the entries are ready for blending. Index 0 is exactly the first
// colour and 1023 exactly the last.
std::array<QRgb, 1024> gradientTable(const QColor& first, const QColor& middle,
                                     const QColor& last) {
    struct Premultiplied {
        double r, g, b, a;
    };
    auto premultiplied = [](const QColor& colour) {
        const QColor c = colour.toRgb();
        const double a = c.alphaF();
        return Premultiplied{c.redF() * a, c.greenF() * a, c.blueF() * a, a};
    };
    const std::array<Premultiplied, 3> stops = {premultiplied(first), premultiplied(middle),
                                                premultiplied(last)};
    std::array<QRgb, 1024> table;
    for (int i = 0; i < 1024; ++i) {
        const double t = i / 1023.0;
        // The middle colour sits at 0.48. A position of 0.24 is halfway between the first two
        // colours, and 0.74 halfway between the last two, as 0.26 / 0.52 = 0.5.
        const bool low = t < 0.48;
        const Premultiplied& u = stops[low ? 0 : 1];
        const Premultiplied& v = stops[low ? 1 : 2];
        const double k = low ? t / 0.48 : (t - 0.48) / 0.52;
        auto channel = [k](double x, double y) {
            return int(255 * ((1 - k) * x + k * y) + 0.5); // never negative
        };
        table[size_t(i)] =
            qRgba(channel(u.r, v.r), channel(u.g, v.g), channel(u.b, v.b), channel(u.a, v.a));
    }
    return table;
}

namespace {

// (u, v) of the source as `deviceToPlane` maps device pixel centres.
void setPlane(Source& s, const QTransform& deviceToPlane) {
    // Holds the position for the centre of device pixel (0, 0) plus the change per column and per
    // row, so fetch can work with whole pixel numbers. This describes the mapping fully only when
    // it is affine.
    const QPointF at = deviceToPlane.map(QPointF(0.5, 0.5));
    s.u0 = at.x();
    s.v0 = at.y();
    s.dux = deviceToPlane.m11();
    s.duy = deviceToPlane.m21();
    s.dvx = deviceToPlane.m12();
    s.dvy = deviceToPlane.m22();
}

} // namespace

// Keeps the pointer without copying the image, which must therefore live until compositing is
// done. A transform that can't be inverted leaves a plain tiled source without any resampling.
Source resampled(const QImage* image, const QTransform& imageToDevice) {
    Source s;
    s.kind = Source::Kind::image;
    s.image = image;
    s.tiled = true;
    bool invertible = false;
    const QTransform toImage = imageToDevice.inverted(&invertible);
    if (!invertible || !toImage.isAffine())
        return s;
    // The half-pixel shift puts texel centres on whole numbers. Under an identity transform pixel
    // 0 maps to 0.5 - 0.5 = 0 with no weight on its neighbours, so the image comes out unblurred.
    s.kind = Source::Kind::resampled;
    // Device pixel centres to texel centres.
    setPlane(s, toImage * QTransform::fromTranslate(-0.5, -0.5));
    return s;
}

// The position t is the projection on the line between the two points, 0 at from and 1 at to. The
// colour table is not set here, yet fetch reads it, so it must be in place before compositing.
Source linearGradient(const QPointF& from, const QPointF& to, const QTransform& toDevice) {
    Source s;
    s.kind = Source::Kind::gradient;
    bool invertible = false;
    const QTransform toPath = toDevice.inverted(&invertible);
    const QPointF d = to - from;
    const double length2 = QPointF::dotProduct(d, d);
    if (!invertible || !(length2 > 0))
        return s; // t = 0 everywhere: the first colour
    auto tAt = [&](double x, double y) {
        return QPointF::dotProduct(toPath.map(QPointF(x, y)) - from, d) / length2;
    };
    // For an affine transform t changes evenly, so three samples describe it everywhere. From (0,
    // 0) to (100, 0) without a transform they give t0 = 0.005, dtx = 0.01 and dty = 0.
    s.t0 = tAt(0.5, 0.5);
    s.dtx = tAt(1.5, 0.5) - s.t0;
    s.dty = tAt(0.5, 1.5) - s.t0;
    return s;
}

// Needs its colour table set separately, like the linear gradient. Beyond the radius fetch repeats
// the last colour.
Source radialGradient(const QPointF& centre, double radius, const QTransform& toDevice) {
    Source s;
    s.kind = Source::Kind::radial;
    bool invertible = false;
    const QTransform toPath = toDevice.inverted(&invertible);
    if (!invertible || !(radius > 0))
        return s; // t = 0 everywhere: the first colour
    // Qt applies the leftmost factor first: device to path coordinates, then the centre to the
    // origin, then the radius to 1. Another order would scale the centre's offset too.
    setPlane(s, toPath * QTransform::fromTranslate(-centre.x(), -centre.y()) *
                    QTransform::fromScale(1 / radius, 1 / radius));
    return s;
}

} // namespace tillow::raster
