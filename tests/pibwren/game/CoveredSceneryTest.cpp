// A level drawn on OpenGL as the game draws it, at the highest visual
// effects: leaving out the scenery planes that later opaque planes cover
// leaves every pixel as it was, in play (where the sky plane behind the
// backdrop is left out) and in the zoomed-out overview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pibwren/game/PathCursor.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "tests/support/DriverLeaks.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
using qx::engine::scene2d::WorldScene;

namespace {

// Draws the world as it stands with the skipping off, then on: the two
// pictures and the planes left out.
struct Pair {
    std::vector<u32> off, on;
    size_t skipped = 0;
};

Pair drawBothWays(HeadlessDriver& driver) {
    Pair p;
    WorldScene::setSkipCoveredPlanes(false);
    driver.drawFrame();
    EXPECT_TRUE(driver.readFrame(p.off));
    WorldScene::setSkipCoveredPlanes(true);
    driver.drawFrame();
    EXPECT_TRUE(driver.readFrame(p.on));
    const auto& scenery = *driver.world->shoebox;
    p.skipped = scenery.background->getSkippedPlanes() + scenery.foreground->getSkippedPlanes();
    return p;
}

size_t differingPixels(const Pair& p) {
    if (p.off.size() != p.on.size()) return std::max(p.off.size(), p.on.size());
    size_t n = 0;
    for (size_t i = 0; i < p.off.size(); ++i) n += p.off[i] != p.on[i];
    return n;
}

TEST(CoveredSceneryTest, LeavingOutCoveredPlanesChangesNoPixel) {
    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    const std::string source = "CreepyCastle/07_CreepyCastle.level";
    pibwren::levels::LevelID id;
    ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + source, id));
    std::string text, compiled, error;
    const std::string folder = std::string(QX_SOURCE_DIR) + "/data/maps/";
    ASSERT_TRUE(tools::readFile(folder + source, text));
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
    services.placeLevel(id, compiled, folder + "CreepyCastle/07_CreepyCastle_shoebox.xml");

    HeadlessDriver driver(880, 660, HeadlessDriver::SEED, true);
    if (!driver.usesOpenGL())
        GTEST_SKIP() << "no OpenGL context can be made here";
    pibwren::progress::getProgressStore()->visualEffectsLevel = 3;
    pibwren::main::setupPostProcessing();
    PathCursor::loadOffsets(services.folder() + "/");
    driver.drawFrames = false;
    ASSERT_TRUE(driver.startInPlay(id));
    driver.step(30);

    // The game's frame draws without the depth buffer; the driver's own keeps it on.
    for (const bool depth : {false, true}) {
        SCOPED_TRACE(depth ? "depth buffer on" : "depth buffer off");
        qx::engine::renderer::Renderer::getInstance()->setDepthBufferEnabled(depth);
        const Pair playing = drawBothWays(driver);
        EXPECT_GE(playing.skipped, 1u) << "the sky plane is covered in play";
        EXPECT_EQ(differingPixels(playing), 0u) << "in play";
    }

    GameWorld& world = *driver.world;
    if (world.zoomAllowed) {
        world.setState(GameWorld::STATE_ZOOM_OUT);
        ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_ZOOMED_OUT, 600));
        EXPECT_EQ(differingPixels(drawBothWays(driver)), 0u) << "zoomed out";
    }
    WorldScene::setSkipCoveredPlanes(true);
}

} // namespace
