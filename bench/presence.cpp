// What two characters on the desktop cost: both redrawn 30 times a second, as the companion
// panels draw them, for a fixed time; the process's CPU time (every thread) as a share of one
// core. Not a test: it reports figures.
//
//   tm_presence [--seconds S] [--after S] [--table] [--mode peek|out|idle] [--art-style N]
//               [--ratio R] [--caller-on-pool] [--frames N] [--tolerance]
//
// --after draws S seconds of the animation first, as fast as it goes, and measures from there:
// what the characters cost once their layers are made (--table gives both).
// --frames draws N frames of each character back to back instead, after 300 warm ones (or
// --after's), in drawFrames(), for a profiler: valgrind --tool=callgrind
// --toggle-collect='*drawFrames*' (which counts the warm ones too).
// --tolerance compares layered frames with frames that draw every surface, over every
// character, style and gesture at several times, full size and peeking at ratio 1 and 2, and
// prints the largest and mean channel differences and the layers' memory.

#include "model/catalogue.h"
#include "render/avatar_renderer.h"
#include "render/layers.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace tillow;

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

enum class Mode { idle, peek, out };

struct Run {
    Mode mode = Mode::peek;
    int style = 0;
    int ratio = 1;
    double seconds = 20;
    double after = 0; // of animation drawn before the measured run, as fast as it goes
    bool callerOnPool = false;
};

// One companion panel: the character peeking in 210 x 126, or out in 300 x 425 with the
// character 72 below the top in 300 x 345, performing the sendable gestures in turn.
void drawPanel(QImage& image, const Avatar& avatar, Mode mode, double t) {
    image.fill(Qt::transparent);
    QPainter c(&image);
    c.setRenderHint(QPainter::Antialiasing);
    if (mode == Mode::peek) {
        AvatarRenderer::drawPeek(avatar, c, QSizeF(210, 126), t);
        return;
    }
    // The eleven gestures after idle, 6 s each.
    const auto& gestures = allGestures();
    const Gesture gesture = gestures[1 + size_t(t / 6) % (gestures.size() - 1)];
    c.translate(0, 72);
    AvatarRenderer::draw(avatar, c, QSizeF(300, 345), gesture, std::fmod(t, 6));
}

std::array<Avatar, 2> avatarsOf(const Run& run) {
    return {Avatar::preset(QStringLiteral("fox"), run.style),
            Avatar::preset(QStringLiteral("human-0"), run.style)};
}

