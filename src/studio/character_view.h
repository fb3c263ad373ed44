#pragma once

#include "model/avatar.h"
#include "model/gesture.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tillow {

// One character drawn by the renderer, redrawn 30 times a second while it is in a window,
// animated and not reduced. AvatarCanvas.qml wraps it with its accessibility role. Each frame
// is drawn into an image that becomes the item's texture: unlike a painted item's, nothing
// clears and repaints a second buffer before the scene takes it.
class CharacterView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A tillow::Avatar as the store hands it out; anything else draws the default avatar.
    Q_PROPERTY(QVariant avatar READ avatar WRITE setAvatar NOTIFY avatarChanged)
    // Raw gesture text; an unknown one is idle.
    Q_PROPERTY(QString gesture READ gesture WRITE setGesture NOTIFY gestureChanged)
    // Seconds since 2001; animation time counts from here.
    Q_PROPERTY(double start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(bool timerRunning READ timerRunning NOTIFY timerRunningChanged)
    // "<name>, <art style>, <gesture title>".
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY accessibleLabelChanged)

public:
    explicit CharacterView(QQuickItem* parent = nullptr);
    ~CharacterView() override;

    QVariant avatar() const { return QVariant::fromValue(avatar_); }
    void setAvatar(const QVariant& avatar);
    QString gesture() const { return rawValue(gesture_); }
    void setGesture(const QString& gesture);
    double start() const { return start_; }
    void setStart(double start);
    bool reduced() const { return reduced_; }
    void setReduced(bool reduced);
    bool animated() const { return animated_; }
    void setAnimated(bool animated);
    bool timerRunning() const { return timer_ != nullptr; }
    QString accessibleLabel() const { return label_; }

    // The seconds into the animation drawn now: 0 for a still picture.
    double animationTime() const;
    // Where "now" comes from (seconds since 2001); the system clock unless a test sets one.
    void setClock(std::function<double()> clock);
    // The current frame as the item shows it, `dpr` device pixels per unit.
    QImage frame(qreal dpr) const;

signals:
    void avatarChanged();
    void gestureChanged();
    void startChanged();
    void reducedChanged();
    void animatedChanged();
    void timerRunningChanged();
    void accessibleLabelChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& next, const QRectF& last) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // Every write of a field, changed or not: redraw, then bring the timer and label in line.
    void updated();
    void configureTimer();

    std::function<double()> clock_;
    Avatar avatar_;
    Gesture gesture_ = Gesture::idle;
    double start_;
    bool reduced_ = false;
    bool animated_ = true;
    // Present exactly while in a window, animated and not reduced, as of configureTimer().
    QTimer* timer_ = nullptr;
    QString label_;
};

} // namespace tillow
