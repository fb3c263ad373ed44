#pragma once

#include "model/basics.h"

#include <QObject>

#include <functional>

namespace tillow {

// Where the program reads the time and waits for it: the store, its relay loop and the shell
// all go through one clock, so that tests can set it and run delayed steps without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Safe to call from any thread.
    virtual Date now() const = 0;
    // Runs `work` on the main thread `seconds` from now, unless `guard` is gone by then.
    virtual void after(double seconds, QObject* guard, std::function<void()> work) = 0;
};

// The system's wall clock, Date::now(), and Qt's precise single-shot timers: the queue's 6.2 s
// slots and 8.1 s wakes should not drift by 5 %.
class SystemClock final : public Clock {
public:
    Date now() const override { return Date::now(); }
    void after(double seconds, QObject* guard, std::function<void()> work) override;
};

} // namespace tillow
