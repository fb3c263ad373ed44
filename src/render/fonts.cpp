/*
 * Turns a design, weight and pixel size into a QFont and registers the bundled faces on the way.
 * systemFont() loads the faces before it asks fontFamily() for a name, because the rounded
 * semibold answer depends on a flag that the load sets.
 */
#include "render/fonts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace tillow {

namespace {

// Without the bundled face its family name would find the platform's Quicksand Light.
std::atomic<bool> roundedSemiboldLoaded = false;

} // namespace

void loadBundledFonts() {
    // Leaving before the once flag is touched keeps the load open, so a call made too early does
    // not use up the single attempt.
    if (!QCoreApplication::instance())
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* face : {"noto-serif-latin-500-normal", "noto-serif-latin-600-normal"})
            QFontDatabase::addApplicationFont(
                QStringLiteral(":/tillowmere/fonts/%1.woff2").arg(QLatin1String(face)));
        // A failed registration returns -1, which leaves the flag false and fontFamily() on plain
        // "Quicksand".
        roundedSemiboldLoaded = QFontDatabase::addApplicationFont(QStringLiteral(
                                    ":/tillowmere/fonts/quicksand-latin-600-normal.woff2")) >= 0;
    });
}

QString fontFamily(FontDesign design, QFont::Weight weight) {
    switch (design) {
    case FontDesign::rounded:
        return weight == QFont::DemiBold && roundedSemiboldLoaded ? kRoundedSemibold
                                                                  : QStringLiteral("Quicksand");
    case FontDesign::serif:
        return QStringLiteral("Noto Serif");
    case FontDesign::monospaced:
        return QStringLiteral("JetBrains Mono");
    case FontDesign::standard:
        break;
    }
    return QStringLiteral("Inter");
}

QFont systemFont(double pixelSize, QFont::Weight weight, FontDesign design) {
    loadBundledFonts();
    QFont font;
    // The platform default stays behind the chosen family for missing glyphs or a missing family.
    font.setFamilies({fontFamily(design, weight), QFont().defaultFamily()});
    font.setStyleHint(design == FontDesign::monospaced ? QFont::Monospace
                      : design == FontDesign::serif    ? QFont::Serif
                                                       : QFont::SansSerif);
    // NaN and infinity have no usable rounding, so they become 1 first. 12.5 gives 13, while 0.2
    // rounds to 0 and is raised to 1, since Qt rejects pixel sizes of zero or less.
    const double size = std::isfinite(pixelSize) ? pixelSize : 1.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

} // namespace tillow
