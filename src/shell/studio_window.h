#pragma once

#include <QQuickView>
#include <QSettings>
#include <QUrl>

#include <functional>
#include <optional>

namespace tillow {

class Store;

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

    // Asked for every key press the content leaves alone; true when it was used.
    std::function<bool(const QKeyEvent&)> unhandledKey;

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
