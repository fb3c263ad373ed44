/*
 * Compares the table of platform words with literal values for both forms, then checks that
 * platformNoun picks the form belonging to the platform of the build.
 */
#include "model/platform_nouns.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace tillow;

// The sentences that name the platform take these words; a macOS build keeps the Mac's.
TEST(PlatformNouns, EachNounHasTheMacsFormAndOneForEveryOtherDesktop) {
    struct Expected {
        PlatformNoun noun;
        QString mac;
        QString elsewhere;
    };
    const Expected expected[] = {
        {PlatformNoun::Computer, "Mac", "computer"},
        {PlatformNoun::Keychain, "keychain", "keyring"},
        {PlatformNoun::ScreenEdge, "the Dock", "the bottom of the screen"},
        {PlatformNoun::ReduceMotionSetting, "macOS Reduce Motion",
         QString::fromUtf8("The system\u2019s reduce-motion setting")},
    };
    const auto table = platformNounTable();
    // Both arrays are read with the same index below, so the lengths must match before the loop
    // starts. The order of the rows is pinned as well.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].mac.toStdString());
        EXPECT_EQ(table[i].noun, expected[i].noun);
        EXPECT_EQ(table[i].mac, expected[i].mac);
        EXPECT_EQ(table[i].elsewhere, expected[i].elsewhere);
#ifdef Q_OS_MACOS
        // Only one branch is compiled, so the other platform's words are covered by the table
        // checks above alone.
        EXPECT_EQ(platformNoun(expected[i].noun), expected[i].mac);
#else
        EXPECT_EQ(platformNoun(expected[i].noun), expected[i].elsewhere);
#endif
    }
}
