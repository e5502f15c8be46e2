// The up-scaler: render sizes for a maximum size, frames redirected into its
// target and stretched over the back buffer (null device and OpenGL pixels).
#include "RendererFixture.h"

#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/UpScaler.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/renderer/pp/RenderTarget.h"

using namespace qx;
using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

class UpScalerTest : public RendererTest {
protected:
    // As the application frame does it: the maximum size right after the
    // renderer exists, before the device.
    void startLimited(u32 width, u32 height, s32 maxWidth, s32 maxHeight, bool opengl = false) {
        Renderer::createInstance(false, false);
        Renderer::getInstance()->getUpScaler()->maxWidth = maxWidth;
        Renderer::getInstance()->getUpScaler()->maxHeight = maxHeight;
        start(width, height, opengl);
    }
    UpScaler& up() { return *renderer->getUpScaler(); }

    void frame(const std::function<void()>& draw) {
        renderer->beginFrame();
        Viewport& viewport = getViewports()[0];
        renderer->beginViewport(viewport, true);
        draw();
        renderer->endViewport(viewport);
        renderer->endFrame();
    }
};

TEST_F(UpScalerTest, RenderSizeForTheMaximumSize) {
    struct Case {
        s32 maxWidth, maxHeight;
        u32 width, height;
        s32 renderWidth, renderHeight;
    };
    const Case cases[] = {
        // 1280 / 1.7777778f lies just below 720.
        {1280, 1024, 1920, 1080, 1280, 719},
        {1280, 1024, 1280, 1024, 1280, 1024},
        {1280, 1024, 1600, 1200, 1280, 959},
        // The other roads at a tenth of the size.
        {0, 0, 192, 108, 192, 108},
        {0, 60, 160, 120, 80, 60},
        // Width first, then the height still too large.
        {128, 60, 192, 108, 106, 60},
        // Height first; the width that follows is within the limit.
        {200, 50, 192, 108, 88, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.maxWidth << "x" << c.maxHeight << " on " << c.width << "x" << c.height);
        startLimited(c.width, c.height, c.maxWidth, c.maxHeight);
        const bool reduced = c.renderWidth != s32(c.width) || c.renderHeight != s32(c.height);
        EXPECT_EQ(renderer->getBackBufferWidth(), c.renderWidth);
        EXPECT_EQ(renderer->getBackBufferHeight(), c.renderHeight);
        EXPECT_EQ(up().isActive(), reduced);
        EXPECT_FLOAT_EQ(renderer->getUpScaleFactor().x, f32(c.renderWidth) / f32(c.width));
        EXPECT_FLOAT_EQ(renderer->getUpScaleFactor().y, f32(c.renderHeight) / f32(c.height));
        if (c.width == 1920) {
            EXPECT_NEAR(renderer->getUpScaleFactor().x, 0.66667f, 0.00001f);
            EXPECT_NEAR(renderer->getUpScaleFactor().y, 0.66574f, 0.00001f);
        }
        if (reduced) {
            ASSERT_TRUE(up().getTarget());
            EXPECT_EQ(up().getTarget()->getWidth(), c.renderWidth);
            EXPECT_EQ(up().getTarget()->getHeight(), c.renderHeight);
            EXPECT_TRUE(up().getTarget()->getDepthSurface());
        } else {
            EXPECT_FALSE(up().getTarget());
        }
        TearDown();
    }
}

