#include "shell/scheduler.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace tillow {

Date SystemScheduler::now() const {
    return Date::now();
}

void SystemScheduler::after(double seconds, QObject* guard, std::function<void()> work) {
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
    // A precise timer: the queue's 6.2 s slots and 8.1 s wakes should not drift by 5 %.
    QTimer::singleShot(delay, Qt::PreciseTimer, guard, std::move(work));
}

} // namespace tillow
