// Pixel checks of the OpenGL back end, headless (SDL_VIDEODRIVER=offscreen).
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/GLState.h"
#include "tests/support/Coverage.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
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

struct DeviceVertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

class GLDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { open(W, H); }

    // Opens a device with a back buffer of w x h (of that many samples per
    // pixel) and the pixel projection.
    void open(u32 w, u32 h, u32 samples = 0) {
        vb.reset();
        if (device) device->close();
        device.reset();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DeviceSettings s;
        s.width = w;
        s.height = h;
        s.hidden = true;
        s.multisample = samples;
        std::string error;
        device = Device::createOpenGL(s, &error);
        if (!device) GTEST_SKIP() << "no OpenGL context can be made here: " << error;
        ASSERT_TRUE(device->open(nullptr));
        device->setRenderState(RenderState::Lighting, 0);
        device->setRenderState(RenderState::CullMode, CullCounterClockwise);
        device->setRenderState(RenderState::ZEnable, 0);
        device->setTransform(Transform::Projection, pixelProjection(w, h));
        vb = device->createVertexBuffer(4 * sizeof(DeviceVertex), UsageDynamic | UsageWriteOnly, 0, Pool::Default);
    }
    void TearDown() override {
        vb.reset();
        if (device) device->close();
    }

    // A quad over pixels [x0, x1) x [y0, y1), corners shifted by -0.5 so
    // texels land on pixels, drawn as the engine's strip.
    void quad(f32 x0, f32 y0, f32 x1, f32 y1, u32 color, f32 u1 = 1, f32 v1 = 1, bool textured = false) {
        cornerQuad(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, color, u1, v1, textured);
    }

    // A quad with its corners exactly at these coordinates.
    void cornerQuad(f32 x0, f32 y0, f32 x1, f32 y1, u32 color, f32 u1 = 1, f32 v1 = 1, bool textured = false) {
        const DeviceVertex v[4] = {{x0, y1, 0, color, 0, v1},
                             {x0, y0, 0, color, 0, 0},
                             {x1, y1, 0, color, u1, v1},
                             {x1, y0, 0, color, u1, 0}};
        draw(v, 4, Primitive::TriangleStrip, 2, textured);
    }

    // Vertices drawn with their diffuse colour, modulated by the texture when
    // textured.
    void draw(const DeviceVertex* v, u32 count, Primitive type, u32 primitives, bool textured) {
        std::memcpy(vb->lock(0, count * sizeof(DeviceVertex), LockDiscard), v, count * sizeof(DeviceVertex));
        vb->unlock();
        device->setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
        device->setStreamSource(0, vb, 0, sizeof(DeviceVertex));
        const u32 op = textured ? OpModulate : OpSelectArg2;
        device->setTextureStageState(0, StageState::ColorOp, op);
        device->setTextureStageState(0, StageState::AlphaOp, op);
        device->setTextureStageState(0, StageState::ColorArg1, ArgTexture);
        device->setTextureStageState(0, StageState::ColorArg2, ArgDiffuse);
        device->setTextureStageState(0, StageState::AlphaArg1, ArgTexture);
        device->setTextureStageState(0, StageState::AlphaArg2, ArgDiffuse);
        ASSERT_TRUE(device->beginScene());
        ASSERT_TRUE(device->drawPrimitive(type, 0, primitives));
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

// What pixel (px, py) shows of an n x n texture whose quad has its top-left
// corner at (x0, y0) and is drawn at `scale` screen pixels per texel: the
// sample point is the pixel centre (whole coordinates), point filtering
// takes the texel it falls in, linear filtering weighs the four nearest
// texel centres.
u32 referenceSample(const std::vector<u32>& texels, s32 n, f64 x0, f64 y0, s32 scale, bool linear, bool wrap, s32 px,
                    s32 py) {
    auto texel = [&](s32 x, s32 y) {
        auto fix = [&](s32 i) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
        return texels[size_t(fix(y) * n + fix(x))];
    };
    const f64 tx = (px - x0) / scale, ty = (py - y0) / scale;
    if (!linear) return texel(s32(std::floor(tx)), s32(std::floor(ty)));
    const f64 ax = tx - 0.5, ay = ty - 0.5;
    const s32 ix = s32(std::floor(ax)), iy = s32(std::floor(ay));
    const f64 fx = ax - ix, fy = ay - iy;
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](s32 x, s32 y) { return f64((texel(x, y) >> shift) & 255); };
        const f64 top = c(ix, iy) * (1 - fx) + c(ix + 1, iy) * fx;
        const f64 bottom = c(ix, iy + 1) * (1 - fx) + c(ix + 1, iy + 1) * fx;
        out |= u32(std::lround(top * (1 - fy) + bottom * fy)) << shift;
    }
    return out;
}

