/*
 * Checks how readGameOptions turns a command line into GameOptions, and what gameSettings returns.
 * Each test passes only the flags to the local options helper. The helper adds a program path in
 * front and parses the list with "--" as the option prefix. Out-of-range, missing or empty values
 * are expected to fall back to defaults rather than fail: visual effects level 0, and a test level
 * with world -1 and an empty path.
 */
#include <gtest/gtest.h>

#include "pibwren/main/GameMain.h"

using namespace pibwren::main;
using pibwren::levels::LevelID;

namespace {

// Takes the list by value so the program path can be put at its front without touching the
// caller's vector.
GameOptions options(std::vector<std::string> args) {
    args.insert(args.begin(), "pibwren"); // the program path
    return readGameOptions(qx::app::CommandLine::parseList(args, "--"));
}

} // namespace

// Only 2 and 3 are kept. A value of 4 or -1, or the flag with no value, gives 0, the same as
// leaving the flag out.
TEST(GameMainTest, VisualEffectsLevelOneToThree) {
    const struct {
        std::vector<std::string> args;
        s32 level;
    } cases[] = {{{}, 0},
                 {{"--visualeffects", "2"}, 2},
                 {{"--visualeffects", "3"}, 3},
                 {{"--visualeffects", "4"}, 0},
                 {{"--visualeffects", "-1"}, 0},
                 {{"--visualeffects"}, 0}};
    // PrintToString names the failing row's argument list in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(options(c.args).visualEffectsLevel, c.level) << ::testing::PrintToString(c.args);
}

// Both options with values and world 3 make a LEVEL_TEST id with level number 0 and no profile,
// and the path is copied as given.
TEST(GameMainTest, TestLevelNeedsBothOptionsWithTheirValuesAndAWorld) {
    const GameOptions given = options({"--testlevel", "levels/mine", "--testworld", "3"});
    EXPECT_EQ(given.testLevel.world, 3);
    EXPECT_EQ(given.testLevel.levelNumber, 0);
    EXPECT_EQ(given.testLevel.levelType, pibwren::levels::LEVEL_TEST);
    EXPECT_EQ(given.testLevel.profile, pibwren::levels::NO_PROFILE);
    EXPECT_EQ(given.testLevel.path, "levels/mine");

    // Each list lacks part of the valid case. World 7 and world 0 are out of the accepted range,
    // one of the two options is missing, or a value is missing or empty.
    const std::vector<std::string> without[] = {{"--testlevel", "levels/mine", "--testworld", "7"},
                                                {"--testlevel", "levels/mine", "--testworld", "0"},
                                                {"--testlevel", "levels/mine"},
                                                {"--testworld", "3"},
                                                {"--testlevel", "--testworld", "3"},
                                                {"--testlevel", "", "--testworld", "3"},
                                                {"--testlevel", "levels/mine", "--testworld"}};
    // Every rejected list must leave the id at world -1 with an empty path, not a partly filled
    // id.
    for (const auto& args : without) {
        const LevelID id = options(args).testLevel;
        EXPECT_EQ(id.world, -1) << ::testing::PrintToString(args);
        EXPECT_EQ(id.path, "");
    }
}

TEST(GameMainTest, MouseOptionsAndSettings) {
    // Both mouse flags are plain switches without values, and they are off unless given.
    const GameOptions none = options({});
    EXPECT_FALSE(none.invertScroll);
    EXPECT_FALSE(none.swapMouseButtons);
    const GameOptions both = options({"--invertscroll", "--swapmousebuttons"});
    EXPECT_TRUE(both.invertScroll);
    EXPECT_TRUE(both.swapMouseButtons);

    // The settings come back as fixed values whatever the command line says, so each field is
    // pinned here.
    const qx::app::AppSettings settings = gameSettings();
    EXPECT_EQ(settings.applicationName, "Pibwren");
    EXPECT_EQ(settings.versionNumber, 7379);
    EXPECT_EQ(settings.fps, 60);
    EXPECT_EQ(settings.assetFolder, "");
    EXPECT_TRUE(settings.separateSaveFileSystem);
    EXPECT_TRUE(settings.systems);
    // The windowed size of 880 by 660 lies above the minimum width of 800.
    EXPECT_EQ(settings.window.windowedWidth, 880);
    EXPECT_EQ(settings.window.windowedHeight, 660);
    EXPECT_EQ(settings.window.minWidth, 800);
    EXPECT_EQ(settings.window.maxRenderHeight, 1024);
    EXPECT_TRUE(settings.window.limitWide);
    EXPECT_TRUE(settings.window.limitNarrow);
}
