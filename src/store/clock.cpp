/*
 * Turns a delay in seconds into a single-shot Qt timer in whole milliseconds, 6.2 becoming 6200
 * and negatives 0.
 */
#include "store/clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tillow {

void SystemClock::after(double seconds, QObject* guard, std::function<void()> work) {
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
    QTimer::singleShot(delay, Qt::PreciseTimer, guard, std::move(work));
}

} // namespace tillow
