#pragma once

#include "store/clock.h"

namespace tillow {

// The shell's name for the program's one clock (store/clock.h): its time and its delayed steps
// on the main thread, the seam that lets tests run the desktop's timeline without waiting.
using Scheduler = Clock;
using SystemScheduler = SystemClock;

} // namespace tillow
