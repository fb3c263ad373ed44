#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

class QWidget;

namespace tillow {

// The 30 Hz redraw of the companion views. Every view that redraws holds one subscription;
// the views share one timer, so two panels wake the program once a frame, not twice.
class RedrawTick : public QObject {
    Q_OBJECT
public:
    static RedrawTick& shared();

    void subscribe(QWidget* view);
    void unsubscribe(QWidget* view);
    bool subscribed(const QWidget* view) const { return views_.contains(view); }

private:
    RedrawTick();

    QTimer timer_;
    QList<const QWidget*> views_;
};

} // namespace tillow
