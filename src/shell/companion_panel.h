#pragma once

#include "shell/companion_view.h"
#include "shell/x11_desktop.h"

#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

namespace tillow {

// The small floating window of one desktop lane: frameless, translucent, above other windows
// on every desktop, never taking the focus. It holds one CompanionView and moves either at once
// or in a 0.4 s slide. On X11 the window manager does not manage it (so full-screen windows
// do not cover it), and its window takes clicks on the character only; without a compositing
// manager it is also cut to the character.
class CompanionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMoveMilliseconds = 400;

    CompanionPanel(const QString& title, const Scheduler& clock, const Screens& screens);

    CompanionView& view() { return *view_; }

    // Where the panel is going: the end of a running slide, else its frame (Qt coordinates).
    QRect destination() const;
    bool sliding() const { return slide_.state() == QAbstractAnimation::Running; }
    void moveTo(const QRect& frame, bool slide);
    void stopSliding();
    // Shown in front without taking the focus.
    void present();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // On X11: every desktop, no taskbar or pager entry.
    void markSticky();
    void followCompositing();
    void reshape(const QImage& frame);
    void holdPointer();
    // Where a double-click's second press may come, around `at` (the press in this window's
    // coordinates), in device pixels; empty once no double-click can come.
    QRect heldSpot(const QPointF& at, qreal dpr) const;

    CompanionView* view_;
    QPropertyAnimation slide_;
    X11Desktop* x11_;
    // A shape follows the frame: for the input alone, or also for what shows (no compositor).
    bool shaped_ = false;
    bool visibleShape_ = false;
    AlphaShape shape_;
    QElapsedTimer shapedAt_;
    // The last press, in screen coordinates, and its time.
    QPoint pressedAt_;
    QElapsedTimer pressed_;
};

} // namespace tillow
