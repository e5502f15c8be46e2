// Whole-level runs of the game world through the headless driver: the start
// sequence, the camera and its clamping, scrolling, the overview, pause,
// the finish, the fades, the queries and the frame's drawing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <tuple>
#include <string>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/input/ActionFlag.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "qx/engine/renderer/Texture.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/trigger/TriggerWriter.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "qx/engine/particles/ParticleManager.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;

namespace {

// Every driver in these tests is made at this size. The camera and zoom expectations below are
// worked out from it with 32-pixel cells. For example, a 60 x 40 level is 1920 x 1280 pixels,
// which leaves 1040 x 620 pixels of room for the view.
constexpr s32 SCREEN_W = 880, SCREEN_H = 660;

// Each line is one "type key = value" setting in the hive's text form. useConfig drops a line when
// the extra text sets the same key again, so a test can replace one value and keep the rest. The
// expected numbers in the tests below are worked out with these values in place.
const char* const baseConfig = "integer pib.game.fade_speed = 16\n"
                               "integer pib.game.game_scroll_speed = 12\n"
                               "integer pib.game.ready_no_scroll_size = 0\n"
                               "integer pib.game.scroll_return_timeout = 180\n"
                               "integer pib.game.double_touch_frame_count = 20\n"
                               "integer pib.game.tap_grace_distance = 12\n"
                               "real pib.game.interpolation_speed = 0.5\n"
                               "real pib.game.eggcam.interpolation_speed = 0.5\n"
                               "real pib.game.level_start_zoom.distance = 1.5\n"
                               "real pib.game.level_start_zoom.duration = 0.5\n"
                               "real pib.game.rewind_mode.autosave_timeout = 0.5\n"
                               "integer pib.game.rewind_mode.max_saveslots = 3\n"
                               "real pib.input.scroll_dir.speed = 8\n"
                               "integer pib.game.ready_panel.text_color.a = 255\n"
                               "integer pib.game.ready_panel.shadow_color.a = 160\n";

// Each test writes its levels, textures, triggers and configuration into an in-memory data file
// system, and the game reads them from there. The driver is a member so that TearDown can destroy
// it before the configuration goes.
class GameWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Paths come first. Then the in-memory file system is registered as the data file system,
        // and only then is the configuration written into it.
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // The default zoom takes half a second. ZoomTimingFollowsTheDurationAndAZeroDurationJumps
        // expects a step of 1/30 per frame from this value.
        useConfig("real pib.game.zoom_duration = 0.5\n");
    }
    void TearDown() override {
        // The world built on this configuration is destroyed before its hive is released.
        driver.reset();
        pibwren::utils::releaseConfigHive();
    }

    // The base settings with the extra lines added or put in place of the base line of the same key.
    void useConfig(const std::string& extra) {
        // Builds the text from the base lines that the extra text does not set again, then appends
        // the extra lines.
        std::istringstream base(baseConfig);
        std::string text, line;
        while (std::getline(base, line)) {
            // For example, "integer pib.game.fade_speed = 16" gives the key "integer
            // pib.game.fade_speed" (everything before " = ").
            const std::string key = line.substr(0, line.find(" = "));
            // This searches the extra text for " pib.game.fade_speed = ", with the leading space
            // kept. Because of that space, " pib.game.interpolation_speed = " does not match the
            // line for pib.game.eggcam.interpolation_speed, where a dot comes before the name.
            if (extra.find(key.substr(key.find(' ')) + " = ") == std::string::npos)
                text += line + "\n";
        }
        tools::hive::Hive hive;
        std::string error;
        // A parse error fails the test here, and the message shows what went wrong.
        ASSERT_TRUE(tools::hive::parseText(text + extra, hive, error)) << error;
        // The game reads the encoded hive from config/config.bcfg. A second call writes the same
        // path again.
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        // Releases any hive already taken from an earlier file, so the next level started goes by
        // this text.
        pibwren::utils::releaseConfigHive();
    }

    // An open level of w x h cells with the hero at (hx, hy) and the extra statements.
    // Tile layers follow the attributes; the bottom row is solid.
    static std::string levelBytes(s32 w, s32 h, s32 hx, s32 hy, const std::string& extra = "",
                                  const std::string& layers = "") {
        // In the level text, the hero object comes first, then the caller's statements, then the
        // attribute grid, whose legend maps '.' to 0 and '#' to 1.
        std::string text = "piblevel\nsize " + std::to_string(w) + " " + std::to_string(h) + "\nobject hero " +
                           std::to_string(hx) + " " + std::to_string(hy) + "\n" + extra +
                           "attributes\nlegend . 0 # 1\n";
        // Writes h rows of w cells. For w = 20 and h = 12, there are eleven rows of twenty '.' and
        // a last row of twenty '#', so there is a floor under the whole level.
        for (s32 y = 0; y < h; ++y)
            text += std::string(size_t(w), y == h - 1 ? '#' : '.') + "\n";
        // Any tile layers come after the attribute grid, as tileLayer writes them.
        text += layers;
        tools::level::LevelFile level;
        std::string error;
        // A parse failure is reported with EXPECT, so the encoding of whatever was parsed is still
        // returned.
        EXPECT_TRUE(tools::level::parseText(text, level, error)) << error;
        return tools::level::encode(level);
    }
    // Such a level as a test level of the world.
    LevelID addLevel(const std::string& name, s32 w, s32 h, s32 hx, s32 hy, const std::string& extra = "",
                     s32 world = 5) {
        // The level is stored uncompressed under tests/, as test levels are read. The id below
        // names the same path without its extension.
        files->addFile("tests/" + name + ".piblevel", levelBytes(w, h, hx, hy, extra));
        // World 5 by default. Tests pass another world when the world's own items, effects or
        // waterfalls matter.
        return LevelID(world, 0, pibwren::levels::LEVEL_TEST, "tests/" + name);
    }

    HeadlessDriver& start(const LevelID& id) {
        // The old driver is destroyed before the new one is made, because only one renderer may
        // exist at a time.
        driver.reset(); // one renderer at a time
        driver = std::make_unique<HeadlessDriver>(SCREEN_W, SCREEN_H);
        // A failed start is reported, but the driver is still returned so the caller's checks run
        // and show the state.
        EXPECT_TRUE(driver->start(id));
        return *driver;
    }

    // Starts the level and plays through the zoom and the READY panel.
    HeadlessDriver& startPlaying(const LevelID& id) {
        HeadlessDriver& d = start(id);
        // 200 steps is enough for the start zoom to end and the egg cam to begin.
        EXPECT_TRUE(d.stepUntilState(GameWorld::STATE_EGG_CAM, 200));
        // One click dismisses the READY panel. The panel stays up until then.
        d.tap(&HeadlessDriver::Held::click);
        EXPECT_TRUE(d.stepUntilState(GameWorld::STATE_PLAY, 200));
        return d;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(GameWorldTest, WithoutALevelAFrameDoesNothing) {
    HeadlessDriver d(SCREEN_W, SCREEN_H);
    // update returns false when no level is loaded. Stepping then draws nothing and leaves the
    // state at STATE_NONE.
    EXPECT_FALSE(d.world->update(1.0f / 60.0f));
    d.step(3);
    EXPECT_EQ(d.framesDrawn, 0);
    EXPECT_EQ(d.world->state, GameWorld::STATE_NONE);
}

TEST_F(GameWorldTest, MissingLevelSendsTheFlowBackToTheMenu) {
    HeadlessDriver d(SCREEN_W, SCREEN_H);
    // There is no file for "tests/none" in the data file system.
    EXPECT_FALSE(d.start(LevelID(5, 0, pibwren::levels::LEVEL_TEST, "tests/none")));
    // The failed start reports EXIT_MENU exactly once. Later updates still do nothing.
    EXPECT_EQ(d.flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
    EXPECT_FALSE(d.world->update(1.0f / 60.0f));
}

TEST_F(GameWorldTest, LevelStartsWithZoomThenReadyPanelThenPlay) {
    HeadlessDriver& d = start(addLevel("big", 60, 40, 30, 20,
                                       "object egg 3 3\nobject egg 40 30\nobject monster 10 10 left\n"));
    GameWorld& w = *d.world;
    // Two egg objects give two eggs left, and the one monster object gives one monster sprite.
    EXPECT_EQ(w.eggsLeft, 2);
    EXPECT_EQ(w.monsters.sprites.size(), 1u);
    // 60 cells of 32 pixels.
    EXPECT_EQ(w.levelWidthPx, 60 * 32);

    // The first entry is the state the level is in right after start.
    std::vector<s32> states{w.state};
    // A state is recorded only when it differs from the last one recorded, so states holds the
    // sequence of changes, each one once.
    auto record = [&] {
        if (states.back() != w.state)
            states.push_back(w.state);
    };
    for (s32 i = 0; i < 120; ++i) { // the panel stays until the player dismisses it
        d.step(1);
        record();
    }
    EXPECT_EQ(w.readyAlpha, 255);
    // The egg cam's target is away from the hero's view, so the camera is touring the level and
    // not resting on Pib.
    EXPECT_NE(w.cameraTarget.x, w.heroCameraPos.x) << "the egg cam tours the level";
    d.tap(&HeadlessDriver::Held::click);
    record();
    for (s32 i = 0; i < 200 && w.state != GameWorld::STATE_PLAY; ++i) {
        d.step(1);
        record();
    }
    // These are the raw state numbers in the order they were first seen, from the state right
    // after start through to play.
    EXPECT_EQ(states, (std::vector<s32>{5, 1, 4, 2}));
    EXPECT_EQ(w.readyAlpha, 0);
    // Once in play, the camera has come to rest on the hero's view.
    EXPECT_TRUE(w.isCameraSettled());
    EXPECT_EQ(w.cameraTarget.x, w.heroCameraPos.x);
}

TEST_F(GameWorldTest, CameraCentresOnPibAndClampsToTheLevel) {
    // Screen 880 x 660: rooms are level size minus screen size; under one cell of room the view stays at 0.
    const struct {
        s32 w, h, hx, hy;
        f32 tx, ty;
    } cases[] = {
        {60, 40, 30, 20, 960.0f - 408.0f, 640.0f - 298.0f}, // centred
        {60, 40, 0, 0, 0.0f, 0.0f},                         // clamped at the top left
        {60, 40, 58, 38, 1920.0f - 880.0f, 1280.0f - 660.0f},
        {20, 12, 10, 6, 0.0f, 0.0f},                        // smaller than the screen: top left
        {28, 21, 26, 19, 0.0f, 0.0f},                       // 16 and 12 pixels of room: none
        {29, 22, 27, 20, 928.0f - 880.0f, 704.0f - 660.0f}, // 48 and 44 pixels of room
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " hero " << c.hx << "," << c.hy);
        // Each case restarts the driver on a level of the same name, which is written again with
        // this case's size.
        HeadlessDriver& d = start(addLevel("clamp", c.w, c.h, c.hx, c.hy));
        EXPECT_FLOAT_EQ(d.world->cameraTarget.x, c.tx);
        EXPECT_FLOAT_EQ(d.world->cameraTarget.y, c.ty);
    }
}

TEST_F(GameWorldTest, CameraFollowsPibInPlay) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    // Moves the hero five cells (160 pixels) right without any input.
    w.hero->x += 5 * 32;
    d.step(1);
    // The target follows at once: 960 + 160 - 408 = 712.
    EXPECT_FLOAT_EQ(w.cameraTarget.x, 960.0f + 160.0f - 408.0f);
    // The camera position eases toward the target at the configured interpolation speed 0.5, so
    // after one step it is still short of it.
    EXPECT_LT(w.cameraPos.x, w.cameraTarget.x) << "the view eases";
    d.step(30);
    EXPECT_TRUE(w.isCameraSettled());
    // The scene camera looks at the middle of the view.
    EXPECT_FLOAT_EQ(d.getCamera()->position.x, w.cameraPos.x + SCREEN_W / 2.0f);
    // The level's y grows downward and the scene's y upward, hence the negation.
    EXPECT_FLOAT_EQ(d.getCamera()->position.y, -(w.cameraPos.y + SCREEN_H / 2.0f));
}

