#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace tillow {

// A failed image render: which file or folder, and why.
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The local self test: prints its PASS line; a failed check stops the process there.
void selfTest();
// Two stores against one relay; prints its PASS line; throws with a user-facing message.
QCoro::Task<> internetSelfTest(QUrl base);
// The gallery with its animated GIF; throws RenderError.
void renderGallery(const QString& folder);
// Frame `index` of the gallery's animation (600 x 460), as written to motion-frames/.
QImage motionFrame(int index);
// The transparent web pictures; throws RenderError.
void renderWebAssets(const QString& folder);

} // namespace tillow
