/*
 * Drives the Renderer singleton through the RendererTest fixture and its device. It covers the
 * frame clock, logical screen size, cached blend, alpha and cull state, the transparent queue,
 * recovery after a device reset, lights, viewport layouts, the frame and HUD cycle, vertex formats
 * and cameras. Each test calls start before touching renderer or device. The device's per-state
 * write counters show where the renderer's cache skipped a redundant write, and resetStateWrites
 * zeroes them so a check sees only the writes made after it.
 */
#include "RendererFixture.h"

#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/TextureStage.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/math/Math3D.h"

using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;
using gfx::RenderState;

// The 0.6 s step is over half a second, so frame time reads 0 and running time stays 0.25; the
// next step of exactly 0.5 s still counts, giving 0.75, so only steps above 0.5 are dropped.
TEST_F(RendererTest, FrameStepAboveHalfASecondCountsAsNothing) {
    start(640, 480);
    renderer->update(0.25f);
    renderer->update(0.6f);
    EXPECT_FLOAT_EQ(renderer->getFrameTime(), 0.0f);
    EXPECT_FLOAT_EQ(renderer->getRunningTime(), 0.25f);
    renderer->update(0.5f);
    EXPECT_FLOAT_EQ(renderer->getRunningTime(), 0.75f);
}

TEST_F(RendererTest, LogicalScreenSize) {
    struct Case {
        bool small, ios2x;
        u32 w, h;
        s32 expectW, expectH;
    };
    // Small gives 256 x 192 from 1280 x 960 with or without ios2x; ios2x alone halves each side,
    // so 1280 x 960 gives 640 x 480 and 641 x 481 gives 320 x 240 with the odd pixel dropped; with
    // neither flag 880 x 660 is kept.
    const Case cases[] = {
        {false, false, 880, 660, 880, 660},
        {true, false, 1280, 960, 256, 192},
        {true, true, 1280, 960, 256, 192},
        {false, true, 1280, 960, 640, 480},
        {false, true, 641, 481, 320, 240},
    };
    for (const Case& c : cases) {
        start(c.w, c.h, false, c.small, c.ios2x);
        EXPECT_EQ(renderer->getScreenWidth(), c.expectW);
        EXPECT_EQ(renderer->getScreenHeight(), c.expectH);
        device->close();
        Renderer::destroyInstance();
    }
}

TEST_F(RendererTest, BlendModesWriteOnlyChanges) {
    start(64, 64);
    renderer->setBlendMode(BLEND_ADDITIVE);
    EXPECT_EQ(device->getRenderState(RenderState::DestBlend), u32(gfx::BlendOne));
    // Counting starts after the additive setup, so the two alpha requests are seen alone: one
    // SrcBlend write, with the repeat answered from the cache.
    device->resetStateWrites();
    renderer->setBlendMode(BLEND_ALPHA);
    renderer->setBlendMode(BLEND_ALPHA);
    EXPECT_EQ(device->renderStateWrites(RenderState::SrcBlend), 1u);
    EXPECT_EQ(device->getRenderState(RenderState::SrcBlend), u32(gfx::BlendSrcAlpha));
    EXPECT_EQ(device->getRenderState(RenderState::DestBlend), u32(gfx::BlendInvSrcAlpha));
    // Mode 4 leaves the count at 1, so it writes no SrcBlend.
    renderer->setBlendMode(4);
    EXPECT_EQ(device->renderStateWrites(RenderState::SrcBlend), 1u);

    const std::pair<s32, std::pair<u32, u32>> modes[] = {
        {BLEND_MODULATE, {gfx::BlendZero, gfx::BlendSrcColor}},
        {BLEND_PREMULTIPLIED, {gfx::BlendOne, gfx::BlendInvSrcAlpha}},
    };
    for (const auto& [mode, factors] : modes) {
        renderer->setBlendMode(mode);
        EXPECT_EQ(device->getRenderState(RenderState::SrcBlend), factors.first);
        EXPECT_EQ(device->getRenderState(RenderState::DestBlend), factors.second);
    }
}

