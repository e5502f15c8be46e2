// The tiles the world effect's mask holds, drawn on OpenGL as the game draws
// them at the highest visual effects against the frames of Medium, which
// has no screen effect: a castle candle's flame flickers while its holder
// and candle stay where Medium draws them, frame after frame; a forest
// fall shimmers enough to be seen in a still picture.
//
// With PIBWREN_PICTURE_DUMP naming a folder, each frame read is written there
// as "<level>_<effects level>_<n>.png".
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "pibwren/game/PathCursor.h"

#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Paths.h"
#include "pibwren/sprites/EggSprite.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/math/Random.h"
#include "qx/system/DateTime.h"
#include "tests/support/DriverLeaks.h"
#include "tests/support/ShippedLevel.h"
#include "tests/support/Pictures.h"
#include "tests/support/TileSheet.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;

namespace {

constexpr s32 WIDTH = 880, HEIGHT = 660;
constexpr s32 HIGH = 3, MEDIUM = 2;

struct Frames {
    std::vector<std::vector<u32>> pictures; // A8R8G8B8, rows top down
    std::vector<pibwren::levels::TileLayerDataPtr> layers;
    std::string tileset;
    s32 left = 0, top = 0; // the screen pixel of the level's top-left corner
};

u8 channel(u32 argb, s32 c) { return u8(argb >> (16 - 8 * c)); }

void dump(const std::string& name, const std::vector<u32>& argb) {
    const char* folder = std::getenv("PIBWREN_PICTURE_DUMP");
    if (!folder || !*folder)
        return;
    tools::art::Image image;
    image.width = WIDTH;
    image.height = HEIGHT;
    for (u32 p : argb)
        for (u32 shift : {16u, 8u, 0u, 24u})
            image.rgba.push_back(u8(p >> shift));
    EXPECT_TRUE(tools::writeFile(std::string(folder) + "/" + name + ".png", tools::art::encodePng(image))) << name;
}

class MaskedTilesFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.loaded()) << "build the data target";
        qx::test::fixSummerDay();
    }
    void TearDown() override { qx::system::DateTime::fixCurrentDateTime(nullptr); }

    // Plays the shipped level at that visual-effects level and reads a frame
    // `after` frames into play, then one at each further step.
    void draw(const char* source, s32 effects, s32 after, const std::vector<s32>& steps, Frames& frames) {
        pibwren::levels::LevelID id;
        qx::test::placeShippedLevel(services, source, id);
        if (HasFatalFailure())
            return;

        HeadlessDriver driver(WIDTH, HEIGHT, HeadlessDriver::SEED, true);
        if (!driver.usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
        pibwren::progress::getProgressStore()->visualEffectsLevel = effects;
        pibwren::main::setupPostProcessing();
        PathCursor::loadOffsets(services.folder() + "/");
        // The screen effects' clock, which the program's frame loop runs on.
        driver.afterFrame = [] { qx::engine::renderer::Renderer::getInstance()->update(1.0f / 60.0f); };
        // Every generator a frame draws from, as the driver seeds them at its start.
        qx::math::Random::getStatic().setSeed(HeadlessDriver::SEED);
        pibwren::sprites::EggSprite::getRandom().setSeed(HeadlessDriver::SEED);
        qx::engine::particles::getParticleRandom().setSeed(HeadlessDriver::SEED);
        driver.drawFrames = false;
        ASSERT_TRUE(driver.startInPlay(id));
        driver.step(after);
        driver.drawFrames = true;
        for (s32 step : steps) {
            driver.step(step);
            std::vector<u32> px;
            ASSERT_TRUE(driver.readFrame(px));
            ASSERT_EQ(px.size(), size_t(WIDTH) * HEIGHT);
            std::string name = source;
            std::replace(name.begin(), name.end(), '/', '_');
            dump(name + "_" + std::to_string(effects) + "_" + std::to_string(frames.pictures.size()), px);
            frames.pictures.push_back(std::move(px));
        }
        const qx::math::Vector3 topLeft = driver.world->screenToLevel(0, 0);
        const qx::math::Vector3 unit = driver.world->screenToLevel(1, 1);
        frames.left = s32(std::lround(-topLeft.x / (unit.x - topLeft.x)));
        frames.top = s32(std::lround(-topLeft.y / (unit.y - topLeft.y)));
        frames.layers = driver.world->level->tileLayers;
        frames.tileset = pibwren::gamelayers::TileLayer::seasonalTileset(frames.layers.back()->tileset,
                                                                         pibwren::utils::isWinterSeason());
    }

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services{QX_BINARY_DIR "/data"};
};

// The castle's grading of a Medium pixel, as its screen effect does it: a
// third of the way to a cold grey, darker towards the corners.
f32 graded(u32 argb, s32 c, s32 x, s32 y) {
    const f32 rgb[3] = {channel(argb, 0) / 255.0f, channel(argb, 1) / 255.0f, channel(argb, 2) / 255.0f};
    const f32 luminance = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
    const f32 cold[3] = {0.85f, 0.92f, 1.1f};
    const f32 u = (f32(x) + 0.5f) / WIDTH - 0.5f, v = (f32(y) + 0.5f) / HEIGHT - 0.5f;
    const f32 t = std::clamp((std::sqrt(u * u + v * v) * 1.41421f - 0.35f) / 0.65f, 0.0f, 1.0f);
    const f32 corner = 1.0f - 0.55f * t * t * (3.0f - 2.0f * t);
    return (rgb[c] + (luminance * cold[c] - rgb[c]) * 0.3f) * corner * 255.0f;
}

