/*
 * Drives the fullscreen quad and the post-processing setup on a null-device renderer of 880 by
 * 660. A progress store on an in-memory save file system supplies the visual effects level.
 */
#include <gtest/gtest.h>

#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "tests/qx/engine/renderer/pp/PostProcessFixture.h"

using namespace pibwren::main;
using qx::engine::renderer::ColorRGBA;

namespace {

// A renderer on the null device with the shipped output shader, and a
// progress store on a memory save file system.
class RenderHelpersTest : public qx::engine::renderer::testing::PostProcessTest {
protected:
    void SetUp() override {
        PostProcessTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(start(880, 660));
        addShippedData();
        pibwren::utils::initPaths();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        pibwren::progress::createProgressStore();
    }
    // Undoes SetUp in reverse order: the progress store goes before the save file system.
    void TearDown() override {
        pibwren::progress::destroyProgressStore();
        saves.reset();
        PostProcessTest::TearDown();
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
};

} // namespace

TEST_F(RenderHelpersTest, TheQuadCoversTheScreenAndTakesNewColours) {
    FullscreenQuad quad;
    quad.render(ColorRGBA(0, 0, 0, 255)); // nothing before create
    // Rendering before create leaves the colour at its starting red of 255.
    EXPECT_EQ(quad.getColour().r, 255);
    ASSERT_TRUE(quad.create());
    const auto& sprite = *quad.getQuad();
    // The quad's corners lie at +-4, scaled by the sprite's size.
    EXPECT_EQ(sprite.width * 8, 880.0f);
    EXPECT_EQ(sprite.height * 8, 660.0f);
    EXPECT_EQ(sprite.position.x, 440.0f);
    EXPECT_EQ(sprite.position.y, 330.0f);
    quad.render(ColorRGBA(10, 20, 30, 40));
    EXPECT_EQ(quad.getColour().b, 30);
    // Alpha 40, red 10, green 20 and blue 30 pack as 0x28, 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(sprite.getQuad().getColor(0), 0x280A141Eu); // ARGB
}

TEST_F(RenderHelpersTest, VisualEffectsLevels) {
    struct Case {
        u32 pixelShader;
        s32 stored;
        s32 applied;
        bool halfRate;
        bool postProcessing;
    };
    // Only level 3 turns post-processing on, and only level 1 runs at half rate. A stored 0 gives
    // 3 with the first caps and 1 with the second. Stored levels above that are cut down, as 9 to
    // 3 or 3 to 1.
    const std::vector<Case> cases = {
        {0xFFFF0300, 0, 3, false, true},  {0xFFFF0101, 0, 1, true, false}, {0xFFFF0300, 2, 2, false, false},
        {0xFFFF0300, 1, 1, true, false},  {0xFFFF0101, 3, 1, true, false}, {0xFFFF0300, 3, 3, false, true},
        {0xFFFF0300, 9, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pixelShader << " level " << c.stored);
        null().mutableCaps().pixelShaderVersion = c.pixelShader;
        pibwren::progress::getProgressStore()->visualEffectsLevel = c.stored;
        setupPostProcessing();
        // setupPostProcessing writes the applied level back into the store.
        EXPECT_EQ(pibwren::progress::getProgressStore()->visualEffectsLevel, c.applied);
        EXPECT_EQ(renderer->halfRate, c.halfRate);
        EXPECT_EQ(post().active, c.postProcessing);
        EXPECT_EQ(post().isInitialised(), c.postProcessing);
    }
}
