#include "studio/character_view.h"

#include "model/basics.h"
#include "render/avatar_renderer.h"
#include "studio/avatar_text.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace tillow {

CharacterView::CharacterView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , clock_([] { return Date::now().sinceReference; })
    , start_(clock_()) {
    // Behind the character whatever lies under the item shows through.
    setFillColor(Qt::transparent);
    setOpaquePainting(false);
    configureTimer();
}

CharacterView::~CharacterView() = default;

void CharacterView::setAvatar(const QVariant& avatar) {
    avatar_ = avatarOf(avatar);
    emit avatarChanged();
    updated();
}

void CharacterView::setGesture(const QString& gesture) {
    gesture_ = gestureOf(gesture);
    emit gestureChanged();
    updated();
}

void CharacterView::setStart(double start) {
    start_ = start;
    emit startChanged();
    updated();
}

void CharacterView::setReduced(bool reduced) {
    reduced_ = reduced;
    emit reducedChanged();
    updated();
}

void CharacterView::setAnimated(bool animated) {
    animated_ = animated;
    emit animatedChanged();
    updated();
}

void CharacterView::updated() {
    update();
    configureTimer();
}

void CharacterView::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange)
        configureTimer();
}

void CharacterView::configureTimer() {
    const bool wanted = window() != nullptr && animated_ && !reduced_;
    if (wanted && !timer_) {
        timer_ = new QTimer(this);
        timer_->setObjectName(QStringLiteral("redrawTimer"));
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(std::chrono::milliseconds(1000) / 30);
        // The timer is the item's child: a tick never outlives it.
        connect(timer_, &QTimer::timeout, this, [this] { update(); });
        timer_->start();
        emit timerRunningChanged();
    } else if (!wanted && timer_) {
        delete timer_;
        timer_ = nullptr;
        emit timerRunningChanged();
    }
    const QString label = pictureLabel(avatar_, gesture_);
    if (label != label_) {
        label_ = label;
        emit accessibleLabelChanged();
    }
}

double CharacterView::animationTime() const {
    return animated_ ? clock_() - start_ : 0.0;
}

void CharacterView::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
    update();
}

QImage CharacterView::frame(qreal dpr) const {
    const QSizeF size(width(), height());
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    AvatarRenderer::draw(avatar_, p, size, gesture_, animationTime(), reduced_, false);
    return image;
}

void CharacterView::paint(QPainter* painter) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = frame(dpr);
    if (!image.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace tillow
