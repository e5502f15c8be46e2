/*
 * Tests GameFlow's state machine: the state it starts in, how the splash, ending and credits pass
 * through STATE_MENU_ENTRY into the menu with a reason and a screen, how a test level is loaded,
 * played and left, and how overlay and focus events pause play or silence music. Each test builds
 * its flow through the fixture's start helper over an in-memory data file system holding one small
 * parsed level at tests/mine.piblevel. Flows advance by update calls of 16 ms, and several checks
 * read objects the flow sets up: the GameFlow instance, the progress store and the audio manager.
 */
#include <gtest/gtest.h>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/progress/Profiles.h"
#include "qx/input/KeyBindings.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/level/LevelFile.h"

using namespace pibwren::main;
using pibwren::levels::LevelID;
using pibwren::levels::LEVEL_TEST;

namespace {

class GameFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // The configuration of this empty data folder, not one an earlier test read.
        pibwren::utils::releaseConfigHive();
        // Parsed from text, then encoded to the bytes a test level is read from; the level has its
        // hero at column 1, which TestLevelStartsAndPlays checks as heroStart.x.
        tools::level::LevelFile level;
        std::string error;
        // Pib stands on a floor with room to walk: neither falling out of the
        // level nor walled in by its sides.
        const char* text = "piblevel\nsize 4 2\nobject hero 1 0\nattributes\nlegend . 0 # 1\n....\n####\n";
        ASSERT_TRUE(tools::level::parseText(text, level, error)) << error;
        // The encoded bytes are kept so a later test can store a packed copy of the same level.
        mine = tools::level::encode(level);
        files->addFile("tests/mine.piblevel", mine);
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; a failed init is recorded and the flow is still returned.
    std::unique_ptr<GameFlow> start(bool showSplash, const LevelID& testLevel = LevelID()) {
        auto flow = std::make_unique<GameFlow>(showSplash, testLevel);
        EXPECT_TRUE(flow->init(0));
        return flow;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::string mine; // the level's bytes
};

// Counts whole lines only: a match counts when it starts the text or follows a newline. For
// "x\nab\nb\n" and "b", the match at 3 follows 'a' and is skipped; the one at 5 follows '\n' and
// counts, giving 1.
size_t countLines(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        count += at == 0 || text[at - 1] == '\n';
    return count;
}

} // namespace

TEST_F(GameFlowTest, StartsWithTheSplashOrTheMenuAndEntersTheMenu) {
    auto flow = start(true);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_SPLASH);
    EXPECT_EQ(GameFlow::getInstance(), flow.get());
    flow->update(0.016f); // no splash screen yet: done at once
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU_ENTRY);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU);
    EXPECT_EQ(flow->menuEntryReason, GameFlow::ENTRY_AFTER_SPLASH);
    EXPECT_EQ(flow->menu->screen, pibwren::menu::SCREEN_MAIN) << "the one profile is chosen";

    // Without the splash the flow starts directly in STATE_MENU_ENTRY.
    EXPECT_EQ(start(false)->getState(), GameFlow::STATE_MENU_ENTRY);
}

TEST_F(GameFlowTest, SlideshowStatesEnterTheMenuWithTheirReason) {
    auto flow = start(false);
    const struct {
        s32 state, reason, screen;
    } cases[] = {{GameFlow::STATE_ENDING, GameFlow::ENTRY_AFTER_ENDING, pibwren::menu::SCREEN_MAIN},
                 {GameFlow::STATE_CREDITS, GameFlow::ENTRY_AFTER_CREDITS, pibwren::menu::SCREEN_OPTIONS}};
    for (const auto& c : cases) {
        flow->setState(c.state);
        // Two frames: the first leaves the slideshow state, the second takes STATE_MENU_ENTRY into
        // STATE_MENU.
        flow->update(0.016f);
        flow->update(0.016f);
        EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU);
        EXPECT_EQ(flow->menuEntryReason, c.reason);
        EXPECT_EQ(flow->menu->screen, c.screen);
    }
}

TEST_F(GameFlowTest, TestLevelStartsAndPlays) {
    // A valid test level takes the first state even though showSplash is true; the path is given
    // without its .piblevel extension.
    auto flow = start(true, LevelID(3, 0, LEVEL_TEST, "tests/mine"));
    EXPECT_EQ(flow->getState(), GameFlow::STATE_START_TEST_LEVEL);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_IN_GAME);
    EXPECT_EQ(flow->menuEntryReason, GameFlow::ENTRY_TEST_LEVEL);
    ASSERT_TRUE(flow->gameWorld->level);
    EXPECT_EQ(flow->gameWorld->level->heroStart.x, 1);
    EXPECT_EQ(flow->gameWorld->levelId.world, 3);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_IN_GAME);
    EXPECT_TRUE(flow->drawGameWorld);

    // Leaving the level unloads it and enters the menu with reason 1.
    flow->setState(GameFlow::STATE_LEAVE_GAME);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU_ENTRY);
    // The level is gone as soon as STATE_LEAVE_GAME is handled, a frame before the menu opens.
    EXPECT_FALSE(flow->gameWorld->level);
    flow->update(0.016f);
    EXPECT_EQ(flow->menuEntryReason, GameFlow::ENTRY_AFTER_LEVEL);
    EXPECT_EQ(flow->menu->screen, pibwren::menu::SCREEN_LEVELS);
}

