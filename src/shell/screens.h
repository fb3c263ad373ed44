#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSettings>
#include <QString>

#include <optional>

class QWidget;

namespace tillow {

// Placement and the saved panel origins use y-up coordinates measured from the bottom edge of
// the primary screen; Qt's virtual desktop grows downwards from the top. The same flip maps
// either way.
QRectF flipped(const QRectF& rect, double primaryBottom);

// What the shell needs to know about the screens; a fake in tests.
class Screens : public QObject {
    Q_OBJECT
public:
    // The available area (Qt coordinates) of the screen `panel` is on, else of the primary
    // screen; none without any screen.
    virtual std::optional<QRect> availableGeometry(const QWidget& panel) const = 0;
    // The primary screen's bottom edge in Qt coordinates; none without any screen.
    virtual std::optional<double> primaryBottom() const = 0;

    // The panel's visible screen area in y-up coordinates, 1400 x 900 at the origin without
    // screens.
    QRectF visibleArea(const QWidget& panel) const;
    QRectF toQt(const QRectF& yUp) const;
    QRectF toYUp(const QRectF& qt) const;

signals:
    // An available area changed in a way the screens' own signals do not tell.
    void areaChanged();
};

// QGuiApplication's screens. With several monitors on X11, Qt gives each one its whole
// geometry (one _NET_WORKAREA cannot describe them); the docks' struts are read instead.
class SystemScreens final : public Screens {
public:
    SystemScreens();
    std::optional<QRect> availableGeometry(const QWidget& panel) const override;
    std::optional<double> primaryBottom() const override;
};

// The desktop's user defaults ("Tillowmere" / "Tillowmere Native").
QSettings shellSettings();

// A saved panel origin: exactly two numbers, else none.
std::optional<QPointF> savedOrigin(const QSettings& settings, const QString& key);
void saveOrigin(QSettings& settings, const QString& key, QPointF origin);

} // namespace tillow
