#include "store/store.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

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
