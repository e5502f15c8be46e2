// One level of each world drawn on OpenGL as the game draws it, at the window
// sizes the game is played at: the level's scenery covers the whole view, so
// the window's clear colour shows nowhere, with the view at the level's top
// left, scrolled to its far corner or zoomed out over the whole level.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "pibwren/game/PathCursor.h"
#include "qx/engine/renderer/Renderer.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"
#include "tests/support/DriverLeaks.h"

using namespace pibwren::game;
namespace fs = std::filesystem;

namespace {

const fs::path SCENERY_LEVELS = fs::path(QX_SOURCE_DIR) / "data" / "maps";
// Drawn where the view is not covered: a colour no scenery uses.
const qx::engine::renderer::ColorRGBA CLEAR_MARKER(255, 0, 255, 255);
constexpr u32 CLEAR_MARKER_ARGB = 0xFFFF00FFu;

// Where the picture shows the clear colour: the count of such pixels and the
// rows and columns that are nothing else (a band).
std::string clearColourShown(const std::vector<u32>& px, s32 w, s32 h) {
    s32 count = 0, fullRows = 0, fullColumns = 0;
    std::vector<s32> perColumn(size_t(w), 0);
    for (s32 y = 0; y < h; ++y) {
        s32 inRow = 0;
        for (s32 x = 0; x < w; ++x)
            if (px[size_t(y) * size_t(w) + size_t(x)] == CLEAR_MARKER_ARGB) {
                ++inRow;
                ++perColumn[size_t(x)];
            }
        count += inRow;
        fullRows += inRow == w;
    }
    for (s32 c : perColumn) fullColumns += c == h;
    if (count == 0) return "";
    std::ostringstream out;
    out << count << " pixels of the clear colour, " << fullRows << " whole rows, " << fullColumns << " whole columns";
    return out.str();
}

TEST(SceneryFillsViewTest, EachWorldsLevelCoversTheWholeViewAtTheGamesWindowSizes) {
    // Small levels (the view keeps them at its top left) and a tall one.
    const std::pair<const char*, const char*> cases[] = {
        {"ForestFalls/03_ForestFalls.level", "forest"},       {"ForestFalls_snow/03_ForestFalls.level", "winter"},
        {"CreepyCastle/01_CreepyCastle.level", "castle"},     {"SlimySewer/01_SlimySewer.level", "sewer"},
        {"BubbleBarrage/h2_BubbleBarrage.level", "bubble"}, {"TestLab/01_TestLab.level", "lab"},
    };
    const std::pair<s32, s32> sizes[] = {{880, 660}, {1280, 800}};

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    for (const auto& [source, label] : cases) {
        const fs::path path = SCENERY_LEVELS / source;
        pibwren::levels::LevelID id;
        ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + std::string(source), id)) << source;
        std::string text, compiled, error;
        ASSERT_TRUE(tools::readFile(path.string(), text)) << source;
        ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
        fs::path scenery = path;
        scenery.replace_extension();
        // The summer and winter forest open under one identity: each is placed in turn.
        services.placeLevel(id, compiled, scenery.string() + "_shoebox.xml");

        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::string(label) + " at " + std::to_string(w) + "x" + std::to_string(h));
            HeadlessDriver driver(u32(w), u32(h), HeadlessDriver::SEED, true);
            if (!driver.usesOpenGL())
                GTEST_SKIP() << "no OpenGL context can be made here";
            qx::engine::renderer::Renderer::getInstance()->setClearColor(CLEAR_MARKER);
            PathCursor::loadOffsets(services.folder() + "/");
            // As the game goes: the start zoom, the READY panel dismissed, play.
            // Only the frames before each look are drawn: the software
            // renderer's time goes to the pictures that are checked.
            driver.drawFrames = false;
            ASSERT_TRUE(driver.startInPlay(id));
            driver.drawFrames = true;
            driver.step(30);

            std::vector<u32> px;
            ASSERT_TRUE(driver.readFrame(px));
            ASSERT_EQ(px.size(), size_t(w) * size_t(h));
            EXPECT_EQ(clearColourShown(px, w, h), "") << "at the start";

            // The view at the level's far corner (where a level larger than the view lets it go).
            GameWorld& world = *driver.world;
            world.scrollReturnTimer = 100000;
            world.cameraTarget = {f32(world.levelWidthPx), f32(world.levelHeightPx)};
            world.clampCameraTarget();
            world.cameraPos = world.cameraTarget;
            driver.step(2);
            ASSERT_TRUE(driver.readFrame(px));
            EXPECT_EQ(clearColourShown(px, w, h), "") << "at the far corner";

            // The overview of a level larger than the view.
            if (world.zoomAllowed) {
                world.setState(GameWorld::STATE_ZOOM_OUT);
                driver.drawFrames = false;
                ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_ZOOMED_OUT, 600));
                driver.drawFrames = true;
                driver.step(2);
                ASSERT_TRUE(driver.readFrame(px));
                EXPECT_EQ(clearColourShown(px, w, h), "") << "zoomed out";
            }
        }
    }
}

} // namespace
