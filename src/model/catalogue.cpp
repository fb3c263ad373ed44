/*
 * Holds the fixed tables that avatars are built from and named by. Each table is a function-local
 * static, built on the first call and then handed out by const reference, so callers share one
 * copy. The tables are tied together by text: preset keys must match trait keys, and preset values
 * must match that trait's values. Nothing checks this at run time.
 */
#include "model/catalogue.h"

namespace tillow {

// Avatars store the key and the value text themselves, so rewording either leaves avatars already
// saved with the old wording. Each initial must also appear in its own values list.
const QList<TraitSpec>& traitSpecs() {
    static const QList<TraitSpec> specs{
        {"skinTone",
         "Skin tone",
         {"Very fair", "Fair", "Medium", "Wheatish", "Brown", "Dark"},
         "Medium"},
        {"hairStyle",
         "Hair style",
         {"Bald", "Short straight", "Short curly", "Long straight", "Long wavy", "Long curly",
          "Tied up (bun/ponytail/braid)"},
         "Short curly"},
        {"hairColor",
         "Hair color",
         {"Black", "Brown", "Blonde", "Red", "Grey/white", "Fun colors"},
         "Black"},
        {"facialHair", "Facial hair", {"None", "Stubble", "Mustache", "Full beard"}, "None"},
        {"bodyBuild", "Body build", {"Slim", "Average", "Athletic", "Heavy"}, "Average"},
        {"ageLook", "Age look", {"Young", "Adult", "Senior"}, "Adult"},
        {"eyewear", "Eyewear", {"None", "Glasses", "Sunglasses"}, "None"},
        {"headwear", "Headwear", {"None", "Cap", "Beanie", "Hat", "Turban", "Hijab"}, "None"},
        {"earrings", "Earrings", {"None", "Studs", "Hoops"}, "None"},
        {"eyeColor",
         "Eye color",
         {"Dark brown", "Brown", "Hazel", "Green", "Blue", "Grey"},
         "Dark brown"},
        {"faceShape", "Face shape", {"Oval", "Round", "Square", "Heart"}, "Oval"},
    };
    return specs;
}

// Avatar::name() looks ids up here, and Avatar::isHuman() goes by the "human-" prefix, so a new
// person needs an id of that form.
const QList<Character>& characters() {
    static const QList<Character> list{
        {"human-0", "Curly daydreamer", "People", "A little wonder, every day."},
        {"human-1", "Coffee companion", "People", "Always time for one more cup."},
        {"human-2", "Happy wanderer", "People", "Collecting small adventures."},
        {"human-3", "Moonlight dreamer", "People", "Soft nights, bright dreams."},
        {"human-4", "Gentle storyteller", "People", "A familiar kind of warmth."},
        {"human-5", "Sunny sidekick", "People", "Your pocketful of sunshine."},
        {"fox", "Little fox", "Animals", "A curious heart in a lavender scarf."},
        {"cat", "Cozy cat", "Animals", "Home is a very soft sweater."},
        {"dragon", "Pocket dragon", "Fantasy", "Small wings. Enormous affection."},
        {"bunny", "Mochi bunny", "Animals", "Made for the gentlest hugs."},
        {"panda", "Boba panda", "Animals", "Your wonderfully unhurried friend."},
        {"penguin", "Pip penguin", "Animals", "A warm hello from somewhere cold."},
    };
    return list;
}

// An avatar's style can be any 64-bit integer, while this list has three entries, so code that
// picks a name by such a number must check the range first.
const QStringList& artStyles() {
    static const QStringList names{"Soft clay", "Storybook", "Little plush"};
    return names;
}

// A row lists only what differs from the defaults. For "human-1", skinTone goes from "Medium" to
// "Wheatish" and facialHair from "None" to "Full beard", while the other nine traits keep their
// initial values.
const QMap<QString, QMap<QString, QString>>& presetTraits() {
    static const QMap<QString, QMap<QString, QString>> table{
        {"human-0",
         {{"hairStyle", "Long curly"},
          {"hairColor", "Brown"},
          {"skinTone", "Wheatish"},
          {"eyewear", "Glasses"},
          {"earrings", "Hoops"}}},
        {"human-1", {{"skinTone", "Wheatish"}, {"facialHair", "Full beard"}}},
        {"human-2",
         {{"hairStyle", "Long wavy"},
          {"skinTone", "Brown"},
          {"bodyBuild", "Athletic"},
          {"earrings", "Hoops"}}},
        {"human-3",
         {{"headwear", "Hijab"},
          {"ageLook", "Young"},
          {"faceShape", "Round"},
          {"eyeColor", "Hazel"}}},
        {"human-4",
         {{"headwear", "Turban"},
          {"skinTone", "Brown"},
          {"ageLook", "Senior"},
          {"hairColor", "Grey/white"},
          {"facialHair", "Full beard"},
          {"bodyBuild", "Heavy"},
          {"eyewear", "Glasses"}}},
        {"human-5",
         {{"skinTone", "Fair"},
          {"hairStyle", "Short straight"},
          {"hairColor", "Red"},
          {"eyeColor", "Blue"},
          {"bodyBuild", "Slim"},
          {"earrings", "Studs"},
          {"faceShape", "Heart"}}},
    };
    return table;
}

} // namespace tillow
