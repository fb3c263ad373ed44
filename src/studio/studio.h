#pragma once

// Hosting the studio: link tm_studio and tm_studioplugin, write
//     Q_IMPORT_QML_PLUGIN(TillowmereStudioPlugin)
// (from <QtQml/qqmlextensionplugin.h>) in exactly one source file of the program, then load
// kMainView with the initial properties "store" and "systemReduceMotion".

#include <QUrl>

namespace tillow::studio {

inline const QUrl kMainView{QStringLiteral("qrc:/qt/qml/Tillowmere/Studio/MainView.qml")};

} // namespace tillow::studio
