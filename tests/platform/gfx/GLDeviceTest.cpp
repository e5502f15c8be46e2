// Pixel checks of the OpenGL back end, headless (SDL_VIDEODRIVER=offscreen).
#include "platform/gfx/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::gfx;

namespace {

constexpr u32 W = 8, H = 8;

// Pixel space (x right, y down) to clip space, in row-vector form.
Matrix pixelProjection(u32 w, u32 h) {
    Matrix m;
    m.m[0][0] = 2.0f / f32(w);
    m.m[1][1] = -2.0f / f32(h);
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m;
}

struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DeviceSettings s;
        s.width = W;
        s.height = H;
        s.hidden = true;
        std::string error;
        device = Device::createOpenGL(s, &error);
        if (!device) GTEST_SKIP() << "no OpenGL context can be made here: " << error;
        ASSERT_TRUE(device->open(nullptr));
        device->setRenderState(RenderState::Lighting, 0);
        device->setRenderState(RenderState::CullMode, CullCounterClockwise);
        device->setRenderState(RenderState::ZEnable, 0);
        device->setTransform(Transform::Projection, pixelProjection(W, H));
        vb = device->createVertexBuffer(4 * sizeof(Vertex), UsageDynamic | UsageWriteOnly, 0, Pool::Default);
    }
    void TearDown() override {
        vb.reset();
        if (device) device->close();
    }

    // A quad over pixels [x0, x1) x [y0, y1), corners shifted by -0.5 so
    // texels land on pixels, drawn as the engine's strip.
    void quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 color, f32 u1 = 1, f32 v1 = 1, bool textured = false) {
        const Vertex v[4] = {{x0 - 0.5f, y1 - 0.5f, 0, color, 0, v1},
                             {x0 - 0.5f, y0 - 0.5f, 0, color, 0, 0},
                             {x1 - 0.5f, y1 - 0.5f, 0, color, u1, v1},
                             {x1 - 0.5f, y0 - 0.5f, 0, color, u1, 0}};
        std::memcpy(vb->lock(0, 0, LockDiscard), v, sizeof v);
        vb->unlock();
        const u32 fvf = FvfXyz | FvfDiffuse | fvfTex(1);
        device->setFvf(fvf);
        device->setStreamSource(0, vb, 0, sizeof(Vertex));
        if (!textured) {
            device->setTextureStageState(0, StageState::ColorOp, OpSelectArg2);
            device->setTextureStageState(0, StageState::AlphaOp, OpSelectArg2);
        } else {
            device->setTextureStageState(0, StageState::ColorOp, OpModulate);
            device->setTextureStageState(0, StageState::AlphaOp, OpModulate);
        }
        device->setTextureStageState(0, StageState::ColorArg1, ArgTexture);
        device->setTextureStageState(0, StageState::ColorArg2, ArgDiffuse);
        device->setTextureStageState(0, StageState::AlphaArg1, ArgTexture);
        device->setTextureStageState(0, StageState::AlphaArg2, ArgDiffuse);
        ASSERT_TRUE(device->beginScene());
        ASSERT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
        device->endScene();
    }

    std::vector<u32> pixels(const SurfacePtr& s = nullptr) {
        std::vector<u32> px;
        EXPECT_TRUE(device->readPixels(s ? s : device->getBackBuffer(), px));
        return px;
    }

    TexturePtr texture(u32 w, u32 h, const std::vector<u32>& argb) {
        auto t = device->createTexture(w, h, 1, 0, Format::A8R8G8B8, Pool::Managed);
        LockedRect r;
        EXPECT_TRUE(t->lockRect(0, r));
        for (u32 y = 0; y < h; ++y) std::memcpy(static_cast<u8*>(r.bits) + y * r.pitch, &argb[y * w], w * 4);
        t->unlockRect(0);
        return t;
    }

    std::unique_ptr<Device> device;
    VertexBufferPtr vb;
};

// Channel-wise comparison with a tolerance of one step for blending.
bool near(u32 a, u32 b, int tol = 1) {
    for (int s = 0; s < 32; s += 8) {
        const int ca = int((a >> s) & 255), cb = int((b >> s) & 255);
        if (std::abs(ca - cb) > tol) return false;
    }
    return true;
}

}  // namespace

TEST_F(GLDeviceTest, ClearFillsTheBackBuffer) {
    ASSERT_TRUE(device->clear(ClearTarget | ClearZBuffer, 0xFF336699u, 1.0f, 0));
    for (u32 p : pixels()) ASSERT_EQ(p, 0xFF336699u);
    EXPECT_TRUE(device->present());
}

