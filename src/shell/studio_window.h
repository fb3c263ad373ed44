#pragma once

#include <QQuickView>
#include <QSettings>
#include <QUrl>

#include <functional>
#include <optional>

namespace tillow {

class Store;

// The scene graph the studio's windows ask for: "software" when OpenGL would be drawn by a
// software rasteriser (or is missing), where the OpenGL scene graph repaints and composites the
// whole window for every animated frame; empty to leave Qt's own choice. A backend the user
// chose (QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND) is kept and `glRenderer` is not
// asked.
QString sceneGraphBackendFor(const QString& quickBackend, const QString& rhiBackend,
                             const std::function<QString()>& glRenderer);
// Applies that choice with this process's environment and a throw-away OpenGL context's
// renderer string. Call after the application is made and before the first Qt Quick window.
void chooseSceneGraphBackend();

// The Character Studio's window: the studio's MainView on a 1190 x 860 paper-coloured window,
// centred on first launch, its frame kept in the user defaults. Closing only hides it.
class StudioWindow : public QQuickView {
    Q_OBJECT
public:
    static constexpr int kWidth = 1190;
    static constexpr int kHeight = 860;
    static constexpr int kMinimumWidth = 1070;
    static constexpr int kMinimumHeight = 780;
    // The user-defaults key of the window's frame.
    static inline const QString kFrameKey = QStringLiteral("TillowmereNativeStudio");

    // `root` replaces MainView (tests; an empty URL gives an empty item).
    StudioWindow(Store& store, bool systemReduceMotion, std::optional<QUrl> root = std::nullopt);

    // The system's reduce-motion setting; a `change` turning it on turns the studio's switch on
    // too, a late-known launch value does not.
    void setSystemReduceMotion(bool reduced, bool change);
    // Brings the window to the front with the focus.
    void present();
    // The content as a PNG written whole at `path`; false on any failure, with a warning that
    // gives the reason.
    bool writeScreenshot(const QString& path);

signals:
    // A key press the content left alone; a receiver that uses it accepts the event.
    void unhandledKeyPressed(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeAtLaunch();
    void saveFrame();

    QSettings settings_;
    bool placed_ = false;
};

} // namespace tillow
