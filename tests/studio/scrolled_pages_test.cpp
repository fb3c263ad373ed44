// The pages in the main column: the scrolled ones move under their scroll bar, and a page switch
// leaves only the new page behind.
#include "page_scrolling.h"

#include <QPointer>

namespace tillow::test {
namespace {

constexpr double kNow = 788'000'000; // seconds since 2001

class ScrolledPagesTest : public ScrollingPageTest {
protected:
    // Two profiles connected to each other, the first active, with `moments` from the second.
    Archive pair(int moments) const {
        Profile me = makeProfile(QStringLiteral("Robin"));
        Profile sam = Profile(QStringLiteral("Sam"), Avatar::preset(QStringLiteral("bunny")));
        me.connections = {sam.id};
        sam.connections = {me.id};
        Archive archive;
        archive.profiles = {me, sam};
        archive.active = me.id;
        for (int i = 0; i < moments; ++i)
            archive.moments.append(makeMoment(sam, me, kNow - 60 * (i + 1), QString::number(i)));
        return archive;
    }
    static double bottomOf(QQuickItem* i) { return i->mapToScene(QPointF(0, i->height())).y(); }
};

TEST_F(ScrolledPagesTest, EachScrolledPageBringsItsEndIntoTheWindow) {
    struct Case {
        const char* page;
        const char* root;
        int moments;
    };
    const Case cases[] = {
        {"Circle", "circlePage", 0},
        {"Moments", "momentsPage", 12},
        {"Settings", "settingsPage", 0},
    };
    const QSize size(1190, 760);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        clock->set(Date{kNow});
        openStore(pair(c.moments));
        show(false, size);
        store->setProperty("page", QString::fromLatin1(c.page));
        settle();
        QQuickItem* page = item(QString::fromLatin1(c.root));
        ASSERT_TRUE(page);
        ASSERT_GT(bottomOf(page), size.height()) << "the page fits: nothing to scroll";
        QQuickItem* bar = verticalBarOf(page);
        ASSERT_TRUE(bar);
        dragToBottom(bar);
        EXPECT_LE(bottomOf(page), size.height() + 0.5);
        window.reset();
        store.reset();
    }
}

// The page left behind is gone at once: it neither answers find() nor follows the store.
TEST_F(ScrolledPagesTest, AfterAPageSwitchOnlyTheNewPageIsThere) {
    openStore(pair(1));
    show();
    const QStringList keys = {"Circle", "Moments", "Settings", "Studio", "Moments", "Circle"};
    const QStringList roots = {"studioPage", "circlePage", "momentsPage", "settingsPage"};
    QPointer<QQuickItem> left = item("studioPage");
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        store->setProperty("page", key);
        settle();
        EXPECT_TRUE(left.isNull()) << "the page left is still there";
        const QString shownRoot = key.toLower() + "Page";
        for (const QString& r : roots)
            EXPECT_EQ(find(r) != nullptr, r == shownRoot) << r.toStdString();
        left = find(shownRoot);
    }
}

} // namespace
} // namespace tillow::test
