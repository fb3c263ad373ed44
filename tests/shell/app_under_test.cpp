// The program as tests and benchmarks run it: the real application, but never against the
// built-in relay. TM_TEST_RELAY_URL (loopback only) names the test relay; without it the user's
// library runs in local mode. TM_BENCH_PERFORM makes both characters perform again and again;
// TM_DRAWING_STATS names a file that receives the drawing's and the process's CPU time;
// TM_BENCH_CLOSE_STUDIO closes the studio window right after launch, as a user would.
#include "model/atomic_file.h"
#include "model/gesture.h"
#include "shell/application.h"
#include "shell/companion_view.h"
#include "shell/delegate.h"
#include "shell/studio_window.h"
#include "store/store.h"

#include <QFile>
#include <QHostAddress>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace tillow;

namespace {

qint64 nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void performBoth(Delegate& delegate) {
    Store& store = delegate.store();
    store.performGesture(Gesture::wave);
    if (const auto person = store.person())
        delegate.play(DesktopEvent{person->id, person->avatar, Gesture::hug,
                                   QStringLiteral("A big hug from here"), DesktopLane::friend_});
}

void writeStats(const QString& path) {
    // Drawing CPU, process CPU and monotonic time, all in nanoseconds.
    const QByteArray line = QByteArray::number(CompanionView::drawingNanoseconds()) + ' ' +
                            QByteArray::number(nanoseconds(CLOCK_PROCESS_CPUTIME_ID)) + ' ' +
                            QByteArray::number(nanoseconds(CLOCK_MONOTONIC)) + '\n';
    if (const std::optional<QString> reason = writeFileAtomically(path, line))
        std::fprintf(stderr, "Could not write %s: %s\n", qPrintable(path), qPrintable(*reason));
}

} // namespace

int main(int argc, char** argv) {
    ApplicationSetup setup;
    const QString relay = qEnvironmentVariable("TM_TEST_RELAY_URL");
    if (relay.isEmpty()) {
        setup.localMode = true;
    } else {
        const QUrl url(relay, QUrl::StrictMode);
        if (!url.isValid() || !QHostAddress(url.host()).isLoopback()) {
            std::fprintf(stderr, "TM_TEST_RELAY_URL must name 127.0.0.1\n");
            return 2;
        }
        setup.serviceURL = url;
    }
    const bool perform = qEnvironmentVariableIsSet("TM_BENCH_PERFORM");
    const bool closeStudio = qEnvironmentVariableIsSet("TM_BENCH_CLOSE_STUDIO");
    const QString stats = qEnvironmentVariable("TM_DRAWING_STATS");
    setup.launched = [perform, closeStudio, stats](Delegate& delegate) {
        if (closeStudio)
            delegate.mainWindow()->close();
        if (perform) {
            performBoth(delegate);
            auto* again = new QTimer(&delegate);
            QObject::connect(again, &QTimer::timeout, &delegate,
                             [&delegate] { performBoth(delegate); });
            again->start(6000);
        }
        if (!stats.isEmpty()) {
            auto* tick = new QTimer(&delegate);
            QObject::connect(tick, &QTimer::timeout, &delegate, [stats] { writeStats(stats); });
            tick->start(1000);
        }
    };
    runProgram(argc, argv, setup);
}
