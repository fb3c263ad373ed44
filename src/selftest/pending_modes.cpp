// Modes whose parts have not landed yet.
#include "selftest/modes.h"

#include <cstdio>
#include <cstdlib>

namespace tillow {

QCoro::Task<> internetSelfTest(QUrl) {
    throw std::runtime_error("relay test not built yet");
    co_return;
}

} // namespace tillow