TEST_F(GameWorldTest, ScrollKeysAndDragMoveTheViewWithinTheLevel) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    // startY is not checked below. The cast at the end only keeps it from being reported as
    // unused.
    const f32 startX = w.cameraTarget.x, startY = w.cameraTarget.y;

    d.held.scrollModifier = d.held.scrollRight = true;
    // Ten steps with the modifier and the right key held move the target 80 pixels, 8 per step.
    d.step(10);
    EXPECT_FLOAT_EQ(w.cameraTarget.x, startX + 80.0f);
    d.held.scrollRight = false;
    d.held.scrollUp = true;
    // 200 steps of scrolling up run far past the top, and the target stops at 0.
    d.step(200);
    EXPECT_FLOAT_EQ(w.cameraTarget.y, 0.0f) << "clamped at the top";
    d.held = {};
    d.step(1);
    // After the keys are released, the view holds where the player left it while this timer counts
    // down.
    EXPECT_EQ(w.scrollReturnTimer, 178) << "the view stays where the player put it for a while";

    // Drag: the view follows the pointer the other way, stops at the edge and
    // moves back at once when the drag reverses there.
    w.input.pointer = qx::input::Pointer(qx::math::Point2(400, 300), true);
    d.held.drag = true;
    d.step(1);
    const f32 anchorX = w.cameraTarget.x;
    w.input.pointer.x = 300;
    d.step(1);
    // Moving the pointer 100 pixels left moves the view 100 pixels right.
    EXPECT_FLOAT_EQ(w.cameraTarget.x, anchorX + 100.0f);
    w.input.pointer.y = 1000;
    d.step(1);
    // Dragging 700 pixels down would move the view up past the top, so it stays at 0.
    EXPECT_FLOAT_EQ(w.cameraTarget.y, 0.0f);
    w.input.pointer.y = 990;
    d.step(1);
    // The drag is measured from where the view stopped at the edge. So 10 pixels back up moves the
    // view down 10 pixels at once, not after the 690 pixels of overshoot are undone.
    EXPECT_FLOAT_EQ(w.cameraTarget.y, 10.0f);
    d.held.drag = false;
    d.step(1);
    // Letting go of the drag leaves the view where it is.
    EXPECT_FLOAT_EQ(w.cameraTarget.x, anchorX + 100.0f);
    (void)startY;
}

