// The pause menu over a level drawn on OpenGL with the post-processor on, as
// at the highest visual effects: once the blur behind the menu has faded in,
// the blurred level is drawn again from the kept picture rather than the
// level being drawn and blurred anew every frame, and it looks the same.
#include <gtest/gtest.h>

#include "pibwren/effects/WorldEffect.h"
#include "pibwren/game/PathCursor.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "tests/support/DriverLeaks.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
namespace pp = qx::engine::renderer::pp;

namespace {

TEST(MenuBlurTest, ThePauseMenuKeepsTheBlurredLevelOnceFadedIn) {
    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services(QX_BINARY_DIR "/data");
    ASSERT_TRUE(services.loaded()) << "build the data target";
    const std::string source = "ForestFalls/01_ForestFalls.level";
    pibwren::levels::LevelID id;
    ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + source, id));
    std::string text, compiled, error;
    ASSERT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/data/maps/" + source, text));
    ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
    services.placeLevel(id, compiled, std::string(QX_SOURCE_DIR) + "/data/maps/ForestFalls/01_ForestFalls_shoebox.xml");

    HeadlessDriver driver(880, 660, HeadlessDriver::SEED, true);
    if (!driver.usesOpenGL())
        GTEST_SKIP() << "no OpenGL context can be made here";
    // The post-processor as the highest visual effects set it up.
    pp::PostProcessor* post = qx::engine::renderer::Renderer::getInstance()->getPostProcessor();
    ASSERT_TRUE(post && post->isSupported());
    // The shader's file name follows the data folder's namespaces, as at the game's start.
    qx::engine::FileUtils::getInstance()->loadNamespaces();
    const qx::engine::renderer::ShaderPtr shader =
        qx::engine::renderer::ShaderCache::get("postprocess", "fx.shaders", false, 0);
    ASSERT_TRUE(shader && shader->getEffect()) << (shader ? shader->getLastError() : "postprocess not found");
    post->init(pp::Filter::create(shader, "Normal"), false);
    post->active = post->isInitialised();
    ASSERT_TRUE(post->active);
    PathCursor::loadOffsets(services.folder() + "/");

    ASSERT_TRUE(driver.start(id));
    ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_EGG_CAM, 600));
    driver.tap(&HeadlessDriver::Held::menuAction);
    ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PLAY, 600));
    driver.step(10);
    GameWorld& world = *driver.world;
    const pibwren::effects::BlurEffect& blur = *world.blurEffect;

    // Paused by the player, every frame of the fade blurs anew, up to the
    // strength the menus fade the blur in to.
    EXPECT_EQ(blur.getBlurCount(), 0u) << "nothing is blurred in play";
    driver.tap(&HeadlessDriver::Held::menuOpen);
    ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PAUSED, 60));
    const u64 paused = blur.getBlurCount();
    u64 fadeFrames = 0;
    for (; fadeFrames < 300 && world.blurStrength < 70; ++fadeFrames)
        driver.step(1);
    ASSERT_EQ(world.blurStrength, 70) << "the blur fades in";
    EXPECT_GE(fadeFrames, 3u);
    EXPECT_EQ(blur.getBlurCount(), paused + fadeFrames) << "the fade blurs each frame";

    // Faded in: the kept picture, the same every frame, and no new blur,
    // though the snow and the scenery behind go on moving.
    driver.step(1);
    std::vector<u32> first, later;
    ASSERT_TRUE(driver.readFrame(first));
    const u64 count = blur.getBlurCount();
    for (s32 i = 0; i < 30; ++i) {
        driver.step(1);
        ASSERT_TRUE(driver.readFrame(later));
        EXPECT_EQ(later, first) << "frame " << i;
    }
    EXPECT_EQ(blur.getBlurCount(), count);

    // Back to play: the blur fades out over the level drawn anew.
    driver.tap(&HeadlessDriver::Held::menuOpen);
    ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PLAY, 120));
    EXPECT_GT(blur.getBlurCount(), count);
    driver.step(60);
    EXPECT_EQ(world.blurStrength, 0);
    ASSERT_TRUE(driver.readFrame(later));
    EXPECT_NE(later, first);
}

} // namespace
