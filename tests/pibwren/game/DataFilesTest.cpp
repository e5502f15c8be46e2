// Every data file the game asks for is shipped in the built data folder and
// loads through its reader: the game itself asks, and every file that its
// loaders cannot use is named (qx/fs/MissingFiles.h). The walk starts the
// game's services as the program does (sheets, glyph sets, configuration,
// texture groups, animation sets), starts every shipped level as the game
// opens it in summer and in winter (level, scenery, tile sets and
// animations, sprites and their animation sets, particle effects, textures,
// the path cursor's offsets), draws its first frames, and loads each effect
// a level starts at its events. One failure lists every file at fault.
// The sounds are left out here, as the level services leave them out: the
// audio manager's tests play every cue, ambience, tune and jingle of the
// built banks.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/MissingFiles.h"
#include "qx/system/DateTime.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using pibwren::game::HeadlessDriver;
using pibwren::levels::LevelID;
namespace fs = std::filesystem;

namespace {

const std::string BUILT_DATA = QX_BINARY_DIR "/data";

qx::system::DateTime dayOf(s32 month, s32 day) {
    qx::system::DateTime date;
    date.setYear(2024);
    date.setMonth(month);
    date.setDay(day);
    date.setHour(12);
    return date;
}

// The identities the game opens the shipped levels under.
std::vector<LevelID> shippedLevelIds() {
    std::vector<LevelID> ids;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QX_SOURCE_DIR) / "data" / "maps")) {
        LevelID id;
        const std::string source = fs::relative(entry.path(), fs::path(QX_SOURCE_DIR) / "data").generic_string();
        if (entry.path().extension() == ".level" && tools::level::levelIdFromPath(source, id) &&
            std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

// Collects what the loaders name while it lives.
class ProblemLog {
public:
    ProblemLog() {
        qx::fs::setDataProblemListener([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.insert(line);
        });
    }
    ~ProblemLog() { qx::fs::setDataProblemListener(nullptr); }
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.insert(line);
    }
    std::string text() const {
        std::string out;
        for (const std::string& line : lines)
            out += "\n  " + line;
        return out;
    }
    bool empty() const { return lines.empty(); }
    void forgetSounds() {
        std::erase_if(lines, [](const std::string& line) { return line.find(": audio/") != std::string::npos; });
    }

private:
    std::mutex mutex;
    std::set<std::string> lines;
};

} // namespace

TEST(DataFilesTest, EveryFileTheGameAsksForInEveryWorldAndSeasonIsShippedAndLoads) {
    ASSERT_TRUE(fs::exists(BUILT_DATA + "/config")) << "build the data target";
    ProblemLog problems;
    // The game runs in its data folder: some files are read from there.
    const fs::path before = fs::current_path();
    fs::current_path(BUILT_DATA);
    {
        tools::level::LevelPlayServices services(BUILT_DATA);
        ASSERT_TRUE(services.loaded());
        const std::vector<LevelID> levels = shippedLevelIds();
        ASSERT_GT(levels.size(), 100u);
        for (const qx::system::DateTime& day : {dayOf(7, 1), dayOf(12, 24)}) {
            qx::system::DateTime::fixCurrentDateTime(&day);
            for (const LevelID& id : levels) {
                if (day.getMonth() == 12 && id.world != 1)
                    continue; // only the forest dresses for winter
                // The folders of the engine's resources are known before the
                // renderer loads any, as at the game's start (the renderer keeps them).
                qx::engine::FileUtils::createInstance();
                qx::engine::FileUtils::getInstance()->loadNamespaces();
                HeadlessDriver driver;
                driver.device().setRecordVertexData(false);
                pibwren::game::PathCursor::loadOffsets(BUILT_DATA + "/");
                if (!driver.start(id)) {
                    problems.add("Level does not start: " + tools::level::describeLevel(id));
                    continue;
                }
                driver.step(3);
            }
        }
        qx::system::DateTime::fixCurrentDateTime(nullptr);

        // The effects started at events, the numbered ones for every spot.
        const pibwren::progress::ProgressStore* store = pibwren::progress::getProgressStore();
        ASSERT_TRUE(store);
        auto* particles = qx::engine::particles::ParticleManager::getInstance();
        ASSERT_TRUE(particles);
        for (const std::string& file : pibwren::game::eventEffects::eventEffectFiles(s32(store->sunSpots.size()),
                                                                                 s32(store->snowSpots.size())))
            if (auto* trigger = particles->createTrigger("fx/particles/" + file, nullptr, 1.0f, ~0u, -1))
                particles->removeTrigger(trigger);
    }
    fs::current_path(before);
    problems.forgetSounds();
    EXPECT_TRUE(problems.empty()) << "Data files the game cannot use:" << problems.text();
}
