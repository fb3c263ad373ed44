/*
 * Checks text measured in user-perceived characters, the strict reading and upper-case writing of
 * UUIDs, and dates counted from two epochs. The grapheme tests compare counts and prefixes with
 * characters listed by hand, so a count and a cut that disagree are noticed. The UUID and date
 * tests each compare both directions of a conversion with fixed values.
 */
#include "model/basics.h"
#include "model/text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tillow;

TEST(Text, GraphemesCountAndCutWholeCharacters) {
    // Five code points and eight UTF-16 units in the QString, but one character to a reader; a
    // count based on size() would give 8.
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one cluster
    const QString accented = QString::fromUtf8("e\u0301");               // e + combining acute
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    EXPECT_EQ(graphemeCount(family), 1);
    // Two, one and four UTF-16 units make up three characters.
    EXPECT_EQ(graphemeCount(accented + "x" + flag), 3);
    EXPECT_EQ(graphemeCount(""), 0);

    EXPECT_EQ(graphemePrefix(accented + family + "abc", 2), accented + family);
    // A limit beyond the end gives the whole text and no error.
    EXPECT_EQ(graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(graphemePrefix("abc", 0), "");
    // The em space U+2003 is trimmed like ASCII whitespace, while the space between the words
    // stays.
    EXPECT_EQ(trimmedText(" \n\t hi there \u2003\n"), "hi there");
}

// Each case is written as its user-perceived characters; the count and every cut must follow
// them, so no cut lands inside a flag, a sequence or a character with its marks.
TEST(Text, GraphemesOfFlagsEmojiSequencesMarksAndKeycaps) {
    struct Case {
        const char* what;
        std::vector<const char*> characters;
    };
    // A flag is a pair of regional indicators, and a run of them is paired from its start. Four in
    // a row are two flags, three are a flag and a lone indicator, and an emoji in front must not
    // shift the pairing.
    const char* const fr = "\U0001F1EB\U0001F1F7";
    const char* const de = "\U0001F1E9\U0001F1EA";
    const char* const smile = "\U0001F600";
    const char* const thumbToned = "\U0001F44D\U0001F3FD";
    const char* const family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const Case cases[] = {
        {"flag after an emoji", {smile, fr}},
        {"two flags after an emoji", {smile, fr, de}},
        {"a lone indicator after an emoji and a flag", {smile, fr, "\U0001F1E9"}},
        {"flag after a toned emoji", {thumbToned, fr}},
        {"flag after a ZWJ sequence", {family, fr}},
        {"flags around an emoji", {fr, smile, de}},
        {"two flags", {fr, de}},
        {"a lone indicator after a flag", {fr, "\U0001F1E9"}},
        {"letters around a flag", {"a", fr, "b"}},
        {"a mark on a flag", {"\U0001F1EB\U0001F1F7\u0301", "a"}},
        {"a joiner after a flag", {"\U0001F1EB\U0001F1F7\u200D", de}},
        {"ZWJ sequences", {family, "\U0001F469\u200D\U0001F469\u200D\U0001F467", "x"}},
        {"skin-tone modifier", {thumbToned, "\U0001F44D"}},
        {"combining marks", {"e\u0301\u0323", "x", "a\u0308"}},
        {"keycaps", {"1\uFE0F\u20E3", "#\uFE0F\u20E3", "2"}},
        {"CR LF", {"a", "\r\n", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        for (const char* part : c.characters)
            text += QString::fromUtf8(part);
        const auto size = qsizetype(c.characters.size());
        // The expected count is simply the number of listed parts, so each part must be exactly
        // one character.
        EXPECT_EQ(graphemeCount(text), size);
        QString prefix;
        for (qsizetype n = 1; n <= size; ++n) {
            // The expected prefix grows by one listed part per step, so each possible cut is
            // compared, not just the last.
            prefix += QString::fromUtf8(c.characters[std::size_t(n - 1)]);
            EXPECT_EQ(graphemePrefix(text, n), prefix) << n;
        }
        EXPECT_EQ(graphemePrefix(text, size + 1), text);
    }
}

TEST(Uuid, WrittenUpperReadInEitherCaseStrictly) {
    const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60"));
    EXPECT_EQ(uuidText(id), "6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60");
    EXPECT_EQ(parseUuid("6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60"), id);
    EXPECT_EQ(parseUuid("6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60"), id);
    // Each text misses the accepted form in one way: braces, no dashes, a leading space, a G that
    // is not a hex digit, a URN prefix, or nothing at all. QUuid::fromString alone would be too
    // lenient, since it takes braces.
    for (const char* bad :
         {"{6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60}", "6F1C2A9E0B3D4C5E8F7A1B2C3D4E5F60",
          " 6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F60", "6F1C2A9E-0B3D-4C5E-8F7A-1B2C3D4E5F6G",
          "urn:uuid:6f1c2a9e-0b3d-4c5e-8f7a-1b2c3d4e5f60", ""})
        EXPECT_FALSE(parseUuid(bad)) << bad;
}

TEST(DateValue, EpochsAndDistantPast) {
    // The stored value counts from the reference date, so zero there is 978307200 seconds after
    // the start of 1970.
    EXPECT_DOUBLE_EQ(Date{0}.since1970(), 978307200.0);
    EXPECT_EQ(Date::fromSince1970(978307200.0), Date{0});
    EXPECT_EQ(Date::distantPast().sinceReference, -63114076800.0);
    const Date now = Date::now();
    // A rough lower bound that needs a sensibly set clock. It catches a missing offset: a clock at
    // 1.75e9 would then give only about 0.77e9.
    EXPECT_GT(now.since1970(), 1.7e9);
}