TEST_F(GLDeviceTest, QuadsSampleTheirTexelsAtWholeAndHalfPixelCorners) {
    // The game's screen size, where the float steps of the projection are
    // not exact. Sprite sheets and tiles put their corners 0.5 px up and
    // left of whole pixels (pixel centres hit texel centres); quad sprites
    // put them on whole pixels (pixel k hits the left edge of texel k).
    constexpr u32 SW = 880, SH = 660;
    open(SW, SH);
    constexpr s32 N = 16;
    std::vector<u32> texels(N * N);
    for (s32 y = 0; y < N; ++y)
        for (s32 x = 0; x < N; ++x)
            texels[size_t(y * N + x)] = 0xFF000000u | u32(x * 16 + 8) << 16 | u32(y * 16 + 8) << 8 | ((x + y) & 1) * 255u;
    device->setTexture(0, texture(N, N, texels));
    struct Case {
        f32 offset;
        bool linear;
        s32 scale;
        bool wrap;
    };
    std::vector<Case> cases;
    for (f32 offset : {0.0f, -0.5f})
        for (bool linear : {false, true})
            for (s32 scale : {1, 2})
                for (bool wrap : {false, true}) cases.push_back({offset, linear, scale, wrap});
    const s32 corners[][2] = {{0, 0}, {416, 320}, {833, 607}, {97, 451}};
    for (const Case& c : cases) {
        const u32 filter = c.linear ? FilterLinear : FilterPoint;
        const u32 address = c.wrap ? AddressWrap : AddressClamp;
        device->setSamplerState(0, SamplerState::MinFilter, filter);
        device->setSamplerState(0, SamplerState::MagFilter, filter);
        device->setSamplerState(0, SamplerState::AddressU, address);
        device->setSamplerState(0, SamplerState::AddressV, address);
        device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
        const s32 size = N * c.scale;
        // Where pixel centres meet texel centres even linear filtering shows the texels unmixed.
        const bool exact = !c.linear || (c.offset != 0.0f && c.scale == 1);
        for (const auto& at : corners)
            cornerQuad(f32(at[0]) + c.offset, f32(at[1]) + c.offset, f32(at[0] + size) + c.offset,
                       f32(at[1] + size) + c.offset, 0xFFFFFFFFu, 1, 1, true);
        const auto px = pixels();
        int wrong = 0;
        for (const auto& at : corners)
            for (s32 y = at[1] - 1; y <= at[1] + size; ++y)
                for (s32 x = at[0] - 1; x <= at[0] + size; ++x) {
                    if (x < 0 || y < 0 || x >= s32(SW) || y >= s32(SH)) continue;
                    const bool inside = x >= at[0] && y >= at[1] && x < at[0] + size && y < at[1] + size;
                    const u32 expected = inside ? referenceSample(texels, N, at[0] + c.offset, at[1] + c.offset,
                                                                  c.scale, c.linear, c.wrap, x, y)
                                                : 0xFF000000u;
                    const u32 got = px[size_t(y) * SW + size_t(x)];
                    if (exact ? got == expected : near(got, expected)) continue;
                    if (++wrong <= 3)
                        ADD_FAILURE() << "offset " << c.offset << (c.linear ? " linear" : " point") << " scale "
                                      << c.scale << (c.wrap ? " wrap" : " clamp") << ": pixel " << x << "," << y
                                      << " of the quad at " << at[0] << "," << at[1] << " is " << std::hex << got
                                      << ", not " << expected << std::dec;
                }
        EXPECT_EQ(wrong, 0) << "offset " << c.offset << (c.linear ? " linear" : " point") << " scale " << c.scale
                            << (c.wrap ? " wrap" : " clamp");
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

TEST_F(GLDeviceTest, ViewportPastTheTargetIsRefused) {
    // The 4 x 4 viewport stays; the 16 x 16 one would draw the quad scaled
    // and cropped.
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    device->setViewport({0, 0, 4, 4, 0, 1});
    device->setViewport({0, 0, 16, 16, 0, 1});
    device->setTransform(Transform::Projection, pixelProjection(4, 4));
    quad(0, 0, 4, 4, 0xFFFF0000u);
    const auto px = pixels();
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x)
            ASSERT_EQ(px[y * W + x], x < 4 && y < 4 ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
}

TEST_F(GLDeviceTest, EachDrawSeesTheStatesSetForIt) {
    // Draws that change texture, filter, blending and target back and forth:
    // whatever the device skips as unchanged, each shows what it was given.
    const u32 red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    auto a = texture(1, 1, {red});
    auto b = texture(1, 1, {green});
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    struct Step {
        TexturePtr texture;  // null: the vertex colour
        u32 filter;
        bool blend;
        u32 x;               // pixels [x, x + 1) of row 0
        u32 expected;
    };
    const Step steps[] = {
        {a, FilterPoint, false, 0, red},       {b, FilterLinear, false, 1, green},
        {a, FilterPoint, false, 2, red},       {nullptr, FilterPoint, false, 3, blue},
        {a, FilterLinear, true, 4, 0xFF800000u},  // half-transparent vertex colour over black
        {b, FilterPoint, false, 5, green},
    };
    for (const Step& st : steps) {
        device->setTexture(0, st.texture);
        device->setSamplerState(0, SamplerState::MagFilter, st.filter);
        device->setRenderState(RenderState::AlphaBlendEnable, st.blend);
        device->setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
        device->setRenderState(RenderState::DestBlend, BlendInvSrcAlpha);
        quad(f32(st.x), 0, f32(st.x + 1), 1, st.texture ? (st.blend ? 0x80FFFFFFu : 0xFFFFFFFFu) : blue, 1, 1,
             st.texture != nullptr);
    }
    auto px = pixels();
    for (const Step& st : steps) EXPECT_TRUE(near(px[st.x], st.expected)) << "pixel " << st.x << ": " << std::hex << px[st.x];

    // A texture released and another made (OpenGL may hand out the same
    // name again) shows the new one's texels.
    device->setTexture(0, nullptr);
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    a.reset();
    auto c = texture(1, 1, {blue});
    device->setTexture(0, c);
    quad(0, 1, 1, 2, 0xFFFFFFFFu, 1, 1, true);
    // Into a render target and back: the back buffer keeps what it had.
    auto target = device->createTexture(W, H, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_TRUE(device->setRenderTarget(0, target->getSurfaceLevel(0)));
    device->clear(ClearTarget, green, 1.0f, 0);
    quad(0, 0, 1, 1, 0xFFFFFFFFu, 1, 1, true);
    device->setRenderTarget(0, nullptr);
    device->setTexture(0, target);
    quad(1, 1, 2, 2, 0xFFFFFFFFu, 1.0f / W, 1.0f / H, true);  // the target's texel (0, 0): blue
    px = pixels();
    EXPECT_EQ(px[W], blue);
    EXPECT_EQ(px[W + 1], blue);
    EXPECT_EQ(px[5], green);
}

TEST_F(GLDeviceTest, PartlyRewrittenBuffersAndTexturesDrawTheirNewBytes) {
    // A 4 x 1 texture drawn over pixels 0..3 of row 0, then texels 1..2
    // rewritten through a rectangle lock.
    auto tex = texture(4, 1, {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
    device->setTexture(0, tex);
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    quad(0, 0, 4, 1, 0xFFFFFFFFu, 1, 1, true);
    const Rect middle{1, 0, 3, 1};
    LockedRect r;
    ASSERT_TRUE(tex->lockRect(0, r, LockNone, &middle));
    static_cast<u32*>(r.bits)[0] = 0xFF00FF00u;
    static_cast<u32*>(r.bits)[1] = 0xFF0000FFu;
    tex->unlockRect(0);
    quad(0, 1, 4, 2, 0xFFFFFFFFu, 1, 1, true);
    auto px = pixels();
    EXPECT_EQ(std::vector<u32>(px.begin(), px.begin() + 4), std::vector<u32>(4, 0xFFFF0000u));
    EXPECT_EQ(std::vector<u32>(px.begin() + W, px.begin() + W + 4),
              (std::vector<u32>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u}));

    // Two quads in one buffer; the second one's colour rewritten in place.
    auto two = device->createVertexBuffer(8 * sizeof(DeviceVertex), UsageDynamic | UsageWriteOnly, 0, Pool::Default);
    auto put = [](DeviceVertex* v, f32 x0, f32 y0, u32 color) {
        const DeviceVertex q[4] = {{x0 - 0.5f, y0 + 0.5f, 0, color, 0, 0},
                             {x0 - 0.5f, y0 - 0.5f, 0, color, 0, 0},
                             {x0 + 0.5f, y0 + 0.5f, 0, color, 0, 0},
                             {x0 + 0.5f, y0 - 0.5f, 0, color, 0, 0}};
        std::memcpy(v, q, sizeof q);
    };
    auto* v = static_cast<DeviceVertex*>(two->lock(0, 0));
    put(v, 0, 3, 0xFFFF0000u);
    put(v + 4, 1, 3, 0xFFFF0000u);
    two->unlock();
    device->setTexture(0, nullptr);
    device->setTextureStageState(0, StageState::ColorOp, OpSelectArg2);
    device->setTextureStageState(0, StageState::ColorArg2, ArgDiffuse);
    device->setTextureStageState(0, StageState::AlphaOp, OpSelectArg2);
    device->setTextureStageState(0, StageState::AlphaArg2, ArgDiffuse);
    device->setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
    device->setStreamSource(0, two, 0, sizeof(DeviceVertex));
    auto draw = [&] {
        ASSERT_TRUE(device->beginScene());
        ASSERT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
        ASSERT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 4, 2));
        device->endScene();
    };
    draw();
    v = static_cast<DeviceVertex*>(two->lock(4 * sizeof(DeviceVertex), 4 * sizeof(DeviceVertex)));
    ASSERT_TRUE(v);
    put(v, 1, 3, 0xFF00FF00u);
    two->unlock();
    draw();
    px = pixels();
    EXPECT_EQ(px[3 * W], 0xFFFF0000u);
    EXPECT_EQ(px[3 * W + 1], 0xFF00FF00u);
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

// Full screen the window covers its display, whose size the back buffer then
// takes; back in a window it has the back buffer's size again.
TEST_F(GLDeviceTest, FullScreenWindowCoversTheDisplayAndWindowedFollowsTheBackBuffer) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    ASSERT_TRUE(device->setFullscreen(true));
    ASSERT_TRUE(device->resizeBackBuffer(u32(display.w), u32(display.h)));
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    const std::array<int, 4> placed{x, y, w, h}, covered{display.x, display.y, display.w, display.h};
    EXPECT_EQ(placed, covered);
    device->clear(ClearTarget, 0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(pixels().size(), size_t(display.w) * size_t(display.h));

    ASSERT_TRUE(device->setFullscreen(false));
    ASSERT_TRUE(device->resizeBackBuffer(W, H));
    SDL_GetWindowSize(window, &w, &h);
    const std::array<int, 2> windowed{w, h}, backBuffer{int(W), int(H)};
    EXPECT_EQ(windowed, backBuffer);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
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

TEST_F(GLDeviceTest, FogMixesByViewDepthAndFollowsEachDrawsStates) {
    // The view pushes quads back by `depth`; a flat projection keeps them
    // on screen whatever their depth. Fog runs from 2 (none) to 10 (all).
    Matrix flat = pixelProjection(W, H);
    flat.m[2][2] = 0.0f;
    device->setTransform(Transform::Projection, flat);
    device->setRenderState(RenderState::FogStart, fogDistanceBits(2.0f));
    device->setRenderState(RenderState::FogEnd, fogDistanceBits(10.0f));
    device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
    const u32 red = 0xFFFF0000u, blue = 0xFF0000FFu, green = 0xFF00FF00u;
    struct Step {
        bool fog;
        u32 color;  // of the fog
        f32 depth;
        u32 expected;
    };
    const Step steps[] = {
        {false, blue, 6, red},         {true, blue, 6, 0xFF800080u}, {true, blue, 1, red},
        {true, blue, 20, blue},        {true, green, 6, 0xFF808000u}, {true, green, 8, 0xFF40BF00u},
        {false, green, 20, red},
    };
    for (u32 i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        device->setRenderState(RenderState::FogEnable, st.fog);
        device->setRenderState(RenderState::FogColor, st.color);
        Matrix view;
        view.m[3][2] = -st.depth;
        device->setTransform(Transform::View, view);
        quad(f32(i), 0, f32(i + 1), 1, red);
    }
    const auto px = pixels();
    for (u32 i = 0; i < std::size(steps); ++i)
        EXPECT_TRUE(near(px[i], steps[i].expected)) << "draw " << i << ": " << std::hex << px[i];
}

TEST_F(GLDeviceTest, MultisampledTargetsCoverEdgePixelsInPart) {
    // The software driver here offers 4 samples; any driver offers some.
    const u32 samples = device->supportedMultisample(4);
    if (samples == 0) GTEST_SKIP() << "the driver offers no multisampled render buffers";
    EXPECT_TRUE(device->checkMultisample(samples));
    EXPECT_EQ(device->supportedMultisample(samples), samples);

    constexpr u32 S = 16;
    auto drawEdge = [&] {
        device->setRenderState(RenderState::CullMode, CullNone);
        device->clear(ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
        // A shallow edge: one partly covered pixel in every column.
        const DeviceVertex v[3] = {{-0.5f, 3.2f, 0, 0xFFFFFFFFu, 0, 0},
                                   {S - 0.5f, 9.7f, 0, 0xFFFFFFFFu, 0, 0},
                                   {-0.5f, S - 0.5f, 0, 0xFFFFFFFFu, 0, 0}};
        draw(v, 3, Primitive::TriangleList, 1, false);
    };

    struct Case {
        const char* where;
        u32 samples;
        bool antialias;  // the render state
        bool partly;     // expect partly covered pixels
    } cases[] = {
        {"back buffer", 0, true, false},
        {"back buffer", samples, true, true},
        {"back buffer", samples, false, false},
        {"render target", 0, true, false},
        {"render target", samples, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " of " + std::to_string(c.samples) + " samples" +
                     (c.antialias ? "" : ", antialiasing off"));
        const bool backBuffer = std::string(c.where) == "back buffer";
        open(S, S, backBuffer ? c.samples : 0);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->backBufferMultisample(), backBuffer ? c.samples : 0);
        device->setRenderState(RenderState::MultisampleAntialias, c.antialias);
        std::vector<u32> px;
        if (backBuffer) {
            EXPECT_EQ(device->getBackBuffer()->multisample(), c.samples);
            drawEdge();
            px = pixels();
            EXPECT_TRUE(device->present());
        } else {
            // Drawn with its own depth buffer of the same count, then resolved
            // into a texture as the post-processor's target is.
            SurfacePtr target = device->createRenderTarget(S, S, Format::A8R8G8B8, c.samples, false);
            SurfacePtr depth = device->createDepthStencilSurface(S, S, Format::D24S8, c.samples, true);
            ASSERT_TRUE(target && depth);
            ASSERT_TRUE(device->setRenderTarget(0, target));
            device->setDepthStencilSurface(depth);
            device->setTransform(Transform::Projection, pixelProjection(S, S));
            drawEdge();
            auto texture = device->createTexture(S, S, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
            ASSERT_TRUE(device->stretchRect(target, nullptr, texture->getSurfaceLevel(0), nullptr, FilterLinear));
            device->setRenderTarget(0, nullptr);
            px = pixels(texture->getSurfaceLevel(0));
        }
        ASSERT_EQ(px.size(), size_t(S) * S);
        // Fully covered and empty pixels stay pure either way.
        EXPECT_EQ(px[0], 0xFF000000u);
        EXPECT_EQ(px[8 * S], 0xFFFFFFFFu);
        const u32 partly = qx::test::partlyCoveredPixels(px);
        if (c.partly) EXPECT_GE(partly, S / 2);
        else EXPECT_EQ(partly, 0u);
    }
}

// A window of another shape than the back buffer shows the picture as large
// as it fits with its shape kept, centred, with black bars on the other sides
// (cleared each frame, whatever an earlier frame left there), and its corners
// in place.
TEST_F(GLDeviceTest, PresentFitsThePictureIntoAWindowOfAnotherShape) {
    struct Case {
        int w, h;
        Rect shown;  // where the 40 x 30 picture must be
    };
    for (const Case& c : {Case{160, 60, {40, 0, 120, 60}}, Case{60, 160, {0, 57, 60, 102}}, Case{80, 60, {0, 0, 80, 60}}}) {
        // The window is made at its size (the off-screen driver's drawable
        // keeps the size it was made with), then the back buffer gets the
        // picture's size, which sizes the window to it, and the window is
        // given its own size again, as a window manager would.
        open(u32(c.w), u32(c.h));
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window, nullptr);
        vb.reset();
        ASSERT_TRUE(device->resizeBackBuffer(40, 30));
        SDL_SetWindowSize(window, c.w, c.h);
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        if (dw != c.w || dh != c.h) GTEST_SKIP() << "the window cannot be resized here";
        device->setRenderState(RenderState::Lighting, 0);
        device->setRenderState(RenderState::ZEnable, 0);
        device->setTransform(Transform::Projection, pixelProjection(40, 30));
        vb = device->createVertexBuffer(4 * sizeof(DeviceVertex), UsageDynamic | UsageWriteOnly, 0, Pool::Default);
        // Four quadrants of their own colour, so the corners can be told apart.
        const u32 tl = 0xFFFF0000u, tr = 0xFF00FF00u, bl = 0xFF0000FFu, br = 0xFFFFFF00u;
        device->clear(ClearTarget, 0xFF000000u, 1.0f, 0);
        quad(0, 0, 20, 15, tl);
        quad(20, 0, 40, 15, tr);
        quad(0, 15, 20, 30, bl);
        quad(20, 15, 40, 30, br);
        ASSERT_TRUE(device->present());
        std::vector<u32> px;
        u32 w = 0, h = 0;
        ASSERT_TRUE(device->readWindowPixels(px, w, h));
        ASSERT_EQ(w, u32(c.w));
        ASSERT_EQ(h, u32(c.h));
        auto at = [&](s32 x, s32 y) { return px[size_t(y) * w + size_t(x)]; };
        const Rect& r = c.shown;
        // Inside the corners of the picture (a pixel in, away from the
        // filtered seam between quadrants).
        EXPECT_TRUE(near(at(r.left + 1, r.top + 1), tl, 8)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(at(r.right - 2, r.top + 1), tr, 8)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(at(r.left + 1, r.bottom - 2), bl, 8)) << c.w << "x" << c.h;
        EXPECT_TRUE(near(at(r.right - 2, r.bottom - 2), br, 8)) << c.w << "x" << c.h;
        // The picture reaches the rectangle's edges, and every pixel outside
        // it is black.
        EXPECT_NE(at(r.left, r.top), 0xFF000000u);
        EXPECT_NE(at(r.right - 1, r.bottom - 1), 0xFF000000u);
        size_t barPixels = 0, lit = 0;
        for (s32 y = 0; y < s32(h); ++y)
            for (s32 x = 0; x < s32(w); ++x) {
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) continue;
                ++barPixels;
                if (at(x, y) != 0xFF000000u) ++lit;
            }
        EXPECT_EQ(lit, 0u) << c.w << "x" << c.h << " of " << barPixels;
        EXPECT_EQ(barPixels, size_t(c.w) * size_t(c.h) - size_t(r.right - r.left) * size_t(r.bottom - r.top));
    }
}

// Frames drawn straight into the window show and read back the same pixels as
// frames drawn off screen and copied there: odd sizes, bars on either side at
// odd offsets, edges through pixel centres, culling, depth, viewport subsets
// with their own clears, scissor rects reaching past the picture, point
// sampling at half-pixel corners, a render target drawn into the back buffer,
// the back buffer copied out mid-frame (its depth going on), gl_FragCoord and
// dFdy in an effect, reads of the back buffer before and after the present,
// and a frame drawn on top of the last one without a clear.
TEST_F(GLDeviceTest, FramesDrawnStraightIntoTheWindowMatchThoseCopiedThere) {
    constexpr u32 PW = 37, PH = 23;  // the picture
    const char* kFragCoord = R"(qxeffect 1
technique T
  pass
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = qx_WorldViewProj * vec4(qx_Position, 1.0);
          uv = qx_TexCoord0 * qx_TexCoord0;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          qx_FragColor = vec4(mod(floor(gl_FragCoord.y), 2.0), fract(gl_FragCoord.x / 7.0),
                              0.5 + dFdy(uv.y) * 4.0 + dFdx(uv.x) * 2.0, 1.0);
      }
    end
  end
end
)";
    std::vector<u32> checker(5 * 3);
    for (u32 i = 0; i < checker.size(); ++i) checker[i] = 0xFF000000u | (i * 0x2F1D37u & 0xFFFFFFu);

    using Frame = std::function<void()>;
    const std::vector<std::pair<const char*, Frame>> frames = {
        {"edges, culling and depth",
         [&] {
             device->setRenderState(RenderState::CullMode, CullNone);
             // Edges through pixel centres and corners, at odd slopes.
             const DeviceVertex fan[] = {{3, 2, 0, 0xFFFF0000u, 0, 0},  {17, 5, 0, 0xFF00FF00u, 0, 0},
                                         {9.5f, 14.5f, 0, 0xFF0000FFu, 0, 0}, {20, 2, 0, 0xFFFFFF00u, 0, 0},
                                         {36.5f, 11, 0, 0xFF00FFFFu, 0, 0}, {24.25f, 22.75f, 0, 0xFFFF00FFu, 0, 0}};
             draw(fan, 6, Primitive::TriangleList, 2, false);
             device->setRenderState(RenderState::CullMode, CullCounterClockwise);
             quad(1, 16, 8, 21, 0xFF808080u);  // clockwise: drawn
             const DeviceVertex ccw[] = {{26, 14, 0, 0xFFFFFFFFu, 0, 0}, {34, 14, 0, 0xFFFFFFFFu, 0, 0},
                                         {30, 20, 0, 0xFFFFFFFFu, 0, 0}};
             draw(ccw, 3, Primitive::TriangleList, 1, false);  // counter-clockwise: culled
             device->setRenderState(RenderState::ZEnable, 1);
             const DeviceVertex nearer[] = {{10, 15, 0.25f, 0xFF40C040u, 0, 0}, {30, 15, 0.25f, 0xFF40C040u, 0, 0},
                                            {10, 22, 0.75f, 0xFF40C040u, 0, 0}};
             const DeviceVertex farther[] = {{12, 13, 0.5f, 0xFFC04040u, 0, 0}, {28, 22, 0.5f, 0xFFC04040u, 0, 0},
                                             {12, 22, 0.5f, 0xFFC04040u, 0, 0}};
             device->setRenderState(RenderState::CullMode, CullNone);
             draw(nearer, 3, Primitive::TriangleList, 1, false);
             draw(farther, 3, Primitive::TriangleList, 1, false);
             device->setRenderState(RenderState::ZEnable, 0);
         }},
        {"viewport subset, its clear and scissor rects",
         [&] {
             device->setViewport({3, 2, 21, 15, 0.0f, 1.0f});
             device->setTransform(Transform::Projection, pixelProjection(21, 15));
             device->clear(ClearTarget, 0xFF203040u, 1.0f, 0);
             quad(-4, 2, 30, 9, 0xFFFF8000u);
             device->setRenderState(RenderState::ScissorTestEnable, 1);
             device->setScissorRect({5, 7, 60, 40});
             quad(-4, 5, 30, 30, 0xFF0080FFu);
             device->setViewport({0, 0, PW, PH, 0.0f, 1.0f});
             device->setTransform(Transform::Projection, pixelProjection(PW, PH));
             device->setScissorRect({-3, 18, 9, 40});
             quad(-5, -5, 50, 50, 0xFFFFFFFFu);
             device->setRenderState(RenderState::ScissorTestEnable, 0);
         }},
        {"point and linear sampling at odd scales",
         [&] {
             device->setTexture(0, texture(5, 3, checker));
             for (u32 filter : {u32(FilterPoint), u32(FilterLinear)}) {
                 device->setSamplerState(0, SamplerState::MinFilter, filter);
                 device->setSamplerState(0, SamplerState::MagFilter, filter);
                 const f32 x = filter == FilterPoint ? 0.5f : 18.5f;
                 cornerQuad(x, 1.0f, x + 7.5f * 2, 1.0f + 4.5f * 4, 0xFFFFFFFFu, 1, 1, true);
             }
             device->setTexture(0, nullptr);
         }},
        {"render target drawn into the back buffer",
         [&] {
             auto target = device->createTexture(16, 8, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
             ASSERT_TRUE(target);
             ASSERT_TRUE(device->setRenderTarget(0, target->getSurfaceLevel(0)));
             device->setTransform(Transform::Projection, pixelProjection(16, 8));
             device->clear(ClearTarget, 0xFF0000FFu, 1.0f, 0);
             quad(1, 1, 11, 3, 0xFFFF0000u);
             quad(5, 4, 15, 7, 0xFF00FF00u);
             device->setRenderTarget(0, nullptr);
             device->setTransform(Transform::Projection, pixelProjection(PW, PH));
             device->setTexture(0, target);
             device->setSamplerState(0, SamplerState::MinFilter, FilterLinear);
             device->setSamplerState(0, SamplerState::MagFilter, FilterLinear);
             cornerQuad(2.25f, 1.5f, 35.5f, 21.75f, 0xFFFFFFFFu, 1, 1, true);
             device->setTexture(0, nullptr);
         }},
        {"the back buffer copied out and drawn over with its depth",
         [&] {
             device->setRenderState(RenderState::ZEnable, 1);
             const DeviceVertex slope[] = {{0, 0, 0.2f, 0xFF4080C0u, 0, 0}, {36, 4, 0.9f, 0xFF4080C0u, 0, 0},
                                           {6, 22, 0.5f, 0xFF4080C0u, 0, 0}};
             draw(slope, 3, Primitive::TriangleList, 1, false);
             auto copy = device->createTexture(16, 10, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
             ASSERT_TRUE(copy);
             const Rect from{3, 2, 35, 21};
             ASSERT_TRUE(device->stretchRect(device->getBackBuffer(), &from, copy->getSurfaceLevel(0), nullptr,
                                             FilterLinear));
             // Behind and in front of the triangle by the depth drawn before the copy.
             const DeviceVertex across[] = {{-0.5f, 1.5f, 0.55f, 0xFF20E020u, 0, 0}, {36.5f, 1.5f, 0.55f, 0xFF20E020u, 0, 0},
                                            {-0.5f, 22.5f, 0.55f, 0xFF20E020u, 0, 0}};
             draw(across, 3, Primitive::TriangleList, 1, false);
             device->setTexture(0, copy);
             device->setSamplerState(0, SamplerState::MinFilter, FilterLinear);
             device->setSamplerState(0, SamplerState::MagFilter, FilterLinear);
             device->setRenderState(RenderState::ZEnable, 0);
             cornerQuad(20.5f, 0.5f, 36.5f, 10.5f, 0xFFFFFFFFu, 1, 1, true);
             device->setTexture(0, nullptr);
         }},
        {"gl_FragCoord and derivatives in an effect",
         [&] {
             std::string error;
             EffectPtr e = Effect::create(*device, kFragCoord, std::strlen(kFragCoord), nullptr, &error);
             ASSERT_TRUE(e) << error;
             const DeviceVertex v[4] = {{-0.5f, PH - 0.5f, 0, 0, 0, 1},
                                        {-0.5f, -0.5f, 0, 0, 0, 0},
                                        {PW - 0.5f, PH - 0.5f, 0, 0, 1, 1},
                                        {PW - 0.5f, -0.5f, 0, 0, 1, 0}};
             std::memcpy(vb->lock(0, sizeof v, LockDiscard), v, sizeof v);
             vb->unlock();
             device->setFvf(FvfXyz | FvfDiffuse | fvfTex(1));
             device->setStreamSource(0, vb, 0, sizeof(DeviceVertex));
             u32 passes = 0;
             ASSERT_TRUE(device->beginScene());
             ASSERT_TRUE(e->setTechnique("T"));
             ASSERT_TRUE(e->begin(&passes));
             ASSERT_TRUE(e->beginPass(0));
             ASSERT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
             e->endPass();
             e->end();
             device->endScene();
         }},
    };

    struct Seen {
        std::vector<u32> drawn, shown, kept, onTop;
        bool inWindow = false;
    };
    struct Case {
        const char* what;
        int windowWidth, windowHeight;
    };
    for (const Case& c : {Case{"a window of the picture's size", int(PW), int(PH)},
                          Case{"bars left and right", int(PW) + 6, int(PH)},
                          Case{"bars above and below", int(PW), int(PH) + 7}}) {
        // Each frame as drawn off screen [0] and straight into the window [1].
        std::vector<std::array<Seen, 2>> seen(frames.size());
        for (bool straight : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (straight ? ", straight" : ", off screen"));
            open(u32(c.windowWidth), u32(c.windowHeight));
            ASSERT_TRUE(device);
            if (c.windowWidth != int(PW) || c.windowHeight != int(PH)) {
                // As in the fitting test: the drawable keeps the size it was made with.
                SDL_Window* window = SDL_GL_GetCurrentWindow();
                vb.reset();
                ASSERT_TRUE(device->resizeBackBuffer(PW, PH));
                SDL_SetWindowSize(window, c.windowWidth, c.windowHeight);
                int dw = 0, dh = 0;
                SDL_GL_GetDrawableSize(window, &dw, &dh);
                if (dw != c.windowWidth || dh != c.windowHeight) GTEST_SKIP() << "the window cannot be resized here";
                device->setRenderState(RenderState::Lighting, 0);
            }
            vb = device->createVertexBuffer(6 * sizeof(DeviceVertex), UsageDynamic | UsageWriteOnly, 0, Pool::Default);
            device->setDrawStraightToWindow(straight);
            for (size_t f = 0; f < frames.size(); ++f) {
                Seen& s = seen[f][straight];
                device->setRenderState(RenderState::CullMode, CullCounterClockwise);
                device->setRenderState(RenderState::ZEnable, 0);
                device->setTransform(Transform::Projection, pixelProjection(PW, PH));
                ASSERT_TRUE(device->clear(ClearTarget | ClearZBuffer, 0xFF102030u, 1.0f, 0));
                GLint bound = -1;
                glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
                s.inWindow = bound == 0;
                frames[f].second();
                s.drawn = pixels();
                ASSERT_TRUE(device->present());
                u32 w = 0, h = 0;
                ASSERT_TRUE(device->readWindowPixels(s.shown, w, h));
                ASSERT_EQ(w, u32(c.windowWidth));
                ASSERT_EQ(h, u32(c.windowHeight));
                s.kept = pixels();
                // The next frame goes on from this one's pixels.
                quad(4, 3, 13, 19, 0x80FFFFFFu);
                ASSERT_TRUE(device->present());
                ASSERT_TRUE(device->readWindowPixels(s.onTop, w, h));
            }
        }
        for (size_t f = 0; f < frames.size(); ++f) {
            SCOPED_TRACE(std::string(c.what) + ": " + frames[f].first);
            const std::array<Seen, 2>& s = seen[f];
            EXPECT_FALSE(s[0].inWindow);
            EXPECT_TRUE(s[1].inWindow);
            auto same = [](const std::vector<u32>& a, const std::vector<u32>& b, const char* what) {
                ASSERT_EQ(a.size(), b.size()) << what;
                size_t differ = 0, first = 0;
                for (size_t i = a.size(); i-- > 0;)
                    if (a[i] != b[i]) ++differ, first = i;
                EXPECT_EQ(differ, 0u) << what << ": first at " << first << ", " << std::hex << a[first] << " off screen, "
                                      << b[first] << " in the window";
            };
            same(s[0].drawn, s[1].drawn, "the back buffer before the present");
            same(s[0].shown, s[1].shown, "the window");
            same(s[0].kept, s[1].kept, "the back buffer after the present");
            same(s[0].onTop, s[1].onTop, "the window after a frame drawn on top");
        }
    }
}
