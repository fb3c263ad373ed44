/*
 * Talks to the X server for what Qt leaves out: whether a compositor runs, which strips panels
 * reserve, which windows must stay on top, and what shape a window has. The constructor subscribes
 * to the root window's events and reads the first state; after that nativeEventFilter() keeps the
 * state current and emits signals on changes. AlphaShape turns a picture's alpha into banded
 * rectangles, the form setShape() hands to the server. Positions and sizes are device pixels
 * throughout, except in the result of workArea().
 */
#include "shell/x11_desktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tillow {

namespace {

// xcb returns each reply in malloc'ed memory that the caller must free; a null reply means the
// request failed.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// The screen Qt opened, as DISPLAY names it (":0.1" is screen 1).
int displayScreen() {
    const QByteArray display = qgetenv("DISPLAY");
    // The dot is looked for after the last colon, so dots in a host name don't count: "a.b:0.1"
    // gives 1 and ":0" gives 0.
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

} // namespace

namespace {

using Run = std::pair<int, int>;

// Appends the runs of pixels whose alpha is 128 or more, the sign bit of a premultiplied pixel.
void coveredRuns(const quint32* pixel, int width, std::vector<Run>& runs) {
    // A run is half-open, first covered pixel to first uncovered one. Alphas 0, 200, 200, 0 give
    // the single run (1, 3).
    bool on = false;
    int start = 0;
    auto at = [&](int x, bool covered) {
        if (covered == on)
            return;
        if (covered)
            start = x;
        else
            runs.emplace_back(start, x);
        on = covered;
    };
    int x = 0;
#ifdef __SSE2__
    // Eight pixels at a time while nothing changes, as in most of a frame.
    for (; x + 8 <= width; x += 8) {
        const auto* block = reinterpret_cast<const __m128i*>(pixel + x);
        // Bit i of `signs` is the top bit of pixel x + i: the first four pixels fill the low bits,
        // the next four are shifted above them.
        const int signs = _mm_movemask_ps(_mm_castsi128_ps(_mm_loadu_si128(block))) |
                          _mm_movemask_ps(_mm_castsi128_ps(_mm_loadu_si128(block + 1))) << 4;
        // All eight pixels continue the current state, so no run starts or ends among them.
        if (signs == (on ? 0xFF : 0))
            continue;
        for (int i = 0; i < 8; ++i)
            at(x + i, (signs >> i) & 1);
    }
#endif
    // Takes the last pixels that don't fill a block of eight, or the whole line without SSE2.
    for (; x < width; ++x)
        at(x, pixel[x] >> 31);
    // A run that reaches the right edge has no uncovered pixel after it to close it.
    if (on)
        runs.emplace_back(start, width);
}

qsizetype length(const Run* from, const Run* to) {
    qsizetype sum = 0;
    for (; from != to; ++from)
        sum += from->second - from->first;
    return sum;
}

// The pixels covered by one list of runs and not the other.
qsizetype differing(const Run* a, const Run* aEnd, const Run* b, const Run* bEnd) {
    // Both lists must be sorted and free of overlaps, as coveredRuns() makes them. The run that
    // ends first is passed over, because nothing later in the other list can meet it.
    qsizetype common = 0;
    for (const Run *i = a, *j = b; i != aEnd && j != bEnd;) {
        common += std::max(0, std::min(i->second, j->second) - std::max(i->first, j->first));
        if (i->second < j->second)
            ++i;
        else
            ++j;
    }
    // Shared pixels are counted in both lengths, so they come off twice. Runs (0, 4) and (2, 6)
    // share 2 pixels: 4 + 4 - 4 leaves 4 that differ.
    return length(a, aEnd) + length(b, bEnd) - 2 * common;
}

} // namespace

// Stores the frame's runs in `next_`, rebuilds `rectangles_` from them and returns how many pixels
// differ in coverage from `kept_`, which it leaves alone.
qsizetype AlphaShape::read(const QImage& frame) {
    Q_ASSERT(frame.format() == QImage::Format_ARGB32_Premultiplied);
    const int w = frame.width(), h = frame.height();
    next_.size = QSize(w, h);
    next_.runs.clear();
    // Line y owns the runs from rows[y] up to rows[y + 1]; the extra last entry gives the bottom
    // line an end as well.
    next_.rows.resize(size_t(h) + 1);
    for (int y = 0; y < h; ++y) {
        next_.rows[size_t(y)] = next_.runs.size();
        coveredRuns(reinterpret_cast<const quint32*>(frame.constScanLine(y)), w, next_.runs);
    }
    next_.rows[size_t(h)] = next_.runs.size();

    rectangles_.clear();
    // Taken only after the last run is appended, since a growing vector may move its storage.
    const Run* runs = next_.runs.data();
    // Index of the first rectangle of the current band, the group of neighbouring lines with
    // identical runs.
    size_t band = 0;
    for (int y = 0; y < h; ++y) {
        const size_t from = next_.rows[size_t(y)], to = next_.rows[size_t(y) + 1];
        // The previous line's runs end exactly where this line's begin, hence `runs + from` as the
        // second end. Lines with different numbers of runs compare unequal.
        const bool same = y > 0 && std::equal(runs + from, runs + to,
                                              runs + next_.rows[size_t(y) - 1], runs + from);
        if (same) {
            // Three lines with the run (2, 5) thus become one rectangle 3 wide and 3 high. Below
            // an empty line `band` is the list's size, so further empty lines stretch nothing.
            for (size_t i = band; i < rectangles_.size(); ++i)
                ++rectangles_[i].height;
            continue;
        }
        // Each new band starts below the one before and its rectangles go left to right, which
        // gives the YX-banded order that setShape() promises the server.
        band = rectangles_.size();
        for (size_t i = from; i < to; ++i)
            rectangles_.push_back({int16_t(runs[i].first), int16_t(y),
                                   uint16_t(runs[i].second - runs[i].first), uint16_t(1)});
    }

    // Lines of different sizes can't be paired, so the whole frame counts as changed.
    if (kept_.size != next_.size)
        return qsizetype(w) * h;
    qsizetype count = 0;
    const Run* kept = kept_.runs.data();
    for (int y = 0; y < h; ++y)
        count += differing(runs + next_.rows[size_t(y)], runs + next_.rows[size_t(y) + 1],
                           kept + kept_.rows[size_t(y)], kept + kept_.rows[size_t(y) + 1]);
    return count;
}

X11Desktop* X11Desktop::instance() {
    // The first call's answer is kept, null included, so that call must come after the application
    // object exists.
    static X11Desktop* const desktop = []() -> X11Desktop* {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return nullptr;
        auto* made = new X11Desktop(x11->connection());
        made->setParent(qGuiApp);
        qGuiApp->installNativeEventFilter(made);
        return made;
    }();
    return desktop;
}

X11Desktop::X11Desktop(xcb_connection_t* connection)
    : connection_(connection) {
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A screen number beyond the last stops at the last screen, because the iterator must not step
    // past it.
    for (int n = displayScreen(); n > 0 && roots.rem > 1; --n)
        xcb_screen_next(&roots);
    root_ = roots.data->root;
    // A compositing manager owns the selection with its screen's number, such as _NET_WM_CM_S0 for
    // screen 0.
    compositorSelection_ =
        atom(QByteArray("_NET_WM_CM_S" + QByteArray::number(displayScreen())).constData());
    workAreaAtom_ = atom("_NET_WORKAREA");
    clientListAtom_ = atom("_NET_CLIENT_LIST");

    // Qt has set the extension up on this connection already.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        xfixesEvent_ = xfixes->first_event;
        // Besides a new owner, this reports an owner whose window is destroyed or whose connection
        // closes, so a compositor that crashes is noticed too.
        xcb_xfixes_select_selection_input(
            connection_, root_, compositorSelection_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // Qt listens to the root's properties and its own structure; the structure of the root's
    // children is added for the stacking and filtered out before Qt sees it.
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    // Setting the mask replaces this client's whole selection on the root, so the bits Qt already
    // has must be put back with the new ones.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) |
                          XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    // Read after subscribing: a change in between then still arrives as an event.
    readCompositing();
    readStruts();
}

// Waits for the server's answer and creates the atom if it is new; the result is XCB_ATOM_NONE
// only when the request fails.
xcb_atom_t X11Desktop::atom(const char* name) const {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Sets the first state without a signal; a failed reply counts as no compositor.
void X11Desktop::readCompositing() {
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, compositorSelection_), nullptr));
    compositing_ = owner && owner->owner != XCB_WINDOW_NONE;
}

