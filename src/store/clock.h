#pragma once

#include "model/basics.h"

namespace tillow {

// Where the store and its users read the time from, so that tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

// The system's wall clock: Date::now().
class SystemClock : public Clock {
public:
    Date now() const override { return Date::now(); }
};

} // namespace tillow