TEST_F(MaskedTilesFramesTest, CandleHoldersStayStillWhileTheFlamesFlicker) {
    const char* const castle = "CreepyCastle/07_CreepyCastle";
    Frames high, medium;
    ASSERT_NO_FATAL_FAILURE(draw(castle, HIGH, 30, {1, 12, 12}, high));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(draw(castle, MEDIUM, 30, {1}, medium));
    ASSERT_EQ(high.left, medium.left);
    ASSERT_EQ(high.top, medium.top);
    qx::test::TileSheet sheet;
    ASSERT_TRUE(sheet.load(QX_BINARY_DIR "/data/textures/" + high.tileset)) << high.tileset;

    // Every candle wholly on screen: its flame in layer 3, its holder in layer 2.
    const auto& flames = *high.layers[3];
    const auto& holders = *high.layers[2];
    s32 candles = 0, holderPixels = 0, flameMoved = 0;
    for (s32 row = 0; row < flames.height; ++row)
        for (s32 column = 0; column < flames.width; ++column) {
            const u8 flame = flames.get(column, row), holder = holders.get(column, row);
            const s32 t = flame - 1;
            if (flame == 0 || t % 32 < 9 || t % 32 > 18 || t / 32 < 5 || t / 32 > 7)
                continue;
            SCOPED_TRACE("candle at " + std::to_string(column) + ", " + std::to_string(row));
            ASSERT_EQ(holder, flame - 96) << "the holder lies under the flame";
            const s32 x0 = high.left + column * 32, y0 = high.top + row * 32;
            if (x0 < 0 || y0 < 0 || x0 + 32 > WIDTH || y0 + 32 > HEIGHT)
                continue;
            ++candles;
            const std::vector<u32> holderTile = sheet.cellPixels(holder - 1), flameTile = sheet.cellPixels(flame - 1);
            for (s32 y = 0; y < 32; ++y)
                for (s32 x = 0; x < 32; ++x) {
                    const size_t at = size_t(y0 + y) * WIDTH + size_t(x0 + x);
                    const u32 h = holderTile[size_t(y * 32 + x)], f = flameTile[size_t(y * 32 + x)];
                    if ((h >> 24) == 0xFF && (f >> 24) == 0) {
                        ++holderPixels;
                        for (const auto& picture : high.pictures)
                            ASSERT_EQ(picture[at], high.pictures[0][at]) << "holder pixel " << x << ", " << y << " moves";
                        for (s32 c = 0; c < 3; ++c)
                            ASSERT_NEAR(f32(channel(high.pictures[0][at], c)),
                                        graded(medium.pictures[0][at], c, x0 + x, y0 + y), 3.0f)
                                << "holder pixel " << x << ", " << y << " is not where Medium draws it";
                    } else if ((f >> 24) == 0xFF && (h >> 24) == 0) {
                        flameMoved += high.pictures[1][at] != high.pictures[0][at] ||
                                      high.pictures[2][at] != high.pictures[1][at];
                    }
                }
        }
    EXPECT_GE(candles, 2) << "candles in view";
    EXPECT_GT(holderPixels, candles * 20);
    EXPECT_GT(flameMoved, candles * 4) << "the flames flicker";
}

TEST_F(MaskedTilesFramesTest, FallsShimmerInAStillPicture) {
    const char* const forest = "ForestFalls/05_ForestFalls";
    Frames high, medium;
    ASSERT_NO_FATAL_FAILURE(draw(forest, HIGH, 30, {1}, high));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(draw(forest, MEDIUM, 30, {1}, medium));
    // The mean difference from Medium over the fall's pixels on screen.
    const auto& falls = *high.layers[3];
    f64 sum = 0;
    s64 count = 0;
    for (s32 row = 0; row < falls.height; ++row)
        for (s32 column = 0; column < falls.width; ++column) {
            if (falls.get(column, row) < 248)
                continue;
            for (s32 y = 0; y < 32; ++y)
                for (s32 x = 0; x < 32; ++x) {
                    const s32 sx = high.left + column * 32 + x, sy = high.top + row * 32 + y;
                    if (sx < 0 || sy < 0 || sx >= WIDTH || sy >= HEIGHT)
                        continue;
                    const size_t at = size_t(sy) * WIDTH + size_t(sx);
                    for (s32 c = 0; c < 3; ++c)
                        sum += std::abs(s32(channel(high.pictures[0][at], c)) - s32(channel(medium.pictures[0][at], c)));
                    count += 3;
                }
        }
    ASSERT_GT(count, 3 * 32 * 32 * 4) << "a fall in view";
    // Below one level of 255 when the mask held the see-through water.
    EXPECT_GT(sum / f64(count), 2.5) << "levels of 255 on average";
}

} // namespace
