// The graphics device: a tile layer's worst case (one indexed draw of 10900
// textured quads) and a frame's trip to the window on the OpenGL back end,
// and the renderer's state calls on the null device.
#include "platform/gfx/Device.h"
#include "platform/gfx/GLState.h"
#include "qx/engine/renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gfx = platform::gfx;

namespace {

struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};

constexpr u32 kQuads = 10900;

// A hidden OpenGL window of this size, opened; null (the benchmark skipped) when none can be had.
std::unique_ptr<gfx::Device> openHiddenDevice(benchmark::State& state, u32 width, u32 height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    gfx::DeviceSettings s;
    s.width = width;
    s.height = height;
    s.hidden = true;
    std::string error;
    auto device = gfx::Device::createOpenGL(s, &error);
    if (!device || !device->open(nullptr)) {
        state.SkipWithError(("no OpenGL context: " + error).c_str());
        return nullptr;
    }
    return device;
}

void BM_GLQuadBatch(benchmark::State& state) {
    auto device = openHiddenDevice(state, 640, 480);
    if (!device)
        return;
    auto vb = device->createVertexBuffer(kQuads * 4 * sizeof(Vertex), gfx::UsageDynamic | gfx::UsageWriteOnly, 0,
                                         gfx::Pool::Default);
    auto ib = device->createIndexBuffer(kQuads * 6 * 2, 0, gfx::Pool::Managed);
    auto* idx = static_cast<u16*>(ib->lock(0, 0));
    for (u32 q = 0; q < kQuads; ++q) {
        const u16 b = u16((q * 4) & 0xFFFF);
        const u16 six[6] = {b, u16(b + 1), u16(b + 2), u16(b + 1), u16(b + 3), u16(b + 2)};
        std::memcpy(idx + q * 6, six, sizeof six);
    }
    ib->unlock();
    auto tex = device->createTexture(64, 64, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    gfx::Matrix proj;
    proj.m[0][0] = 2.0f / 640;
    proj.m[1][1] = -2.0f / 480;
    proj.m[3][0] = -1;
    proj.m[3][1] = 1;
    device->setTransform(gfx::Transform::Projection, proj);
    device->setRenderState(gfx::RenderState::Lighting, 0);
    device->setRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    device->setRenderState(gfx::RenderState::SrcBlend, gfx::BlendSrcAlpha);
    device->setRenderState(gfx::RenderState::DestBlend, gfx::BlendInvSrcAlpha);
    device->setTexture(0, tex);
    device->setFvf(gfx::FvfXyz | gfx::FvfDiffuse | gfx::fvfTex(1));
    device->setStreamSource(0, vb, 0, sizeof(Vertex));
    device->setIndices(ib);
    std::vector<u32> px;
    for (auto _ : state) {
        // Refill as a particle emitter does, then draw and wait for the pixels.
        auto* v = static_cast<Vertex*>(vb->lock(0, 0, gfx::LockDiscard));
        for (u32 q = 0; q < kQuads; ++q) {
            const f32 x = f32((q * 8) % 640), y = f32((q * 8 / 640) * 8 % 480);
            v[q * 4 + 0] = {x, y + 8, 0, 0xFFFFFFFFu, 0, 1};
            v[q * 4 + 1] = {x, y, 0, 0xFFFFFFFFu, 0, 0};
            v[q * 4 + 2] = {x + 8, y + 8, 0, 0xFFFFFFFFu, 1, 1};
            v[q * 4 + 3] = {x + 8, y, 0, 0xFFFFFFFFu, 1, 0};
        }
        vb->unlock();
        device->clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
        device->beginScene();
        device->drawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, kQuads * 4, 0, kQuads * 2);
        device->endScene();
        device->readPixels(device->getBackBuffer(), px);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    vb.reset();
    ib.reset();
    tex.reset();
    device->close();
}
BENCHMARK(BM_GLQuadBatch)->Unit(benchmark::kMillisecond);

// A frame as the output filter leaves it (a clear and one full-screen quad
// into the back buffer), then presented: drawn straight into the window
// (first argument 1) or off screen and copied there (0), in the game's window
// (second argument 0) or full screen at 1920 x 1080 (1).
void BM_GLFramePresent(benchmark::State& state) {
    const u32 w = state.range(1) ? 1920 : 880, h = state.range(1) ? 1080 : 660;
    auto device = openHiddenDevice(state, w, h);
    if (!device)
        return;
    device->setDrawStraightToWindow(state.range(0) != 0);
    auto vb = device->createVertexBuffer(4 * sizeof(Vertex), gfx::UsageWriteOnly, 0, gfx::Pool::Managed);
    const Vertex quad[4] = {{-0.5f, h - 0.5f, 0, 0xFFFFFFFFu, 0, 1},
                            {-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 0},
                            {w - 0.5f, h - 0.5f, 0, 0xFFFFFFFFu, 1, 1},
                            {w - 0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 0}};
    std::memcpy(vb->lock(0, 0), quad, sizeof quad);
    vb->unlock();
    auto tex = device->createTexture(w, h, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    gfx::Matrix proj;
    proj.m[0][0] = 2.0f / w;
    proj.m[1][1] = -2.0f / h;
    proj.m[3][0] = -1;
    proj.m[3][1] = 1;
    device->setTransform(gfx::Transform::Projection, proj);
    device->setRenderState(gfx::RenderState::Lighting, 0);
    device->setRenderState(gfx::RenderState::ZEnable, 0);
    device->setTexture(0, tex);
    device->setFvf(gfx::FvfXyz | gfx::FvfDiffuse | gfx::fvfTex(1));
    device->setStreamSource(0, vb, 0, sizeof(Vertex));
    for (auto _ : state) {
        device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
        device->beginScene();
        device->drawPrimitive(gfx::Primitive::TriangleStrip, 0, 2);
        device->endScene();
        device->present();
        glFinish();  // the frame drawn, whatever the swap waits for
    }
    vb.reset();
    tex.reset();
    device->close();
}
BENCHMARK(BM_GLFramePresent)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_RendererStateCalls(benchmark::State& state) {
    using qx::engine::renderer::Renderer;
    Renderer::createInstance(false, false);
    auto device = gfx::Device::createNull({});
    device->open(nullptr);
    Renderer* r = Renderer::getInstance();
    r->onDeviceCreated();
    r->onDeviceReset();
    for (auto _ : state) {
        // What a sprite draw asks of the renderer.
        r->setBlendMode(qx::engine::renderer::BLEND_ADDITIVE);
        r->setBlendMode(qx::engine::renderer::BLEND_ALPHA);
        r->setVertexFormat(2 | 4);
        r->setCullSide(0);
        r->setCullSide(1);
    }
    device->close();
    Renderer::destroyInstance();
}
BENCHMARK(BM_RendererStateCalls);

} // namespace
