#pragma once
// A shipped level of the built data folder in play on OpenGL (offscreen) as
// the program shows it: the game's own services, its back buffer for a
// window or a full screen, its visual effects level applied through its own
// set-up, the depth buffer off as its frame has it, and play begun from the
// egg cam with Pib left standing until the camera has come to rest. Each
// frame runs the update, the drawing and the present, then waits for the
// driver to finish, and counts the driver's fragment-shader runs.
//
// The level is played as the menus start it (its own scenery, the item bar
// of a fresh profile), or as a test level, as the program's command line
// starts one from the same file ("testlevel"; the test levels' scenery of
// its world, every item the level gives and no other). Summer is fixed for
// its life, so the first world's levels are the same in every season.
//
//   qx::test::LevelOnScreen level(QX_BINARY_DIR "/data", qx::test::SHOWN_LEVELS[1], 880, 660,
//                                 qx::test::EFFECTS_HIGH, qx::test::LevelOnScreen::STANDARD);
//   if (!level.error.empty()) skip;
//   level.frame(); // level.lastFragments, level.lastSeconds
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/levels/LevelID.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/main/GameMain.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "qx/app/AppSettings.h"
#include "qx/app/FrameRenderer.h"
#include "qx/compression/Compression.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/system/DateTime.h"
#include "tests/support/FragmentCounter.h"
#include "tests/support/Pictures.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

namespace qx::test {

// A standard level by its source below data/maps, without the suffix.
struct ShownLevel {
    const char* name; // without spaces, for benchmark names
    const char* source;
};

// One level of each world, and a second forest one (its hall's fall is in
// view where Pib starts).
inline constexpr ShownLevel SHOWN_LEVELS[] = {
    {"TestLab3", "TestLab/03_TestLab"},           {"ForestFalls5", "ForestFalls/05_ForestFalls"},
    {"SlimySewer7", "SlimySewer/07_SlimySewer"},  {"CreepyCastle7", "CreepyCastle/07_CreepyCastle"},
    {"BubbleBarrage7", "BubbleBarrage/07_BubbleBarrage"}, {"ForestFalls6", "ForestFalls/06_ForestFalls"},
};

// The visual effects levels of the options menu.
inline constexpr s32 EFFECTS_MEDIUM = 2, EFFECTS_HIGH = 3;

// The game's back buffer: its window, or a full screen on a display of the
// size given (played in a window of the back buffer's size, which stands
// for the display a full-screen window covers). A back buffer larger than
// the game's largest render size is filled by stretching a smaller picture.
inline qx::app::Size gameBackBuffer(bool fullscreen, s32 displayWidth = 1920, s32 displayHeight = 1080) {
    const qx::app::WindowSettings window = pibwren::main::gameSettings().window;
    return fullscreen ? qx::app::clampWindowSize(window, displayWidth, displayHeight)
                      : qx::app::Size{window.windowedWidth, window.windowedHeight};
}

class LevelOnScreen {
public:
    // Frames run after play begins, before any is counted: the camera comes
    // to rest on Pib (updated only, which is quicker), then the last few
    // drawn, so what the first drawing makes is made.
    static constexpr s32 SETTLE_FRAMES = 120, DRAWN_BEFORE = 10;

    enum Kind { STANDARD, TEST };

    LevelOnScreen(const std::string& dataFolder, const ShownLevel& shown, s32 width, s32 height, s32 effectsLevel,
                  Kind kind) {
        fixSummerDay();
        services = std::make_unique<tools::level::LevelPlayServices>(dataFolder);
        if (!services->loaded()) {
            error = "no data folder at " + dataFolder + " (build the data target)";
            return;
        }
        pibwren::levels::LevelID id;
        if (!tools::level::levelIdFromPath(std::string("maps/") + shown.source, id)) {
            error = std::string(shown.source) + " is no level the game opens";
            return;
        }
        if (kind == TEST) {
            // A test level is read as stored: the shipped file expanded.
            const std::string shipped = services->files().contents(pibwren::levels::getLevelPath(id) + ".piblevel");
            std::vector<u8> stored;
            if (qx::compression::uncompressToBuffer(shipped.data(), shipped.size(),
                                                    pibwren::levels::PibLevel::MAX_FILE_SIZE,
                                                    stored) != qx::compression::Result::Ok) {
                error = std::string(shown.source) + " cannot be expanded";
                return;
            }
            const std::string source = shown.source;
            id = pibwren::levels::LevelID(id.world, 0, pibwren::levels::LEVEL_TEST,
                                          "testlevels/" + source.substr(source.rfind('/') + 1));
            services->files().addFile(id.path + ".piblevel", stored);
        }
        // The renderer exists before the device, as in the program, and
        // renders at most at the game's largest size.
        qx::engine::renderer::Renderer::createInstance(false, false);
        const qx::app::WindowSettings window = pibwren::main::gameSettings().window;
        qx::app::frame_renderer::setMaxRenderSize(window.maxRenderWidth, window.maxRenderHeight);
        driver = std::make_unique<pibwren::game::HeadlessDriver>(u32(width), u32(height),
                                                                 pibwren::game::HeadlessDriver::SEED, true);
        if (!driver->usesOpenGL()) {
            noOpenGL = true;
            error = "no OpenGL device here";
            return;
        }
        // As the options menu applies a level.
        pibwren::progress::getProgressStore()->visualEffectsLevel = effectsLevel;
        pibwren::main::setupPostProcessing();
        qx::engine::renderer::Renderer::getInstance()->setDepthBufferEnabled(false);
        counter = std::make_unique<FragmentCounter>();

        pibwren::game::PathCursor::loadOffsets(dataFolder + "/");
        driver->drawFrames = false;
        if (!driver->start(id)) {
            error = std::string(shown.source) + " does not start";
            return;
        }
        driver->world->setState(pibwren::game::GameWorld::STATE_EGG_CAM);
        driver->tap(&pibwren::game::HeadlessDriver::Held::menuAction);
        if (!driver->stepUntilState(pibwren::game::GameWorld::STATE_PLAY, 600)) {
            error = "play does not begin";
            return;
        }
        driver->step(SETTLE_FRAMES);
        driver->drawFrames = true;
        driver->step(DRAWN_BEFORE);
        if (!inPlay())
            error = "the level left play while Pib stood";
    }
    ~LevelOnScreen() {
        counter.reset();
        driver.reset();
        services.reset();
        qx::system::DateTime::fixCurrentDateTime(nullptr);
    }
    LevelOnScreen(const LevelOnScreen&) = delete;
    LevelOnScreen& operator=(const LevelOnScreen&) = delete;

    // One frame, finished by the driver; false when it was not drawn.
    bool frame() {
        const s32 drawn = driver->framesDrawn;
        const auto start = std::chrono::steady_clock::now();
        counter->begin();
        driver->step(1);
        counter->end();
        glFinish();
        lastSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        lastFragments = counter->result();
        return driver->framesDrawn == drawn + 1;
    }

    bool inPlay() const { return driver->inGame && driver->world->state == pibwren::game::GameWorld::STATE_PLAY; }
    bool countsFragments() const { return counter && counter->supported(); }

    std::string error; // empty when the level is in play
    bool noOpenGL = false; // the error: no OpenGL device can be made here
    std::unique_ptr<tools::level::LevelPlayServices> services;
    std::unique_ptr<pibwren::game::HeadlessDriver> driver;
    std::unique_ptr<FragmentCounter> counter;
    double lastSeconds = 0.0; // the last frame's time, its present and the driver's work included
    u64 lastFragments = 0;    // its fragment-shader runs (0 without the statistics)
};

} // namespace qx::test
