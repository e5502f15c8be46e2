// Cut-scenes drawn on OpenGL as the game draws them: the two black movie
// bars reach the screen's edges, the top one down to the configured share of
// the screen's height and the bottom one mirrored up from the last row, with
// the scene showing between them.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "pibwren/game/PathCursor.h"
#include "pibwren/utils/Config.h"
#include "tests/support/DriverLeaks.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;

namespace {

constexpr u32 BAR_ARGB = 0xFF000000u; // the shipped bars' colour

// The rows from first to last (inclusive) that are not wholly the bars' colour.
std::string rowsNotBar(const std::vector<u32>& px, s32 w, s32 first, s32 last) {
    std::ostringstream out;
    for (s32 y = first; y <= last; ++y)
        for (s32 x = 0; x < w; ++x)
            if (px[size_t(y) * size_t(w) + size_t(x)] != BAR_ARGB) {
                out << y << " ";
                break;
            }
    return out.str();
}

bool rowIsBar(const std::vector<u32>& px, s32 w, s32 y) { return rowsNotBar(px, w, y, y).empty(); }

TEST(MovieBarsTest, TheBarsReachTheScreensEdgesAtEachSize) {
    const struct {
        const char* source;
        s32 w, h;
        s32 barRows; // the whole rows each bar covers: the top bar rows 0 to barRows - 1
    } cases[] = {
        {"cutscenes/enter_forestfalls", 800, 600, 48},
        {"cutscenes/enter_testlab", 1280, 720, 57},
    };

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = std::string(QX_SOURCE_DIR) + "/data/maps/" + c.source;
        pibwren::levels::LevelID id;
        ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + std::string(c.source) + ".level", id));
        ASSERT_EQ(id.levelType, pibwren::levels::LEVEL_CUTSCENE);
        std::string text, compiled, error;
        ASSERT_TRUE(tools::readFile(path + ".level", text));
        ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
        services.placeLevel(id, compiled, path + "_shoebox.xml");

        HeadlessDriver driver(u32(c.w), u32(c.h), HeadlessDriver::SEED, true);
        if (!driver.usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
        // The inner edges lie at the configured share of the height from each side.
        const auto hive = pibwren::utils::getConfigHive();
        const f32 edge = hive->getReal(hive->getRealHandle("pib.cutscenes.movie_bars.height")) * f32(c.h);
        ASSERT_EQ(s32(std::floor(edge)), c.barRows) << "the shipped bar height changed";
        PathCursor::loadOffsets(services.folder() + "/");
        ASSERT_TRUE(driver.start(id));
        driver.drawFrames = false;
        ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PLAY, 600));
        driver.drawFrames = true;
        driver.step(2);

        std::vector<u32> px;
        ASSERT_TRUE(driver.readFrame(px));
        ASSERT_EQ(px.size(), size_t(c.w) * size_t(c.h));
        EXPECT_EQ(rowsNotBar(px, c.w, 0, c.barRows - 1), "") << "the top bar";
        EXPECT_EQ(rowsNotBar(px, c.w, c.h - c.barRows, c.h - 1), "") << "the bottom bar";
        // The scene shows from the row after each bar's inner edge.
        const s32 firstClear = s32(std::ceil(edge));
        EXPECT_FALSE(rowIsBar(px, c.w, firstClear)) << firstClear;
        EXPECT_FALSE(rowIsBar(px, c.w, c.h - 1 - firstClear)) << c.h - 1 - firstClear;
        EXPECT_FALSE(rowIsBar(px, c.w, c.h / 2)) << "the middle";
    }
}

} // namespace
