#include "render/fonts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tillow {

QString fontFamily(FontDesign design) {
    switch (design) {
    case FontDesign::rounded:
        return QStringLiteral("Quicksand");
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
    QFont font;
    // The platform default stays behind the chosen family for missing glyphs or a missing family.
    font.setFamilies({fontFamily(design), QFont().defaultFamily()});
    font.setStyleHint(design == FontDesign::monospaced ? QFont::Monospace
                      : design == FontDesign::serif    ? QFont::Serif
                                                       : QFont::SansSerif);
    const double size = std::isfinite(pixelSize) ? pixelSize : 1.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

} // namespace tillow