namespace {
// A device that reports what the game world's state lets it see.
struct ScriptedDevice : pibwren::input::InputInterface {
    u32 flags = 0;
    std::vector<s32> statesSeen;
    bool isAvailable() override { return true; }
    u32 poll(pibwren::input::PibCursor&) override {
        // Records the world state at the moment of polling, so the test sees what each frame's
        // input could see.
        statesSeen.push_back(pibwren::input::currentWorldState());
        return flags;
    }
    void setEnabled(bool) override {}
};
} // namespace

TEST_F(GameFlowTest, TheLevelGetsTheInputWordOfEachFrame) {
    auto flow = start(true, LevelID(3, 0, LEVEL_TEST, "tests/mine"));
    auto device = std::make_shared<ScriptedDevice>();
    flow->inputController.addDevice(device);
    // Both flags are held on every frame, from the frame that starts the level onward.
    device->flags = pibwren::input::Cancel | pibwren::input::Click;
    flow->update(0.016f); // starts the level
    flow->update(0.016f);
    // Click never reaches the level's input word; Cancel does.
    EXPECT_EQ(flow->gameWorld->input.flags, u32(pibwren::input::Cancel)); // went down a frame before
    // Without settings the start zoom ends at once and the READY panel waits.
    EXPECT_EQ(device->statesSeen, (std::vector<s32>{0, pibwren::game::GameWorld::STATE_EGG_CAM}));
    EXPECT_TRUE(flow->inputController.click.down);
    // Setting paused directly is what isGamePaused reports.
    flow->paused = true;
    EXPECT_TRUE(pibwren::input::isGamePaused());
}

TEST_F(GameFlowTest, TheProgressStoreKeepsThePlayersKeysWithTheProfile) {
    // Created before the flow so the store's saves land in this file system.
    auto saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    auto flow = start(false);
    pibwren::progress::ProgressStore* store = pibwren::progress::getProgressStore();
    ASSERT_TRUE(store);
    // This local KeyBindings named mine hides the fixture's level bytes of the same name.
    const qx::input::KeyBindings mine = {{"up", {'I'}}};
    qx::input::setKeyBindings("keyboard", mine);
    store->save();
    const std::string file =
        pibwren::progress::getProfileBasePath(pibwren::progress::getCurrentProfileIndex()) + "_keybindings.sav";
    EXPECT_TRUE(saves->hasFile(file));
    // Cleared before load, so matching bindings afterwards can only have come from the saved file.
    qx::input::setKeyBindings("keyboard", {});
    store->load();
    EXPECT_EQ(qx::input::getKeyBindings("keyboard"), mine);
    flow.reset();
}

// A test level that is not there, or is there but cannot be read as a test
// level (a shipped level is compressed; a test level is read as stored), is
// named once on standard error; the game then starts as without one.
TEST_F(GameFlowTest, ATestLevelThatCannotLoadIsNamedAndTheGameStartsNormally) {
    // A packed copy is present on disk but cannot be read, because a test level is read as stored.
    files->addFile("tests/shipped.piblevel", tools::level::pack(mine));
    const struct {
        const char* path;
        const char* line;
    } cases[] = {{"tests/missing", "Missing data file: tests/missing.piblevel"},
                 {"tests/shipped", "Unreadable data file: tests/shipped.piblevel"}};
    // Each failing path runs both with and without the splash.
    for (const auto& c : cases)
        for (const bool splash : {true, false}) {
            SCOPED_TRACE(std::string(c.path) + (splash ? " with the splash" : " without the splash"));
            auto flow = start(splash, LevelID(3, 0, LEVEL_TEST, c.path));
            ASSERT_EQ(flow->getState(), GameFlow::STATE_START_TEST_LEVEL);
            testing::internal::CaptureStderr();
            flow->update(0.016f);
            const std::string said = testing::internal::GetCapturedStderr();
            // Said once in the run, however often the level is asked for.
            EXPECT_EQ(countLines(said, c.line), splash ? 1u : 0u) << said;
            // The flow falls back to the state it would have started in with no test level,
            // keeping the splash's entry reason.
            EXPECT_EQ(flow->getState(), splash ? GameFlow::STATE_SPLASH : GameFlow::STATE_MENU_ENTRY);
            EXPECT_EQ(flow->menuEntryReason, GameFlow::ENTRY_AFTER_SPLASH);
            EXPECT_FALSE(flow->gameWorld->level);
            // At most three more frames to reach the menu.
            for (s32 i = 0; i < 3 && flow->getState() != GameFlow::STATE_MENU; ++i)
                flow->update(0.016f);
            EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU);
            EXPECT_EQ(flow->menu->screen, pibwren::menu::SCREEN_MAIN) << "the menu after the splash, not the level menu";
        }
}

