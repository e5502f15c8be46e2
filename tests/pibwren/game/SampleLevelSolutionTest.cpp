// Every level below data/maps is played by the solution beside its source,
// under the identity the game opens it with (its path), on the built data
// folder: every egg is taken, the level ends to the menu and the progress
// store records it as completed (a cut-scene records nothing). Each level is
// its own test, so the suite plays them in parallel; the normal levels of
// worlds 1 to 4 are played instead by the whole-progress run below, one
// profile through all of them in order.
#include <filesystem>

#include <gtest/gtest.h>

#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "qx/system/DateTime.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;
namespace fs = std::filesystem;

namespace {

const fs::path DATA = fs::path(QX_SOURCE_DIR) / "data";
const fs::path MAPS = DATA / "maps";

// The whole-progress run: the normal levels of these worlds.
constexpr s32 PROGRESS_WORLDS = 4;
constexpr s32 PROGRESS_NORMAL_LEVELS = 12;

// The source (below data/, without suffix) the whole-progress run plays as
// `id`: the level the game opens in summer, so the run does not change with
// the date; the forest's winter twins are played one by one.
std::string progressRunSource(const LevelID& id) {
    qx::system::DateTime summer;
    summer.setYear(2024);
    summer.setMonth(7);
    summer.setDay(1);
    const std::string path = pibwren::levels::getLevelPath(id, summer);
    const size_t maps = path.find("maps/");
    return maps == std::string::npos ? "" : path.substr(maps);
}

// Whether the whole-progress run plays this source (relative to data/maps).
bool playedByProgressRun(const std::string& source) {
    using namespace pibwren::levels;
    LevelID id;
    return tools::level::levelIdFromPath("maps/" + source, id) && id.levelType == LEVEL_STANDARD &&
           id.world >= 1 && id.world <= PROGRESS_WORLDS && id.levelNumber <= PROGRESS_NORMAL_LEVELS &&
           progressRunSource(id) + ".level" == "maps/" + source;
}

// The level sources below data/maps, relative to it, but those the whole-progress run plays.
std::vector<std::string> shippedLevels() {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(MAPS)) {
        const std::string source = fs::relative(entry.path(), MAPS).generic_string();
        if (entry.path().extension() == ".level" && !playedByProgressRun(source))
            out.push_back(source);
    }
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

namespace {

// Where each world's entry of the whole-progress run leaves the profile for
// the next one (the suite runs them in order).
std::string progressRunSaves(s32 world) { return QX_BINARY_DIR "/whole-progress/world" + std::to_string(world); }

// Plays `id` from its source (below data/, without suffix) by the solution
// beside it, as the game opens it; `exits` gets the game-flow states its end sent.
void playBySolution(tools::level::LevelPlayServices& services, const LevelID& id, const std::string& source,
                    std::vector<s32>& exits) {
    std::string text, compiled, solution, error;
    ASSERT_TRUE(tools::readFile((DATA / (source + ".level")).string(), text)) << "no source";
    ASSERT_TRUE(tools::readFile((DATA / (source + ".solution")).string(), solution)) << "no solution";
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
    services.placeLevel(id, compiled, (DATA / (source + "_shoebox.xml")).string());
    auto driver = services.start(id, error);
    ASSERT_TRUE(driver) << error;
    if (id.levelType != pibwren::levels::LEVEL_CUTSCENE) {
        ASSERT_GT(driver->world->eggsLeft, 0);
    }
    tools::level::SolutionPlayer player(*driver);
    ASSERT_TRUE(player.play(solution, error)) << error;
    ASSERT_TRUE(player.finish(error)) << error;
    exits = driver->flowStates;
}

// A fresh profile plays every normal level of worlds 1 to 4 in the menu's
// order by their solutions, each world's cut-scene when the game flow starts
// it, and reaches the ending. One world per test: each goes on with the
// profile the one before saved, so the suite plays them in order while the
// rest runs beside them. A failure names the level.
class WholeProgressTest : public ::testing::Test {
protected:
    void playWorld(s32 world);
};

void WholeProgressTest::playWorld(s32 world) {
    using namespace pibwren::levels;
    using namespace pibwren::progress;
    std::error_code ec;
    fs::remove_all(progressRunSaves(world), ec);
    const std::string before = world > 1 ? progressRunSaves(world - 1) : "";
    ASSERT_TRUE(before.empty() || fs::exists(before)) << "world " << world - 1 << " of the run saves the profile first";
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data", before);
    ASSERT_TRUE(services.loaded()) << "build the data target";
    ProgressStore& store = *getProgressStore();
    if (world == 1) {
        // A fresh profile, as the profile screen makes one.
        ProfileRecord record;
        record.name.assign(u"Wren", 4);
        setProfileRecord(0, record);
        selectProfile(0);
        storeCurrentProfile();
    }
    ASSERT_EQ(getCurrentProfileIndex(), 0);
    ASSERT_EQ(store.profile.name, u"Wren");
    // The previous world's cut-scene moved the player on to this world.
    EXPECT_EQ(store.getCurrentLevel(), LevelID(world, 1, LEVEL_STANDARD, ""));
    ASSERT_TRUE(store.isWorldAvailable(world, LEVEL_STANDARD));
    ASSERT_EQ(store.getNormalLevelCount(world), PROGRESS_NORMAL_LEVELS);

    for (s32 level = 1; level <= PROGRESS_NORMAL_LEVELS; ++level) {
        const LevelID id(world, level, LEVEL_STANDARD, "");
        const std::string source = progressRunSource(id);
        SCOPED_TRACE(source);
        ASSERT_TRUE(store.isLevelAvailable(id));
        EXPECT_FALSE(store.isCompleted(id));
        EXPECT_FALSE(store.isLevelAvailable(LevelID(world, level + 1, LEVEL_STANDARD, "")));
        EXPECT_FALSE(world < PROGRESS_WORLDS && store.isWorldAvailable(world + 1, LEVEL_STANDARD));
        EXPECT_FALSE(store.isEndingDue());
        std::vector<s32> exits;
        ASSERT_NO_FATAL_FAILURE(playBySolution(services, id, source, exits));
        EXPECT_TRUE(store.isCompleted(id));
        // The world's last normal level sends the game to the world's cut-scene.
        const s32 exit = level < PROGRESS_NORMAL_LEVELS ? GameWorld::EXIT_MENU : GameWorld::EXIT_CUTSCENE;
        ASSERT_EQ(exits, std::vector<s32>{exit});
    }

    // The cut-scene the game flow starts then: the current world's.
    EXPECT_FALSE(store.cutSceneSeen[size_t(world - 1)]);
    const LevelID cutScene(store.getCurrentLevel().world, 0, LEVEL_CUTSCENE, "");
    EXPECT_EQ(cutScene.world, world);
    const std::string source = progressRunSource(cutScene);
    SCOPED_TRACE(source);
    std::vector<s32> exits;
    ASSERT_NO_FATAL_FAILURE(playBySolution(services, cutScene, source, exits));
    EXPECT_TRUE(store.cutSceneSeen[size_t(world - 1)]);
    if (world < PROGRESS_WORLDS) {
        EXPECT_EQ(exits, std::vector<s32>{GameWorld::EXIT_MENU});
        EXPECT_EQ(store.getCurrentLevel(), LevelID(world + 1, 1, LEVEL_STANDARD, ""));
        EXPECT_TRUE(store.isLevelAvailable(LevelID(world + 1, 1, LEVEL_STANDARD, "")));
        EXPECT_FALSE(store.isEndingDue());
    } else {
        // The last world's cut-scene ends in the ending; the player stays in the world, at its hard levels.
        EXPECT_EQ(exits, std::vector<s32>{GameWorld::EXIT_ENDING});
        EXPECT_TRUE(store.isEndingDue());
        EXPECT_EQ(store.getCurrentLevel(), LevelID(world, PROGRESS_NORMAL_LEVELS + 1, LEVEL_STANDARD, ""));
    }
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(services.writeSaves(progressRunSaves(world)));
}

TEST_F(WholeProgressTest, World1) { playWorld(1); }
TEST_F(WholeProgressTest, World2) { playWorld(2); }
TEST_F(WholeProgressTest, World3) { playWorld(3); }
TEST_F(WholeProgressTest, World4) { playWorld(4); }

} // namespace
