/*
 * Fixes how the command line is read: chooseMode() turns a whole argument list into at most one
 * mode with its value, and optionValue() finds what follows one option. Both are called directly,
 * with no process started.
 */
#include "shell/cli.h"

#include <gtest/gtest.h>

using namespace tillow;
using Mode = ModeChoice::Mode;

TEST(CommandLine, ModesAreChosenInOrderWithTheirValues) {
    struct Case {
        QStringList args;
        std::optional<ModeChoice> expected;
    };
    const QString url = "http://127.0.0.1:8080/functions/v1/relay";
    // Taken together the rows rank the modes: internet test before web assets, web assets before
    // self-test, self-test before render. Where an unusable address is followed by --self-test,
    // the internet test is skipped and the self-test is chosen.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"tillowmere"}, std::nullopt},
        {{"tillowmere", "--internet-test", url}, ModeChoice{Mode::InternetTest, url}},
        // Missing or unusable values skip the option.
        {{"tillowmere", "--internet-test"}, std::nullopt},
        {{"tillowmere", "--internet-test", "not a url"}, std::nullopt},
        {{"tillowmere", "--internet-test", ""}, std::nullopt},
        {{"tillowmere", "--internet-test", "not a url", "--self-test"},
         ModeChoice{Mode::SelfTest, {}}},
        {{"tillowmere", "--render"}, std::nullopt},
        {{"tillowmere", "--screenshot"}, std::nullopt},
        // Order between modes, not between arguments.
        {{"tillowmere", "--render", "out", "--self-test"}, ModeChoice{Mode::SelfTest, {}}},
        {{"tillowmere", "--self-test", "--web-assets", "web"}, ModeChoice{Mode::WebAssets, "web"}},
        {{"tillowmere", "--web-assets", "web", "--internet-test", url},
         ModeChoice{Mode::InternetTest, url}},
        // A value is whatever follows, another option included.
        {{"tillowmere", "--web-assets", "--self-test"}, ModeChoice{Mode::WebAssets, "--self-test"}},
        {{"tillowmere", "--render", "first", "--render", "second"},
         ModeChoice{Mode::Render, "first"}},
        {{"tillowmere", "--Self-Test"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseMode(c.args), c.expected) << c.args.join(' ').toStdString();
}

TEST(CommandLine, ScreenshotValue) {
    EXPECT_EQ(optionValue({"tillowmere", "--screenshot", "/tmp/s.png"}, "--screenshot"),
              QString("/tmp/s.png"));
    // An option in last place has no value, which is told by an empty optional and not by an empty
    // string.
    EXPECT_FALSE(optionValue({"tillowmere", "--screenshot"}, "--screenshot"));
}