TEST_F(RendererTest, AlphaFunctionOutOfRangeBecomesNever) {
    start(64, 64);
    // Function 9 is out of range, so it is stored as 0 and sent to the device as CmpNever.
    renderer->setAlphaFunction(9);
    EXPECT_EQ(renderer->getAlphaFunction(), 0u);
    EXPECT_EQ(device->getRenderState(RenderState::AlphaFunc), u32(gfx::CmpNever));
    // A negative function also gives CmpNever, yet reference 7 is still written; function 4 gives
    // CmpGreater.
    renderer->setAlphaTest(-1, 7);
    EXPECT_EQ(device->getRenderState(RenderState::AlphaFunc), u32(gfx::CmpNever));
    EXPECT_EQ(device->getRenderState(RenderState::AlphaRef), 7u);
    renderer->setAlphaTest(4, 9);
    EXPECT_EQ(device->getRenderState(RenderState::AlphaFunc), u32(gfx::CmpGreater));
}

TEST_F(RendererTest, CullRuleAndItsCache) {
    start(64, 64);
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullCounterClockwise));
    // Both setters return the previous value. The device mode flips whenever side or winding
    // changes: side 1 with winding 0 is counter-clockwise, side 0 with winding 0 clockwise, side 0
    // with winding 1 counter-clockwise, and side 1 with winding 1 clockwise.
    EXPECT_EQ(renderer->setCullSide(0), 1);
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullClockwise));
    EXPECT_EQ(renderer->setCullWinding(1), 0);
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullCounterClockwise));
    renderer->setCullSide(1);
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullClockwise));
    renderer->setCullingEnabled(false);
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullNone));
    // With culling already off, a second disable must not write CullMode at all.
    device->resetStateWrites();
    renderer->setCullingEnabled(false);
    EXPECT_EQ(device->renderStateWrites(RenderState::CullMode), 0u);
    // Values other than 0 and 1 count as 1 instead of reading past the table.
    renderer->setCullingEnabled(true);
    renderer->setCullWinding(7);
    renderer->setCullSide(-3);
    // Winding 7 and side -3 both count as 1, and side 1 with winding 1 culls clockwise.
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullClockwise));
}

namespace {
// A node that records the cull mode and global alpha it was drawn with.
struct QueuedNode : qx::engine::scene::SceneObject {
    // Holds a reference to the caller's order vector, which must outlive the node; tag is the
    // value render appends to it.
    QueuedNode(std::vector<int>& order, int tag) : SceneObject(qx::engine::scene::TYPE_DUMMY), order(order), tag(tag) {}
    // Also captures the pass from the context and the world matrix on top of the stack, so the
    // test sees what the queue set up around each draw.
    void render(qx::engine::scene::RenderContext& context) override {
        order.push_back(tag);
        pass = context.pass;
        cull = gfx::currentDevice()->getRenderState(RenderState::CullMode);
        world = MatrixStack::getInstance()->getWorldTop();
        globalAlpha = Renderer::getInstance()->getGlobalAlphaFactor();
    }
    std::vector<int>& order;
    int tag;
    s32 pass = -1;
    u32 cull = 0;
    qx::math::Matrix44 world;
    f32 globalAlpha = 0;
};
} // namespace