TEST_F(GameWorldTest, OverviewZoomsOutAndATapZoomsBackInThere) {
    // 120 x 30 cells is 3840 x 960 pixels, larger than the screen both ways and wider than its
    // shape.
    HeadlessDriver& d = startPlaying(addLevel("wide", 120, 30, 10, 10));
    GameWorld& w = *d.world;
    ASSERT_TRUE(w.zoomAllowed);
    // zoomFit 1 means the overview shows the level's full height and pans along x.
    EXPECT_EQ(w.zoomFit, 1) << "a wide level fits its height and pans along x";

    d.tap(&HeadlessDriver::Held::zoom);
    EXPECT_EQ(w.state, GameWorld::STATE_ZOOM_OUT);
    EXPECT_TRUE(d.stepUntilState(GameWorld::STATE_ZOOMED_OUT, 40));
    // When zoomed out, the zoom progress is complete and the HUD has faded to alpha 100.
    EXPECT_FLOAT_EQ(w.zoomProgress, 1.0f);
    EXPECT_NEAR(w.hudAlpha, 100.0f, 0.01f);
    // The scene camera stands at the overview distance.
    EXPECT_FLOAT_EQ(d.getCamera()->position.z, w.zoomOutDistance);

    // A press held too long is no tap.
    w.input.pointer = qx::input::Pointer(qx::math::Point2(440, 330), true);
    // The click is held for 30 steps, which is too long to count as a tap, so the state stays
    // zoomed out.
    d.held.click = true;
    d.step(30);
    d.held.click = false;
    d.step(1);
    EXPECT_EQ(w.state, GameWorld::STATE_ZOOMED_OUT);

    // A tap at the middle of the screen centres the view on the level point under it.
    const qx::math::Vector3 tapped = w.screenToLevel(440, 330);
    d.tap(&HeadlessDriver::Held::click);
    EXPECT_EQ(w.state, GameWorld::STATE_ZOOM_IN);
    // The new view puts the tapped point where the hero sits in play, (880 - 64) / 2 = 408 pixels
    // from the left, to within a pixel.
    EXPECT_NEAR(w.cameraTarget.x, tapped.x - (SCREEN_W - 64) / 2.0f, 1.0f);
    EXPECT_TRUE(d.stepUntilState(GameWorld::STATE_PLAY, 40));
    EXPECT_FLOAT_EQ(w.zoomProgress, 0.0f);
    // Back in play, the zoom is undone and the HUD is opaque again.
    EXPECT_FLOAT_EQ(w.hudAlpha, 255.0f);
}

TEST_F(GameWorldTest, ZoomTimingFollowsTheDurationAndAZeroDurationJumps) {
    const struct {
        const char* config;
        f32 step, hudStep;
    } cases[] = {
        {"real pib.game.zoom_duration = 0.5\n", 1.0f / 30.0f, 155.0f / 30.0f},
        {"real pib.game.zoom_duration = 0\n", 1.0f, 155.0f},
        {"real pib.game.zoom_duration = 0.001\n", 1.0f, 155.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        // With the start zoom set to no duration, the world is already in the egg cam when start
        // returns.
        useConfig(std::string(c.config) + "real pib.game.level_start_zoom.duration = 0\n");
        HeadlessDriver& d = start(addLevel("wide", 120, 30, 10, 10));
        EXPECT_EQ(d.world->state, GameWorld::STATE_EGG_CAM) << "a start zoom of no duration ends at once";
        // The steps are worked out at start from the configured duration, before any zoom is asked
        // for.
        EXPECT_FLOAT_EQ(d.world->zoomStep, c.step);
        EXPECT_FLOAT_EQ(d.world->hudAlphaStep, c.hudStep);
    }
}

// The overview's height in level pixels (visible) and the axis it pans
// along (fit: 1 x, 2 y, 0 none) at 880 x 660. A level larger than the screen
// both ways fills the view and pans along the rest; one shorter or narrower
// than the screen shows whole, never magnified beyond play.
TEST_F(GameWorldTest, ZoomIsAllowedOnlyForLevelsLargerThanTheScreenByMoreThanACellAndShowsThemWhole) {
    const struct {
        s32 w, h;
        bool allowed;
        s32 fit;
        // The visible height is in level pixels, and the expected camera distance is derived from
        // it.
        f32 visible;
    } cases[] = {
        {20, 12, false, 0, 480.0f},
        {28, 21, false, 0, 672.0f},
        {29, 20, true, 0, 696.0f},   // wider, shorter: the whole width shows
        {20, 22, true, 0, 704.0f},   // taller, narrower: the whole height shows
        {31, 14, true, 0, 744.0f},   // a world 4 level of 992 x 448
        {41, 18, true, 0, 984.0f},   // a world 5 level of 1312 x 576
        {44, 33, true, 0, 1056.0f},  // the screen's shape
        {60, 30, true, 1, 960.0f},   // larger both ways, wide
        {30, 40, true, 2, 720.0f},   // larger both ways, tall
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        // The hero sits at cell (1, 1) in every case. The zoom values are checked right after
        // start.
        HeadlessDriver& d = start(addLevel("zoom", c.w, c.h, 1, 1));
        const GameWorld& w = *d.world;
        EXPECT_EQ(w.zoomAllowed, c.allowed);
        EXPECT_EQ(w.zoomFit, c.fit);
        EXPECT_NEAR(w.zoomOutDistance, d.getCamera()->getDistanceForVisibleHeight(c.visible), 0.01f);
        if (c.fit == 0) {
            // With no axis to pan along, the pan range is empty.
            EXPECT_FLOAT_EQ(w.zoomPanMax - w.zoomPanMin, 0.0f);
        }
        if (c.allowed) {
            // The overview camera is never nearer than the play camera, so a small level is not
            // magnified.
            EXPECT_GE(w.zoomOutDistance, w.normalCameraDistance) << "never closer than play";
        }
    }
}

TEST_F(GameWorldTest, LosingFocusInPlayPausesWithTheMusicCut) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    // 20 steps let the music fade in, so its volume is above zero before the focus is lost.
    d.step(20);
    EXPECT_GT(w.musicVolume, 0.0f);
    w.onAppDeactivated();
    // Losing focus in play pauses the game, keeps play as the state to resume, opens the pause
    // menu, cuts the music and turns the blur on.
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_EQ(w.resumeState, GameWorld::STATE_PLAY);
    EXPECT_EQ(w.inGameMenus->active, InGameMenus::PAUSE);
    EXPECT_FLOAT_EQ(w.musicVolume, 0.0f);
    EXPECT_TRUE(w.blurEffect->isEnabled());

    // Regaining the focus leaves the pause menu to bring the music back; losing it again changes nothing.
    w.onAppActivated();
    w.onAppDeactivated();
    EXPECT_EQ(w.state, GameWorld::STATE_PAUSED);
    EXPECT_EQ(w.musicFade, 0);
    // Resuming goes back to the state kept at the pause.
    w.setState(w.resumeState);
    d.step(1);
    EXPECT_EQ(w.state, GameWorld::STATE_PLAY);
}

