#pragma once

#include "studio_fixture.h"

namespace tillow::test {

// A studio test that scrolls a page the way a user does: by the scroll view's vertical bar.
class ScrollingPageTest : public StudioTest {
protected:
    // The vertical scroll bar of the scroll view that holds `page`, or null.
    static QQuickItem* verticalBarOf(QQuickItem* page) {
        for (QQuickItem* i = page; i; i = i->parentItem()) {
            for (QQuickItem* child : i->childItems()) {
                if (child->inherits("QQuickScrollBar") &&
                    child->property("orientation").toInt() == Qt::Vertical)
                    return child;
            }
        }
        return nullptr;
    }
    // Drags the bar's handle to the window's bottom edge.
    void dragToBottom(QQuickItem* bar) {
        auto* handle = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(handle);
        const QPoint from = centreOf(handle);
        const QPoint to(from.x(), window->height() - 1);
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.get(), (from + to) / 2);
        QTest::mouseMove(window.get(), to);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
};

} // namespace tillow::test