// Rebuilds the list of reserved strips from the windows the window manager lists. If the root's
// size or that list can't be read, the result is no strips at all.
void X11Desktop::readStruts() {
    const Reply<xcb_get_geometry_reply_t> rootGeometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    QList<Strut> struts;
    if (rootGeometry && list && list->format == 32) {
        const int width = rootGeometry->width, height = rootGeometry->height;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / 4;
        static const xcb_atom_t partialAtom = atom("_NET_WM_STRUT_PARTIAL");
        static const xcb_atom_t strutAtom = atom("_NET_WM_STRUT");
        // Requests for all windows go out before the first reply is awaited, so the wait is about
        // one round trip rather than two for each window.
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        for (int i = 0; i < count; ++i)
            cookies.emplace_back(
                xcb_get_property(connection_, 0, windows[i], partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                xcb_get_property(connection_, 0, windows[i], strutAtom, XCB_ATOM_CARDINAL, 0, 4));
        for (const auto& [partialCookie, strutCookie] : cookies) {
            // Both replies are fetched even when the first suffices, so that none stays queued on
            // the connection.
            const Reply<xcb_get_property_reply_t> partial(
                xcb_get_property_reply(connection_, partialCookie, nullptr));
            const Reply<xcb_get_property_reply_t> plain(
                xcb_get_property_reply(connection_, strutCookie, nullptr));
            // left, right, top, bottom, then the start and end of each along its edge
            uint32_t v[12] = {0, 0,
                              0, 0,
                              0, uint32_t(height - 1),
                              0, uint32_t(height - 1),
                              0, uint32_t(width - 1),
                              0, uint32_t(width - 1)};
            // The length is in bytes: twelve values take 48, four take 16. The short form
            // overwrites only the four widths, and the ranges keep their defaults, the full length
            // of each edge.
            if (partial && partial->format == 32 &&
                xcb_get_property_value_length(partial.get()) >= 48)
                std::memcpy(v, xcb_get_property_value(partial.get()), sizeof v);
            else if (plain && plain->format == 32 &&
                     xcb_get_property_value_length(plain.get()) >= 16)
                std::memcpy(v, xcb_get_property_value(plain.get()), 4 * sizeof(uint32_t));
            else
                continue;
            // Both ends belong to the strip: 0 to 1079 is 1080 pixels.
            auto along = [](uint32_t from, uint32_t to) { return int(to) - int(from) + 1; };
            if (v[0])
                struts.append({QRect(0, int(v[4]), int(v[0]), along(v[4], v[5])), Edge::left});
            // Measured back from the root's far edge: 50 reserved on the right of a 1920 wide root
            // starts at x = 1870.
            if (v[1])
                struts.append({QRect(width - int(v[1]), int(v[6]), int(v[1]), along(v[6], v[7])),
                               Edge::right});
            if (v[2])
                struts.append({QRect(int(v[8]), 0, along(v[8], v[9]), int(v[2])), Edge::top});
            if (v[3])
                struts.append(
                    {QRect(int(v[10]), height - int(v[3]), along(v[10], v[11]), int(v[3])),
                     Edge::bottom});
        }
    }
    // The client list changes whenever a window opens or closes, mostly without touching a strip,
    // so listeners hear only of real differences.
    if (struts == struts_)
        return;
    struts_ = struts;
    emit workAreaChanged();
}

std::optional<QRect> X11Desktop::workArea(const QScreen& screen) const {
    // Qt keeps a screen's top-left in device pixels and scales its size.
    const QRect geometry = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    const QPoint origin = geometry.topLeft();
    // The area is kept as half-open edges, x1 and y1 lying one past the last pixel, and each strip
    // moves one of them inwards.
    int x0 = origin.x(), y0 = origin.y();
    int x1 = x0 + int(std::lround(geometry.width() * ratio));
    int y1 = y0 + int(std::lround(geometry.height() * ratio));
    for (const Strut& strut : struts_) {
        const QRect& band = strut.band;
        // QRect's corner points are inclusive, hence the - 1. Strips that lie on another screen
        // don't meet the area and are skipped.
        if (!band.intersects(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1))))
            continue;
        switch (strut.edge) {
        case Edge::left:
            // right() is the strip's last pixel, so the free area starts one further: a strip 64
            // wide at x = 0 gives 64. For the right and bottom edges the strip's first pixel is
            // already the end.
            x0 = std::max(x0, band.right() + 1);
            break;
        case Edge::right:
            x1 = std::min(x1, band.left());
            break;
        case Edge::top:
            y0 = std::max(y0, band.bottom() + 1);
            break;
        case Edge::bottom:
            y1 = std::min(y1, band.top());
            break;
        }
    }
    // The strips left no room on this screen.
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    // Only the distance from the screen's origin is scaled. Near edges round up and far edges
    // down, so the result never reaches into a strip: at ratio 1.5, 64 becomes 43, not 42. The
    // 1e-9 keeps a tiny division error from pushing a whole number to the next one.
    const auto logical = [&](int value, int from, bool up) {
        const double scaled = (value - from) / ratio;
        return from + int(up ? std::ceil(scaled - 1e-9) : std::floor(scaled + 1e-9));
    };
    const int left = logical(x0, origin.x(), true), top = logical(y0, origin.y(), true);
    const int right = logical(x1, origin.x(), false), bottom = logical(y1, origin.y(), false);
    return QRect(left, top, right - left, bottom - top);
}

