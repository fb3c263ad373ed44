/*
 * Draws a companion view into images and counts pixels to check the speech bubble, then drives the
 * panel's timer, slides and mouse handling. The fixture shows one panel, and the tests change its
 * frame through edit() and set the time by hand, so the age of a message is exact. Areas are given
 * in points and scaled to pixels when counted. The slide test steps the animation itself and so
 * does not depend on real time.
 */
#include "desktop_fixture.h"

#include "render/primitives.h"
#include "shell/companion_panel.h"
#include "shell/companion_view.h"

#include <QPropertyAnimation>
#include <QTest>
#include <QWindow>

using namespace tillow;
using namespace tillow::test;

namespace {

// A shown full-size panel drawing Bo's cat at the fake clock's time.
class ViewTest : public ::testing::Test {
protected:
    // The order of these members matters: the panel is built with the clock and the screens, and
    // `view` refers to a part of the panel, so each must come after what it uses.
    FakeScheduler clock;
    FakeScreens screens;
    CompanionPanel panel{QStringLiteral("Your character"), clock, screens};
    CompanionView& view = panel.view();

    void SetUp() override {
        CompanionFrame frame;
        frame.avatar = Avatar::preset(QStringLiteral("cat"));
        // Message ages count from here, so the tests set the clock relative to this start.
        frame.start = clock.now();
        view.show(frame);
        panel.show();
    }

    // The frame shown, with one change.
    void edit(const std::function<void(CompanionFrame&)>& change) {
        // Works on a copy of the frame shown and passes it back through show(), so all other
        // values, the start among them, stay as they were.
        CompanionFrame frame = view.shown();
        change(frame);
        view.show(frame);
    }

    // Pixels of `image` (points) inside `area` that are not `colour` (within a small tolerance).
    static int pixelsOtherThan(const QImage& image, const QRect& area, const QColor& colour) {
        // Converts points to pixels. QRect's right and bottom are inclusive, hence the + 1: x from
        // 24 to 31 becomes pixels 48 to 63 at a ratio of 2.
        const double dpr = image.devicePixelRatio();
        int count = 0;
        for (int y = int(area.top() * dpr); y < int((area.bottom() + 1) * dpr); ++y) {
            for (int x = int(area.left() * dpr); x < int((area.right() + 1) * dpr); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (std::abs(p.red() - colour.red()) > 6 ||
                    std::abs(p.green() - colour.green()) > 6 ||
                    std::abs(p.blue() - colour.blue()) > 6 ||
                    std::abs(p.alpha() - colour.alpha()) > 6)
                    ++count;
            }
        }
        return count;
    }
};

// Inside the bubble's body, left of the text, where nothing else is drawn.
const QRect kBodyEdge(24, 30, 8, 20);
// The body below the text rectangle.
const QRect kBelowText(34, 60, 232, 10);
// Covers x 34 to 265 and y 22 to 58. The body edge ends at x 31 and the strip below starts at y
// 60, so neither overlaps the text.
const QRect kText(34, 22, 232, 37);

// The end is exclusive: the bubble is there at 5.95 seconds and gone at 6.0. Without a message
// there is none at any age tried.
TEST_F(ViewTest, TheBubbleShowsOnlyInTheFirstSixSecondsOfAMessage) {
    const QColor paper = rgb("FFFDF8", 0.98);
    struct Case {
        const char* name;
        QString message;
        double at;
        bool bubble;
    };
    const Case cases[] = {
        {"early", "Hello there", 0.5, true},
        {"just before six", "Hello there", 5.95, true},
        {"at six", "Hello there", 6.0, false},
        {"no message", "", 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](CompanionFrame& f) { f.message = c.message; });
        // Set from the start and not advanced, so the times of the rows do not add up.
        clock.current = view.shown().start.adding(c.at);
        for (const double dpr : {1.0, 2.0}) {
            const QImage frame = view.frame(dpr);
            EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
            // The image grows with the pixel ratio, to 600 x 850 at 2, while the bubble keeps its
            // place in points.
            EXPECT_EQ(frame.size(), QSize(300, 425) * dpr);
            if (c.bubble) {
                EXPECT_EQ(pixelsOtherThan(frame, kBodyEdge, paper), 0);
                // Text is recognised as more than 20 pixels that differ from the paper; which
                // letters they form is not checked.
                EXPECT_GT(pixelsOtherThan(frame, kText, paper), 20);
            } else {
                EXPECT_EQ(pixelsOtherThan(frame, kBodyEdge, Qt::transparent), 0);
            }
        }
    }
}

