/*
 * Converts between Qt's y-down coordinates and the y-up ones used for placement, finds the area a
 * panel may use, and stores panel origins. Screens does the conversion on top of two virtual
 * queries, which SystemScreens answers from Qt and, with several monitors on X11, from X11Desktop.
 */
#include "shell/screens.h"

#include "shell/x11_desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariantList>
#include <QWidget>

#include <cmath>

namespace tillow {

namespace {

// The area used when no screen is known, in y-up coordinates at the origin.
constexpr double kFallbackWidth = 1400;
// Also stands in for the primary screen's bottom edge, so the fallback area and the flips agree
// when there is no screen.
constexpr double kFallbackHeight = 900;

} // namespace

// With the primary bottom at 1080, a rectangle at y 40 with height 200 moves to 1080 - 40 - 200 =
// 840. Flipping that again gives 40, so one function serves both directions.
QRectF flipped(const QRectF& rect, double primaryBottom) {
    return QRectF(rect.x(), primaryBottom - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF Screens::visibleArea(const QWidget& panel) const {
    if (const auto area = availableGeometry(panel))
        return toYUp(QRectF(*area));
    return QRectF(0, 0, kFallbackWidth, kFallbackHeight);
}

QRectF Screens::toQt(const QRectF& yUp) const {
    return flipped(yUp, primaryBottom().value_or(kFallbackHeight));
}

QRectF Screens::toYUp(const QRectF& qt) const {
    return flipped(qt, primaryBottom().value_or(kFallbackHeight));
}

SystemScreens::SystemScreens() {
    if (X11Desktop* x11 = X11Desktop::instance())
        connect(x11, &X11Desktop::workAreaChanged, this, &Screens::areaChanged);
}

std::optional<QRect> SystemScreens::availableGeometry(const QWidget& panel) const {
    // The panel's centre decides, so a panel across two monitors belongs to the one under its
    // middle. A centre outside every screen falls back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(panel.geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    // Asked only when the screen shares its desktop with others; if X11 gives no area, Qt's answer
    // below is used.
    if (X11Desktop* x11 = X11Desktop::instance(); x11 && screen->virtualSiblings().size() > 1) {
        if (const auto area = x11->workArea(*screen))
            return area;
    }
    return screen->availableGeometry();
}

std::optional<double> SystemScreens::primaryBottom() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    const QRect geometry = primary->geometry();
    // Not geometry.bottom(), which is one less than the edge: a screen at 0 with height 1080 ends
    // at 1080, but bottom() gives 1079.
    return double(geometry.y()) + geometry.height();
}

QSettings shellSettings() {
    return QSettings(QStringLiteral("Tillowmere"), QStringLiteral("Tillowmere Native"));
}

std::optional<QPointF> savedOrigin(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    // The settings file keeps numbers as text, so both kinds of list come back.
    const int type = value.typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return std::nullopt;
    double xy[2];
    for (int i = 0; i < 2; ++i) {
        const int elementType = list[i].typeId();
        // A boolean would convert to 0 or 1 and pass as a coordinate, so it is refused first.
        if (elementType == QMetaType::Bool)
            return std::nullopt;
        bool ok = false;
        xy[i] = list[i].toDouble(&ok);
        // Text such as "nan" or "inf" can convert successfully, and such a value would upset the
        // clamping, so only finite numbers pass.
        if (!ok || !std::isfinite(xy[i]))
            return std::nullopt;
    }
    return QPointF(xy[0], xy[1]);
}

// Writes the two-element list savedOrigin() expects: x, then y, with the origin in y-up
// coordinates.
void saveOrigin(QSettings& settings, const QString& key, QPointF origin) {
    settings.setValue(key, QVariantList{origin.x(), origin.y()});
}

} // namespace tillow
