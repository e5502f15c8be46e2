// The Forest Falls entry cut-scene drawn on OpenGL as the game draws it: the
// ledge below Pib gives way as he falls towards it, and the grass tuft that
// stood on it goes with it instead of hanging on in the air where it was.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "pibwren/game/PathCursor.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/utils/Paths.h"
#include "tests/support/DriverLeaks.h"
#include "tests/support/ShippedLevel.h"
#include "tests/support/TileSheet.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;

namespace {

constexpr s32 TUFT_COLUMN = 11, TUFT_ROW = 9; // above the ledge's right end, in the front layer
constexpr s32 LEDGE_ROW = 10, LEDGE_FIRST = 8, LEDGE_LAST = 11;
constexpr s32 LEDGE_LAYER = 2; // the ground layer, which holds the floor tops

// How many of the tuft's opaque pixels the frame shows at the tuft's cell,
// each where its tile puts it (the tile layers draw their sheet 1:1), the
// cell seen through the camera of the last frame. In the winter season the
// falling snow hides a few of them.
s32 tuftPixelsShown(const HeadlessDriver& driver, const std::vector<u32>& tile, const std::vector<u32>& px, s32 w,
                    s32 h) {
    const qx::math::Vector3 topLeft = driver.world->screenToLevel(0, 0);
    const qx::math::Vector3 unit = driver.world->screenToLevel(1, 1);
    const s32 left = s32(std::lround((f32(TUFT_COLUMN * GameWorld::CELL) - topLeft.x) / (unit.x - topLeft.x)));
    const s32 top = s32(std::lround((f32(TUFT_ROW * GameWorld::CELL) - topLeft.y) / (unit.y - topLeft.y)));
    s32 shown = 0;
    for (s32 y = 0; y < GameWorld::CELL; ++y)
        for (s32 x = 0; x < GameWorld::CELL; ++x) {
            const u32 argb = tile[size_t(y * GameWorld::CELL + x)];
            const s32 sx = left + x, sy = top + y;
            if ((argb >> 24) == 0xFF && sx >= 0 && sx < w && sy >= 0 && sy < h)
                shown += px[size_t(sy) * size_t(w) + size_t(sx)] == argb;
        }
    return shown;
}

TEST(CutSceneLedgeTest, TheTuftOnTheForestLedgeGoesWithTheLedge) {
    const char* source = "cutscenes/enter_forestfalls";
    const std::pair<s32, s32> sizes[] = {{1280, 720}, {1920, 1080}};

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    pibwren::levels::LevelID id;
    qx::test::placeShippedLevel(services, source, id);
    if (HasFatalFailure())
        return;

    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        HeadlessDriver driver(u32(w), u32(h), HeadlessDriver::SEED, true);
        if (!driver.usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
        PathCursor::loadOffsets(services.folder() + "/");
        ASSERT_TRUE(driver.start(id));
        // Only the looked-at frames are drawn: the software renderer's time
        // goes to the pictures that are checked.
        driver.drawFrames = false;
        ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PLAY, 600));
        GameWorld& world = *driver.world;
        const auto& layers = world.level->tileLayers;
        const auto ledgeStands = [&] {
            for (s32 column = LEDGE_FIRST; column <= LEDGE_LAST; ++column)
                if (layers[LEDGE_LAYER]->get(column, LEDGE_ROW) == 0)
                    return false;
            return true;
        };
        ASSERT_TRUE(ledgeStands());

        // The tuft's picture, from the sheet the front layer draws in this season.
        const u8 tuft = layers.back()->get(TUFT_COLUMN, TUFT_ROW);
        ASSERT_NE(tuft, 0) << "no tuft on the ledge";
        const std::string sheetName =
            pibwren::gamelayers::TileLayer::seasonalTileset(layers.back()->tileset, pibwren::utils::isWinterSeason());
        qx::test::TileSheet sheet;
        ASSERT_TRUE(sheet.load(QX_BINARY_DIR "/data/textures/" + sheetName)) << sheetName;
        const std::vector<u32> tile = sheet.cellPixels(tuft - 1);
        const auto opaque = std::count_if(tile.begin(), tile.end(), [](u32 argb) { return (argb >> 24) == 0xFF; });
        ASSERT_GT(opaque, 20) << "the tuft's tile is nearly empty";

        // Pib falls towards the ledge, the tuft stands on it.
        driver.drawFrames = true;
        driver.step(2);
        std::vector<u32> px;
        ASSERT_TRUE(driver.readFrame(px));
        ASSERT_EQ(px.size(), size_t(w) * size_t(h));
        EXPECT_GT(tuftPixelsShown(driver, tile, px, w, h), opaque / 2) << "before the ledge gives way";

        // The ledge gives way under Pib, all of it at once.
        driver.drawFrames = false;
        for (s32 frames = 0; ledgeStands() && frames < 1800 && driver.inGame; ++frames)
            driver.step(1);
        for (s32 column = LEDGE_FIRST; column <= LEDGE_LAST; ++column)
            EXPECT_EQ(layers[LEDGE_LAYER]->get(column, LEDGE_ROW), 0) << column;
        driver.drawFrames = true;
        driver.step(2);
        ASSERT_TRUE(driver.readFrame(px));
        EXPECT_LT(tuftPixelsShown(driver, tile, px, w, h), opaque / 10) << "after the ledge gave way";
    }
}

} // namespace