TEST_F(GameFlowTest, ALevelThatCannotLoadReturnsToTheMenu) {
    // The cut-scene of a world that has none on disk.
    auto flow = start(false);
    // Starting a cut-scene with nothing on disk fails to load and goes to STATE_LEAVE_GAME, then
    // enters the menu as after a level.
    flow->setState(GameFlow::STATE_START_CUTSCENE);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_LEAVE_GAME);
    flow->update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU_ENTRY);
    EXPECT_EQ(flow->menuEntryReason, GameFlow::ENTRY_AFTER_LEVEL);
}

TEST_F(GameFlowTest, OnlyValidTestLevelsStartDirectly) {
    LevelID local(1, 1, pibwren::levels::LEVEL_LOCAL, "");
    local.profile = 3;
    LevelID foreignLocal = local;
    foreignLocal.profile = 4;
    const struct {
        LevelID id;
        bool valid;
    } cases[] = {{LevelID(1, 0, LEVEL_TEST, "x"), true},  {LevelID(5, 0, LEVEL_TEST, "x"), true},
                 {LevelID(0, 0, LEVEL_TEST, "x"), false}, {LevelID(6, 0, LEVEL_TEST, "x"), false},
                 {LevelID(1, 0, 6, "x"), false},          {LevelID(1, 0, -1, "x"), false},
                 {local, true},                            {foreignLocal, false},
                 {LevelID(), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(GameFlow::isValidTestLevel(c.id), c.valid) << c.id.world << "/" << c.id.levelType;
        // Only the constructor runs here: it alone chooses between STATE_START_TEST_LEVEL and the
        // splash.
        GameFlow flow(true, c.id);
        EXPECT_EQ(flow.getState(), c.valid ? GameFlow::STATE_START_TEST_LEVEL : GameFlow::STATE_SPLASH);
    }
}

TEST_F(GameFlowTest, TheOverlayPausesPlayOnly) {
    auto flow = start(true, LevelID(3, 0, LEVEL_TEST, "tests/mine"));
    flow->update(0.016f); // starts the level
    pibwren::game::GameWorld& world = *flow->gameWorld;
    // Before play (the READY panel) the overlay only stops the pad.
    const s32 before = world.state;
    flow->onOverlayActivated();
    EXPECT_TRUE(flow->paused);
    EXPECT_EQ(world.state, before);
    flow->onOverlayDeactivated();
    EXPECT_FALSE(flow->paused);

    // Forced into play so the overlay has play to pause.
    world.setState(pibwren::game::GameWorld::STATE_PLAY);
    flow->onOverlayActivated();
    EXPECT_EQ(world.state, pibwren::game::GameWorld::STATE_PAUSED);
    flow->onOverlayDeactivated();
    // Closing the overlay clears nothing in the world; the world stays in STATE_PAUSED.
    EXPECT_EQ(world.state, pibwren::game::GameWorld::STATE_PAUSED) << "the player resumes from the pause menu";
}

TEST_F(GameFlowTest, LosingTheFocusDuringASlideshowSilencesTheMusicUntilItReturns) {
    auto flow = start(false);
    // A stored volume of 60 is expected back as 0.6 when focus returns.
    pibwren::progress::getProgressStore()->musicVolume = 60;
    pibwren::audio::AudioManager* audio = pibwren::audio::AudioManager::getInstance();
    ASSERT_TRUE(audio);
    for (s32 state : {GameFlow::STATE_SPLASH, GameFlow::STATE_ENDING, GameFlow::STATE_CREDITS}) {
        flow->setState(state);
        // Set to 1.0 first, so reading 0.6 afterwards shows the value comes from the progress
        // store, not from the volume before focus was lost.
        audio->setVolume(pibwren::audio::Music, 1.0f);
        flow->onAppDeactivated();
        EXPECT_EQ(audio->getVolume(pibwren::audio::Music), 0.0f) << state;
        flow->onAppActivated();
        EXPECT_FLOAT_EQ(audio->getVolume(pibwren::audio::Music), 0.6f) << state;
    }
}
