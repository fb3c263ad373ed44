#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

class QScreen;

namespace tillow {

// A window's shape in device pixels: rectangles in bands of equal rows (the order the X shape
// extension calls YX-banded), made from the pixels of a frame that are at least half covered.
class AlphaShape {
public:
    // Reads `frame` (32-bit premultiplied); returns how many pixels differ from the shape
    // kept last (all of them when the size changed or none was kept).
    qsizetype read(const QImage& frame);
    // The rectangles of the frame read last.
    const std::vector<xcb_rectangle_t>& rectangles() const { return rectangles_; }
    // Makes the frame read last the shape later reads compare with.
    void keep() { std::swap(kept_, next_); }
    // Forgets the kept shape.
    void clear() { kept_.size = QSize(); }

private:
    // The covered runs [from, to) of every row, one after another, and where each row's begin.
    struct Runs {
        QSize size;
        std::vector<std::pair<int, int>> runs;
        std::vector<size_t> rows;
    };
    Runs kept_, next_;
    std::vector<xcb_rectangle_t> rectangles_;
};

// The X11 desktop as the companion panels need it, on Qt's own connection: whether a
// compositing manager runs, the work area of each monitor from the docks' struts, shapes, and
// keeping the panels above every managed window (full-screen ones included). None exists on
// other platforms.
class X11Desktop final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The one instance on an xcb session, else none.
    static X11Desktop* instance();

    // A compositing manager owns the screen's _NET_WM_CM_Sn selection.
    bool compositing() const { return compositing_; }
    // The monitor's geometry without the docks' struts that reach into it (Qt coordinates);
    // none when it would leave nothing.
    std::optional<QRect> workArea(const QScreen& screen) const;

    // The shape of a window, with `also` (device pixels) added: what shows and takes clicks
    // when `visible`, else what takes clicks only. None restores the plain rectangle for both.
    void setShape(const QWidget& window, const std::vector<xcb_rectangle_t>* rectangles,
                  const QRect& also, bool visible);
    // Adds `box` (device pixels) to the shape set last.
    void addToShape(const QWidget& window, const QRect& box, bool visible);
    // Keeps a shown window above every window the window manager stacks: raised at once, and
    // again whenever another window is mapped or restacked over it.
    void keepAbove(QWidget& window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void compositingChanged(bool compositing);
    void workAreaChanged();

private:
    explicit X11Desktop(xcb_connection_t* connection);
    xcb_atom_t atom(const char* name) const;
    bool hasShapes() const;
    void readCompositing();
    void readStruts();
    void onRestack(xcb_window_t window);

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t compositorSelection_ = 0;
    xcb_atom_t workAreaAtom_ = 0;
    xcb_atom_t clientListAtom_ = 0;
    uint8_t xfixesEvent_ = 0;
    bool compositing_ = false;
    enum Edge { left, right, top, bottom };
    // A dock's reserved band in root pixels and the edge it holds.
    struct Strut {
        QRect band;
        Edge edge;
        friend bool operator==(const Strut&, const Strut&) = default;
    };
    QList<Strut> struts_;
    QList<QPointer<QWidget>> above_;
};

} // namespace tillow
