// The pause menu over a level drawn on OpenGL with the post-processor on, as
// at the highest visual effects: once the blur behind the menu has faded in,
// the blurred level is drawn again from the kept picture rather than the
// level being drawn and blurred anew every frame, and it looks the same.
// Other visual effects or a new screen size show the level behind the menu
// as they draw it, never a kept picture made under other conditions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "pibwren/effects/WorldEffect.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/progress/Profiles.h"
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "tests/support/DriverLeaks.h"
#include "tools/formats/ToolMain.h"
#include "tools/level/LevelFile.h"
#include "tools/level/LevelPaths.h"
#include "tools/level/LevelPlay.h"

using namespace pibwren::game;
namespace pp = qx::engine::renderer::pp;

namespace {

// Forest Falls 1 on OpenGL at 880 x 660, at the highest visual effects, and
// paused in play.
class MenuBlurTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.loaded()) << "build the data target";
        const std::string source = "ForestFalls/01_ForestFalls.level";
        ASSERT_TRUE(tools::level::levelIdFromPath("maps/" + source, id));
        std::string text, compiled, error;
        ASSERT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/data/maps/" + source, text));
        ASSERT_TRUE(tools::level::compileLevel(text, compiled, error)) << error;
        services.placeLevel(id, compiled,
                            std::string(QX_SOURCE_DIR) + "/data/maps/ForestFalls/01_ForestFalls_shoebox.xml");

        driver = std::make_unique<HeadlessDriver>(880, 660, HeadlessDriver::SEED, true);
        if (!driver->usesOpenGL())
            GTEST_SKIP() << "no OpenGL context can be made here";
        setEffectsLevel(3);
        ASSERT_TRUE(post()->active) << "post-processing runs at the highest visual effects";
        PathCursor::loadOffsets(services.folder() + "/");

        ASSERT_TRUE(driver->startInPlay(id));
        driver->step(10);
    }

    static pp::PostProcessor* post() { return qx::engine::renderer::Renderer::getInstance()->getPostProcessor(); }
    // As the options menu's visual effects button does.
    static void setEffectsLevel(s32 level) {
        pibwren::progress::getProgressStore()->visualEffectsLevel = level;
        pibwren::main::setupPostProcessing();
    }
    std::vector<u32> frame() const {
        std::vector<u32> argb;
        EXPECT_TRUE(driver->readFrame(argb));
        return argb;
    }

    qx::test::IgnoreDriverLeaks leaks;
    tools::level::LevelPlayServices services{QX_BINARY_DIR "/data"};
    pibwren::levels::LevelID id;
    std::unique_ptr<HeadlessDriver> driver;
};

u32 green(u32 argb) { return (argb >> 8) & 0xFF; }

// The share of the picture's most common colour: near one when the level
// is not drawn and one colour fills the screen.
double plainShare(const std::vector<u32>& argb) {
    if (argb.empty())
        return 1.0;
    std::unordered_map<u32, size_t> counts;
    size_t most = 0;
    for (u32 pixel : argb)
        most = std::max(most, ++counts[pixel & 0xFFFFFFu]);
    return double(most) / double(argb.size());
}

// How sharp a picture is: the mean difference of the green channel between
// neighbours in a row. The blur behind the menu takes most of it away.
double sharpness(const std::vector<u32>& argb, s32 width) {
    double sum = 0.0;
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < argb.size(); ++i) {
        if (s32((i + 1) % size_t(width)) == 0)
            continue;
        sum += std::abs(s32(green(argb[i])) - s32(green(argb[i + 1])));
        ++pairs;
    }
    return pairs ? sum / double(pairs) : 0.0;
}

// The mean difference of the green channel between two pictures of one size:
// the HUD's few particles go on moving in front of a kept picture.
double meanDifference(const std::vector<u32>& a, const std::vector<u32>& b) {
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(s32(green(a[i])) - s32(green(b[i])));
    return sum / double(a.size());
}

