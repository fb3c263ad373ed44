/*
 * Paints a companion with its speech bubble and turns mouse input into signals and moves of the
 * enclosing panel. A frame handed to show() waits for the next paint, which renders it into a
 * reused buffer through drawInto(); frame() takes the same path into an image of its own. The
 * frame's age on the given clock drives the animation and ends the bubble. Blurring and text
 * layout are costly, so the shadow is cached per pixel ratio and the bubble per message and ratio.
 * A drag is worked out from the two positions recorded at the press, and the release saves where
 * the panel ended.
 */
#include "shell/companion_view.h"

#include "render/avatar_renderer.h"
#include "render/fonts.h"
#include "render/primitives.h"
#include "shell/redraw_tick.h"
#include "shell/scheduler.h"
#include "shell/screens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

namespace tillow {

namespace {

// The bubble, in the full-size panel's points (origin top left).
const QRectF kBubble(22, 10, 256, 61);
constexpr double kBubbleRadius = 17;
// Inset 12 points from the body on every side: 34 - 22 = 12 at the left, (10 + 61) - (22 + 37) =
// 12 at the bottom.
const QRectF kBubbleText(34, 22, 232, 37);
constexpr double kShadowBlur = 9;
const QPointF kShadowOffset(0, 2);
// The character stands 72 below the top, in a box of 300 x 345.
constexpr double kCharacterTop = 72;
const QSizeF kCharacterBox(300, 345);

// One total for all views; drawInto() adds to it.
std::atomic<qint64> drawingTime{0};

qint64 processCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A Gaussian blur of an alpha mask, separable, standard deviation `sigma` pixels.
void blurAlpha(QImage& mask, double sigma) {
    // Three deviations hold nearly all of a Gaussian's weight. A sigma of 4.5 gives ceil(13.5) =
    // 14, so 29 weights.
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    // The weights must sum to 1, or the inside of a solid shape would not stay at 255.
    for (double& k : kernel)
        k /= sum;
    const int w = mask.width(), h = mask.height();
    // Results are gathered here before they are written back; otherwise pixels already blurred
    // would feed their neighbours on the same line. The longer side's length serves both passes.
    std::vector<double> line(std::max(w, h));
    // Blurs every row or every column. Two passes with 29 weights read 58 samples per pixel, where
    // a square kernel would read 841.
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        for (int n = 0; n < count; ++n) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? mask.scanLine(n)[i] : mask.scanLine(i)[n];
            };
            for (int i = 0; i < length; ++i) {
                double v = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    // Pixels beyond the edge count as transparent, so a shape needs a clear margin
                    // of at least the radius to keep its whole blur.
                    if (j >= 0 && j < length)
                        v += kernel[k + radius] * at(j);
                }
                line[i] = v;
            }
            for (int i = 0; i < length; ++i)
                at(i) = uchar(std::clamp(std::lround(line[i]), 0L, 255L));
        }
    };
    pass(true);
    pass(false);
}

// The bubble's shadow, made once per pixel ratio: the body's shape blurred and tinted. Returns
// the image and where its top-left goes in points.
const std::pair<QImage, QPointF>& bubbleShadow(double dpr) {
    // Entries are never removed, and a std::map keeps its elements in place when others are added,
    // so the returned reference stays valid. Nothing locks the map: calls must not overlap between
    // threads.
    static std::map<double, std::pair<QImage, QPointF>> made;
    auto found = made.find(dpr);
    if (found != made.end())
        return found->second;
    // A blur value reads as twice the standard deviation.
    const double sigma = kShadowBlur / 2;
    // With sigma 4.5 this is 14 + 1 = 15 points, which makes the 256 x 61 body an area of 286 x
    // 91.
    const double margin = std::ceil(sigma * 3) + 1;
    const QRectF area = kBubble.adjusted(-margin, -margin, margin, margin);
    QImage mask(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(
            rounded(kBubble.x(), kBubble.y(), kBubble.width(), kBubble.height(), kBubbleRadius),
            Qt::black);
    }
    // Sigma is in points but the mask in pixels: at ratio 2 the blur uses 9.
    blurAlpha(mask, sigma * dpr);
    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(rgb("47364B", 0.1));
    {
        QPainter p(&shadow);
        // Keeps the tint already in the image and multiplies its alpha by the mask's.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    shadow.setDevicePixelRatio(dpr);
    // The offset is part of the position, not of the picture: (22 - 15, 10 - 15) + (0, 2) = (7,
    // -3).
    return made.emplace(dpr, std::pair{shadow, area.topLeft() + kShadowOffset}).first->second;
}

// The message wrapped in the text rectangle, centred; lines that do not fit below are left out.
void drawBubbleText(QPainter& p, const QString& message) {
    QTextLayout layout(message, systemFont(12, QFont::Medium), p.device());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int fitting = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kBubbleText.width());
        if (y + line.height() > kBubbleText.height())
            break;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++fitting;
    }
    layout.endLayout();
    p.setPen(rgb("564661"));
    for (int i = 0; i < fitting; ++i)
        layout.lineAt(i).draw(&p, kBubbleText.topLeft());
}

