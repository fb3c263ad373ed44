#pragma once

#include <QFont>
#include <QString>

namespace tillow {

// The system font's designs, mapped onto the bundled families with the platform default behind.
enum class FontDesign { standard, rounded, serif, monospaced };

// "Inter", "Quicksand", "Noto Serif" or "JetBrains Mono".
QString fontFamily(FontDesign design);
// A font of `pixelSize` user units, rounded to whole units (at least 1), and the given weight.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal,
                 FontDesign design = FontDesign::standard);

} // namespace tillow
