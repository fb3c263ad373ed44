/*
 * Draws an animated character into an image and shows it as a texture in a Qt Quick scene. Each
 * setter stores its value, announces it and passes through updated(), which asks for a repaint and
 * brings the timer and the accessible label in line with the new state. While the item is in a
 * window, animated and not reduced, the timer keeps asking for repaints. Each repaint makes a new
 * frame from the current fields and the clock, so no frame state is carried over.
 */
#include "studio/character_view.h"

#include "model/basics.h"
#include "render/avatar_renderer.h"
#include "studio/avatar_text.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <cmath>
#include <memory>

namespace tillow {

namespace {

// A texture node that owns the texture of the frame it shows.
class FrameNode : public QSGSimpleTextureNode {
public:
    // The node switches to the new texture before the old one is deleted, so it never points at a
    // freed texture. A QSGSimpleTextureNode does not own its texture by default, which is why
    // texture_ does.
    void show(QSGTexture* texture, const QRectF& rect) {
        setTexture(texture);
        texture_.reset(texture);
        setRect(rect);
    }

private:
    std::unique_ptr<QSGTexture> texture_;
};

} // namespace

CharacterView::CharacterView(QQuickItem* parent)
    : QQuickItem(parent)
    , clock_([] { return Date::now().sinceReference; })
    , start_(clock_()) {
    // Without this flag the scene graph does not call updatePaintNode and nothing is drawn.
    setFlag(ItemHasContents);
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
    QQuickItem::itemChange(change, data);
    // Entering or leaving a window changes whether the timer is wanted.
    if (change == ItemSceneChange)
        configureTimer();
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

void CharacterView::geometryChange(const QRectF& next, const QRectF& last) {
    QQuickItem::geometryChange(next, last);
    // A mere move needs no new frame, since the scene graph shifts the existing one.
    if (next.size() != last.size())
        update();
}

void CharacterView::configureTimer() {
    // A timer exists only while redraws are wanted, so timer_ itself tells whether it runs, and
    // calling this again without a change does nothing to it.
    const bool wanted = window() != nullptr && animated_ && !reduced_;
    if (wanted && !timer_) {
        timer_ = new QTimer(this);
        timer_->setObjectName(QStringLiteral("redrawTimer"));
        timer_->setTimerType(Qt::PreciseTimer);
        // Whole milliseconds: 1000 / 30 gives 33, a little over 30 frames a second.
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
    // Done here because every setter comes through; a new start, for one, leaves the label equal
    // and sends no signal.
    const QString label = pictureLabel(avatar_, gesture_);
    if (label != label_) {
        label_ = label;
        emit accessibleLabelChanged();
    }
}

double CharacterView::animationTime() const {
    // Without animation the time stays at zero, so each repaint shows the same pose.
    return animated_ ? clock_() - start_ : 0.0;
}

// start_ is not moved along: with a start of 10 and a new clock at 12.5, the animation stands at
// 2.5.
void CharacterView::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
    update();
}

QImage CharacterView::frame(qreal dpr) const {
    const QSizeF size(width(), height());
    // Rounded up so that no edge is cut off: a width of 100.5 at a ratio of 1.5 is 150.75, hence
    // 151 pixels. A zero width or height gives a null image.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing uses the item's units and not pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    AvatarRenderer::draw(avatar_, p, size, gesture_, animationTime(), reduced_, false);
    return image;
}

// The scene graph calls this on its render thread while the GUI thread waits, so the fields can be
// read without a lock. `old` is the node returned last time, or null.
QSGNode* CharacterView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<FrameNode*>(old);
    const QImage image = window() ? frame(window()->effectiveDevicePixelRatio()) : QImage();
    if (image.isNull()) {
        // With nothing to show, the old node must be deleted here, since returning null hands it
        // to nobody.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new FrameNode;
        node->setFiltering(QSGTexture::Linear);
    }
    // Behind the character whatever lies under the item shows through.
    node->show(window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel),
               QRectF(0, 0, width(), height()));
    return node;
}

} // namespace tillow
