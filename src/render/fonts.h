#pragma once

#include <QFont>
#include <QString>

namespace tillow {

// The system font's designs, mapped onto the bundled families with the platform default behind.
enum class FontDesign { standard, rounded, serif, monospaced };

// "Inter", "Quicksand", "Noto Serif" or "JetBrains Mono"; at semibold the rounded design is
// kRoundedSemibold.
QString fontFamily(FontDesign design, QFont::Weight weight = QFont::Normal);
// The family name the bundled Quicksand SemiBold face carries (its file names it so).
inline const QString kRoundedSemibold = QStringLiteral("Quicksand Light");

// Registers the bundled faces with the application, once: Noto Serif Medium and SemiBold and
// Quicksand SemiBold, which the platform's font packages lack (a family's nearest weight would
// stand in, one step off). Needs the application object; systemFont() calls it.
void loadBundledFonts();
// A font of `pixelSize` user units, rounded to whole units (at least 1), and the given weight.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal,
                 FontDesign design = FontDesign::standard);

} // namespace tillow
