#include "render/avatar_renderer.h"
#include "shell/x11_desktop.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <vector>

namespace {

using namespace tillow;

// The shape of a panel without a compositor, made from each frame of a full 300 x 425 panel's
// wave (one second of frames, drawn beforehand), at device pixel ratio 1 and 2. Counters: the
// rectangles sent for a frame and the pixels that differ from the frame before.
void BM_PanelShape(benchmark::State& state) {
    const int ratio = int(state.range(0));
    const Avatar avatar = Avatar::preset(QStringLiteral("fox"), 0);
    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i) {
        QImage image(300 * ratio, 425 * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        c.translate(0, 72);
        AvatarRenderer::draw(avatar, c, QSizeF(300, 345), Gesture::wave, 1.0 + i / 30.0);
        c.end();
        frames.push_back(image);
    }
    AlphaShape shape;
    size_t next = 0;
    double rectangles = 0, differing = 0;
    for (auto _ : state) {
        differing += double(shape.read(frames[next]));
        rectangles += double(shape.rectangles().size());
        shape.keep();
        next = (next + 1) % frames.size();
    }
    state.counters["rectangles"] = rectangles / double(state.iterations());
    state.counters["differing"] = differing / double(state.iterations());
}
BENCHMARK(BM_PanelShape)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("ratio")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
