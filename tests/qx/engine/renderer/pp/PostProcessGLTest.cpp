// Post-processing on OpenGL: a frame through the shipped "Normal" output
// filter is pixel for pixel the frame drawn without post-processing, and
// effects chained in front of it change the pixels as they should.
#include "PostProcessFixture.h"

#include <algorithm>

#include "qx/engine/renderer/Quad.h"
#include "qx/engine/scene/Camera.h"
#include "tests/support/Coverage.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

constexpr u32 W = 16, H = 8;

// Every pixel differs from its neighbours, so a copy off by half a texel
// (a blend of two texels) or by a whole one shows.
u32 patternAt(u32 x, u32 y) {
    const u32 r = x * 16 + 8, g = y * 32 + 8, b = (x * 37 + y * 91) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
u32 inverted(u32 argb) { return 0xFF000000u | (~argb & 0x00FFFFFFu); }
u32 redBlueSwapped(u32 argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

class PostProcessGLTest : public PostProcessTest {
protected:
    void SetUp() override {
        PostProcessTest::SetUp();
        start(W, H, true);
        if (!device) return;
        addShippedData();
        addShader("fxtest", screenEffect("Invert", "qx_FragColor = vec4(1.0 - c.rgb, 1.0);"));
        addShader("fxswap", screenEffect("Swap", "qx_FragColor = vec4(c.b, c.g, c.r, 1.0);"));

        picture = Texture::createBlank(W, H);
        {
            TextureLock lock = picture->lock();
            ASSERT_TRUE(lock.isLocked());
            for (u32 y = 0; y < H; ++y)
                for (u32 x = 0; x < W; ++x) lock.setPixel(s32(x), s32(y), ColorRGBA::fromArgb(patternAt(x, y)));
        }
        picture->setFilterMode(0, 0, 0);
        sprite = QuadSprite::create(picture);
        // Pixel centres lie on integer coordinates: the quad starts half a pixel
        // before the first one, so each pixel shows its own texel.
        sprite->setPosition({W / 2.0f - 0.5f, H / 2.0f - 0.5f, 0.0f});
        ASSERT_TRUE(sprite->update());
    }
    void TearDown() override {
        sprite.reset();
        picture.reset();
        PostProcessTest::TearDown();
    }

    // One frame: the picture over the whole screen in the HUD, effects after it.
    std::vector<u32> drawFrame(std::initializer_list<pp::Effect*> effects = {}) {
        frame([&] {
            renderer->beginHud();
            sprite->render();
            renderer->endHud(false);
            for (pp::Effect* e : effects) e->apply();
        });
        std::vector<u32> out;
        EXPECT_TRUE(device->readPixels(device->getBackBuffer(), out));
        return out;
    }

    static std::vector<u32> expected(u32 (*change)(u32)) {
        std::vector<u32> out;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) out.push_back(change ? change(patternAt(x, y)) : patternAt(x, y));
        return out;
    }

    TexturePtr picture;
    QuadSpritePtr sprite;
};

TEST_F(PostProcessGLTest, NormalFilterKeepsTheFrameAndEffectsChangeIt) {
    if (!device) return;
    const std::vector<u32> plain = drawFrame();
    ASSERT_EQ(plain, expected(nullptr)) << "the frame without post-processing";

    ShaderPtr output = shader("postprocess");
    ASSERT_TRUE(output && output->getEffect()) << (output ? output->getLastError() : "postprocess not found");
    ASSERT_TRUE(post().isSupported());
    enablePostProcessing(output);
    ASSERT_TRUE(post().isActive());
    EXPECT_EQ(drawFrame(), plain) << "through the Normal filter";

    CountingEffect invert(shader("fxtest"), {"Invert"});
    CountingEffect swap(shader("fxswap"), {"Swap"});
    invert.setEnabled(true);
    EXPECT_EQ(drawFrame({&invert}), expected(inverted));

    // Two effects: the second reads what the first wrote.
    swap.setEnabled(true);
    EXPECT_EQ(drawFrame({&invert, &swap}), expected([](u32 c) { return redBlueSwapped(inverted(c)); }));

    // After a reset the targets come back and the chain still holds.
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_EQ(drawFrame({&invert, &swap}), expected([](u32 c) { return redBlueSwapped(inverted(c)); }));

    // Switched off again: the plain frame.
    post().active = false;
    EXPECT_EQ(drawFrame({&invert, &swap}), plain);
}

// A filter's overdraw: its second technique redraws just its rectangles, from
// the same input, over what the first drew; the scissor test is left as it was.
TEST_F(PostProcessGLTest, OverdrawRedrawsOnlyItsRectangles) {
    if (!device) return;
    const std::string swap = screenEffect("Swap", "qx_FragColor = vec4(c.b, c.g, c.r, 1.0);");
    addShader("fxtwo", screenEffect("Invert", "qx_FragColor = vec4(1.0 - c.rgb, 1.0);") +
                           swap.substr(swap.find("technique")));
    ShaderPtr output = shader("postprocess");
    ASSERT_TRUE(output && output->getEffect());
    enablePostProcessing(output);
    CountingEffect effect(shader("fxtwo"), {"Invert"});
    effect.setEnabled(true);
    const std::vector<gfx::Rect> rects = {{2, 1, 5, 4}, {10, 0, 16, 8}};
    effect.filters[0]->setOverdraw("Swap", rects);
    const std::vector<u32> px = drawFrame({&effect});
    std::vector<u32> want;
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            const bool inside = std::any_of(rects.begin(), rects.end(), [&](const gfx::Rect& r) {
                return s32(x) >= r.left && s32(x) < r.right && s32(y) >= r.top && s32(y) < r.bottom;
            });
            want.push_back(inside ? redBlueSwapped(patternAt(x, y)) : inverted(patternAt(x, y)));
        }
    EXPECT_EQ(px, want);
    EXPECT_EQ(device->getRenderState(gfx::RenderState::ScissorTestEnable), 0u);

    // Without rectangles, or with a technique the shader lacks, the first alone.
    effect.filters[0]->setOverdraw("Swap", {});
    EXPECT_EQ(drawFrame({&effect}), expected(inverted));
    effect.filters[0]->setOverdraw("Missing", rects);
    EXPECT_EQ(drawFrame({&effect}), expected(inverted));
}

} // namespace