TEST_F(GameWorldTest, FinishingATestLevelFadesOutAndQuits) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    // Finishing starts the end fade at once.
    d.world->finishLevelNormally();
    EXPECT_EQ(d.world->state, GameWorld::STATE_END_FADE);
    d.step(100);
    EXPECT_EQ(d.world->darkness, 255);
    // The fade reaches full darkness within 100 steps. A test level then reports EXIT_QUIT once.
    EXPECT_EQ(d.flowStates, std::vector<s32>{GameWorld::EXIT_QUIT});
}

TEST_F(GameWorldTest, LeavingGoesBackToTheMenuAtOnceFromTheOverview) {
    HeadlessDriver& d = startPlaying(addLevel("wide", 120, 30, 10, 10));
    d.tap(&HeadlessDriver::Held::zoom);
    ASSERT_TRUE(d.stepUntilState(GameWorld::STATE_ZOOMED_OUT, 40));
    // From the overview, leaving takes no fade steps: full darkness, the leaving flag and the flow
    // state EXIT_MENU all hold at once.
    d.world->leaveLevel();
    EXPECT_EQ(d.flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
    EXPECT_EQ(d.world->darkness, 255);
    EXPECT_TRUE(d.world->leaving);
}

TEST_F(GameWorldTest, EndAndRestartFadesCompleteWhateverTheFadeSpeed) {
    // Speed 0 is included because both fades must end within 300 steps whatever the speed.
    for (s32 speed : {0, 1, 3, 4, 16}) {
        SCOPED_TRACE(speed);
        useConfig("integer pib.game.fade_speed = " + std::to_string(speed) + "\n");
        HeadlessDriver& d = start(addLevel("small", 20, 12, 3, 3));
        ASSERT_TRUE(d.stepUntilState(GameWorld::STATE_EGG_CAM, 100));
        // The restart first fades out in STATE_RESTART, then the level starts again with the start
        // zoom.
        d.world->requestRestart(false);
        EXPECT_EQ(d.world->state, GameWorld::STATE_RESTART);
        EXPECT_TRUE(d.stepUntilState(GameWorld::STATE_START_ZOOM, 300));

        d.world->leaveLevel();
        // The end fade after leaving has to finish within these 300 steps for EXIT_MENU to be
        // reported.
        d.step(300);
        EXPECT_EQ(d.flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
    }
}

TEST_F(GameWorldTest, RestartingFromTheOverviewStartsFullyDarkAndKeepsTheMenus) {
    HeadlessDriver& d = startPlaying(addLevel("wide", 120, 30, 10, 10));
    GameWorld& w = *d.world;
    // Kept to check that the restart reuses the same menus object rather than making a new one.
    const InGameMenus* menus = w.inGameMenus.get();
    d.tap(&HeadlessDriver::Held::zoom);
    ASSERT_TRUE(d.stepUntilState(GameWorld::STATE_ZOOMED_OUT, 40));
    w.requestRestart(false);
    // A restart from the overview starts already fully dark, without a fade out first.
    EXPECT_EQ(w.darkness, 255);
    d.step(1);
    // One step later the level is starting again.
    EXPECT_EQ(w.state, GameWorld::STATE_START_ZOOM);
    EXPECT_EQ(w.inGameMenus.get(), menus);
    // Reset to appearing; without an animation set the appearance ends at once and he falls.
    EXPECT_EQ(w.hero->state, pibwren::sprites::PibSprite::STATE_FALL_FRONT);
}

TEST_F(GameWorldTest, AutosavesKeepTheNewestSlots) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    EXPECT_TRUE(w.saveSlots.empty());
    // Seven steps is about 0.117 s at 60 steps a second, past the first save at 0.1 s.
    d.step(7);
    EXPECT_EQ(w.saveSlots.size(), 1u) << "the first save is taken 0.1 s into play";
    const auto first = w.saveSlots.front();
    // Three more seconds at the 0.5 s autosave timeout take more saves than the three slots
    // allowed. The oldest are dropped, so the front slot is no longer the first save.
    d.step(60 * 3);
    EXPECT_EQ(w.saveSlots.size(), 3u);
    EXPECT_NE(w.saveSlots.front(), first);
}

TEST_F(GameWorldTest, QueriesTurnScreenPointsIntoLevelPointsAndCells) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    // At play's zoom a screen point maps one to one onto the level, offset by the camera's
    // top-left corner.
    const f32 cx = w.cameraPos.x, cy = w.cameraPos.y;
    const struct {
        s32 sx, sy;
        f32 lx, ly;
    } cases[] = {{0, 0, cx, cy}, {440, 330, cx + 440, cy + 330}, {880, 660, cx + 880, cy + 660}, {17, 600, cx + 17, cy + 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy);
        const qx::math::Vector3 p = w.screenToLevel(c.sx, c.sy);
        EXPECT_NEAR(p.x, c.lx, 0.01f);
        EXPECT_NEAR(p.y, c.ly, 0.01f);
        const qx::math::Vector3 cell = w.screenToCell(c.sx, c.sy);
        // The 0.001 nudge puts a point that lies exactly on a cell boundary into the next cell
        // despite float error. For example, a level x of 552 gives floor(552.001 / 32) = 17.
        EXPECT_FLOAT_EQ(cell.x, std::floor((c.lx + 0.001f) / 32.0f));
        EXPECT_FLOAT_EQ(cell.y, std::floor((c.ly + 0.001f) / 32.0f));
    }
}

