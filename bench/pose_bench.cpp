/*
 * Times pose sampling for one gesture, without drawing.
 */
#include "render/pose.h"

#include <benchmark/benchmark.h>

static void BM_PoseSample(benchmark::State& state) {
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tillow::Pose::sample(tillow::Gesture::hug, t, false));
        t += 1.0 / 30;
        // Sampled times stay within 0 to 6, however many iterations run.
        if (t > 6)
            t = 0;
    }
}
BENCHMARK(BM_PoseSample);