TEST_F(ViewTest, ALongMessageWrapsInsideTheTextAreaAndIsCutBelowIt) {
    const QColor paper = rgb("FFFDF8", 0.98);
    // 240 characters of ordinary words followed by 132 without a space, so that both wrapping at
    // words and a run that cannot be broken there are put to the test.
    edit([&](CompanionFrame& f) {
        f.message = QString("A very long message that goes on and on ").repeated(6) +
                    QString("Unbreakable").repeated(12);
    });
    clock.current = view.shown().start.adding(1);
    const QImage frame = view.frame(1);
    EXPECT_EQ(pixelsOtherThan(frame, kBelowText, paper), 0);
    EXPECT_EQ(pixelsOtherThan(frame, kBodyEdge, paper), 0);
    // Two lines of text: ink in the upper and in the lower half of the text area.
    EXPECT_GT(pixelsOtherThan(frame, QRect(34, 22, 232, 16), paper), 20);
    // Ink in the lower half proves that the text wrapped and was not just cut off after one line.
    EXPECT_GT(pixelsOtherThan(frame, QRect(34, 40, 232, 18), paper), 20);
}

// The message and its age would normally give a bubble, so peeking alone is what suppresses it.
TEST_F(ViewTest, APeekingCharacterNeverShowsTheBubble) {
    panel.resize(210, 126);
    edit([&](CompanionFrame& f) { f.peeking = true; });
    edit([&](CompanionFrame& f) { f.message = "Hello"; });
    clock.current = view.shown().start.adding(1);
    const QImage frame = view.frame(1);
    EXPECT_EQ(frame.size(), QSize(210, 126));
    EXPECT_EQ(pixelsOtherThan(frame, kBodyEdge, Qt::transparent), 0);
    // Guards against passing with an empty image: more than 1000 of the 26460 pixels must hold the
    // character.
    EXPECT_GT(pixelsOtherThan(frame, frame.rect(), Qt::transparent), 1000);
}

// The tests call updateTimer() after a change of frame, while hiding and showing the panel act on
// the timer by themselves. Repeated calls must neither stop a running timer nor start one in a
// hidden panel.
TEST_F(ViewTest, OneTimerRunsOnlyWhileShownAndMoving) {
    view.updateTimer();
    EXPECT_TRUE(view.timerRunning());
    view.updateTimer();
    EXPECT_TRUE(view.timerRunning());
    edit([&](CompanionFrame& f) { f.reduced = true; });
    view.updateTimer();
    EXPECT_FALSE(view.timerRunning());
    edit([&](CompanionFrame& f) { f.reduced = false; });
    view.updateTimer();
    panel.hide();
    EXPECT_FALSE(view.timerRunning());
    view.updateTimer();
    EXPECT_FALSE(view.timerRunning());
    panel.show();
    EXPECT_TRUE(view.timerRunning());
}

// Wherever a slide starts, and even if it replaces another, both the widget and its native window
// must end on the exact target.
TEST_F(ViewTest, EverySlideEndsExactlyOnItsFrame) {
    const QRect out(1015, 555, 300, 425), peek(1390, 886, 210, 126), other(400, 300, 300, 425);
    struct Case {
        const char* name;
        QRect from, to;
        // A slide stopped this far in by a new slide to `to`.
        std::optional<QRect> firstTo;
    };
    const Case cases[] = {
        {"out to peeking", out, peek, {}},
        {"peeking to out", peek, out, {}},
        {"redirected halfway", out, peek, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.moveTo(c.from, false);
        auto* slide = panel.findChild<QPropertyAnimation*>();
        ASSERT_TRUE(slide);
        auto run = [&](const QRect& to, int until) {
            panel.moveTo(to, true);
            // Pausing hands the time to the loop below, so the steps do not depend on how fast the
            // test runs.
            slide->pause();
            // Uneven steps, with the window system's answers between them.
            for (int t = 0;; t = std::min(until, t + 23)) {
                slide->setCurrentTime(t);
                QCoreApplication::processEvents();
                if (t == until)
                    break;
            }
        };
        // Leaves the first slide unfinished, so the next moveTo starts from a position in between.
        if (c.firstTo)
            run(*c.firstTo, 190);
        run(c.to, CompanionPanel::kMoveMilliseconds);
        EXPECT_FALSE(panel.sliding());
        EXPECT_EQ(panel.geometry(), c.to);
        // The native window is checked as well, because its geometry can differ from the widget's
        // when a late answer arrives.
        EXPECT_EQ(panel.windowHandle()->geometry(), c.to);
    }
}

// The window lasts eight seconds from the latest press. The second press comes three seconds
// later, so the end moves to eleven seconds after the first.
TEST_F(ViewTest, APressExtendsTheInteractionWindowAndWakesOnlyAPeekingCharacter) {
    int wakes = 0;
    QObject::connect(&view, &CompanionView::woken, [&] { ++wakes; });
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(wakes, 0);
    EXPECT_EQ(view.interactionUntil(), clock.now().adding(8));
    edit([&](CompanionFrame& f) { f.peeking = true; });
    clock.advance(3);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(view.interactionUntil(), clock.now().adding(8));
    // The drag origin exists only between press and release, while the panel origin is still set
    // afterwards.
    EXPECT_TRUE(view.dragOrigin());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(view.dragOrigin());
    EXPECT_TRUE(view.panelOrigin());
}

} // namespace
