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

void renderGallery(const QString&) {
    throw RenderError("gallery not built yet");
}
void renderWebAssets(const QString&) {
    throw RenderError("web assets not built yet");
}

} // namespace tillow