TEST_F(UpScalerTest, FramesGoIntoTheTargetAndOntoTheBackBuffer) {
    startLimited(640, 320, 320, 0);
    ASSERT_TRUE(up().isActive());
    EXPECT_EQ(renderer->getScreenWidth(), 320);
    EXPECT_EQ(renderer->getScreenHeight(), 160);
    const pp::RenderTargetPtr target = up().getTarget();

    Quad2D scene(Quad2D::TYPE_COLOR, ColorRGBA(1, 2, 3));
    null().clearDraws();
    frame([&] {
        EXPECT_EQ(device->getRenderTarget(0), target->getColorSurface());
        EXPECT_EQ(device->getDepthStencilSurface(), target->getDepthSurface());
        scene.render();
    });
    EXPECT_EQ(device->getRenderTarget(0), device->getBackBuffer());
    ASSERT_EQ(null().draws().size(), 2u);
    EXPECT_EQ(null().draws()[0].renderTarget, target->getColorSurface());
    const gfx::DrawRecord& stretch = null().draws()[1];
    EXPECT_EQ(stretch.renderTarget, device->getBackBuffer());
    EXPECT_EQ(stretch.textures[0], target->getTexture()->getDeviceTexture());
    EXPECT_EQ(stretch.viewport.width, 640u);
    EXPECT_EQ(stretch.viewport.height, 320u);
    EXPECT_FALSE(device->inScene());
    // Copied without blending; the renderer's blend state comes back.
    EXPECT_EQ(stretch.renderStates[u32(gfx::RenderState::AlphaBlendEnable)], 0u);
    EXPECT_EQ(device->getRenderState(gfx::RenderState::AlphaBlendEnable), 1u);

    // The target is cleared with the renderer's clear colour of the moment;
    // then the whole back buffer, which the stretch draws all over.
    renderer->setClearColor(ColorRGBA(9, 8, 7, 255));
    const size_t before = null().clears().size();
    frame([] {});
    ASSERT_EQ(null().clears().size(), before + 2);
    EXPECT_EQ(null().clears()[before].argb, ColorRGBA(9, 8, 7, 255).toArgb());
    EXPECT_EQ(null().clears()[before].viewport.width, 320u);
    const gfx::NullDevice::ClearRecord& whole = null().clears().back();
    EXPECT_EQ(whole.flags & gfx::ClearTarget, u32(gfx::ClearTarget));
    EXPECT_EQ(whole.viewport.width, 640u);
    EXPECT_EQ(whole.viewport.height, 320u);

    // A reset keeps it working with a fresh target; a back buffer within the
    // limit switches it off.
    ASSERT_TRUE(device->raiseLostAndReset());
    ASSERT_TRUE(up().isActive());
    null().clearDraws();
    frame([&] { scene.render(); });
    ASSERT_EQ(null().draws().size(), 2u);
    EXPECT_EQ(null().draws()[1].textures[0], up().getTarget()->getTexture()->getDeviceTexture());

    ASSERT_TRUE(device->resizeBackBuffer(300, 200));
    EXPECT_FALSE(up().isActive());
    EXPECT_FALSE(up().getTarget());
    EXPECT_EQ(renderer->getUpScaleFactor().x, 1.0f);
    EXPECT_EQ(renderer->getScreenWidth(), 300);
    null().clearDraws();
    frame([&] { scene.render(); });
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_EQ(null().draws()[0].renderTarget, device->getBackBuffer());
}

TEST_F(UpScalerTest, StretchesTheFrameOverTheBackBufferOnOpenGL) {
    startLimited(32, 16, 16, 0, true);
    if (!device) return;
    ASSERT_TRUE(up().isActive());
    ASSERT_EQ(renderer->getScreenWidth(), 16);
    // 16 x 8 quadrants: red, green (top right), blue (bottom left), white.
    TexturePtr picture = Texture::createBlank(16, 8);
    {
        TextureLock lock = picture->lock();
        for (s32 y = 0; y < 8; ++y)
            for (s32 x = 0; x < 16; ++x)
                lock.setPixel(x, y, y < 4 ? (x < 8 ? ColorRGBA(255, 0, 0) : ColorRGBA(0, 255, 0))
                                          : (x < 8 ? ColorRGBA(0, 0, 255) : ColorRGBA(255, 255, 255)));
    }
    picture->setFilterMode(0, 0, 0);
    QuadSpritePtr sprite = QuadSprite::create(picture);
    sprite->setPosition({7.5f, 3.5f, 0.0f});
    ASSERT_TRUE(sprite->update());
    frame([&] {
        renderer->beginHud();
        sprite->render();
        renderer->endHud(false);
    });
    std::vector<u32> out;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), out));
    ASSERT_EQ(out.size(), 32u * 16u);
    auto at = [&](u32 x, u32 y) { return out[y * 32 + x]; };
    // Away from the seams every quadrant is solid, now 16 x 8 pixels each.
    for (u32 y : {0u, 3u, 5u}) {
        for (u32 x : {0u, 6u, 12u}) {
            EXPECT_EQ(at(x, y), 0xFFFF0000u) << x << "," << y;
            EXPECT_EQ(at(31 - x, y), 0xFF00FF00u) << x << "," << y;
            EXPECT_EQ(at(x, 15 - y), 0xFF0000FFu) << x << "," << y;
            EXPECT_EQ(at(31 - x, 15 - y), 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

} // namespace