bool X11Desktop::hasShapes() const {
    static const bool shapes = [this] {
        const xcb_query_extension_reply_t* shape =
            xcb_get_extension_data(connection_, &xcb_shape_id);
        return shape && shape->present;
    }();
    return shapes;
}

void X11Desktop::setShape(const QWidget& window, const std::vector<xcb_rectangle_t>* rectangles,
                          const QRect& also, bool visible) {
    if (!hasShapes())
        return;
    const auto id = xcb_window_t(window.winId());
    // A bounding shape cuts what is seen and, with it, what can be clicked; an input shape changes
    // only the clicks.
    const xcb_shape_kind_t kind = visible ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
    if (rectangles) {
        // The list must be in YX-banded order, as AlphaShape::read() builds it. An empty list is a
        // valid shape that covers nothing, unlike a null pointer, which removes the shape.
        xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, id,
                             0, 0, uint32_t(rectangles->size()), rectangles->data());
        // Added after the set, which would otherwise replace it.
        if (!also.isEmpty())
            addToShape(window, also, visible);
    } else {
        // A mask of none gives the window its full rectangle again. Both kinds are cleared,
        // whatever `visible` says, and `also` plays no part.
        for (const xcb_shape_kind_t each : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
            xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, each, id, 0, 0, XCB_PIXMAP_NONE);
    }
    xcb_flush(connection_);
}

