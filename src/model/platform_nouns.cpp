/*
 * Finds a noun's wording by scanning one table that holds both forms in every build; the form
 * returned is fixed at compile time.
 */
#include "model/platform_nouns.h"

#include <QtGlobal>

#include <array>

namespace tillow {

namespace {

constexpr std::array kTable{
    PlatformNounForms{PlatformNoun::Computer, u"Mac", u"computer"},
    PlatformNounForms{PlatformNoun::Keychain, u"keychain", u"keyring"},
    PlatformNounForms{PlatformNoun::ScreenEdge, u"the Dock", u"the bottom of the screen"},
    PlatformNounForms{PlatformNoun::ReduceMotionSetting, u"macOS Reduce Motion",
                      u"The system\u2019s reduce-motion setting"},
};

} // namespace

std::span<const PlatformNounForms> platformNounTable() {
    return kTable;
}

QString platformNoun(PlatformNoun noun) {
    for (const PlatformNounForms& forms : kTable) {
        if (forms.noun == noun) {
#ifdef Q_OS_MACOS
            return forms.mac.toString();
#else
            return forms.elsewhere.toString();
#endif
        }
    }
    // Reached only by a noun without a row in kTable, which is undefined behaviour, so a new
    // enumerator needs its row too.
    Q_UNREACHABLE();
}

} // namespace tillow
