#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

// save() of a library holding `moments` moments between two profiles.
static void BM_StoreSave(benchmark::State& state) {
    QTemporaryDir dir(QDir::tempPath() + "/tm-bench-XXXXXX");
    tillow::Store store(dir.path() + "/library.json");
    tillow::Archive library = store.data();
    tillow::Profile friendProfile(QStringLiteral("Friend"), tillow::Avatar::preset("cat"));
    library.profiles.append(friendProfile);
    const QUuid own = library.profiles.first().id;
    for (int i = 0; i < state.range(0); ++i) {
        tillow::Moment moment;
        moment.sender = i % 2 ? own : friendProfile.id;
        moment.recipient = i % 2 ? friendProfile.id : own;
        moment.gesture = tillow::Gesture::wave;
        moment.text = QStringLiteral("A little hello number %1, with a few words.").arg(i);
        moment.date = tillow::Date{700000000.0 + i};
        library.moments.append(moment);
    }
    store.setData(library);
    for (auto _ : state)
        store.save();
    state.counters["bytes"] = double(QFileInfo(store.file()).size());
}
BENCHMARK(BM_StoreSave)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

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