TEST_F(GameWorldTest, CellLookupsFindSpritesOnTheGridInsideTheLevel) {
    // The brick object is placed at cell (4, 5).
    HeadlessDriver& d = start(addLevel("bricks", 20, 12, 1, 1, "object brick 4 5\n"));
    GameWorld& w = *d.world;
    ASSERT_EQ(w.switchBricks.sprites.size(), 1u);
    // The crate is placed on the grid at cell (8, 2), in pixels.
    auto* crate = new pibwren::sprites::CrateSprite(&w);
    crate->x = 8 * 32;
    crate->y = 2 * 32;
    w.crates.add(crate);
    const struct {
        s32 column, row;
        bool brick, crate;
    } cases[] = {{4, 5, true, false}, {4, 6, true, false}, {5, 5, false, false}, {4, 7, false, false},
                 {8, 2, false, true}, {9, 3, false, true},  {10, 2, false, false}, {-1, 0, false, false},
                 {20, 0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(w.hasSwitchBrickAt(c.column, c.row), c.brick);
        EXPECT_EQ(w.crateAt(c.column, c.row, nullptr) != nullptr, c.crate);
    }
    // The crate passed as the third argument is left out of the search, so its own cell finds
    // nothing.
    EXPECT_EQ(w.crateAt(8, 2, crate), nullptr);
    // Five pixels off its cell, the crate is not found at that cell.
    crate->x += 5; // off the grid
    EXPECT_EQ(w.crateAt(8, 2, nullptr), nullptr);
}

TEST_F(GameWorldTest, ItemBarHoldsTheWorldsSixItemsWithSeededMoveInVariants) {
    struct Bar {
        std::vector<s32> types, variants, counts;
        s32 available;
    };
    auto bar = [&](s32 world) {
        // The level names two items: bubble with 3, and bridgebuilder with 255.
        HeadlessDriver& d = start(addLevel("items", 20, 12, 1, 1, "item bubble 3\nitem bridgebuilder 255\n", world));
        Bar b;
        for (const pibwren::sprites::ItemSprite* item : d.world->items.sprites) {
            b.types.push_back(item->type);
            b.variants.push_back(item->moveInVariant);
            b.counts.push_back(item->count);
        }
        std::vector<s32> sorted = b.variants;
        std::sort(sorted.begin(), sorted.end());
        // The move-in variants are a shuffle of 1 to 6, one for each of the bar's six items.
        EXPECT_EQ(sorted, (std::vector<s32>{1, 2, 3, 4, 5, 6}));
        b.available = d.world->availableItemCount;
        const pibwren::sprites::ItemSprite* selected = d.world->getSelectedItemSprite();
        // The selected item is one the player can use.
        EXPECT_TRUE(selected && selected->availability == 0 && selected->selected);
        return b;
    };
    // The order is fixed; the level's entries land on their own kinds.
    const Bar forest = bar(1);
    // The six types come in the same order in every level of the world. The level's entries set
    // only the counts of their own types.
    EXPECT_EQ(forest.types, (std::vector<s32>{4, 5, 7, 3, 2, 1}));
    // Type 4 gets the bridgebuilder's 255 and type 1 gets the bubble's 3. The other four stay at
    // 0.
    EXPECT_EQ(forest.counts, (std::vector<s32>{255, 0, 0, 0, 0, 3}));
    // Two items have a count: types 4 and 1.
    EXPECT_EQ(forest.available, 2);
    const Bar lab = bar(5);
    EXPECT_EQ(lab.types, (std::vector<s32>{4, 5, 7, 3, 2, 10}));
    // In world 5, type 10 takes the last slot. The bubble entry has no slot there, which leaves
    // one available item.
    EXPECT_EQ(lab.available, 1) << "the lab's bar has the shower curtain in place of the bubble";
    // The level is started again in the same world and gives the same shuffle of variants.
    EXPECT_EQ(bar(1).variants, forest.variants) << "the same seed draws the same variants";
}

TEST_F(GameWorldTest, DarknessDrawsBelowTheHudAndTheEndFadeAboveIt) {
    HeadlessDriver& d = startPlaying(addLevel("big", 60, 40, 30, 20));
    GameWorld& w = *d.world;
    // A HUD button with a blank 32 x 32 texture, so that the HUD makes one device draw per frame.
    auto button = std::make_shared<pibwren::hud::HudButton>(qx::math::Point2(0, 0), qx::engine::glyph::ALIGN_LEFT, qx::engine::glyph::ALIGN_TOP);
    const auto texture = qx::engine::renderer::Texture::createBlank(32, 32);
    ASSERT_TRUE(button->sheet.setTexture(texture, 32, 32));
    button->sheet.setFrame(0);
    w.pauseButton = button;
    w.pauseButton->show();
    using Kind = HeadlessDriver::DrawEvent::Kind;
    auto kinds = [&] {
        std::vector<Kind> out;
        for (const auto& e : d.lastFrame())
            out.push_back(e.kind);
        return out;
    };
    const struct {
        s32 state;
        // The darkness is drawn as a full-screen quad. In play it comes before the HUD; in the end
        // fade it comes after, covering the HUD too.
        std::vector<Kind> order;
    } cases[] = {
        {GameWorld::STATE_PLAY, {Kind::FULLSCREEN_QUAD, Kind::DEVICE_DRAW}},
        {GameWorld::STATE_END_FADE, {Kind::DEVICE_DRAW, Kind::FULLSCREEN_QUAD}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The state is set directly, without setState, so only the drawing order changes. The
        // button's alpha is set to 255 again for each case.
        w.state = c.state;
        w.darkness = 100;
        button->alpha = 255.0f;
        d.step(1);
        EXPECT_EQ(kinds(), c.order);
    }
    w.darkness = 0;
    w.state = GameWorld::STATE_PLAY;
    d.step(1);
    // With no darkness, no quad is drawn and only the button remains.
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::DEVICE_DRAW});
}

