// Start-up probe of the store, run by BM_StoreStartup in a process of its own so that its peak
// memory is the store's alone.
//
//   tm_store_probe make FILE MOMENTS   writes a local library: one active profile, four friends
//   tm_store_probe open FILE           constructs a store on it, reads every view, prints figures
//
// Figures are printed as "name value" lines: construct_ms, first_ms and again_ms per view (first
// and second read), scan_ms (every role of every row of each list), rss_before_kb, peak_kb,
// file_bytes; construct_cpu_ms is the construction's process CPU time.
#include "store/store.h"

#include "model/json.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace tillow;

namespace {

long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int make(const QString& file, int count) {
    Archive library;
    Profile own(QStringLiteral("You"), Avatar::preset(QStringLiteral("fox")));
    library.profiles.append(own);
    for (int f = 0; f < 4; ++f) {
        Profile friendProfile(QStringLiteral("Friend %1").arg(f),
                              Avatar::preset(QStringLiteral("cat")));
        friendProfile.connections = {own.id};
        library.profiles[0].connections.append(friendProfile.id);
        library.profiles.append(friendProfile);
    }
    library.active = own.id;
    for (int i = 0; i < count; ++i) {
        const Profile& other = library.profiles[1 + i % 4];
        Moment moment;
        moment.id = newUuid();
        const bool toOwn = i % 3 != 0;
        moment.sender = toOwn ? other.id : own.id;
        moment.recipient = toOwn ? own.id : other.id;
        moment.gesture = Gesture::wave;
        moment.text = QStringLiteral("A little hello number %1, with a few words.").arg(i);
        moment.date = Date{700000000.0 + i * 37.0};
        library.moments.append(moment);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.write(encodeLibrary(library));
    return 0;
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time of `read`; its process CPU time (all threads) goes to `cpu` when asked.
double timed(const std::function<void()>& read, double* cpu = nullptr) {
    const double cpuBefore = cpuMs();
    QElapsedTimer timer;
    timer.start();
    read();
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    if (cpu)
        *cpu = cpuMs() - cpuBefore;
    return wall;
}

// Every property of a QObject view, as QML bindings would read them.
void readObject(QObject* object) {
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        (void)meta->property(i).read(object);
}

// The rows a list view shows at once (every role), and the count.
void readRows(QAbstractItemModel* model, int rows) {
    const QList<int> roles = model->roleNames().keys();
    const int shown = std::min(rows, model->rowCount());
    for (int row = 0; row < shown; ++row) {
        const QModelIndex index = model->index(row, 0);
        for (int role : roles)
            (void)model->data(index, role);
    }
}

int open(const QString& file) {
    const long before = statusKb("VmRSS:");
    Store* store = nullptr;
    double constructCpu = 0;
    const double construct = timed([&] { store = new Store(file); }, &constructCpu);
    std::printf("construct_ms %.3f\nconstruct_cpu_ms %.3f\n", construct, constructCpu);

    const auto model = [&](const char* name) {
        return store->property(name).value<QAbstractListModel*>();
    };
    const auto object = [&](const char* name) { return store->property(name).value<QObject*>(); };
    const struct {
        const char* name;
        std::function<void()> read;
    } views[] = {
        {"me", [&] { readObject(object("me")); }},
        {"person", [&] { readObject(object("person")); }},
        {"profilesModel", [&] { readRows(model("profilesModel"), 40); }},
        {"peopleModel", [&] { readRows(model("peopleModel"), 40); }},
        {"incomingModel", [&] { readRows(model("incomingModel"), 40); }},
    };
    for (const auto& view : views) {
        std::printf("%s_first_ms %.3f\n", view.name, timed(view.read));
        std::printf("%s_again_ms %.3f\n", view.name, timed(view.read));
    }
    const double scan = timed([&] {
        for (const char* name : {"profilesModel", "peopleModel", "incomingModel"})
            readRows(model(name), INT_MAX);
    });
    std::printf("scan_ms %.3f\n", scan);
    std::printf("rss_before_kb %ld\npeak_kb %ld\nfile_bytes %lld\n", before, statusKb("VmHWM:"),
                QFileInfo(file).size());
    delete store;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("make"))
        return make(args[2], args[3].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("open"))
        return open(args[2]);
    std::fprintf(stderr, "usage: tm_store_probe make FILE MOMENTS | open FILE\n");
    return 2;
}