void X11Desktop::addToShape(const QWidget& window, const QRect& box, bool visible) {
    if (!hasShapes())
        return;
    const xcb_rectangle_t rectangle = {int16_t(box.x()), int16_t(box.y()), uint16_t(box.width()),
                                       uint16_t(box.height())};
    // A union keeps the shape the window already has; a single rectangle needs no ordering.
    xcb_shape_rectangles(
        connection_, XCB_SHAPE_SO_UNION, visible ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT,
        XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window.winId()), 0, 0, 1, &rectangle);
    xcb_flush(connection_);
}

void X11Desktop::keepAbove(QWidget& window) {
    // Nothing is raised yet; onRestack() does that when another window is mapped or reconfigured.
    above_.append(&window);
}

void X11Desktop::onRestack(xcb_window_t window) {
    bool flush = false;
    for (const QPointer<QWidget>& kept : std::as_const(above_)) {
        // The null check comes first because a widget may have been deleted since it was added. A
        // window can't be its own sibling, so the changed window is left out.
        if (!kept || !kept->isVisible() || xcb_window_t(kept->winId()) == window)
            continue;
        // To the top only if that window now covers it: popups above stay above.
        const uint32_t values[] = {window, XCB_STACK_MODE_TOP_IF};
        // The server reads the values in the order of the mask's bits: sibling first, then stack
        // mode.
        xcb_configure_window(connection_, xcb_window_t(kept->winId()),
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        flush = true;
    }
    if (flush)
        xcb_flush(connection_);
}

bool X11Desktop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before comparing
    // types.
    const uint8_t type = event->response_type & 0x7f;
    // Extension events are numbered from a base known only at run time, so this can't be a case of
    // the switch below.
    if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == compositorSelection_) {
            const bool now = notify->owner != XCB_WINDOW_NONE;
            // One compositor taking over directly from another leaves the state true and gives no
            // signal.
            if (now != compositing_) {
                compositing_ = now;
                emit compositingChanged(now);
            }
        }
        return false;
    }
    switch (type) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == root_ &&
            (property->atom == workAreaAtom_ || property->atom == clientListAtom_))
            readStruts();
        return false;
    }
    case XCB_MAP_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY: {
        // Each of these begins with the window that was told and the window that changed.
        const auto* structure = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // Reports that a window gets about itself, and those about the root, belong to Qt and must
        // pass through; only reports about the root's children go on.
        if (structure->event != root_ || structure->window == root_)
            return false;
        // Windows that bypass the window manager, such as menus and tooltips, don't cause a raise,
        // so they can stay above the kept windows.
        if (type == XCB_MAP_NOTIFY && !structure->override_redirect)
            onRestack(structure->window);
        // The flag sits at a different place in this event than in the map event, hence the second
        // cast.
        if (type == XCB_CONFIGURE_NOTIFY &&
            !reinterpret_cast<const xcb_configure_notify_event_t*>(event)->override_redirect)
            onRestack(structure->window);
        // Only this class asked for the root's children.
        return true;
    }
    default:
        return false;
    }
}

} // namespace tillow
