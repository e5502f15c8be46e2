// The renderer through a whole device life on both back ends, and a
// textured, blended quad drawn and read back with OpenGL.
#include "RendererFixture.h"

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/math/Math3D.h"

#include <cstring>
#include <vector>

using namespace qx::engine::renderer;
using namespace qx::engine::renderer::testing;
namespace gfx = platform::gfx;

namespace {

// Vertex of the engine's textured, coloured quads.
struct QuadVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

// A resource with one default-pool vertex buffer, rebuilt on every reset.
struct QuadResource : D3DResource {
    QuadResource() {
        D3DResourceRegistry::registerResource(this);
        if (gfx::currentDevice()) onDeviceReset();
    }
    ~QuadResource() { D3DResourceRegistry::unregisterResource(this); }
    void onDeviceLost() override { buffer.reset(); }
    void onDeviceReset() override {
        buffer = gfx::currentDevice()->createVertexBuffer(4 * sizeof(QuadVertex), gfx::UsageDynamic | gfx::UsageWriteOnly,
                                                          0, gfx::Pool::Default);
        // The engine's quad: corners at +-4, strip order, white at alpha 255.
        const QuadVertex v[4] = {{-4, -4, 0, 0xFFFFFFFFu, 0, 1},
                                 {-4, 4, 0, 0xFFFFFFFFu, 0, 0},
                                 {4, -4, 0, 0xFFFFFFFFu, 1, 1},
                                 {4, 4, 0, 0xFFFFFFFFu, 1, 0}};
        std::memcpy(buffer->lock(0, 0, gfx::LockDiscard), v, sizeof v);
        buffer->unlock();
        ++resets;
    }
    // Draws the quad at logical pixel (x, y) (top-left), 8 x 8 pixels.
    void render(f32 x, f32 y) {
        auto* r = Renderer::getInstance();
        auto* stack = MatrixStack::getInstance();
        stack->push();
        // The -0.5 puts texel centres on pixel centres.
        stack->multiply(qx::math::createTranslation(x + 4.0f - 0.5f, -(y + 4.0f - 0.5f), 0.0f));
        r->setVertexFormat(2 | 4);
        stack->updateWorldMatrix();
        auto* d = gfx::currentDevice();
        d->setStreamSource(0, buffer, 0, sizeof(QuadVertex));
        d->drawPrimitive(gfx::Primitive::TriangleStrip, 0, 2);
        stack->pop();
    }
    gfx::VertexBufferPtr buffer;
    int resets = 0;
};

class DeviceCycle : public RendererTest, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_P(DeviceCycle, CreatedResetLostResetDestroyed) {
    start(32, 16, GetParam());
    QuadResource quad;
    auto target = Texture::createRenderTargetTexture(8, 8);
    auto blank = Texture::createBlank(8, 8);
    ASSERT_TRUE(target->getDeviceTexture());
    ASSERT_TRUE(blank->getDeviceTexture());
    gfx::LockedRect r;
    ASSERT_TRUE(blank->getDeviceTexture()->lockRect(0, r));
    static_cast<u32*>(r.bits)[9] = 0xFF123456u;
    blank->getDeviceTexture()->unlockRect(0);

    auto frame = [&] {
        renderer->beginFrame();
        auto& list = getViewports();
        for (size_t i = 0; i < list.size(); ++i) {
            renderer->beginViewport(list[i], i + 1 == list.size());
            if (i + 1 == list.size()) {
                renderer->beginHud();
                renderer->setTexture(blank);
                quad.render(0, 0);
                renderer->endHud(false);
            }
            renderer->endViewport(list[i]);
        }
        renderer->endFrame();
        return renderer->present() && device->present();
    };

    EXPECT_TRUE(frame());
    std::weak_ptr<gfx::Texture> oldTarget = target->getDeviceTexture();
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_EQ(quad.resets, 2);
    EXPECT_TRUE(oldTarget.expired());  // released on loss
    ASSERT_TRUE(target->getDeviceTexture());  // and made again on reset
    EXPECT_EQ(device->liveDefaultPoolObjects(), 2u);           // the quad's buffer and the target, nothing leaked
    EXPECT_TRUE(frame());

    // Destroyed and created again: the blank texture keeps its pixels.
    device->close();
    EXPECT_FALSE(blank->getDeviceTexture());
    EXPECT_FALSE(target->getDeviceTexture());
    ASSERT_TRUE(device->open(&events));
    ASSERT_TRUE(blank->getDeviceTexture());
    ASSERT_TRUE(blank->getDeviceTexture()->lockRect(0, r, gfx::LockReadOnly));
    EXPECT_EQ(static_cast<u32*>(r.bits)[9], 0xFF123456u);
    blank->getDeviceTexture()->unlockRect(0);
    EXPECT_TRUE(target->getDeviceTexture());
    EXPECT_TRUE(frame());
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, DeviceCycle, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGL" : "Null"; });

TEST_F(RendererTest, TexturedBlendedQuadOnOpenGL) {
    start(32, 16, true);
    QuadResource quad;
    // An 8 x 8 texture: left half red, right half green, alpha 128 on the
    // bottom half, with one blue texel at (3, 2).
    auto tex = Texture::createBlank(8, 8);
    tex->setFilterMode(2, 2, 0);
    gfx::LockedRect r;
    ASSERT_TRUE(tex->getDeviceTexture()->lockRect(0, r));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            u32 c = x < 4 ? 0x00FF0000u : 0x0000FF00u;
            if (x == 3 && y == 2) c = 0x000000FFu;
            static_cast<u32*>(r.bits)[y * 8 + x] = c | (y < 4 ? 0xFF000000u : 0x80000000u);
        }
    tex->getDeviceTexture()->unlockRect(0);

    renderer->setClearColor({0, 0, 0, 255});
    renderer->beginFrame();
    auto& vp = getViewports()[0];
    renderer->beginViewport(vp, true);
    renderer->beginHud();
    renderer->setBlendMode(BLEND_ALPHA);
    renderer->setTexture(tex);
    quad.render(10, 4);  // pixels x 10..17, y 4..11
    renderer->endHud(false);
    renderer->endViewport(vp);
    renderer->endFrame();

    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    auto at = [&](u32 x, u32 y) { return px[y * 32 + x] & 0x00FFFFFFu; };
    EXPECT_EQ(at(9, 4), 0u);             // left of the quad
    EXPECT_EQ(at(10, 4), 0xFF0000u);     // texel (0, 0)
    EXPECT_EQ(at(13, 6), 0x0000FFu);     // texel (3, 2)
    EXPECT_EQ(at(14, 6), 0x00FF00u);     // texel (4, 2)
    EXPECT_EQ(at(17, 7), 0x00FF00u);     // texel (7, 3)
    EXPECT_EQ(at(18, 7), 0u);            // right of the quad
    EXPECT_EQ(at(10, 3), 0u);            // above it
    // Half-transparent bottom half over black.
    const u32 red = (at(11, 9) >> 16) & 255;
    EXPECT_NEAR(int(red), 128, 1);
    EXPECT_EQ(at(11, 9) & 0xFFFF, 0u);
    EXPECT_EQ(at(10, 12), 0u);  // below it
}
