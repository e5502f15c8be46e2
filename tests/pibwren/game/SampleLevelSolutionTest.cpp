// Every level below data/maps is played by the solution beside its source,
// under the identity the game opens it with (its path), on the built data
// folder: every egg is taken, the level ends to the menu and the progress
// store records it as completed (a cut-scene records nothing). Each level is
// its own test, so the suite plays them in parallel.
#include <filesystem>

#include <gtest/gtest.h>

#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;
namespace fs = std::filesystem;

namespace {

const fs::path MAPS = fs::path(QX_SOURCE_DIR) / "data" / "maps";

// The level sources below data/maps, relative to it.
std::vector<std::string> shippedLevels() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(MAPS))
        if (entry.path().extension() == ".level")
            out.push_back(fs::relative(entry.path(), MAPS).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

class SampleLevelSolutionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleLevelSolutionTest, SolutionTakesEveryEggAndEndsTheLevel) {
    const fs::path source = MAPS / GetParam();
    fs::path solutionPath = source;
    solutionPath.replace_extension(".solution");
    if (!fs::exists(solutionPath))
        GTEST_SKIP() << "no solution beside " << GetParam();
    LevelID id;
    ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + GetParam(), id)) << "the game opens no level at this path";
    std::string text, compiled, solution, error;
    ASSERT_TRUE(tools::readFile(source.string(), text));
    ASSERT_TRUE(tools::readFile(solutionPath.string(), solution));
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;

    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    fs::path scenery = source;
    scenery.replace_extension();
    services.placeLevel(id, compiled, scenery.string() + "_shoebox.xml");
    auto driver = services.start(id, error);
    ASSERT_TRUE(driver) << error;
    const bool cutScene = id.levelType == pibwren::levels::LEVEL_CUTSCENE;
    if (!cutScene) {
        ASSERT_GT(driver->world->eggsLeft, 0);
    }

    tools::level::SolutionPlayer player(*driver);
    ASSERT_TRUE(player.play(solution, error)) << error;
    ASSERT_TRUE(player.finish(error)) << error;
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
    EXPECT_EQ(pibwren::progress::getProgressStore()->isCompleted(id), !cutScene);
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(0, info.param.rfind('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, SampleLevelSolutionTest, ::testing::ValuesIn(shippedLevels()), testName);

// A player's way through a world, the worlds before it finished: each normal
// level opens the next, the next world stays closed until the twelfth is
// finished, and finishing it opens that world and sends the game to the
// world's cut-scene.
class WorldProgressTest : public ::testing::TestWithParam<s32> {};

TEST_P(WorldProgressTest, TheTwelveNormalLevelsOpenTheNextWorldAndItsCutScene) {
    using namespace pibwren::levels;
    const s32 world = GetParam();
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    pibwren::progress::ProgressStore& store = *pibwren::progress::getProgressStore();
    for (s32 before = 1; before < world; ++before)
        for (s32 level = 1; level <= store.getNormalLevelCount(before); ++level)
            store.completeLevel(LevelID(before, level, LEVEL_STANDARD, ""));
    ASSERT_EQ(store.getNormalLevelCount(world), 12);
    for (s32 level = 1; level <= 12; ++level) {
        SCOPED_TRACE(level);
        const LevelID id(world, level, LEVEL_STANDARD, "");
        EXPECT_TRUE(store.isLevelAvailable(id));
        EXPECT_FALSE(store.isLevelAvailable(LevelID(world, level + 1, LEVEL_STANDARD, "")));
        EXPECT_FALSE(store.isWorldAvailable(world + 1, LEVEL_STANDARD));
        if (level < 12) {
            store.completeLevel(id);
            continue;
        }
        // The last one is finished in play, as the game does.
        tools::level::LevelFile file;
        std::string error, compiled;
        ASSERT_TRUE(tools::level::parseText(
            "piblevel\nsize 4 4\nobject hero 0 1\nobject egg 2 0\nattributes\nlegend . 0 # 1\n....\n....\n....\n####\n"
            "layer \"t\"\nlegend . 0\n....\n....\n....\n....\nlayer \"t\"\nlegend . 0\n....\n....\n....\n....\n"
            "layer \"t\"\nlegend . 0\n....\n....\n....\n....\nlayer \"t\"\nlegend . 0\n....\n....\n....\n....\n",
            file, error))
            << error;
        services.placeLevel(id, tools::level::pack(tools::level::encode(file)));
        auto driver = services.start(id, error);
        ASSERT_TRUE(driver) << error;
        driver->world->finishLevel(false);
        tools::level::SolutionPlayer(*driver).stepUntil([&] { return !driver->flowStates.empty(); });
        EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_CUTSCENE});
    }
    EXPECT_TRUE(store.isWorldAvailable(world + 1, LEVEL_STANDARD));
    EXPECT_TRUE(store.isLevelAvailable(LevelID(world + 1, 1, LEVEL_STANDARD, "")));
    EXPECT_TRUE(store.isLevelAvailable(LevelID(world, 13, LEVEL_STANDARD, ""))); // the hard levels open too
    EXPECT_EQ(store.getCurrentLevel().world, world); // the cut-scene plays before the next world becomes current
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldProgressTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<s32>& info) { return "World" + std::to_string(info.param); });

} // namespace

namespace {

// Under the shipped settings a fresh profile that finishes the normal levels
// of worlds 1 to 4 in the menu's order finds each next one open, sees each
// world's bonus levels open at the level its rule names, and is due the
// ending only once the last of them is finished.
TEST(WorldProgressTest, EveryNormalLevelOfTheFirstFourWorldsBringsTheEnding) {
    using namespace pibwren::levels;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    pibwren::progress::ProgressStore& store = *pibwren::progress::getProgressStore();
    for (s32 world = 1; world <= 4; ++world) {
        const s32 last = store.getNormalLevelCount(world);
        ASSERT_GT(last, 0);
        for (s32 level = 1; level <= last; ++level) {
            SCOPED_TRACE(std::to_string(world) + "/" + std::to_string(level));
            const LevelID id(world, level, LEVEL_STANDARD, "");
            ASSERT_TRUE(store.isLevelAvailable(id));
            EXPECT_FALSE(store.isEndingDue());
            store.completeLevel(id);
        }
        EXPECT_TRUE(store.isLevelAvailable(LevelID(world, 1, LEVEL_BONUS, ""))) << "world " << world;
    }
    EXPECT_TRUE(store.isEndingDue());
    EXPECT_TRUE(store.isWorldAvailable(5, LEVEL_STANDARD));
    store.setEndingSeen();
    EXPECT_FALSE(store.isEndingDue());
}

} // namespace