// The screen rectangle (left, top, right, bottom) a draw covers: its
// vertices' positions through its world, view and projection.
std::array<f32, 4> screenRect(const platform::gfx::DrawRecord& draw) {
    // Starts from extremes so the first vertex sets all four sides.
    std::array<f32, 4> r{1e9f, 1e9f, -1e9f, -1e9f};
    for (u32 i = 0; i < draw.vertexCount; ++i) {
        f32 v[4] = {0, 0, 0, 1};
        // Each vertex's first three floats are its position, and w is 1. The stride steps from one
        // vertex to the next.
        std::memcpy(v, draw.vertices.data() + size_t(i) * draw.stride, 3 * sizeof(f32));
        // The position is a row vector multiplied by each matrix in turn: world, then view, then
        // projection.
        for (const platform::gfx::Matrix* m : {&draw.world, &draw.view, &draw.projection}) {
            f32 out[4] = {};
            for (s32 c = 0; c < 4; ++c)
                for (s32 k = 0; k < 4; ++k)
                    out[c] += v[k] * m->m[k][c];
            std::memcpy(v, out, sizeof out);
        }
        // After the perspective divide, coordinates from -1 to 1 map onto 0 to 880 and 0 to 660
        // pixels, with y flipped. For example, the centre (0, 0) maps to (440, 330).
        const f32 x = (v[0] / v[3] + 1.0f) * 0.5f * f32(SCREEN_W), y = (1.0f - v[1] / v[3]) * 0.5f * f32(SCREEN_H);
        r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
    }
    return r;
}

// With the shipped offsets the word (drawn in the middle of a texture of
// the panel's size) lies on the panel, its shadow a little below right.
TEST_F(GameWorldTest, ReadyPanelDrawsWithItsTextOverIt) {
    std::string shipped, offsets;
    // Only the ready panel's offset lines are taken from the shipped configuration. The other
    // settings stay at the test's own values.
    ASSERT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/data/config/config.hive", shipped));
    std::istringstream lines(shipped);
    for (std::string line; std::getline(lines, line);)
        if (line.find("pib.game.ready_panel.") != std::string::npos && line.find("_offset.") != std::string::npos)
            offsets += line + "\n";
    useConfig("real pib.game.zoom_duration = 0.5\n" + offsets);
    // A white 64 x 32 picture serves as the forest's READY panel texture.
    files->addFile("textures/hud/forestfalls/Ready.png",
                   qx::engine::renderer::testing::pngBytes(64, 32, std::vector<u32>(64 * 32, ~0u)));
    HeadlessDriver& d = start(addLevel("small", 20, 12, 3, 3));
    // The panel is up once the egg cam has started. The 20 steps that follow let it fade in, to
    // the 255 it reaches in LevelStartsWithZoomThenReadyPanelThenPlay.
    ASSERT_TRUE(d.stepUntilState(GameWorld::STATE_EGG_CAM, 100));
    d.step(20);
    const auto& frame = d.lastFrame();
    ASSERT_EQ(frame.size(), 3u) << "panel, text shadow, text";
    EXPECT_NE(frame[0].texture, nullptr);
    // The text and its shadow share one texture of their own, different from the panel's.
    EXPECT_NE(frame[1].texture, frame[0].texture);
    EXPECT_EQ(frame[2].texture, frame[1].texture);
    const auto& draws = d.device().draws();
    ASSERT_GE(draws.size(), 3u);
    // The frame's last three device draws are the panel, the shadow and the text, in that order.
    const auto panel = screenRect(draws[draws.size() - 3]);
    const auto shadow = screenRect(draws[draws.size() - 2]);
    const auto text = screenRect(draws[draws.size() - 1]);
    const qx::math::Point2 shadowOffset = pibwren::utils::getConfigPoint("pib.game.ready_panel.shadow_offset");
    for (s32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(text[size_t(i)], panel[size_t(i)], 1.0f) << i;
        // Even sides (left, right) move by the offset's x, odd sides (top, bottom) by its y.
        EXPECT_NEAR(shadow[size_t(i)], panel[size_t(i)] + f32(i % 2 ? shadowOffset.y : shadowOffset.x), 1.0f) << i;
    }
    // The panel is drawn at its texture's width of 64 pixels.
    EXPECT_NEAR(panel[2] - panel[0], 64.0f, 1.0f);
    EXPECT_LT(panel[3], SCREEN_H * 0.5f) << "the panel sits above the middle";
    d.tap(&HeadlessDriver::Held::click);
    ASSERT_TRUE(d.stepUntilState(GameWorld::STATE_PLAY, 100));
    // Nothing is drawn for the panel once play starts.
    EXPECT_TRUE(d.lastFrame().empty()) << "gone in play";
}

TEST_F(GameWorldTest, CutScenesDrawTheirMovieBarsLast) {
    HeadlessDriver& d = start(addLevel("cut", 20, 12, 3, 3));
    GameWorld& w = *d.world;
    // Turns the test level into a cut scene after start. The black 1280 x 80 bars are made here
    // for it.
    w.levelId.levelType = pibwren::levels::LEVEL_CUTSCENE;
    w.movieBarTop = qx::engine::renderer::QuadSprite::createColored(1280.0f, 80.0f, {0, 0, 0, 255});
    w.movieBarBottom = qx::engine::renderer::QuadSprite::createColored(1280.0f, 80.0f, {0, 0, 0, 255});
    w.setState(GameWorld::STATE_END_FADE);
    d.step(1);
    ASSERT_EQ(d.lastFrame().size(), 3u);
    // The end fade's quad comes first and a device draw follows it.
    EXPECT_EQ(d.lastFrame()[0].kind, HeadlessDriver::DrawEvent::FULLSCREEN_QUAD);
    EXPECT_EQ(d.lastFrame()[1].kind, HeadlessDriver::DrawEvent::DEVICE_DRAW);
}

} // namespace

