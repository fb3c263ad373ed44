#include "render/avatar_renderer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using namespace tillow;

// Arguments: art style, device pixel ratio.
void stylesAndRatios(benchmark::internal::Benchmark* b) {
    for (int ratio : {1, 2})
        for (int style = 0; style < 3; ++style)
            b->Args({style, ratio});
    b->ArgNames({"style", "ratio"})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
}

// An image as the companion view draws into: premultiplied, at the screen's ratio.
QImage viewImage(int w, int h, int ratio) {
    QImage image(w * ratio, h * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// One companion-size frame (300 x 345) of a waving character, the time stepping at 30 fps. The
// CPU column is the whole process's, every thread the frame wakes included.
void BM_Frame(benchmark::State& state, const char* id) {
    const Avatar avatar = Avatar::preset(QString::fromLatin1(id), state.range(0));
    QImage image = viewImage(300, 345, int(state.range(1)));
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        AvatarRenderer::draw(avatar, c, QSizeF(300, 345), Gesture::wave, t);
        c.end();
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 30;
        if (t > 6)
            t = 0;
    }
}
BENCHMARK_CAPTURE(BM_Frame, fox, "fox")->Apply(stylesAndRatios);
BENCHMARK_CAPTURE(BM_Frame, cat, "cat")->Apply(stylesAndRatios);
BENCHMARK_CAPTURE(BM_Frame, human0, "human-0")->Apply(stylesAndRatios);
BENCHMARK_CAPTURE(BM_Frame, human4, "human-4")->Apply(stylesAndRatios);

// One peeking frame in a 210 x 126 panel.
void BM_Peek(benchmark::State& state, const char* id) {
    const Avatar avatar = Avatar::preset(QString::fromLatin1(id), state.range(0));
    QImage image = viewImage(210, 126, int(state.range(1)));
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        AvatarRenderer::drawPeek(avatar, c, QSizeF(210, 126), t);
        c.end();
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 30;
    }
}
BENCHMARK_CAPTURE(BM_Peek, fox, "fox")->Apply(stylesAndRatios);
BENCHMARK_CAPTURE(BM_Peek, human0, "human-0")->Apply(stylesAndRatios);

} // namespace
