// Separately drawn sprites through the renderer on OpenGL at the game's
// screen size (880 x 660): one draw per 32 x 32 sprite, as sprite sheets,
// badges and text quads are drawn. "sprites_per_frame" is how many such
// sprites fit in a 60 Hz frame (16.7 ms), the frame's clear and the wait for
// its pixels included. Arguments: sprites per frame, and how many sheets
// they take in turn (1: all from one sheet; 4: the texture changes at every
// draw, the worst case).
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/Viewport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace gfx = platform::gfx;
using namespace qx::engine::renderer;

namespace {

// Device events to the renderer first, then to the resources, as the
// application frame hands them on.
struct FrameEvents : gfx::DeviceEventHandler {
    void onDeviceCreated(gfx::Device&) override {
        Renderer::getInstance()->onDeviceCreated();
        D3DResourceRegistry::onDeviceCreated();
    }
    bool onDeviceReset(gfx::Device&) override {
        if (!Renderer::getInstance()->onDeviceReset()) return false;
        D3DResourceRegistry::onDeviceReset();
        return true;
    }
    void onDeviceLost(gfx::Device&) override {
        Renderer::getInstance()->onDeviceLost();
        D3DResourceRegistry::onDeviceLost();
    }
    void onDeviceDestroyed(gfx::Device&) override {
        Renderer::getInstance()->onDeviceDestroyed();
        D3DResourceRegistry::onDeviceDestroyed();
    }
};

void BM_GLSeparateSprites(benchmark::State& state) {
    const s32 count = s32(state.range(0));
    const u8 sheetCount = u8(state.range(1));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Renderer::createInstance(false, false);
    gfx::DeviceSettings settings;
    settings.width = 880;
    settings.height = 660;
    settings.hidden = true;
    std::string error;
    auto device = gfx::Device::createOpenGL(settings, &error);
    FrameEvents events;
    if (!device || !device->open(&events)) {
        Renderer::destroyInstance();
        state.SkipWithError(("no OpenGL context: " + error).c_str());
        return;
    }
    Renderer* renderer = Renderer::getInstance();
    {
        std::vector<TexturePtr> sheets;
        for (u8 i = 0; i < sheetCount; ++i) {
            TexturePtr t = Texture::createBlank(32, 32);
            t->setFilterMode(0, 0, 0);
            t->setAddressMode(0, 0);
            TextureLock lock = t->lock();
            for (s32 y = 0; y < 32; ++y)
                for (s32 x = 0; x < 32; ++x) lock.setPixel(x, y, ColorRGBA(u8(x * 8), u8(y * 8), u8(i * 64), 255));
            sheets.push_back(t);
        }
        std::vector<QuadSpritePtr> sprites;
        for (s32 i = 0; i < count; ++i) sprites.push_back(QuadSprite::create(sheets[size_t(i) % sheets.size()]));
        renderer->setClearColor({0, 0, 0, 255});
        std::vector<u32> pixels;
        s32 frame = 0;
        for (auto _ : state) {
            renderer->beginFrame();
            Viewport& viewport = getViewports()[0];
            renderer->beginViewport(viewport, true);
            renderer->beginHud();
            // Every sprite moves each frame, on whole pixels.
            for (s32 i = 0; i < count; ++i) {
                const s32 cell = (i + frame) % (27 * 20);
                sprites[size_t(i)]->setPosition({f32(16 + (cell % 27) * 32 + (i / 540) % 16), f32(16 + (cell / 27) * 32), 0});
                sprites[size_t(i)]->update();
                sprites[size_t(i)]->render();
            }
            renderer->endHud(false);
            renderer->endViewport(viewport);
            renderer->endFrame();
            device->readPixels(device->getBackBuffer(), pixels);
            benchmark::DoNotOptimize(pixels.data());
            ++frame;
        }
        state.counters["sprites_per_frame"] =
            benchmark::Counter(f64(count) * f64(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
    }
    device->close();
    device.reset();
    Renderer::destroyInstance();
}
BENCHMARK(BM_GLSeparateSprites)
    ->ArgsProduct({{1000, 5000}, {1, 4}})
    ->ArgNames({"sprites", "sheets"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
