#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <thread>

#include <ctime>

namespace {

// The calling thread's CPU time in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The store's own profile and a connected friend with `moments` moments between them.
void fill(tillow::Store& store, int moments) {
    tillow::Archive library = store.data();
    tillow::Profile friendProfile(QStringLiteral("Friend"), tillow::Avatar::preset("cat"));
    library.profiles.first().connections = {friendProfile.id};
    friendProfile.connections = {library.profiles.first().id};
    library.profiles.append(friendProfile);
    const QUuid own = library.profiles.first().id;
    for (int i = 0; i < moments; ++i) {
        tillow::Moment moment;
        moment.id = tillow::newUuid();
        moment.sender = i % 2 ? own : friendProfile.id;
        moment.recipient = i % 2 ? friendProfile.id : own;
        moment.gesture = tillow::Gesture::wave;
        moment.text = QStringLiteral("A little hello number %1, with a few words.").arg(i);
        moment.date = tillow::Date{700000000.0 + i};
        library.moments.append(moment);
    }
    store.setData(library);
}

} // namespace

// One whole save of a library holding `moments` moments between two profiles, until it is on
// disk; `gui_cpu_ms` is what of it the calling (GUI) thread spends.
static void BM_StoreSave(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + "/tm-bench-XXXXXX");
    tillow::Store store(dir.path() + "/library.json");
    fill(store, int(state.range(0)));
    double gui = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        store.save();
        gui += threadCpuMs() - before;
        store.flush();
    }
    state.counters["gui_cpu_ms"] = gui / double(state.iterations());
    state.counters["bytes"] = double(QFileInfo(store.file()).size());
}
BENCHMARK(BM_StoreSave)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A keystroke in the name field: one setName() on a library of `moments` moments, typed 20 a
// second as the saves of the earlier ones are written. Time is the GUI thread's CPU time per
// keystroke (what keeps it from drawing); `wall_ms` its wall time.
static void BM_StoreNameKeystroke(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + "/tm-bench-XXXXXX");
    tillow::Store store(dir.path() + "/library.json");
    fill(store, int(state.range(0)));
    store.flush();
    QString name = QStringLiteral("Typed");
    double wall = 0;
    for (auto _ : state) {
        name += QLatin1Char('a' + char(state.iterations() % 26));
        if (name.size() > 30)
            name = QStringLiteral("Typed");
        const auto start = std::chrono::steady_clock::now();
        const double before = threadCpuMs();
        store.setName(name);
        state.SetIterationTime((threadCpuMs() - before) / 1e3);
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    state.counters["wall_ms"] = wall / double(state.iterations());
    store.flush();
}
BENCHMARK(BM_StoreNameKeystroke)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

namespace {

// Runs the start-up probe (bench/store_startup_probe.cpp) and reads its "name value" lines.
QHash<QString, double> probe(const QStringList& arguments) {
    QProcess run;
    run.start(QCoreApplication::applicationDirPath() + "/tm_store_probe", arguments);
    run.waitForFinished(-1);
    QHash<QString, double> figures;
    for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

} // namespace

// Construction of a store on a library of `moments` moments (read, decode, first save) and the
// first and second reads of every QML view, each run in a fresh process so that its peak memory
// is the store's. Time is the construction's wall time; counters hold the rest.
static void BM_StoreStartup(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + "/tm-bench-XXXXXX");
    const QString file = dir.path() + "/library.json";
    probe({"make", file, QString::number(state.range(0))});
    QHash<QString, double> sum;
    for (auto _ : state) {
        const QHash<QString, double> figures = probe({"open", file});
        if (!figures.contains("construct_ms")) {
            state.SkipWithError("the probe did not run");
            return;
        }
        state.SetIterationTime(figures.value("construct_ms") / 1e3);
        for (auto it = figures.constBegin(); it != figures.constEnd(); ++it)
            sum[it.key()] += it.value();
    }
    const double runs = double(state.iterations());
    const double fileBytes = sum.value("file_bytes") / runs;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["construct_cpu_ms"] = sum.value("construct_cpu_ms") / runs;
    state.counters["peak_over_file"] =
        (sum.value("peak_kb") - sum.value("rss_before_kb")) * 1024.0 / runs / fileBytes;
    double slowestAgain = 0;
    double slowestFirst = 0;
    for (auto it = sum.constBegin(); it != sum.constEnd(); ++it) {
        if (it.key().endsWith("_again_ms"))
            slowestAgain = std::max(slowestAgain, it.value() / runs);
        if (it.key().endsWith("_first_ms"))
            slowestFirst = std::max(slowestFirst, it.value() / runs);
    }
    state.counters["view_first_ms"] = slowestFirst;
    state.counters["view_again_ms"] = slowestAgain;
    state.counters["scan_all_rows_ms"] = sum.value("scan_ms") / runs;
}
BENCHMARK(BM_StoreStartup)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
