#include "shell/companion_panel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QShowEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace tillow {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

CompanionPanel::CompanionPanel(const QString& title, const Scheduler& clock, const Screens& screens)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::X11BypassWindowManagerHint)
    , view_(new CompanionView(clock, screens, this))
    , slide_(this, "geometry", this)
    , x11_(X11Desktop::instance()) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::NoFocus);
    view_->setFocusPolicy(Qt::NoFocus);
    resize(CompanionView::kWidth, CompanionView::kHeight);
    slide_.setDuration(kMoveMilliseconds);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    // A drag starts where the pointer is; a slide under way would pull the panel away.
    connect(view_, &CompanionView::grabbed, this, &CompanionPanel::stopSliding);
    // The window system answers each step late and may report an earlier one after the last:
    // a slide ends on its frame, in the widget and in the window alike.
    connect(&slide_, &QAbstractAnimation::finished, this, [this] {
        const QRect frame = slide_.endValue().toRect();
        setGeometry(frame);
        if (QWindow* window = windowHandle(); window && window->geometry() != frame)
            window->setGeometry(frame);
    });
    if (x11_) {
        // Window managers put a focused full-screen window above every window they manage,
        // however it asks to be kept: the panel stacks itself instead.
        x11_->keepAbove(*this);
        connect(x11_, &X11Desktop::compositingChanged, this, &CompanionPanel::followCompositing);
        connect(view_, &CompanionView::framePainted, this, &CompanionPanel::reshape);
        connect(view_, &CompanionView::grabbed, this, &CompanionPanel::holdPointer);
    }
}

QRect CompanionPanel::destination() const {
    return sliding() ? slide_.endValue().toRect() : geometry();
}

void CompanionPanel::moveTo(const QRect& frame, bool slide) {
    stopSliding();
    if (!slide) {
        // The window system moves the window as soon as it has the new frame, but its shape
        // follows only with the next frame drawn: the spot a double-click's second press may
        // come to is added at the new place first, so that press lands here either way.
        if (shaped_ && frame != geometry()) {
            const QRect held = heldSpot(QPointF(pressedAt_ - frame.topLeft()), devicePixelRatioF());
            if (!held.isEmpty())
                x11_->addToShape(*this, held, visibleShape_);
        }
        setGeometry(frame);
        return;
    }
    slide_.setStartValue(geometry());
    slide_.setEndValue(frame);
    slide_.start();
}

void CompanionPanel::stopSliding() {
    if (sliding())
        slide_.stop();
}

void CompanionPanel::present() {
    show();
    // Headless platforms have no stacking to change.
    static const bool stacks = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                               QGuiApplication::platformName() != QLatin1String("minimal");
    if (stacks)
        raise();
}

void CompanionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}

void CompanionPanel::showEvent(QShowEvent* event) {
    markSticky();
    // Without a compositor the transparent pixels would show black until the first frame.
    if (x11_ && !shaped_)
        followCompositing();
    QWidget::showEvent(event);
}

void CompanionPanel::followCompositing() {
    // Clicks beside the character reach the window behind, as they would through any
    // transparent pixel; without a compositor the window is cut to the character as well.
    shape_.clear();
    x11_->setShape(*this, nullptr, QRect(), false);
    visibleShape_ = !x11_->compositing();
    if (visibleShape_) {
        static const std::vector<xcb_rectangle_t> nothing;
        x11_->setShape(*this, &nothing, QRect(), true);
    }
    shaped_ = true;
    view_->update();
}

void CompanionPanel::reshape(const QImage& frame) {
    // Each change of a visible shape exposes what lies behind it, so the window manager and
    // the windows below redraw: a shape that differs by a few edge pixels waits up to a second.
    constexpr qsizetype kSlackPixels = 48;
    constexpr qint64 kStaleMilliseconds = 1000;
    if (!shaped_)
        return;
    const qsizetype differing = shape_.read(frame);
    if (differing == 0)
        return;
    if (differing < kSlackPixels && shapedAt_.isValid() &&
        !shapedAt_.hasExpired(kStaleMilliseconds))
        return;
    const QRect held = heldSpot(QPointF(mapFromGlobal(pressedAt_)), frame.devicePixelRatio());
    x11_->setShape(*this, &shape_.rectangles(), held, visibleShape_);
    shape_.keep();
    shapedAt_.start();
}

QRect CompanionPanel::heldSpot(const QPointF& at, qreal dpr) const {
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (!pressed_.isValid() || pressed_.hasExpired(hints->mouseDoubleClickInterval()))
        return {};
    const int reach = hints->mouseDoubleClickDistance();
    const QPoint centre = (at * dpr).toPoint();
    return QRect(centre - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
}

void CompanionPanel::holdPointer() {
    // A wake moves the panel at once, and the second click of a double-click would fall
    // beside the character and through the shape: the pointer's spot stays the panel's
    // until no double-click can come.
    if (!shaped_)
        return;
    pressedAt_ = QCursor::pos();
    pressed_.start();
    shape_.clear();
    QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1, this, [this] {
        shape_.clear();
        view_->update();
    });
}

void CompanionPanel::markSticky() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto window = xcb_window_t(winId());
    // Set before the window is mapped; Qt keeps these when it adds its own states.
    const xcb_atom_t states[] = {internAtom(connection, "_NET_WM_STATE_STICKY"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3, states);
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        internAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(connection);
}

} // namespace tillow
