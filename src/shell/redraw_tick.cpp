/*
 * Repaints the subscribed widgets from one shared timer, which runs only while there is at least
 * one subscriber.
 */
#include "shell/redraw_tick.h"

#include <QWidget>

namespace tillow {

RedrawTick& RedrawTick::shared() {
    static RedrawTick tick;
    return tick;
}

RedrawTick::RedrawTick() {
    // Integer division gives 33 ms, a little over 30 ticks a second.
    timer_.setInterval(1000 / 30);
    connect(&timer_, &QTimer::timeout, this, [this] {
        for (const QWidget* view : views_)
            const_cast<QWidget*>(view)->update();
    });
}

void RedrawTick::subscribe(QWidget* view) {
    if (!views_.contains(view))
        views_.append(view);
    if (!timer_.isActive())
        timer_.start();
}

void RedrawTick::unsubscribe(QWidget* view) {
    // The list holds plain pointers, so a widget must unsubscribe before it is destroyed or the
    // next tick would use a dangling one.
    views_.removeAll(view);
    if (views_.isEmpty())
        timer_.stop();
}

} // namespace tillow
