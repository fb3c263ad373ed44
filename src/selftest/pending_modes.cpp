// Modes whose parts have not landed yet.
#include "selftest/modes.h"

#include <cstdio>
#include <cstdlib>

namespace tillow {

void selfTest() {
    std::fputs("self test not built yet\n", stderr);
    std::abort();
}

QCoro::Task<> internetSelfTest(QUrl) {
    throw std::runtime_error("relay test not built yet");
    co_return;
}

} // namespace tillow