TEST_F(PostProcessGLTest, MultisamplingSmoothsSceneEdgesBeforeTheOutputFilter) {
    if (!device) return;
    const s32 samples = renderer->setMultisampleAntialiasing(true, 4);
    if (samples == 0) GTEST_SKIP() << "the driver offers no multisampled render buffers";
    EXPECT_EQ(pp::PostProcessor::getRendererSampleCount(), samples);
    renderer->setClearColor(ColorRGBA(0, 0, 0, 255));
    ShaderPtr output = shader("postprocess");
    ASSERT_TRUE(output && output->getEffect());
    enablePostProcessing(output);
    ASSERT_TRUE(post().getMultisampleTarget());
    EXPECT_EQ(post().getMultisampleTarget()->getMultisampleType(), samples);

    // A white square turned by 0.3 radians: every edge is sloped.
    QuadSpritePtr square = QuadSprite::createColored(6.0f, 6.0f, ColorRGBA(255, 255, 255, 255));
    square->setPosition({W / 2.0f, H / 2.0f, 0.0f});
    square->setRotation(0.3f);
    ASSERT_TRUE(square->update());
    // Drawn in the scene with the screen's camera, or in the HUD, which
    // switches antialiasing off.
    auto partlyCoveredIn = [&](bool hud) {
        frame([&] {
            if (hud) renderer->beginHud();
            else renderer->getHudCamera()->apply();
            square->render();
            if (hud) renderer->endHud(false);
            // The output filter copies the multisampled target when there is one.
            if (post().getMultisampleTarget()) {
                EXPECT_EQ(post().getCurrentTarget(), post().getMultisampleTarget());
            }
        });
        std::vector<u32> px;
        EXPECT_TRUE(device->readPixels(device->getBackBuffer(), px));
        EXPECT_EQ(px[0], 0xFF000000u);
        EXPECT_EQ(px[(H / 2) * W + W / 2], 0xFFFFFFFFu);
        return qx::test::partlyCoveredPixels(px);
    };
    EXPECT_GE(partlyCoveredIn(false), 8u);
    EXPECT_EQ(partlyCoveredIn(true), 0u);

    // Switched off: the next reset drops the target and the edges are hard.
    EXPECT_EQ(renderer->setMultisampleAntialiasing(false, 0), 0);
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_FALSE(post().getMultisampleTarget());
    EXPECT_EQ(partlyCoveredIn(false), 0u);
}
