/*
 * Passes on the words of platformNoun(), so the wording is decided in the model alone. As the
 * properties are CONSTANT, QML does not look for later changes.
 */
#include "studio/studio_platform_nouns.h"

#include "model/platform_nouns.h"

namespace tillow {

QString PlatformNouns::computer() const {
    return platformNoun(PlatformNoun::Computer);
}
QString PlatformNouns::keychain() const {
    return platformNoun(PlatformNoun::Keychain);
}
QString PlatformNouns::screenEdge() const {
    return platformNoun(PlatformNoun::ScreenEdge);
}
QString PlatformNouns::reduceMotionSetting() const {
    return platformNoun(PlatformNoun::ReduceMotionSetting);
}

} // namespace tillow