// Where the bubble with its shadow is drawn, in points.
QRectF bubbleArea() {
    // Must use the same margin as bubbleShadow(), with the offset added below so that the lowered
    // shadow is not cut off: 15 above, 17 below.
    const double margin = std::ceil(kShadowBlur / 2 * 3) + 1;
    return kBubble.adjusted(-margin, -margin, margin, margin + kShadowOffset.y());
}

// The bubble with its shadow, text and tail, for `bubbleArea()`.
QImage bubbleImage(const QString& message, double dpr) {
    const QRectF area = bubbleArea();
    QImage image(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on the painter takes the panel's coordinates, although the image starts at the
    // area's corner.
    p.translate(-area.topLeft());
    const auto& [shadow, at] = bubbleShadow(dpr);
    p.drawImage(at, shadow);
    const QColor fill = rgb("FFFDF8", 0.98);
    p.fillPath(rounded(kBubble.x(), kBubble.y(), kBubble.width(), kBubble.height(), kBubbleRadius),
               fill);
    drawBubbleText(p, message);
    // The tail begins at 70, one point inside the body that ends at 71, so no gap shows between
    // them.
    p.fillPath(path([](QPainterPath& t) {
                   m(t, 143, 70);
                   l(t, 150, 78);
                   l(t, 157, 70);
                   close(t);
               }),
               fill);
    return image;
}

// Screen readers hear the panel as a picture with the delegate's label.
QAccessibleInterface* companionAccessible(const QString& className, QObject* object) {
    // The text must equal the class's qualified name, which Qt passes in; a rename has to change
    // both. Null leaves other objects to Qt's remaining factories.
    if (className == QLatin1String("tillow::CompanionView") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

CompanionView::CompanionView(const Scheduler& clock, const Screens& screens, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , screens_(screens) {
    frame_.start = clock.now();
    // The static's initialiser runs once, so further views do not install the factory again.
    static const bool installed = (QAccessible::installFactory(companionAccessible), true);
    Q_UNUSED(installed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(
        QStringLiteral("Desktop companion. Drag to move. Double-click to open Tillowmere."));
}

CompanionView::~CompanionView() {
    // The shared tick holds this pointer and must drop it before the view is gone.
    RedrawTick::shared().unsubscribe(this);
}

bool CompanionView::timerRunning() const {
    return RedrawTick::shared().subscribed(this);
}

QWidget* CompanionView::panel() const {
    // Without a parent, window() would return the view itself, and a drag would move and save it
    // as if it were a panel.
    return parentWidget() ? window() : nullptr;
}

// Leaves the tick as it is: a change of `reduced` reaches it with the next updateTimer().
void CompanionView::show(const CompanionFrame& frame) {
    frame_ = frame;
    update();
}

void CompanionView::updateTimer() {
    // Dropping out first lets the conditions be judged afresh on each call, however often it is
    // called.
    RedrawTick::shared().unsubscribe(this);
    const QWidget* shownIn = panel();
    if (shownIn && shownIn->isVisible() && !frame_.reduced)
        RedrawTick::shared().subscribe(this);
    update();
}

qint64 CompanionView::drawingNanoseconds() {
    return drawingTime.load();
}

void CompanionView::drawInto(QImage& image) const {
    // This clock counts the whole process, so work of other threads during the drawing is
    // included.
    const qint64 began = processCpuNanoseconds();
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double t = clock_.now().secondsSince(frame_.start);
    if (frame_.peeking) {
        AvatarRenderer::drawPeek(frame_.avatar, p, QSizeF(size()), t, frame_.reduced);
    } else {
        if (!frame_.message.isEmpty() && t < kBubbleSeconds) {
            // The bubble stays the same for a message: laid out and shaded once.
            if (bubble_.isNull() || bubbleMessage_ != frame_.message ||
                bubble_.devicePixelRatio() != image.devicePixelRatio()) {
                // The ratio belongs to the cache key because frame() may ask for another one than
                // the screen's.
                bubble_ = bubbleImage(frame_.message, image.devicePixelRatio());
                bubbleMessage_ = frame_.message;
            }
            p.drawImage(bubbleArea().topLeft(), bubble_);
        }
        p.save();
        p.translate(0, kCharacterTop);
        AvatarRenderer::draw(frame_.avatar, p, kCharacterBox, frame_.gesture, t, frame_.reduced,
                             false);
        p.restore();
    }
    p.end();
    drawingTime += processCpuNanoseconds() - began;
}

QImage CompanionView::frame(double dpr) const {
    // Rounded up so that no partial pixel is cut: at ratio 1.25 a height of 425 gives 531.25,
    // hence 532.
    QImage image(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    drawInto(image);
    return image;
}

void CompanionView::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (buffer_.size() != pixels || buffer_.devicePixelRatio() != dpr) {
        buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        buffer_.setDevicePixelRatio(dpr);
    }
    drawInto(buffer_);
    // The translucent panel's backing store is cleared before each paint, so source-over puts
    // the frame there unchanged; unlike source mode it has a fast path when the pixel ratio
    // scales the painter (0.2 ms instead of 0.5 to 1.4 ms for a 600 x 850 frame).
    QPainter screen(this);
    screen.setRenderHint(QPainter::SmoothPixmapTransform, false);
    screen.drawImage(QPointF(0, 0), buffer_);
    // Receivers get the buffer itself, which the next paint overwrites. Keeping a copy of the
    // QImage would make that paint detach and allocate anew.
    emit framePainted(buffer_);
}

void CompanionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    interactionUntil_ = clock_.now().adding(kInteractionSeconds);
    // Both signals go out before the origins are read: a directly connected receiver that stops or
    // moves the panel has done so by then, and the drag starts from the resulting position.
    emit grabbed();
    // The delegate renders at once, so the character is out before the button is released.
    if (frame_.peeking)
        emit woken();
    dragOrigin_ = event->globalPosition();
    if (const QWidget* shownIn = panel())
        panelOrigin_ = QPointF(shownIn->pos());
    else
        panelOrigin_.reset();
}

// Qt delivers the second press here instead of to mousePressEvent(), so no drag origin is set and
// moving on with the button held leaves the panel still. The release that follows still saves and
// emits released().
void CompanionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    emit reopenRequested();
}

void CompanionView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    interactionUntil_ = clock_.now().adding(kInteractionSeconds);
    QWidget* shownIn = panel();
    if (dragOrigin_ && panelOrigin_ && shownIn) {
        // Measured from the press rather than the last step, so rounding does not add up. Panel at
        // (100, 200), press at (150, 260), pointer now at (170, 250): the panel goes to (120,
        // 190).
        const QPointF to = *panelOrigin_ + event->globalPosition() - *dragOrigin_;
        shownIn->move(to.toPoint());
    }
}

void CompanionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Runs after a plain click too. Saving and clearing the drag come before released(), so its
    // receivers find the new position stored and dragOrigin() empty.
    if (const QWidget* shownIn = panel()) {
        QSettings settings = shellSettings();
        saveOrigin(settings, positionKey_, screens_.toYUp(QRectF(shownIn->geometry())).topLeft());
    }
    dragOrigin_.reset();
    emit released();
}

void CompanionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panel's visibility decides whether the view ticks, so showing and hiding both work it
    // out again.
    updateTimer();
}

void CompanionView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

} // namespace tillow
