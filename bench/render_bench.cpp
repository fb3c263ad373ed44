#include "render/avatar_renderer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

namespace {

using namespace tillow;

// One companion-size frame (300 x 345) of a waving character, the time stepping at 30 fps.
// `oneThread` draws it from a pool thread, where it is not split into bands: the cost on one
// core.
void frames(benchmark::State& state, const char* id, bool oneThread) {
    const Avatar avatar = Avatar::preset(QString::fromLatin1(id), state.range(0));
    QImage image(300, 345, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    auto frame = [&] {
        QPainter c(&image);
        c.setRenderHint(QPainter::Antialiasing);
        AvatarRenderer::draw(avatar, c, QSizeF(300, 345), Gesture::wave, t);
    };
    for (auto _ : state) {
        image.fill(Qt::transparent);
        if (oneThread) {
            QSemaphore done;
            QThreadPool::globalInstance()->start([&] {
                frame();
                done.release();
            });
            done.acquire();
        } else {
            frame();
        }
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 30;
        if (t > 6)
            t = 0;
    }
}
// Wall time: a frame drawn into an image runs on pool threads while the caller waits.
void BM_Frame(benchmark::State& state, const char* id) {
    frames(state, id, false);
}
void BM_FrameOnOneThread(benchmark::State& state, const char* id) {
    frames(state, id, true);
}
BENCHMARK_CAPTURE(BM_FrameOnOneThread, fox, "fox")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameOnOneThread, human0, "human-0")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, fox, "fox")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, cat, "cat")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, human0, "human-0")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, human4, "human-4")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One peeking frame in a 210 x 126 panel.
void BM_Peek(benchmark::State& state) {
    const Avatar avatar = Avatar::preset(QStringLiteral("fox"), state.range(0));
    QImage image(210, 126, QImage::Format_ARGB32_Premultiplied);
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
BENCHMARK(BM_Peek)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
