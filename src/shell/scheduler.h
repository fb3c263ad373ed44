#pragma once

#include "model/basics.h"
#include "store/clock.h"

#include <QObject>

#include <functional>

namespace tillow {

// The shell's clock and its delayed steps on the main thread, one seam so that tests can run
// the desktop's timeline without waiting.
class Scheduler : public Clock {
public:
    // Runs `work` on the main thread `seconds` from now, unless `guard` is gone by then.
    virtual void after(double seconds, QObject* guard, std::function<void()> work) = 0;
};

// The wall clock and Qt's single-shot timers.
class SystemScheduler final : public Scheduler {
public:
    Date now() const override;
    void after(double seconds, QObject* guard, std::function<void()> work) override;
};

} // namespace tillow
