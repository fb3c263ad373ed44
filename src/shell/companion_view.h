#pragma once

#include "model/avatar.h"
#include "model/basics.h"
#include "model/gesture.h"
#include "shell/scheduler.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tillow {

class Screens;

// What a companion view draws: the character, its gesture since `start`, the bubble's text,
// whether it moves at all and whether it peeks above the screen's edge.
struct CompanionFrame {
    Avatar avatar;
    Gesture gesture = Gesture::idle;
    Date start;
    QString message;
    bool reduced = false;
    bool peeking = false;
};

// The picture and the mouse of one companion panel: the character peeking or standing out with
// its speech bubble, a click that wakes it, a drag that moves the panel and a double-click that
// opens the studio. It knows nothing of the store or the stage; the delegate shows it frames
// and hears its signals.
class CompanionView : public QWidget {
    Q_OBJECT
public:
    // The full-size panel the drawing is laid out for.
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 425;
    // How long a speech bubble shows, and how long a touched character stays out.
    static constexpr double kBubbleSeconds = 6.0;
    static constexpr double kInteractionSeconds = 8.0;

    CompanionView(const Scheduler& clock, const Screens& screens, QWidget* parent = nullptr);
    ~CompanionView() override;

    // What to draw from now on; asks for a redraw.
    void show(const CompanionFrame& frame);
    const CompanionFrame& shown() const { return frame_; }
    // The settings key under which a drag saves where the panel was left.
    QString positionKey() const { return positionKey_; }
    void setPositionKey(const QString& key) { positionKey_ = key; }
    // Until when the last touch keeps the character out.
    Date interactionUntil() const { return interactionUntil_; }
    // The pointer (Qt screen coordinates) and the panel's top-left at the last press; the first
    // is present exactly while a press or drag is under way.
    std::optional<QPointF> dragOrigin() const { return dragOrigin_; }
    std::optional<QPointF> panelOrigin() const { return panelOrigin_; }

    // Runs the 30 Hz redraw (one tick shared by the views) while the panel is visible and motion is
    // not reduced, and asks for one redraw in any case.
    void updateTimer();
    bool timerRunning() const;

    // One frame at the clock's current time, `dpr` device pixels per point.
    QImage frame(double dpr) const;

    // Process CPU time spent drawing frames since start, for the shell's benchmark.
    static qint64 drawingNanoseconds();

signals:
    // A press on a peeking character: it wants to come out.
    void woken();
    // A double-click: the studio should open.
    void reopenRequested();
    // A press has started a possible drag: whatever moves the panel stops.
    void grabbed();
    // The press (a click or a drag) has ended; `interactionUntil()` is where it left the window.
    void released();
    // A frame has been drawn for the screen, in device pixels.
    void framePainted(const QImage& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The window the view moves: its panel, none when the view is a window of its own.
    QWidget* panel() const;
    void drawInto(QImage& image) const;

    const Scheduler& clock_;
    const Screens& screens_;
    CompanionFrame frame_;
    QString positionKey_ = QStringLiteral("companionPosition");
    Date interactionUntil_ = Date::distantPast();
    std::optional<QPointF> dragOrigin_;
    std::optional<QPointF> panelOrigin_;
    // Reused between frames so that a redraw allocates nothing.
    QImage buffer_;
    // The current message's bubble, made once.
    mutable QImage bubble_;
    mutable QString bubbleMessage_;
};

} // namespace tillow
