// Every sample level with a solution beside its source is played by that
// solution with the shipped animation sets: every egg is taken, the level
// ends and the progress store records it as completed.
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "LevelPlayFixture.h"

#include "pibwren/progress/Profiles.h"

#include "tools/formats/ToolMain.h"

using namespace pibwren::game;
using namespace pibwren::game::testing;
namespace fs = std::filesystem;

namespace {

// Frames an `until` line or the level's end may take before the solution counts as failed.
constexpr s32 MAX_WAIT = 1800;

class SampleLevelSolutionTest : public LevelPlayTest {
protected:
    void SetUp() override {
        LevelPlayTest::SetUp();
        addShippedAnimationSets();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        ASSERT_TRUE(pibwren::progress::createProgressStore());
    }
    void TearDown() override {
        LevelPlayTest::TearDown();
        PathCursor::freeOffsets();
        pibwren::progress::destroyProgressStore();
    }

    bool stepUntil(const std::function<bool()>& done) {
        for (s32 i = 0; i < MAX_WAIT && !done(); ++i)
            driver->step(1);
        return done();
    }

    // Runs one line of a solution; false with the reason when it can't be run or its wait ran out.
    bool run(const std::string& line, std::string& error) {
        static const std::map<std::string, bool HeadlessDriver::Held::*> keys = {
            {"use", &HeadlessDriver::Held::use},           {"next", &HeadlessDriver::Held::next},
            {"previous", &HeadlessDriver::Held::previous}, {"cancel", &HeadlessDriver::Held::cancel},
            {"left", &HeadlessDriver::Held::left},         {"right", &HeadlessDriver::Held::right},
            {"up", &HeadlessDriver::Held::up},             {"down", &HeadlessDriver::Held::down},
        };
        std::istringstream in(line);
        std::string word, what;
        in >> word;
        GameWorld& w = *driver->world;
        if (word == "click") {
            s32 column = -1, row = -1;
            if (!(in >> column >> row) || column < 0 || row < 0)
                return error = "click wants a column and a row", false;
            // As a player does: the pointer rests there a frame before the click.
            driver->pointAtLevel(column * 32 + 16, row * 32 + 16);
            driver->step(1);
            driver->clickAtLevel(column * 32 + 16, row * 32 + 16);
        } else if (word == "key") {
            in >> what;
            const auto key = keys.find(what);
            if (key == keys.end())
                return error = "no key " + what, false;
            driver->tap(key->second);
        } else if (word == "select") {
            // The next item until the named one is selected.
            in >> what;
            for (size_t i = 0; i <= w.items.sprites.size() && !selected(what); ++i)
                driver->tap(&HeadlessDriver::Held::next);
            if (!selected(what))
                return error = "no item " + what + " to select", false;
        } else if (word == "wait") {
            s32 frames = 0;
            if (!(in >> frames) || frames <= 0)
                return error = "wait wants a count of frames", false;
            driver->step(frames);
        } else if (word == "until") {
            in >> what;
            if (what != "egg")
                return error = "no event " + what, false;
            const s32 before = w.eggsLeft;
            if (!stepUntil([&] { return w.eggsLeft < before || !driver->inGame; }) || w.eggsLeft == before) {
                return error = "no egg was taken; Pib stands at pixel " + std::to_string(w.hero->x) + ", " +
                               std::to_string(w.hero->y) + " in state " + std::to_string(w.hero->state),
                       false;
            }
        } else {
            return error = "no statement " + word, false;
        }
        return in >> what ? (error = "left over: " + what, false) : true;
    }

    bool selected(const std::string& name) const {
        const ItemSprite* item = driver->world->getSelectedItemSprite();
        return item && pibwren::progress::getItemName(item->type) == name;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
};

TEST_F(SampleLevelSolutionTest, EachSolutionTakesEveryEggAndEndsItsLevel) {
    const std::map<std::string, s32> worlds = {{"ForestFalls", 1}, {"ForestFalls_snow", 1}, {"CreepyCastle", 2},
                                               {"SlimySewer", 3},  {"BubbleBarrage", 4},    {"TestLab", 5}};
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QX_SOURCE_DIR) / "data" / "maps")) {
        fs::path source = entry.path();
        if (source.extension() != ".solution")
            continue;
        source.replace_extension(".level");
        SCOPED_TRACE(entry.path().string());
        const auto world = worlds.find(source.parent_path().filename().string());
        ASSERT_NE(world, worlds.end());
        std::string text, solution, error;
        ASSERT_TRUE(tools::readFile(source.string(), text)) << "a solution without its level";
        ASSERT_TRUE(tools::readFile(entry.path().string(), solution));
        tools::level::LevelFile level;
        ASSERT_TRUE(tools::level::parseText(text, level, error)) << error;
        // Played as a standard level as shipped: finishing a test level would quit instead.
        const LevelID id(world->second, 1, pibwren::levels::LEVEL_STANDARD, "");
        files->addFile(pibwren::levels::getLevelPath(id) + ".piblevel", tools::level::pack(tools::level::encode(level)));
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(880, 660);
        // Each world reads the cursor's offsets from the data folder and frees them when it goes.
        PathCursor::loadOffsets(QX_SOURCE_DIR "/data/");
        ASSERT_TRUE(driver->start(id));
        GameWorld& w = *driver->world;
        w.setState(GameWorld::STATE_PLAY);
        ASSERT_GT(w.eggsLeft, 0);
        driver->step(1); // a drawn frame places the camera

        std::istringstream lines(solution);
        std::string line;
        for (s32 number = 1; std::getline(lines, line); ++number) {
            if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
                continue;
            ASSERT_TRUE(driver->inGame) << "the level left play before line " << number;
            ASSERT_TRUE(run(line, error)) << "line " << number << ": " << error;
        }
        EXPECT_EQ(w.eggsLeft, 0);
        stepUntil([&] { return !driver->flowStates.empty(); });
        EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
        EXPECT_TRUE(pibwren::progress::getProgressStore()->isCompleted(id));
    }
}

} // namespace
