/*
 * Loads a small QML document whose properties are bound to Catalogue calls, then reads those
 * properties back from C++ and compares them with the expected text, counts and flags. The
 * bindings see a store opened on a one-profile library, so the avatar calls receive the same kind
 * of value the interface passes. Ordinary lookups are mixed with keys and indexes that match
 * nothing, which pins down the fallbacks.
 */
#include "studio_fixture.h"

#include "model/catalogue.h"

namespace tillow::test {
namespace {

using CatalogueTest = StudioTest;

// The tables and text rules as QML reads them.
TEST_F(CatalogueTest, QmlReadsTheTablesAndTextRules) {
    Archive library = libraryOf({"Ada"});
    library.profiles[0].avatar = Avatar::preset(QStringLiteral("human-1"));
    openStore(library);
    // Each binding flattens its result to a simple type, joining several fields with "|", so that
    // one comparison covers them. The document declares `store` as required, so it must be in the
    // property map or creation fails.
    QQuickItem* host =
        showQml(R"(
        import QtQuick
        import Tillowmere.Studio
        Item {
            required property var store
            property var gestures: Catalogue.sendableGestures.map(g => g.value + "|" + g.title + "|" + g.symbol)
            property int characterCount: Catalogue.characters.length
            property string firstCharacter: Catalogue.characters[0].id + "|" + Catalogue.characters[0].category
            property var styles: Catalogue.artStyles
            property string firstTrait: Catalogue.traitSpecs[0].key + "|" + Catalogue.traitSpecs[0].initial + "|" + Catalogue.traitSpecs[0].values.length
            property string idleTitle: Catalogue.gestureTitle("idle")
            property string unknownMessage: Catalogue.gestureMessage("Wave")
            property string blanketMessage: Catalogue.gestureMessage("blanket")
            property string meName: Catalogue.avatarName(store.me.avatar)
            property bool meHuman: Catalogue.avatarIsHuman(store.me.avatar)
            property string meHair: Catalogue.avatarTrait(store.me.avatar, "hairStyle")
            property string missingTrait: Catalogue.avatarTrait(store.me.avatar, "wings")
            property string notAnAvatar: Catalogue.avatarName({character: "cat"})
            property string styleSeven: Catalogue.styleName(7)
            property int graphemes: Catalogue.graphemeCount("e\u0301👩‍👩‍👧x")
            property string upper: Catalogue.upper("straße ǆ")
        })",
                QSize(100, 100), {{"store", QVariant::fromValue<QObject*>(store.get())}});
    ASSERT_TRUE(host);
    const QStringList gestures = host->property("gestures").toStringList();
    ASSERT_EQ(gestures.size(), 11);
    EXPECT_EQ(gestures.first(), QStringLiteral("wave|Hello|hand.wave"));
    EXPECT_EQ(gestures.last(), QStringLiteral("goodnight|Goodnight|moon.stars"));
    EXPECT_EQ(host->property("characterCount").toInt(), characters().size());
    EXPECT_EQ(host->property("firstCharacter").toString(), QStringLiteral("human-0|People"));
    EXPECT_EQ(host->property("styles").toStringList(),
              QStringList({"Soft clay", "Storybook", "Little plush"}));
    EXPECT_EQ(host->property("firstTrait").toString(), QStringLiteral("skinTone|Medium|6"));
    EXPECT_EQ(host->property("idleTitle").toString(), QStringLiteral("Just being"));
    // The key was "Wave", while the listed value is "wave": lookup minds the case, and a miss gets
    // this general message.
    EXPECT_EQ(host->property("unknownMessage").toString(), QStringLiteral("Happy to be here"));
    EXPECT_EQ(host->property("blanketMessage").toString(), QStringLiteral("I'm here for you"));
    EXPECT_EQ(host->property("meName").toString(), QStringLiteral("Coffee companion"));
    EXPECT_TRUE(host->property("meHuman").toBool());
    EXPECT_EQ(host->property("meHair").toString(), Avatar::preset("human-1")["hairStyle"]);
    EXPECT_EQ(host->property("missingTrait").toString(), QStringLiteral("None"));
    EXPECT_EQ(host->property("notAnAvatar").toString(), QStringLiteral("Little fox"));
    // Index 7 lies beyond the three styles, so the first one is the answer.
    EXPECT_EQ(host->property("styleSeven").toString(), QStringLiteral("Soft clay"));
    // The letter with its combining accent, the joined family and the x count as one each.
    EXPECT_EQ(host->property("graphemes").toInt(), 3);
    // The sharp s grows into two letters, and the digraph takes its full upper-case form, not its
    // title-case one.
    EXPECT_EQ(host->property("upper").toString(), QString::fromUtf8("STRASSE Ǆ"));
}

} // namespace
} // namespace tillow::test