TEST_F(RendererTest, TransparentQueueDrawsBackToFrontAndRestoresTheCullCache) {
    start(64, 64);
    std::vector<int> order;
    QueuedNode near(order, 1), far(order, 2), middle(order, 3);
    middle.alpha = 51;  // the effective alpha: its own times its opacity
    // Culling goes off first so the checks can tell the queue's own cull mode apart from the one
    // it restores.
    renderer->setCullingEnabled(false);
    renderer->queueTransparent(1.0f, &near, qx::math::createTranslation(1, 0, 0));
    renderer->queueTransparent(9.0f, &far, qx::math::createTranslation(9, 0, 0));
    renderer->queueTransparent(4.0f, &middle, qx::math::createTranslation(4, 0, 0));
    renderer->flushTransparentQueue();
    // Depths 1, 9 and 4 were queued out of order; largest first gives 9, 4, 1, which are tags 2,
    // 3, 1.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    // The far node drew with counter-clockwise culling, pass 1 and its own x translation of 9 on
    // the world stack.
    EXPECT_EQ(far.cull, u32(gfx::CullCounterClockwise));
    EXPECT_EQ(far.pass, 1);
    EXPECT_FLOAT_EQ(far.world.m[3][0], 9.0f);
    // Alpha 51 becomes a global factor of 51 / 255 = 0.2 while the middle node draws.
    EXPECT_NEAR(middle.globalAlpha, 0.2f, 1e-6);
    EXPECT_EQ(renderer->getTransparentQueueSize(), 0u);
    EXPECT_FALSE(renderer->isGlobalAlphaOn());
    // Culling is still off as far as the renderer knows, and so on the device.
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullNone));
    EXPECT_EQ(MatrixStack::getInstance()->getWorldTop(), qx::math::Matrix44());
}

