// Fixed frames of the game drawn on OpenGL through its own set-up and read
// from the window after the present, as the player sees them: fixed steps,
// seeds, date and time, so each comes out the same every time it is drawn.
// The drawing work that is left out where it cannot show (allowDrawingCuts)
// must not change one pixel of any of them: the frames are drawn with that
// work done in full and with it left out, and compared.
//
// With PIBWREN_PICTURE_DUMP naming a folder, each frame is written there as
// "<name>.png" (as drawn with the cuts on, the game's way).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "pibwren/effects/WorldEffect.h"
#include "qx/app/FrameRenderer.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/menu/MenuImages.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/sprites/EggSprite.h"
#include "platform/gfx/Device.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/renderer/pp/RenderTarget.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "qx/math/Random.h"
#include "qx/system/DateTime.h"
#include "tests/support/DriverLeaks.h"
#include "tests/support/Pictures.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;

namespace {

// Switches the drawing shortcuts on or off: the present straight into the
// window, scenery planes hidden behind opaque ones, the world effect's noise
// run only around the tiles drawn into its mask (none for an empty mask).
// The device's part is taken by each device made after (applyDeviceCut).
bool gDeviceCut = true;
void allowDrawingCuts(bool on) {
    pibwren::effects::MaskedWorldEffect::setSkipNoiseWhereMaskClear(on);
    qx::engine::scene2d::WorldScene::setSkipCoveredPlanes(on);
    gDeviceCut = on;
}
void applyDeviceCut() {
    platform::gfx::currentDevice()->setDrawStraightToWindow(gDeviceCut);
}

// The display of the off-screen video driver, which a full-screen window covers.
constexpr u32 DISPLAY_WIDTH = 1024, DISPLAY_HEIGHT = 768;

enum class View {
    PLAY,     // in play, the view where the level starts it
    OVERVIEW, // zoomed out over the whole level
    MENU,     // the pause menu over the level, its blur faded in
    // scrolling to the right (the scroll keys held), the camera moving by
    // fractions of a pixel between the frames
    SCROLL,
};
// What the forest's and the castle's effect mask holds in the frame.
enum class Mask { UNCHECKED, DRAWN, EMPTY };

// Tiles of the effect's mask laid into the last tile layer of a shipped
// level, over the empty cells of a rectangle: value first + column % count.
struct MaskTiles {
    s32 left, top, right, bottom; // cells, right and bottom excluded
    u8 first, count;
};

struct Frame {
    const char* name;
    const char* source; // below data/maps
    s32 effects;        // visual effects: 1 Low, 2 Medium, 3 High
    View view;
    Mask mask;
    // The picture; full screen it lies on the whole display, with bars
    // beside it where their shapes differ.
    u32 width = 880, height = 660;
    bool fullScreen = false;
    bool winter = false; // the date in the forest's winter season, else in summer
    // Laid into a copy of the level, which opens as a test level (with the
    // world's test-level scenery).
    std::vector<MaskTiles> tiles = {};
    // The largest picture drawn before it is stretched over the back buffer
    // (0: no limit), as the game limits it on large displays.
    s32 maxRenderWidth = 0, maxRenderHeight = 0;
};

using qx::test::Picture;

// How two pictures differ: "" when they are equal.
std::string difference(const Picture& off, const Picture& on) {
    std::ostringstream out;
    if (off.width != on.width || off.height != on.height || off.argb.size() != on.argb.size()) {
        out << "the window is " << off.width << "x" << off.height << " with the cuts off, " << on.width << "x"
            << on.height << " with them on";
        return out.str();
    }
    size_t count = 0, first = 0;
    for (size_t i = 0; i < off.argb.size(); ++i)
        if (off.argb[i] != on.argb[i] && count++ == 0)
            first = i;
    if (count == 0)
        return "";
    out << count << " pixels differ, the first at (" << first % off.width << ", " << first / off.width << "): "
        << std::hex << "0x" << off.argb[first] << " with the cuts off, 0x" << on.argb[first] << " with them on";
    return out.str();
}

// The share of the picture's most common colour: near one when it shows
// little more than a clear.
double plainShare(const Picture& picture) {
    std::unordered_map<u32, size_t> counts;
    size_t most = 0;
    for (u32 p : picture.argb)
        most = std::max(most, ++counts[p]);
    return picture.argb.empty() ? 1.0 : double(most) / double(picture.argb.size());
}

// As the options menu's visual effects button does.
void setEffectsLevel(s32 level) {
    pibwren::progress::getProgressStore()->visualEffectsLevel = level;
    pibwren::main::setupPostProcessing();
}

// Every generator a frame draws from, as the driver seeds them at its start,
// and the particles' own.
void seedGenerators() {
    qx::math::Random::getStatic().setSeed(HeadlessDriver::SEED);
    pibwren::sprites::EggSprite::getRandom().setSeed(HeadlessDriver::SEED);
    qx::engine::particles::getParticleRandom().setSeed(HeadlessDriver::SEED);
}

void fixDate(bool winter) {
    qx::system::DateTime date;
    date.setYear(2026);
    date.setMonth(winter ? 12 : 6);
    date.setDay(15);
    date.setHour(12);
    qx::system::DateTime::fixCurrentDateTime(&date);
}

class FixedFramesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.loaded()) << "build the data target"; }
    void TearDown() override {
        qx::system::DateTime::fixCurrentDateTime(nullptr);
        allowDrawingCuts(true);
    }

    // Places the frame's level where the game opens it on the date fixed
    // now: the shipped one, or a copy with mask tiles laid in under a test
    // level's name (stored as test levels are, not compressed).
    void place(const Frame& frame, pibwren::levels::LevelID& id) {
        const std::string source = frame.source;
        const std::string path = std::string(QX_SOURCE_DIR) + "/data/maps/" + source;
        ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + source, id)) << source;
        std::string text, bytes, error;
        ASSERT_TRUE(tools::readFile(path, text)) << source;
        if (frame.tiles.empty()) {
            ASSERT_TRUE(tools::level::compileLevel(text, bytes, error)) << error;
        } else {
            tools::level::LevelFile level;
            ASSERT_TRUE(tools::level::parseText(text, level, error)) << error;
            ASSERT_FALSE(level.layers.empty());
            std::vector<u8>& last = level.layers.back().tiles;
            for (const MaskTiles& t : frame.tiles)
                for (s32 y = t.top; y < t.bottom; ++y)
                    for (s32 x = t.left; x < t.right; ++x) {
                        u8& cell = last.at(size_t(y) * level.width + size_t(x));
                        if (cell == 0)
                            cell = u8(t.first + x % t.count);
                    }
            bytes = tools::level::encode(level);
            id = pibwren::levels::LevelID(id.world, 0, pibwren::levels::LEVEL_TEST,
                                          std::string("tests/frame_") + frame.name);
        }
        services.placeLevel(id, bytes, path.substr(0, path.size() - std::string(".level").size()) + "_shoebox.xml");
    }

    // The driver frames of one kind share: a window of the picture's size,
    // or a window made at the display's size and switched to full screen
    // (the off-screen driver's drawable keeps the size it is made with).
    void makeDriver(const Frame& frame) {
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(frame.fullScreen ? DISPLAY_WIDTH : frame.width,
                                                  frame.fullScreen ? DISPLAY_HEIGHT : frame.height,
                                                  HeadlessDriver::SEED, true);
        if (!driver->usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
        applyDeviceCut();
        // As the program has them once its window is open.
        pibwren::menu::loadMenuImages();
        if (frame.fullScreen) {
            ASSERT_TRUE(platform::gfx::currentDevice()->setFullscreen(true));
        }
    }

    // Starts the frame's level, goes to its view, draws two frames and
    // reads the window after the second one's present. The mask is checked
    // only with the cuts off: it tells what the frame shows.
    void draw(const Frame& frame, bool checkMask, Picture& picture) {
        platform::gfx::Device& device = *platform::gfx::currentDevice();
        qx::app::frame_renderer::setMaxRenderSize(frame.maxRenderWidth, frame.maxRenderHeight);
        if (frame.fullScreen) {
            ASSERT_TRUE(device.resizeBackBuffer(frame.width, frame.height));
        }
        fixDate(frame.winter);
        pibwren::levels::LevelID id;
        ASSERT_NO_FATAL_FAILURE(place(frame, id));
        setEffectsLevel(frame.effects);
        PathCursor::loadOffsets(services.folder() + "/");
        seedGenerators();

        // As the game goes: the start zoom, the READY panel dismissed, play;
        // only the frames that are read are drawn.
        const s32 drawn = driver->framesDrawn;
        driver->drawFrames = false;
        ASSERT_TRUE(driver->startInPlay(id));
        driver->step(30);
        GameWorld& world = *driver->world;
        switch (frame.view) {
        case View::PLAY: break;
        case View::OVERVIEW:
            ASSERT_TRUE(world.zoomAllowed) << "the level is larger than the screen";
            world.setState(GameWorld::STATE_ZOOM_OUT);
            ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_ZOOMED_OUT, 600));
            break;
        case View::MENU:
            driver->tap(&HeadlessDriver::Held::menuOpen);
            ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_PAUSED, 60));
            for (s32 i = 0; i < 300 && (world.blurStrength < 70 || world.hudAlpha > 0.0f ||
                                        !world.inGameMenus->pauseMenu->isSettled());
                 ++i)
                driver->step(1);
            ASSERT_EQ(world.blurStrength, 70) << "the blur fades in";
            ASSERT_TRUE(world.inGameMenus->pauseMenu->isSettled()) << "the menu slides in";
            break;
        case View::SCROLL:
            driver->held.scrollModifier = driver->held.scrollRight = true;
            driver->step(20);
            break;
        }
        // Behind the menu the second frame draws the blurred picture kept by the first.
        driver->drawFrames = true;
        const qx::math::Vector2 camera = world.cameraPos;
        driver->step(2);
        driver->held = {};
        ASSERT_EQ(driver->framesDrawn, drawn + 2);
        if (frame.view == View::SCROLL) {
            EXPECT_GT(world.cameraPos.x, camera.x) << "the camera moves";
            EXPECT_NE(world.cameraPos.x, std::floor(world.cameraPos.x)) << "between pixels";
        }
        ASSERT_TRUE(device.readWindowPixels(picture.argb, picture.width, picture.height));
        ASSERT_EQ(picture.argb.size(), size_t(picture.width) * picture.height);
        if (frame.fullScreen) {
            ASSERT_EQ(picture.width, DISPLAY_WIDTH);
            ASSERT_EQ(picture.height, DISPLAY_HEIGHT);
            // A picture wider than the display's shape: bars above and below.
            const bool bars = u64(frame.width) * DISPLAY_HEIGHT > u64(frame.height) * DISPLAY_WIDTH;
            const auto rowBlack = [&](u32 y) {
                return std::all_of(picture.argb.begin() + ptrdiff_t(y * picture.width),
                                   picture.argb.begin() + ptrdiff_t((y + 1) * picture.width),
                                   [](u32 p) { return p == 0xFF000000u; });
            };
            EXPECT_EQ(rowBlack(0) && rowBlack(picture.height - 1), bars) << "bars show";
        }

        if (!checkMask || frame.mask == Mask::UNCHECKED)
            return;
        const auto* masked = dynamic_cast<const pibwren::effects::MaskedWorldEffect*>(world.worldEffect.get());
        ASSERT_NE(masked, nullptr) << "the world's effect has a mask";
        std::vector<u32> mask;
        ASSERT_TRUE(device.readPixels(masked->getMaskTarget()->getColorSurface(), mask));
        const size_t covered = size_t(std::count_if(mask.begin(), mask.end(), [](u32 p) { return (p >> 24) != 0; }));
        if (frame.mask == Mask::EMPTY)
            EXPECT_EQ(covered, 0u) << "nothing is drawn into the mask";
        else
            EXPECT_TRUE(covered > 0 && covered < mask.size()) << covered << " of " << mask.size() << " mask pixels";
    }

    // Every frame in order, one driver for the window's and one for the full screen's.
    void drawAll(const std::vector<Frame>& frames, bool cuts, std::vector<Picture>& pictures) {
        allowDrawingCuts(cuts);
        pictures.assign(frames.size(), {});
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(frames[i].name);
            if (!driver || i == 0 || frames[i].fullScreen != frames[i - 1].fullScreen) {
                ASSERT_NO_FATAL_FAILURE(makeDriver(frames[i]));
            }
            if (IsSkipped())
                return;
            ASSERT_NO_FATAL_FAILURE(draw(frames[i], !cuts, pictures[i]));
        }
        driver.reset();
    }

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services{QX_BINARY_DIR "/data"};
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(FixedFramesTest, EveryFrameIsTheSameWithTheDrawingCutsOffAndOn) {
    // The shipped castle and forest levels draw their candles and falls into
    // the effect's mask; the "_mask" frames lay more masked tiles over the
    // lava and the water in view, and the "_plain" ones show levels without
    // any, whose mask stays empty.
    const std::vector<MaskTiles> castleMask = {{14, 13, 31, 14, 170, 10}, {6, 11, 8, 12, 248, 2}};
    const std::vector<MaskTiles> forestMask = {{14, 12, 16, 14, 248, 2}};
    const char* const castle = "CreepyCastle/07_CreepyCastle.level";
    const char* const forest = "ForestFalls/05_ForestFalls.level";
    const char* const forest6 = "ForestFalls/06_ForestFalls.level";
    const std::vector<Frame> frames = {
        {"castle_high_mask", castle, 3, View::PLAY, Mask::DRAWN, 880, 660, false, false, castleMask},
        {"castle_high", castle, 3, View::PLAY, Mask::DRAWN},
        {"castle_high_plain", "bonus/CreepyCastle/02.level", 3, View::PLAY, Mask::EMPTY},
        {"castle_medium", castle, 2, View::PLAY, Mask::UNCHECKED},
        {"forest_low", forest, 1, View::PLAY, Mask::UNCHECKED},
        // Zoomed out, the scenery's farthest plane shows above the nearer ones that cover it in play.
        {"castle_overview", "CreepyCastle/10_CreepyCastle.level", 3, View::OVERVIEW, Mask::DRAWN},
        {"forest_high_mask", forest, 3, View::PLAY, Mask::DRAWN, 880, 660, false, false, forestMask},
        {"forest_high", forest, 3, View::PLAY, Mask::DRAWN},
        {"forest_high_plain", "ForestFalls/04_ForestFalls.level", 3, View::PLAY, Mask::EMPTY},
        // The noise runs only around the falls and candles in view: standing
        // and with the camera moving.
        {"forest_high_scroll", forest, 3, View::SCROLL, Mask::DRAWN},
        {"forest6_high", forest6, 3, View::PLAY, Mask::DRAWN},
        {"forest6_high_scroll", forest6, 3, View::SCROLL, Mask::DRAWN},
        {"castle_high_scroll", castle, 3, View::SCROLL, Mask::DRAWN},
        {"forest_overview", forest, 3, View::OVERVIEW, Mask::DRAWN},
        {"forest_winter_high", "ForestFalls_snow/05_ForestFalls.level", 3, View::PLAY, Mask::DRAWN, 880, 660, false,
         true},
        {"lab_high", "TestLab/03_TestLab.level", 3, View::PLAY, Mask::EMPTY},
        {"sewer_high", "SlimySewer/07_SlimySewer.level", 3, View::PLAY, Mask::UNCHECKED},
        {"bubble_high", "BubbleBarrage/07_BubbleBarrage.level", 3, View::PLAY, Mask::UNCHECKED},
        {"forest_menu", forest, 3, View::MENU, Mask::UNCHECKED},
        // The picture drawn as it is between the bars, stretched, and drawn
        // smaller than the display and stretched over it before the present.
        {"castle_full_screen", castle, 3, View::PLAY, Mask::UNCHECKED, 1024, 640, true},
        {"forest_full_screen_scaled", forest, 3, View::PLAY, Mask::UNCHECKED, 880, 550, true},
        {"castle_full_screen_limited", castle, 3, View::PLAY, Mask::UNCHECKED, DISPLAY_WIDTH, DISPLAY_HEIGHT, true,
         false, {}, 800, 600},
    };

    std::vector<Picture> off, on;
    ASSERT_NO_FATAL_FAILURE(drawAll(frames, false, off));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(drawAll(frames, true, on));

    const char* dump = std::getenv("PIBWREN_PICTURE_DUMP");
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string name = frames[i].name;
        EXPECT_EQ(difference(off[i], on[i]), "") << name;
        EXPECT_LT(plainShare(on[i]), 0.8) << name << ": the level is drawn";
        if (dump && *dump) {
            EXPECT_TRUE(qx::test::writePng(std::string(dump) + "/" + name + ".png", on[i])) << name;
            if (off[i].argb != on[i].argb) {
                EXPECT_TRUE(qx::test::writePng(std::string(dump) + "/" + name + "_cuts_off.png", off[i])) << name;
            }
        }
    }
}

} // namespace
