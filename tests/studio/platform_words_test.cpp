// The studio's sentences that name this computer's things, in the platform's own words.
#include "studio_fixture.h"

#include "model/platform_nouns.h"

#include <QRegularExpression>

namespace tillow::test {
namespace {

using PlatformWordsTest = StudioTest;

// Walks the visual tree below `item` depth first and appends to `texts` the non-empty `text` of
// each visible item. An item under a hidden parent reports itself as not visible, so going on into
// hidden branches adds nothing.
void collectTexts(QQuickItem* item, QStringList& texts) {
    if (item->isVisible()) {
        const QVariant text = item->property("text");
        // An item without a `text` property gives an invalid QVariant and is passed over.
        if (text.isValid() && !text.toString().isEmpty())
            texts.append(text.toString());
    }
    for (QQuickItem* child : item->childItems())
        collectTexts(child, texts);
}

TEST_F(PlatformWordsTest, EverySentenceNamesWhatThisPlatformHas) {
    // Nobody connected, so the Circle page shows its create-profile link.
    openStore(libraryOf({QStringLiteral("Ada")}));
    show(false, QSize(1190, 1000));
    // The list is never cleared between pages and popups, so it grows into one collection of what
    // was on screen. Repeats, such as a sidebar seen on each page, do no harm because it is only
    // searched.
    QStringList texts;
    for (const char* page : {"Studio", "Circle", "Settings"}) {
        store->setProperty("page", QString::fromLatin1(page));
        settle();
        collectTexts(window->contentItem(), texts);
    }
    // Each popup with a button of its own to wait for.
    for (const auto& [flag, button] : {std::pair{"showNewProfile", "newProfileCreate"},
                                       std::pair{"showDelete", "deleteConfirm"}}) {
        root()->setProperty(flag, true);
        QTRY_VERIFY_WITH_TIMEOUT(shown(find(QString::fromLatin1(button))), 5000);
        settle();
        collectTexts(window->contentItem(), texts);
        // Closed again before the next round, so the second popup is not opened on top of the
        // first.
        root()->setProperty(flag, false);
        settle();
    }

    const QString computer = platformNoun(PlatformNoun::Computer);
    const QStringList sentences{
        "Create another profile on this " + computer + "\u2026",
        "Little faces peek from " + platformNoun(PlatformNoun::ScreenEdge) +
            " when it\u2019s quiet. Tap one to bring it out, or double-click to come home.",
        "Only hides your avatar on this " + computer +
            ". Your connections stay visible, and your friends still receive your gestures.",
        "Reduced motion keeps characters still. " +
            platformNoun(PlatformNoun::ReduceMotionSetting) + " is also respected.",
        "This deletes this profile and its exchanges from the internet service and this " +
            computer + ". Other profiles remain.",
        "Each profile has its own internet code. Your friend should open the updated app on "
        "their own " +
            computer + ".",
    };
    // `contains` compares whole strings, so a sentence must be the complete text of one item; one
    // split over two items would not be found.
    for (const QString& sentence : sentences)
        EXPECT_TRUE(texts.contains(sentence)) << sentence.toStdString();
#ifndef Q_OS_MACOS
    // Nothing else names the Mac's things either.
    const QRegularExpression macWords(QStringLiteral(R"(\bMacs?\b|\bDock\b|macOS|keychain)"));
    for (const QString& text : texts)
        EXPECT_FALSE(macWords.match(text).hasMatch()) << text.toStdString();
#endif
}

} // namespace
} // namespace tillow::test