TEST_F(MenuBlurTest, ThePauseMenuKeepsTheBlurredLevelOnceFadedIn) {
    HeadlessDriver& driver = *this->driver;
    GameWorld& world = *driver.world;
    const pibwren::effects::BlurEffect& blur = *world.blurEffect;
    const std::vector<u32> playing = frame();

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

    // Faded in: the kept picture, the same every frame once the HUD has
    // faded out, and no new blur, though the snow and the scenery behind go
    // on moving.
    for (s32 i = 0; i < 120 && world.hudAlpha > 0.0f; ++i)
        driver.step(1);
    driver.step(10);
    const std::vector<u32> first = frame();
    EXPECT_LT(sharpness(first, 880), sharpness(playing, 880) / 3.0) << "the level behind the menu is blurred";
    const u64 count = blur.getBlurCount();
    for (s32 i = 0; i < 30; ++i) {
        driver.step(1);
        EXPECT_LT(meanDifference(frame(), first), 0.05) << "frame " << i;
    }
    EXPECT_EQ(blur.getBlurCount(), count);

    // Back to play: the blur fades out over the level drawn anew.
    driver.tap(&HeadlessDriver::Held::menuOpen);
    ASSERT_TRUE(driver.stepUntilState(GameWorld::STATE_PLAY, 120));
    EXPECT_GT(blur.getBlurCount(), count);
    driver.step(60);
    EXPECT_EQ(world.blurStrength, 0);
    EXPECT_GT(sharpness(frame(), 880), sharpness(first, 880) * 3.0);
}

// The visual effects changed with a menu over the level, as from the pause
// menu's options, and the screen resized: at Low and Medium the level shows
// behind the menu unblurred, at High blurred anew and then kept.
TEST_F(MenuBlurTest, TheLevelShowsBehindTheMenuAtEveryEffectsLevel) {
    GameWorld& world = *driver->world;
    const pibwren::effects::BlurEffect& blur = *world.blurEffect;
    const double sharp = sharpness(frame(), 880);
    driver->tap(&HeadlessDriver::Held::menuOpen);
    ASSERT_TRUE(driver->stepUntilState(GameWorld::STATE_PAUSED, 60));
    for (s32 i = 0; i < 300 && world.blurStrength < 70; ++i)
        driver->step(1);
    ASSERT_EQ(world.blurStrength, 70);
    driver->step(5);

    struct Step {
        const char* what;
        s32 level;          // the visual effects level set, 0 for none
        u32 width, height;  // the screen size then
        bool blurred;       // the level behind the menu is blurred
    };
    const Step steps[] = {
        {"High to Low", 1, 880, 660, false},    {"Low to High", 3, 880, 660, true},
        {"High to Medium", 2, 880, 660, false}, {"resized at Medium", 0, 1024, 768, false},
        {"Medium to High", 3, 1024, 768, true}, {"resized at High", 0, 800, 600, true},
        {"High to Low again", 1, 800, 600, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.level)
            setEffectsLevel(step.level);
        else
            ASSERT_TRUE(platform::gfx::currentDevice()->resizeBackBuffer(step.width, step.height));
        const u64 before = blur.getBlurCount();
        driver->step(3);
        ASSERT_EQ(world.state, GameWorld::STATE_PAUSED);
        const std::vector<u32> seen = frame();
        ASSERT_EQ(seen.size(), size_t(step.width) * step.height);
        EXPECT_LT(plainShare(seen), 0.6) << "the level shows behind the menu";
        const double seenSharp = sharpness(seen, s32(step.width));
        if (!step.blurred) {
            EXPECT_GT(seenSharp, sharp * 0.6) << "the level is not blurred";
            continue;
        }
        EXPECT_LT(seenSharp, sharp / 3.0) << "the level is blurred";
        EXPECT_GT(blur.getBlurCount(), before) << "blurred anew, not the picture kept before";
        const u64 kept = blur.getBlurCount();
        driver->step(5);
        EXPECT_EQ(blur.getBlurCount(), kept) << "kept again";
        EXPECT_LT(meanDifference(frame(), seen), 0.05);
    }
}

} // namespace