QImage panelImage(const Run& run) {
    const QSize panel = run.mode == Mode::out ? QSize(300, 425) : QSize(210, 126);
    QImage image(panel * run.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(run.ratio);
    return image;
}

// Frames [first, first + count) of both characters, 1/30 s apart.
Q_NEVER_INLINE void drawFrames(const Run& run, std::array<QImage, 2>& images, int first,
                               int count) {
    const std::array<Avatar, 2> avatars = avatarsOf(run);
    for (int k = first; k < first + count; ++k)
        for (size_t i = 0; i < avatars.size(); ++i)
            drawPanel(images[i], avatars[i], run.mode, k / 30.0);
}

// Percent of one core over the run.
double measure(const Run& run) {
    const std::array<Avatar, 2> avatars = avatarsOf(run);
    std::array<QImage, 2> images = {panelImage(run), panelImage(run)};
    int tick = 0;
    if (run.mode != Mode::idle) {
        const int ahead = int(run.after * 30);
        drawFrames(run, images, 0, ahead);
        tick = ahead;
    }
    auto redraw = [&] {
        const double t = tick++ / 30.0;
        for (size_t i = 0; i < avatars.size(); ++i) {
            if (run.mode == Mode::idle)
                continue;
            auto draw = [&] { drawPanel(images[i], avatars[i], run.mode, t); };
            if (run.callerOnPool) {
                QSemaphore done;
                QThreadPool::globalInstance()->start([&] {
                    draw();
                    done.release();
                });
                done.acquire();
            } else {
                draw();
            }
        }
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / 30);
    QObject::connect(&timer, &QTimer::timeout, redraw);
    QEventLoop loop;
    QTimer::singleShot(int(run.seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = processSeconds();
    wall.start();
    timer.start();
    loop.exec();
    timer.stop();
    const double cpu = processSeconds() - cpu0;
    return 100 * cpu / (double(wall.nsecsElapsed()) / 1e9);
}

// Largest channel difference of each pixel: the largest over the image and their sum.
struct Difference {
    int largest = 0;
    double sum = 0;
    qint64 pixels = 0;
    void add(const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                int m = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    m = std::max(m,
                                 std::abs(int((p[x] >> shift) & 255) - int((q[x] >> shift) & 255)));
                largest = std::max(largest, m);
                sum += m;
            }
        }
        pixels += qint64(a.width()) * a.height();
    }
};

QImage drawnAs(layers::Mode mode, const Avatar& avatar, Gesture gesture, double t, bool peek,
               int ratio) {
    const layers::Scope scope(mode);
    QImage image = peek ? QImage(210 * ratio, 126 * ratio, QImage::Format_ARGB32_Premultiplied)
                        : QImage(300 * ratio, 345 * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter c(&image);
    c.setRenderHint(QPainter::Antialiasing);
    if (peek)
        AvatarRenderer::drawPeek(avatar, c, QSizeF(210, 126), t);
    else
        AvatarRenderer::draw(avatar, c, QSizeF(300, 345), gesture, t);
    return image;
}

void tolerance() {
    std::printf("| | frames | largest | mean | largest, same motion | mean, same motion |\n"
                "|---|---|---|---|---|---|\n");
    for (const bool peek : {false, true})
        for (const int ratio : {1, 2})
            for (int style = 0; style < 3; ++style) {
                Difference exact, sameMotion;
                int frames = 0;
                for (const Character& character : characters()) {
                    const Avatar avatar = Avatar::preset(character.id, style);
                    for (const Gesture gesture : allGestures()) {
                        if (peek && gesture != Gesture::idle)
                            continue;
                        // A peek moves by its turn and bob steps all the time: more times.
                        std::vector<double> times = {0.4, 1.9, 3.3, 4.47, 5.2};
                        if (peek) {
                            times.clear();
                            for (int k = 0; k < 24; ++k)
                                times.push_back(0.4 + 0.613 * k);
                        }
                        for (const double t : times) {
                            const QImage layered =
                                drawnAs(layers::Mode::layered, avatar, gesture, t, peek, ratio);
                            exact.add(layered, drawnAs(layers::Mode::everySurface, avatar, gesture,
                                                       t, peek, ratio));
                            sameMotion.add(layered, drawnAs(layers::Mode::everySurfaceEighthPixels,
                                                            avatar, gesture, t, peek, ratio));
                            ++frames;
                        }
                    }
                }
                std::printf("| %s, ratio %d, style %d | %d | %d | %.3f | %d | %.3f |\n",
                            peek ? "peek" : "full", ratio, style, frames, exact.largest,
                            exact.sum / double(exact.pixels), sameMotion.largest,
                            sameMotion.sum / double(sameMotion.pixels));
                std::fflush(stdout);
            }
    const layers::Stats stats = layers::stats();
    std::printf("\nlayers: %d, %.2f MB (of at most %lld MB)\n", stats.layers,
                double(stats.bytes) / (1 << 20), (long long)(layers::kMostBytes >> 20));
}

const char* name(Mode mode) {
    switch (mode) {
    case Mode::idle:
        return "idle";
    case Mode::peek:
        return "peek";
    case Mode::out:
        return "out";
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption seconds("seconds", "Length of each run.", "S", "20");
    const QCommandLineOption table("table", "Every mode, ratio and style, and the idle loop.");
    const QCommandLineOption mode("mode", "peek, out or idle.", "mode", "peek");
    const QCommandLineOption style("art-style", "Art style (Qt keeps --style for itself).", "N",
                                   "0");
    const QCommandLineOption ratio("ratio", "Device pixel ratio.", "R", "1");
    const QCommandLineOption after("after", "Seconds of animation drawn before measuring.", "S",
                                   "0");
    const QCommandLineOption onPool("caller-on-pool", "Call the renderer from a pool thread.");
    const QCommandLineOption frames("frames", "Draw N frames back to back, for a profiler.", "N");
    const QCommandLineOption compare("tolerance", "Layered frames against every surface drawn.");
    parser.addOptions({seconds, after, table, mode, style, ratio, onPool, frames, compare});
    parser.process(app);

    if (parser.isSet(compare)) {
        tolerance();
        return 0;
    }
    Run run;
    run.seconds = parser.value(seconds).toDouble();
    run.callerOnPool = parser.isSet(onPool);
    run.after = parser.value(after).toDouble();
    if (!parser.isSet(table)) {
        const QString m = parser.value(mode);
        run.mode = m == "idle" ? Mode::idle : m == "out" ? Mode::out : Mode::peek;
        run.style = parser.value(style).toInt();
        run.ratio = parser.value(ratio).toInt();
        if (parser.isSet(frames)) {
            std::array<QImage, 2> images = {panelImage(run), panelImage(run)};
            const int warm = std::max(300, int(run.after * 30));
            drawFrames(run, images, 0, warm);
            drawFrames(run, images, warm, parser.value(frames).toInt());
            return 0;
        }
        std::printf("%s ratio %d style %d: %.2f %%\n", name(run.mode), run.ratio, run.style,
                    measure(run));
        const layers::Stats stats = layers::stats();
        std::printf("layers: %d, %.2f MB; %lld copied, %lld made\n", stats.layers,
                    double(stats.bytes) / (1 << 20), stats.hits, stats.made);
        return 0;
    }
    std::printf("| two characters, 30 fps | style 0 | style 1 | style 2 |\n|---|---|---|---|\n");
    // Out, the gestures take turns over 66 s: the same 20 s from the start keeps runs alike.
    for (const double ahead : {0.0, 60.0})
        for (const Mode m : {Mode::peek, Mode::out})
            for (const int r : {1, 2}) {
                if (ahead > 0 && m == Mode::out)
                    continue;
                run.mode = m;
                run.ratio = r;
                run.after = ahead;
                std::printf("| %s, ratio %d, %s |", name(m), r,
                            ahead > 0 ? "after a minute" : "from the start");
                for (int s = 0; s < 3; ++s) {
                    run.style = s;
                    layers::clear();
                    std::printf(" %.1f %% |", measure(run));
                    std::fflush(stdout);
                }
                std::printf("\n");
            }
    run.mode = Mode::idle;
    std::printf("\nidle Qt loop with a 30 Hz timer: %.2f %%\n", measure(run));
    const layers::Stats stats = layers::stats();
    std::printf("layers: %d, %.2f MB\n", stats.layers, double(stats.bytes) / (1 << 20));
    return 0;
}