TEST_F(RendererTest, DeviceResetRestoresTheDefaults) {
    start(64, 64);
    auto tex = Texture::createBlank(4, 4);
    // Cull side, blend mode, alpha test and stage 0's texture are all moved off their defaults so
    // the reset's restores can be seen.
    renderer->setCullSide(0);
    renderer->setBlendMode(BLEND_ADDITIVE);
    renderer->setAlphaTestEnabled(true);
    renderer->setTexture(tex);
    EXPECT_TRUE(isBoundInStageCache(0, tex.get()));
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_EQ(device->getRenderState(RenderState::CullMode), u32(gfx::CullCounterClockwise));
    EXPECT_EQ(renderer->getCullSide(), 1);
    EXPECT_EQ(device->getRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(device->getRenderState(RenderState::SrcBlend), u32(gfx::BlendSrcAlpha));
    EXPECT_EQ(device->getRenderState(RenderState::DestBlend), u32(gfx::BlendInvSrcAlpha));
    EXPECT_EQ(device->getRenderState(RenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(device->getRenderState(RenderState::Ambient), 0x80808080u);
    for (u32 s = 0; s < 8; ++s) {
        EXPECT_FALSE(isBoundInStageCache(s, tex.get()));
        EXPECT_EQ(device->getTextureStageState(s, gfx::StageState::TextureTransformFlags), u32(gfx::TransformCount2));
    }
    // The blend cache is (4, 5) again: asking for alpha blending writes nothing.
    device->resetStateWrites();
    renderer->setBlendMode(BLEND_ALPHA);
    EXPECT_EQ(device->renderStateWrites(RenderState::SrcBlend), 0u);
    // Binding the texture again reaches the device.
    renderer->setTexture(tex);
    EXPECT_EQ(device->getTexture(0), tex->getDeviceTexture());
}

TEST_F(RendererTest, LightsAreEnabledAgainAfterAReset) {
    start(64, 64);
    HardwareLight a(1), b(2);
    ASSERT_TRUE(renderer->getLights().addLight(&a));
    ASSERT_TRUE(renderer->getLights().addLight(&b));
    ASSERT_TRUE(renderer->getLights().removeLight(&a));
    EXPECT_FALSE(device->isLightEnabled(0));
    ASSERT_TRUE(device->raiseLostAndReset());
    // After the reset only lights still in the table are enabled again, and b keeps slot 1.
    EXPECT_FALSE(device->isLightEnabled(0));
    EXPECT_TRUE(device->isLightEnabled(1));
    EXPECT_EQ(b.getSlot(), 1);
    // Empties the table while a and b, whose addresses it holds, are still alive.
    renderer->getLights().clear();
}

TEST_F(RendererTest, ViewportLayouts) {
    start(1024, 768);
    ASSERT_EQ(getViewports().size(), 1u);
    EXPECT_EQ(getViewports()[0].width, 1024u);
    EXPECT_EQ(getViewports()[0].camera, renderer->getMainCamera());

    renderer->setViewportLayout(1);
    ASSERT_EQ(getViewports().size(), 2u);
    EXPECT_EQ(getViewports()[0].y, 0u);
    EXPECT_EQ(getViewports()[1].y, 416u);
    EXPECT_EQ(getViewports()[1].height, 384u);

    // Layout 2 puts two halves side by side, and the second viewport's camera takes the same x
    // offset of 512.
    renderer->setViewportLayout(2);
    ASSERT_EQ(getViewports().size(), 2u);
    EXPECT_EQ(getViewports()[1].x, 512u);
    EXPECT_EQ(getViewports()[1].width, 512u);
    EXPECT_FLOAT_EQ(getViewports()[1].camera->viewportX, 512.0f);
    // A resize recomputes the layout: at 800 wide the second half starts at 400 and its camera is
    // 400 wide.
    ASSERT_TRUE(device->resizeBackBuffer(800, 600));
    EXPECT_EQ(getViewports()[1].x, 400u);
    EXPECT_FLOAT_EQ(getViewports()[1].camera->viewportWidth, 400.0f);

    renderer->setViewportLayout(5);
    EXPECT_TRUE(getViewports().empty());
}

TEST_F(RendererTest, FrameClearsAppliesTheCameraAndEntersTheHud) {
    start(320, 240);
    // Channels 10, 20, 30, 40 are 0x0A, 0x14, 0x1E, 0x28; the final clear carries them as
    // 0x280A141E, with the fourth channel in the top byte.
    renderer->setClearColor({10, 20, 30, 40});
    auto& list = getViewports();
    ASSERT_TRUE(renderer->beginFrame());
    EXPECT_FALSE(renderer->present());
    renderer->beginViewport(list[0], true);
    EXPECT_EQ(device->getTransform(gfx::Transform::View), toDeviceMatrix(renderer->getMainCamera()->getView()));
    // The HUD turns the depth test off and makes the HUD camera active; endHud turns the depth
    // test on again.
    renderer->beginHud();
    EXPECT_EQ(device->getRenderState(RenderState::ZEnable), 0u);
    EXPECT_EQ(renderer->getActiveCamera(), renderer->getHudCamera());
    // The HUD camera maps logical pixel (x, y) to world (x, -y).
    const auto vp = qx::math::multiply(renderer->getHudCamera()->getView(), renderer->getHudCamera()->getProjection());
    // Logical (80, 60) on the 320 x 240 screen is world (80, -60); a quarter of the way in on both
    // axes gives clip x -1 + 0.5 = -0.5 and y 1 - 0.5 = 0.5.
    const auto p = qx::math::transformPoint({80.0f, -60.0f, 0.0f}, vp);
    EXPECT_NEAR(p.x, -0.5f, 1e-5);
    EXPECT_NEAR(p.y, 0.5f, 1e-5);
    renderer->endHud(false);
    EXPECT_EQ(device->getRenderState(RenderState::ZEnable), 1u);
    renderer->endViewport(list[0]);
    EXPECT_EQ(renderer->getViewportsRendered(), 1);
    renderer->endFrame();
    EXPECT_TRUE(renderer->present());
    ASSERT_FALSE(null().clears().empty());
    EXPECT_EQ(null().clears().back().argb, 0x280A141Eu);
    EXPECT_EQ(null().clears().back().flags, u32(gfx::ClearTarget | gfx::ClearZBuffer));
}

TEST_F(RendererTest, VertexFormats) {
    start(64, 64);
    // Bit 1 adds a normal and bit 2 diffuse colour; 4 alone gives one texture coordinate set and 4
    // | 8 | 16 | 32 gives four, with position always present.
    renderer->setVertexFormat(2 | 4);
    EXPECT_EQ(device->getFvf(), u32(gfx::FvfXyz | gfx::FvfDiffuse | gfx::fvfTex(1)));
    renderer->setVertexFormat(1 | 4 | 8 | 16 | 32);
    EXPECT_EQ(device->getFvf(), u32(gfx::FvfXyz | gfx::FvfNormal | gfx::fvfTex(4)));

    // No texture set: stage 0 falls back to the vertex colour.
    renderer->setVertexFormat(2);
    EXPECT_EQ(device->getTextureStageState(0, gfx::StageState::ColorOp), u32(gfx::OpDisable));

    // With lighting on and a normal in the format, diffuse comes from the material and stage 0
    // modulates at double strength.
    renderer->setLightingEnabled(true);
    renderer->setVertexFormat(1 | 4);
    EXPECT_EQ(device->getRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(device->getRenderState(RenderState::DiffuseMaterialSource), u32(gfx::SourceMaterial));
    EXPECT_EQ(device->getTextureStageState(0, gfx::StageState::ColorOp), u32(gfx::OpModulate2x));
    renderer->setLightingEnabled(false);
    EXPECT_EQ(device->getRenderState(RenderState::Lighting), 0u);

    // Global alpha 51 turns lighting on even without normals and puts 51 / 255 = 0.2 into the
    // material's diffuse and emissive alpha.
    renderer->setGlobalAlpha(51);
    renderer->setVertexFormat(4);
    EXPECT_EQ(device->getRenderState(RenderState::Lighting), 1u);
    EXPECT_NEAR(device->getMaterial().diffuse.a, 0.2f, 1e-6);
    EXPECT_NEAR(device->getMaterial().emissive.a, 0.2f, 1e-6);
    EXPECT_EQ(device->getFvf(), u32(gfx::FvfXyz | gfx::fvfTex(1)));  // the layout stays the vertex's own
    renderer->setGlobalAlpha(255);
    EXPECT_FALSE(renderer->isGlobalAlphaOn());
}

TEST_F(RendererTest, ScissorAndViewportHelpers) {
    start(64, 64, false, false, true);
    // The rectangle is x, y, width, height and reaches the device as left, top, right, bottom: 2 +
    // 10 = 12 and 3 + 20 = 23, unscaled although ios2x is on.
    renderer->setScissorRect({2, 3, 10, 20});
    EXPECT_EQ(device->getScissorRect(), (gfx::Rect{2, 3, 12, 23}));
    EXPECT_EQ(device->getRenderState(RenderState::ScissorTestEnable), 1u);
    renderer->disableScissorTest();
    EXPECT_EQ(device->getRenderState(RenderState::ScissorTestEnable), 0u);
    // With ios2x on, 1, 2, 3, 4 is doubled to 2, 4, 6, 8, and the depth range passes through
    // unchanged.
    renderer->setDeviceViewport(1, 2, 3, 4, 0.0f, 1.0f);
    EXPECT_EQ(device->getViewport(), (gfx::Viewport{2, 4, 6, 8, 0.0f, 1.0f}));
    EXPECT_EQ(renderer->setMultisampleAntialiasing(true, 4), 0);  // the null device offers none
}

TEST_F(RendererTest, CamerasAfterResetAndSetMainCamera) {
    start(640, 480);
    auto main = renderer->getMainCamera();
    ASSERT_TRUE(main);
    auto hud = renderer->getHudCamera();
    ASSERT_TRUE(device->resizeBackBuffer(800, 600));
    EXPECT_EQ(renderer->getMainCamera(), main);  // kept
    EXPECT_NE(renderer->getHudCamera(), hud);    // rebuilt for the new size
    EXPECT_FLOAT_EQ(main->viewportWidth, 800.0f);
    EXPECT_EQ(renderer->getScreenWidth(), 800);

    auto other = qx::engine::scene::Camera::createOrthographic({0, 0, 10}, {0, 0, 0}, 1, 512);
    // setMainCamera returns the camera it replaces; with true and index 0 it also installs the new
    // camera in viewport 0, whose view is then no longer dirty.
    EXPECT_EQ(renderer->setMainCamera(other, true, 0), main);
    EXPECT_EQ(renderer->getViewportCamera(0), other);
    EXPECT_FALSE(other->viewDirty);
    EXPECT_EQ(renderer->setMainCamera(main, false, 9), other);  // no such viewport: only the main camera changes
    EXPECT_EQ(renderer->getViewportCamera(9), nullptr);
}