namespace {

class GameWorldEffectsTest : public GameWorldTest {
protected:
    void SetUp() override {
        GameWorldTest::SetUp();
        // Every trigger written by addTrigger draws with this white 8 x 8 texture.
        files->addFile("textures/fx/dot.png", qx::engine::renderer::testing::pngBytes(8, 8, std::vector<u32>(64, ~0u)));
    }
    void addTrigger(const std::string& path, const std::string& eventName) {
        // One long-lived emitter, so that a started effect stays busy.
        qx::engine::particles::EmitterSettings emitter;
        // Four particles are emitted at once, each living 100, so the effect stays busy while a
        // test looks at it.
        emitter.maxParticles = 4;
        emitter.emissionParticles = 4;
        emitter.lifeMin = emitter.lifeMax = 100.0f;
        emitter.textureFile = "fx/dot.png";
        qx::engine::particles::TriggerData data{eventName, 100, {emitter}};
        std::string bytes;
        // The trigger is written in its binary form at the path where the world looks for it.
        ASSERT_TRUE(tools::trigger::writeTriggerBinary(data, bytes));
        files->addFile(path, bytes);
    }
};

TEST_F(GameWorldEffectsTest, LevelEffectsAreFoundByNameOnceLoaded) {
    addTrigger("fx/particles/effects/level_start.trigger", "level_start");
    addTrigger("fx/particles/effects/testlab/grab_egg.trigger", "grab_egg");
    HeadlessDriver& d = start(addLevel("small", 20, 12, 3, 3));
    GameWorld& w = *d.world;
    // Only the two trigger files written are loaded. Effects whose files are absent are left out
    // without failing.
    EXPECT_EQ(w.levelTriggers.size(), 2u) << "missing files are skipped";
    ASSERT_NE(w.findLevelTrigger("grab_egg"), nullptr);
    EXPECT_EQ(w.findLevelTrigger("level_end"), nullptr);
    // The start zoom has already started the level_start effect.
    EXPECT_TRUE(w.findLevelTrigger("level_start")->isActive()) << "the start zoom plays it";

    // After a reset, no effect can be found by name.
    w.resetLevelEffects();
    EXPECT_TRUE(w.levelTriggers.empty());
    EXPECT_EQ(w.findLevelTrigger("grab_egg"), nullptr);

    w.levelId.world = 7;
    // World 7 has no effects to load, so loading fails.
    EXPECT_FALSE(w.loadLevelTriggers());
}

TEST_F(GameWorldEffectsTest, GhostTrapEffectsAreKeptPerCellUntilRemoved) {
    addTrigger("fx/particles/effects/creepycastle/ghost_trap.trigger", "ghost_trap");
    HeadlessDriver& d = start(addLevel("small", 20, 12, 3, 3));
    GameWorld& w = *d.world;
    auto* particles = qx::engine::particles::ParticleManager::getInstance();
    // Effects are keyed by the pixel position given.
    w.startGhostTrapEffect(64, 96);
    w.startGhostTrapEffect(128, 96);
    // A second start at the same position keeps the one effect, so the map holds two entries.
    w.startGhostTrapEffect(64, 96); // dug again: one effect for the cell
    ASSERT_EQ(w.ghostTraps.size(), 2u);
    auto* trap = w.ghostTraps.at({64, 96});
    EXPECT_EQ(trap->getEventName(), "ghost_trap");
    w.removeGhostTrapEffect(64, 96);
    // Removing a position that has no effect changes nothing.
    w.removeGhostTrapEffect(0, 0);
    EXPECT_EQ(w.ghostTraps.size(), 1u);
    ASSERT_EQ(trap->getEmitters().size(), 1u);
    // A removed effect stops emitting but stays with the particle manager until its particles are
    // gone.
    EXPECT_FALSE(trap->getEmitters()[0]->isEmitting()) << "stopped; its particles run out";
    size_t live = 0;
    for (auto* t : particles->getTriggers())
        live += t->getEventName() == "ghost_trap";
    // Both effects are still registered, the removed one included.
    EXPECT_EQ(live, 2u);
}

} // namespace

