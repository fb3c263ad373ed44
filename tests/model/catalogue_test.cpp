/*
 * Pins the character and trait tables, the avatars built from them and the gesture texts to
 * literal values, so a changed row, order or spelling fails here. The table tests come first and
 * check sizes, end rows and that initial and preset values belong to their trait. The avatar tests
 * build on those tables and check defaults, fallback names and what the subscript gives for an
 * absent trait. The gesture test takes raw values there and back. The tests share no state, so
 * they can run in any order.
 */
#include "model/avatar.h"
#include "model/catalogue.h"
#include "model/gesture.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tillow;

TEST(Catalogue, TablesHaveTheirRowsInOrder) {
    // The sizes are asserted, because first() and last() must not be called on an empty list.
    ASSERT_EQ(traitSpecs().size(), 11);
    EXPECT_EQ(traitSpecs().first().key, "skinTone");
    EXPECT_EQ(traitSpecs().last().key, "faceShape");
    ASSERT_EQ(characters().size(), 12);
    EXPECT_EQ(characters().first().id, "human-0");
    EXPECT_EQ(characters().last().id, "penguin");
    EXPECT_EQ(artStyles(), (QStringList{"Soft clay", "Storybook", "Little plush"}));

    // A set drops duplicates, so 12 entries from 12 rows means that no id occurs twice.
    QSet<QString> ids;
    for (const Character& c : characters())
        ids.insert(c.id);
    EXPECT_EQ(ids.size(), 12);
}

TEST(Catalogue, InitialsAndPresetsAreValuesOfTheirTraits) {
    QMap<QString, QStringList> valuesByKey;
    for (const TraitSpec& spec : traitSpecs()) {
        EXPECT_TRUE(spec.values.contains(spec.initial)) << spec.key.toStdString();
        valuesByKey.insert(spec.key, spec.values);
    }
    for (auto row = presetTraits().begin(); row != presetTraits().end(); ++row)
        for (auto it = row->begin(); it != row->end(); ++it) {
            // Asserted before the lookup below, because operator[] on a non-const QMap would
            // insert an empty list for an unknown key.
            ASSERT_TRUE(valuesByKey.contains(it.key())) << it.key().toStdString();
            EXPECT_TRUE(valuesByKey[it.key()].contains(it.value())) << it.value().toStdString();
        }
    EXPECT_FALSE(presetTraits().contains("fox"));
}

TEST(Catalogue, TextsThatAreStoredValues) {
    // The indexes 1, 2 and 9 rely on the row order, so moving a trait in the table breaks this
    // test too.
    const auto& hair = traitSpecs()[1];
    EXPECT_EQ(hair.values.last(), "Tied up (bun/ponytail/braid)");
    EXPECT_TRUE(traitSpecs()[2].values.contains("Grey/white"));
    EXPECT_TRUE(traitSpecs()[2].values.contains("Fun colors"));
    EXPECT_EQ(traitSpecs()[2].label, "Hair color");
    EXPECT_EQ(traitSpecs()[9].label, "Eye color");
}

TEST(Avatar, DefaultsAndPresets) {
    // The fox has no row of presets, so its avatar is the plain default one.
    EXPECT_EQ(Avatar(), Avatar::preset("fox"));
    EXPECT_EQ(Avatar().traits.size(), 11);
    EXPECT_EQ(Avatar()["skinTone"], "Medium");

    const Avatar elder = Avatar::preset("human-4", 2);
    EXPECT_EQ(elder.style, 2);
    EXPECT_EQ(elder.traits.size(), 11);
    const QMap<QString, QString> expected{
        {"headwear", "Turban"},      {"skinTone", "Brown"},        {"ageLook", "Senior"},
        {"hairColor", "Grey/white"}, {"facialHair", "Full beard"}, {"bodyBuild", "Heavy"},
        {"eyewear", "Glasses"},      {"hairStyle", "Short curly"}, {"earrings", "None"},
        {"eyeColor", "Dark brown"},  {"faceShape", "Oval"},
    };
    EXPECT_EQ(elder.traits, expected);

    const Avatar bunny = Avatar::preset("bunny");
    EXPECT_EQ(bunny.traits, Avatar::defaultTraits());
    EXPECT_EQ(bunny.style, 0);
    EXPECT_EQ(bunny.name(), "Mochi bunny");
}

TEST(Avatar, NameHumanAndSubscriptRules) {
    struct Case {
        const char* id;
        const char* name;
        bool human;
    };
    for (const Case& c :
         {Case{"human-3", "Moonlight dreamer", true}, Case{"human-9", "Little fox", true},
          Case{"Human-1", "Little fox", false}, Case{"dragon", "Pocket dragon", false},
          Case{"unicorn", "Little fox", false}}) {
        // human-9 is human yet takes the fallback name that unicorn gets, while Human-1 fails on
        // its capital H alone: the id is matched by case.
        const Avatar a = Avatar::preset(c.id);
        EXPECT_EQ(a.name(), c.name) << c.id;
        EXPECT_EQ(a.isHuman(), c.human) << c.id;
    }

    Avatar a;
    // A trait taken out of the map and a key that no trait has both read as "None" through the
    // subscript.
    a.traits.remove("eyewear");
    EXPECT_EQ(a["eyewear"], "None");
    EXPECT_EQ(a["notATrait"], "None");

    Avatar b;
    b.traits["hairColor"] = "Red";
    EXPECT_NE(Avatar(), b);
    EXPECT_EQ(Avatar::preset("cat", 1), Avatar::preset("cat", 1));
}

TEST(Gesture, TextsAndRawValues) {
    ASSERT_EQ(allGestures().size(), 12u);
    EXPECT_EQ(allGestures().front(), Gesture::idle);
    EXPECT_EQ(allGestures().back(), Gesture::goodnight);
    // The round trip also shows that raw values are distinct: if two gestures shared one, at least
    // one of them would come back as the other.
    for (Gesture g : allGestures())
        EXPECT_EQ(gestureFromRawValue(rawValue(g)), g);

    EXPECT_EQ(gestureFromRawValue("goodnight"), Gesture::goodnight);
    for (const char* bad : {"Goodnight", " goodnight", "", "love you"})
        EXPECT_FALSE(gestureFromRawValue(bad)) << bad;

    EXPECT_EQ(rawValue(Gesture::whatdoing), "whatdoing");
    EXPECT_EQ(title(Gesture::loveyou), "Hand heart");
    EXPECT_EQ(message(Gesture::blanket), "I'm here for you");
    EXPECT_EQ(symbol(Gesture::poke), "hand.point.up.left");
    EXPECT_EQ(message(Gesture::idle), "Happy to be here");
}