TEST_F(GLDeviceTest, VertexColouredQuadCoversExactlyItsPixels) {
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    quad(2, 1, 6, 3, 0xFFFF0000u);  // pixels x 2..5, y 1..2
    const auto px = pixels();
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            ASSERT_EQ(px[y * W + x], inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(GLDeviceTest, CullingFollowsScreenWinding) {
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setRenderState(RenderState::CullMode, CullClockwise);  // the engine's strip is clockwise
    quad(0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(pixels()[0], 0xFF000000u);
}

TEST_F(GLDeviceTest, BlendModes) {
    // Source (255, 0, 0) at alpha 128 over (0, 0, 255) at alpha 255.
    struct Case {
        u32 src, dst, expected;
    };
    const Case cases[] = {
        {BlendSrcAlpha, BlendInvSrcAlpha, 0xFF80007Fu},  // alpha blend
        {BlendSrcAlpha, BlendOne, 0xFF8000FFu},          // additive
        {BlendZero, BlendSrcColor, 0xFF000000u},         // modulate
        {BlendOne, BlendInvSrcAlpha, 0xFFFF007Fu},       // premultiplied
    };
    for (const Case& c : cases) {
        device->setRenderState(RenderState::AlphaBlendEnable, 0);
        device->clear(ClearTarget, 0xFF0000FFu, 1.0f, 0);
        device->setRenderState(RenderState::AlphaBlendEnable, 1);
        device->setRenderState(RenderState::SrcBlend, c.src);
        device->setRenderState(RenderState::DestBlend, c.dst);
        quad(0, 0, 8, 8, 0x80FF0000u);
        const u32 got = pixels()[3 * W + 3];
        EXPECT_TRUE(near(got & 0x00FFFFFFu, c.expected & 0x00FFFFFFu)) << std::hex << got << " for " << c.src;
    }
}

TEST_F(GLDeviceTest, AlphaTestDiscards) {
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setRenderState(RenderState::AlphaTestEnable, 1);
    device->setRenderState(RenderState::AlphaFunc, CmpGreater);
    device->setRenderState(RenderState::AlphaRef, 0x80);
    quad(0, 0, 4, 8, 0x80FFFFFFu);  // equal: discarded
    quad(4, 0, 8, 8, 0x81FFFFFFu);
    const auto px = pixels();
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(px[5] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GLDeviceTest, TexelsLandOnPixels) {
    // A 4x2 texture drawn 1:1 with linear filtering shows each texel exactly.
    const std::vector<u32> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                     0xFF000000u, 0xFF808080u, 0xFFFFFF00u, 0xFF00FFFFu};
    auto tex = texture(4, 2, texels);
    device->setTexture(0, tex);
    device->setSamplerState(0, SamplerState::MinFilter, FilterLinear);
    device->setSamplerState(0, SamplerState::MagFilter, FilterLinear);
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    quad(2, 3, 6, 5, 0xFFFFFFFFu, 1, 1, true);
    const auto px = pixels();
    for (u32 y = 0; y < 2; ++y)
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(px[(3 + y) * W + 2 + x], texels[y * 4 + x]) << x << "," << y;
}

TEST_F(GLDeviceTest, WrappedAndClampedAddressing) {
    // A 2x1 texture (red, green) over 8 pixels with u running 0..4.
    auto tex = texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    device->setTexture(0, tex);
    for (u32 mode : {u32(AddressWrap), u32(AddressClamp), u32(AddressMirror)}) {
        device->setSamplerState(0, SamplerState::AddressU, mode);
        device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
        quad(0, 0, 8, 1, 0xFFFFFFFFu, 4, 1, true);
        const auto px = pixels();
        const u32 r = 0xFFFF0000u, g = 0xFF00FF00u;
        std::vector<u32> expected;
        if (mode == AddressWrap) expected = {r, g, r, g, r, g, r, g};
        if (mode == AddressClamp) expected = {r, g, g, g, g, g, g, g};
        if (mode == AddressMirror) expected = {r, g, g, r, r, g, g, r};
        EXPECT_EQ(std::vector<u32>(px.begin(), px.begin() + 8), expected) << "mode " << mode;
    }
}

TEST_F(GLDeviceTest, RenderTargetDrawnIntoTheBackBuffer) {
    auto target = device->createTexture(W, H, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_TRUE(target);
    ASSERT_TRUE(device->setRenderTarget(0, target->getSurfaceLevel(0)));
    device->clear(ClearTarget, 0xFF0000FFu, 1.0f, 0);
    quad(0, 0, 8, 2, 0xFFFF0000u);  // top two rows red
    device->setRenderTarget(0, nullptr);
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setTexture(0, target);
    device->setSamplerState(0, SamplerState::MinFilter, FilterPoint);
    device->setSamplerState(0, SamplerState::MagFilter, FilterPoint);
    device->setSamplerState(0, SamplerState::AddressU, AddressClamp);
    device->setSamplerState(0, SamplerState::AddressV, AddressClamp);
    quad(0, 0, 8, 8, 0xFFFFFFFFu, 1, 1, true);
    device->setTexture(0, nullptr);
    const auto px = pixels();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1 * W + 7], 0xFFFF0000u);
    EXPECT_EQ(px[2 * W], 0xFF0000FFu);
    EXPECT_EQ(px[7 * W + 7], 0xFF0000FFu);
    EXPECT_TRUE(device->present());
}

TEST_F(GLDeviceTest, ResizeRaisesLostAndReset) {
    device->setTexture(0, texture(1, 1, {0xFFFFFFFFu}));
    ASSERT_TRUE(device->resizeBackBuffer(16, 4));
    EXPECT_EQ(device->getTexture(0), nullptr);
    device->clear(ClearTarget, 0xFF00FF00u, 1.0f, 0);
    const auto px = pixels();
    ASSERT_EQ(px.size(), 64u);
    EXPECT_EQ(px[63], 0xFF00FF00u);
}

TEST_F(GLDeviceTest, DepthTestWritesAndColourMask) {
    device->setRenderState(RenderState::ZEnable, 1);
    device->setRenderState(RenderState::ZWriteEnable, 1);
    device->clear(ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
    // z 0.5 first, then a farther quad (z 0.9) that must not show through.
    Matrix near;
    near.m[3][2] = 0.5f;
    device->setTransform(Transform::World, near);
    quad(0, 0, 4, 8, 0xFFFF0000u);
    Matrix far;
    far.m[3][2] = 0.9f;
    device->setTransform(Transform::World, far);
    quad(0, 0, 8, 8, 0xFF00FF00u);
    auto px = pixels();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[7], 0xFF00FF00u);
    // Without depth writes a nearer quad leaves the depth buffer alone.
    device->setRenderState(RenderState::ZWriteEnable, 0);
    Matrix nearest;
    nearest.m[3][2] = 0.1f;
    device->setTransform(Transform::World, nearest);
    quad(4, 0, 8, 8, 0xFF0000FFu);
    device->setRenderState(RenderState::ZWriteEnable, 1);
    device->setTransform(Transform::World, far);
    quad(4, 0, 8, 8, 0xFFFFFFFFu);  // z 0.9 still passes against the 0.9 stored there
    // Only green and alpha reach the target.
    device->setRenderState(RenderState::ZEnable, 0);
    device->setRenderState(RenderState::ColorWriteEnable, WriteGreen | WriteAlpha);
    quad(0, 4, 4, 8, 0xFF0080FFu);
    device->setRenderState(RenderState::ColorWriteEnable, 15);
    px = pixels();
    EXPECT_EQ(px[7], 0xFFFFFFFFu);
    EXPECT_EQ(px[5 * W + 1], 0xFFFF8000u);
}

TEST_F(GLDeviceTest, TextureTransformWithTwoCoordinates) {
    // Red, green texture shifted by half its width: the colours swap.
    auto tex = texture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
    device->setTexture(0, tex);
    Matrix shift;
    shift.m[2][0] = 0.5f;  // two-coordinate sets take their translation from the third row
    device->setTransform(Transform::Texture0, shift);
    device->setTextureStageState(0, StageState::TextureTransformFlags, TransformCount2);
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    quad(0, 0, 2, 1, 0xFFFFFFFFu, 1, 1, true);
    const auto px = pixels();
    EXPECT_EQ(px[0], 0xFF00FF00u);
    EXPECT_EQ(px[1], 0xFFFF0000u);
}

TEST_F(GLDeviceTest, LightingTakesColourAndAlphaFromTheMaterial) {
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
    device->setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
    device->setRenderState(RenderState::Lighting, 1);
    device->setRenderState(RenderState::DiffuseMaterialSource, SourceMaterial);
    Material m;
    m.diffuse = {1, 1, 1, 0.5f};
    m.emissive = {1, 1, 1, 0.5f};
    device->setMaterial(m);
    quad(0, 0, 8, 8, 0xFF0000FFu);  // the vertex colour is not used
    EXPECT_TRUE(near(pixels()[0] & 0xFFFFFF, 0x808080u));

    // A white directional light facing the quad, on a vertex without normals,
    // adds nothing; ambient light does.
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    m.diffuse = {1, 1, 1, 1};
    m.emissive = {0, 0, 0, 0};
    m.ambient = {1, 0, 0, 1};
    device->setMaterial(m);
    device->setRenderState(RenderState::Ambient, 0xFF808080u);
    Light l;
    l.type = LightType::Directional;
    l.diffuse = {1, 1, 1, 1};
    l.direction = {0, 0, -1};
    device->setLight(0, l);
    device->lightEnable(0, true);
    quad(0, 0, 8, 8, 0xFF0000FFu);
    EXPECT_TRUE(near(pixels()[0] & 0xFFFFFF, 0x800000u)) << std::hex << pixels()[0];
}

TEST_F(GLDeviceTest, BlendByTextureAlphaMixesTheArguments) {
    // Colour = texture x alpha + diffuse x (1 - alpha): a half-transparent
    // red texel over a blue vertex colour gives half red, half blue.
    auto tex = texture(1, 1, {0x80FF0000u});
    device->setTexture(0, tex);
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    quad(0, 0, 2, 2, 0xFF0000FFu, 1, 1, true);
    device->setTextureStageState(0, StageState::ColorOp, OpBlendTextureAlpha);
    device->setTextureStageState(0, StageState::AlphaOp, OpSelectArg2);
    ASSERT_TRUE(device->beginScene());
    ASSERT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
    device->endScene();
    EXPECT_TRUE(near(pixels()[0], 0xFF80007Fu)) << std::hex << pixels()[0];
}
