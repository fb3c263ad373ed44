// The Studio page as the window shows it: the process CPU while the single stage performs, and
// the cost of the frame that follows an art-style change (twelve still cards and the stage).
#include "model/gesture.h"
#include "store/store.h"
#include "studio/studio.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using namespace tillow;

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A local store over a fresh library and the studio window showing its Studio page.
struct Studio {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<QQuickView> window;
    int frames = 0;

    explicit Studio(bool reduceMotion) {
        // The renderer the tests pin; chosen once per process.
        static const bool software = [] {
            qputenv("QT_QUICK_BACKEND", "software");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        store = std::make_unique<Store>(dir.path() + "/library.json", std::nullopt);
        store->setReduceMotion(reduceMotion);
        window = std::make_unique<QQuickView>();
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(store.get())}, {"systemReduceMotion", false}});
        window->setSource(studio::kMainView);
        window->resize(1190, 860);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        window->show();
        runFor(500);
    }
    bool ready() const { return window->status() == QQuickView::Ready && frames > 0; }

    static void runFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Runs the event loop until the next frame has been shown; false after `limitMs`.
    bool nextFrame(int limitMs = 5000) {
        const int seen = frames;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        auto c = QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop,
                                  &QEventLoop::quit, Qt::QueuedConnection);
        limit.start(limitMs);
        loop.exec();
        QObject::disconnect(c);
        return frames > seen;
    }
};

// One second of the single stage performing: the page redraws at 30 frames a second.
void BM_StudioStagePerforming(benchmark::State& state) {
    Studio studio(false);
    if (!studio.ready()) {
        state.SkipWithError("studio window not shown");
        return;
    }
    double cpu = 0;
    double wall = 0;
    int frames = 0;
    const Gesture gestures[] = {Gesture::wave, Gesture::hug, Gesture::confetti};
    int next = 0;
    for (auto _ : state) {
        // A fresh gesture each second keeps the figure in motion (a performance lasts 6 s).
        studio.store->performGesture(gestures[next++ % 3]);
        const int framesBefore = studio.frames;
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        Studio::runFor(1000);
        wall += clock.nsecsElapsed() / 1e9;
        cpu += processCpuSeconds() - cpuBefore;
        frames += studio.frames - framesBefore;
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["fps"] = frames / wall;
    // Frames short of 30 a second.
    state.counters["dropped"] = std::max(0.0, 30.0 * wall - frames);
    state.counters["cpu_ms_per_frame"] = frames ? 1000.0 * cpu / frames : 0;
}
BENCHMARK(BM_StudioStagePerforming)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `edit` on a studio window with reduce motion on (no stage tick shares the frame), one
// per iteration, each until its frame has been shown; reports the process CPU from the edit to
// that frame and the edit's own wall time (the save and the bindings that follow it).
void editsToFrames(benchmark::State& state, const std::function<void(Store&)>& prepare,
                   const std::function<void(Store&, int)>& edit) {
    Studio studio(true);
    if (!studio.ready()) {
        state.SkipWithError("studio window not shown");
        return;
    }
    prepare(*studio.store);
    studio.nextFrame();
    double cpu = 0;
    double editMs = 0;
    int step = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        edit(*studio.store, ++step);
        editMs += clock.nsecsElapsed() / 1e6;
        if (!studio.nextFrame()) {
            state.SkipWithError("no frame after the edit");
            return;
        }
        cpu += processCpuSeconds() - cpuBefore;
    }
    state.counters["cpu_ms"] = benchmark::Counter(1000.0 * cpu, benchmark::Counter::kAvgIterations);
    state.counters["edit_ms"] = benchmark::Counter(editMs, benchmark::Counter::kAvgIterations);
}

// An art-style change: every card and the stage redrawn in that style.
void BM_StudioStyleChange(benchmark::State& state) {
    editsToFrames(
        state, [](Store&) {}, [](Store& store, int step) { store.setStyle(step % 3); });
}
BENCHMARK(BM_StudioStyleChange)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// A trait choice: only the stage's picture changes; the cards, drawn in the style alone, stay.
void BM_StudioTraitChange(benchmark::State& state) {
    editsToFrames(
        state, [](Store& store) { store.pickCharacter(QStringLiteral("human-0")); },
        [](Store& store, int step) {
            store.setTrait(QStringLiteral("eyewear"),
                           step % 2 ? QStringLiteral("Sunglasses") : QStringLiteral("Glasses"));
        });
}
BENCHMARK(BM_StudioTraitChange)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