namespace {

class GameWorldProgressTest : public GameWorldTest {
protected:
    void SetUp() override {
        GameWorldTest::SetUp();
        // Saves go to memory as well. The progress store is created on top of them.
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        ASSERT_TRUE(pibwren::progress::createProgressStore());
        store = pibwren::progress::getProgressStore();
    }
    void TearDown() override {
        // The base TearDown runs first, so the driver is gone before the store it records into is
        // destroyed.
        GameWorldTest::TearDown();
        pibwren::progress::destroyProgressStore();
    }
    // The first standard level of world 5, read compressed as shipped.
    LevelID addStandardLevel() {
        // World 5, level 1, a standard level with no name of its own. Its path comes from the
        // game's level paths.
        LevelID id(5, 1, pibwren::levels::LEVEL_STANDARD, "");
        // Packed as the shipped levels are, and given two bubbles.
        files->addFile(pibwren::levels::getLevelPath(id) + ".piblevel",
                       tools::level::pack(levelBytes(40, 30, 3, 3, "item bubble 2\n")));
        return id;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
    pibwren::progress::ProgressStore* store = nullptr;
};

TEST_F(GameWorldProgressTest, AStandardLevelCountsItsStartAndItsFinishIsRecordedBeforeLeaving) {
    const LevelID id = addStandardLevel();
    HeadlessDriver& d = startPlaying(id);
    // The counter is indexed from zero: world 5 is row 4 and level 1 is column 0.
    EXPECT_EQ(store->startCount[4][0], 1);
    EXPECT_FALSE(store->isCompleted(id));
    d.world->finishLevelNormally();
    // Completion is recorded when the level is finished, before the fade has run.
    EXPECT_TRUE(store->isCompleted(id));
    // A standard level returns to the menu, where a test level would quit.
    EXPECT_EQ(d.world->exitGameFlowState, GameWorld::EXIT_MENU);
    d.step(100);
    EXPECT_EQ(d.flowStates, std::vector<s32>{GameWorld::EXIT_MENU});
}

TEST_F(GameWorldProgressTest, MusicFadesInToThePlayersVolumeAndRestartsCountTries) {
    HeadlessDriver& d = start(addLevel("small", 20, 12, 3, 3));
    // The volume is set after start. The fade goes toward it from the next steps on.
    store->musicVolume = 50; // the player's profile, made by the game's start
    GameWorld& w = *d.world;
    EXPECT_EQ(w.musicFade, 1);
    // The first update has already raised the volume to 0.1.
    EXPECT_NEAR(w.musicVolume, 0.1f, 1e-5f) << "the level's first update";
    d.step(4);
    // Four more steps bring it to 0.5, the player's 50, at 0.1 per step. The fade then ends.
    EXPECT_NEAR(w.musicVolume, 0.5f, 1e-5f);
    EXPECT_EQ(w.musicFade, 0);

    // Each restart counts as one more try, so two restarts give a count of 2.
    w.requestRestart(false);
    w.requestRestart(false);
    EXPECT_EQ(pibwren::achievements::getLevelCounters().tryAgainCount, 2);
}

TEST_F(GameWorldProgressTest, ItemsNotGivenShowAsKnownOnlyInTestLevels) {
    // A fresh profile has unlocked no item; a test level shows every item as known.
    const struct {
        LevelID id;
        s32 notGiven;
    } cases[] = {{addStandardLevel(), 2}, {addLevel("test", 20, 12, 1, 1, "item bubble 2\n"), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.levelType);
        HeadlessDriver& d = start(c.id);
        for (const pibwren::sprites::ItemSprite* item : d.world->items.sprites)
            EXPECT_EQ(item->availability, item->type == 1 ? 0 : c.notGiven) << item->type;
    }
}

} // namespace

namespace {

// Rows of one tile layer named "test": '.' empty, 'w' waterfall (248), 'g' ground (1).
std::string tileLayer(const std::vector<std::string>& rows) {
    // A tile layer named "test". Its tiles are drawn with textures/tiles/test.png.
    std::string text = "layer \"test\"\nlegend . 0 w 248 g 1\n";
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

TEST_F(GameWorldEffectsTest, ForestWaterfallsGetEffectsAtTheirInnerEnds) {
    // A 512 x 512 white tile texture for the layers named "test".
    files->addFile("textures/tiles/test.png", qx::engine::renderer::testing::pngBytes(512, 512, std::vector<u32>(512 * 512, ~0u)));
    addTrigger("fx/particles/effects/forestfalls/waterfall_left.trigger", "waterfall_left");
    addTrigger("fx/particles/effects/forestfalls/waterfall_right.trigger", "waterfall_right");
    const std::vector<std::string> ground(4, "........");
    // The water rows hold three runs: columns 0 to 2 of row 1 touch the left edge, columns 5 to 6
    // touch neither edge, and column 7 of row 3 touches the right edge.
    const std::vector<std::string> water = {"........", "www..ww.", "........", ".......w"};
    files->addFile("tests/falls.piblevel", levelBytes(8, 4, 0, 0, "", tileLayer(ground) + tileLayer(water)));
    HeadlessDriver& w = start(LevelID(1, 0, pibwren::levels::LEVEL_TEST, "tests/falls"));
    EXPECT_EQ(w.world->tileLayers.size(), 2u);
    // The two tile layers add four particle layers and two sprite layers, eight layers in all.
    EXPECT_EQ(w.world->layers.size(), 8u) << "two tile, four particle and two sprite layers";
    EXPECT_EQ(w.world->waterfalls.size(), 3u);
    std::map<std::string, s32> started;
    for (auto* t : qx::engine::particles::ParticleManager::getInstance()->getTriggers())
        ++started[t->getEventName()];
    // Three runs; the one touching the left edge has no left effect, the one touching the right none on the right.
    EXPECT_EQ(started["waterfall_left"], 2);
    EXPECT_EQ(started["waterfall_right"], 2);
}

} // namespace

namespace {

TEST_F(GameWorldTest, OnlyFourTileLayersMoveTheGroundLayers) {
    const std::vector<std::string> rows(4, "gggggggg");
    // The layer count and the ground layers expected. With 4 layers, the ground is the third and
    // fourth; with 2 or 5, the first and second.
    for (const auto& [count, ground, ground2] : {std::tuple{2, 0, 1}, {4, 2, 3}, {5, 0, 1}}) {
        SCOPED_TRACE(count);
        std::string layers;
        for (s32 i = 0; i < count; ++i)
            layers += tileLayer(rows);
        // Every layer is all ground, so any cell inside the level reads tile 1.
        files->addFile("tests/layers.piblevel", levelBytes(8, 4, 0, 0, "", layers));
        HeadlessDriver& d = start(LevelID(5, 0, pibwren::levels::LEVEL_TEST, "tests/layers"));
        EXPECT_EQ(d.world->groundLayerIndex, ground);
        EXPECT_EQ(d.world->groundLayerIndex2, ground2);
        // Pixel (40, 40) lies in cell (1, 1), a ground cell.
        EXPECT_EQ(d.world->groundTileAt(40, 40), 1);
        // A position left of the level reads 0.
        EXPECT_EQ(d.world->groundTileAt(-1, 40), 0);
        // x = 256 is just past the 8-cell level's last pixel.
        EXPECT_EQ(d.world->groundTileAt2(8 * 32, 0), 0) << "outside the level";
    }
}

} // namespace

namespace {

TEST_F(GameWorldTest, PibIsOnThePathUntilADirectionResetsIt) {
    HeadlessDriver& d = startPlaying(addLevel("floor", 20, 12, 3, 9, "object egg 0 0\n"));
    GameWorld& w = *d.world;
    ASSERT_TRUE(w.pathFinder && w.pathCursor && w.pathTracer);
    // Pib stands still in his cell: on a floor, with an egg left, facing front.
    for (s32 x = 0; x < 20; ++x)
        w.level->attributes->data[size_t(11 * 20 + x)] = 1;
    w.hero->setState(pibwren::sprites::PibSprite::STATE_STAND_FRONT);
    // Standing still, with no path found yet, Pib is not on a path.
    EXPECT_FALSE(w.pathDirectionAtPib());
    // A walking path along row 9 from his cell (3, 9) to (12, 9).
    ASSERT_TRUE(w.pathFinder->findWalkingPath(3, 9, 12, 9));
    EXPECT_TRUE(w.pathDirectionAtPib());
    d.step(1);
    // With no direction held, the path stays after a step.
    EXPECT_TRUE(w.pathDirectionAtPib()) << "kept while no direction is held";
    w.input.flags = pibwren::input::Left;
    // Holding left and updating the cursor drops the path.
    w.updatePathCursor();
    EXPECT_FALSE(w.pathDirectionAtPib());
    // No trail effect file is written here, so there is no trail to stop.
    EXPECT_FALSE(w.stopPathTrail()) << "no trail effect without its file";
}

} // namespace

