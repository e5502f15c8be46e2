// The screen effects on OpenGL (Mesa's software rasteriser where there is no
// GPU): one frame of the post-processor with each effect, at the default
// window size and at 1920 x 1080, until the pixels are there. "none" is the
// frame without an effect (the redirection and the copy to the screen), so an
// effect's own cost is its time less that one. The blur runs twice: "blur"
// blurs every frame (as in rewind or while it fades in), "blur kept" draws
// the kept result again (as behind a menu once the blur has faded in). The
// forest and the castle run twice too: with the noise (as with tiles in the
// mask) and "still" (a mask pass that drew nothing, the noise left out).
// Reads the shipped shader and the built noise textures from the data folder.
#include "pibwren/effects/WorldEffect.h"
#include "pibwren/sprites/PibSprite.h"
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/DeviceEvents.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/PostProcessor.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace qx::engine;
using namespace qx::engine::renderer;
using namespace pibwren;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kEffects[] = {"none",      "forest",    "castle",       "sewer",       "bubbles",
                               "rewind",    "blur",      "blur kept",    "forest still", "castle still"};
constexpr s64 CHANGING_BLUR = 6;
constexpr s64 FIRST_STILL = 8;

std::shared_ptr<pp::Effect> makeEffect(s64 index, sprites::PibSprite& pib) {
    switch (index) {
    case 1:
    case 8: return std::make_shared<effects::ForestEffect>();
    case 2:
    case 9: return std::make_shared<effects::CastleEffect>();
    case 3: return std::make_shared<effects::SewerEffect>(&pib);
    case 4: return std::make_shared<effects::BubbleEffect>();
    case 5: {
        auto rewind = std::make_shared<effects::RewindEffect>();
        rewind->setSpeed(0.06f);
        return rewind;
    }
    case 6:
    case 7: {
        // At the strength the in-game menus fade in to.
        auto blur = std::make_shared<effects::BlurEffect>();
        blur->setRadius(0.7f);
        // Behind a menu once the blur has faded in: the kept picture again.
        blur->setHold(index == 7);
        return blur;
    }
    default: return nullptr;
    }
}

void BM_ScreenEffect(benchmark::State& state) {
    const s64 which = state.range(0);
    const u32 width = u32(state.range(1)), height = u32(state.range(2));
    state.SetLabel(std::string(kEffects[which]) + " " + std::to_string(width) + "x" + std::to_string(height));

    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::filesystem::path data = QX_BINARY_DIR "/data";
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "fx", ec))
        if (entry.is_regular_file())
            files->addFile(std::filesystem::relative(entry.path(), data).generic_string(), readFile(entry.path()));
    files->addFile("namespace.txt", readFile(data / "namespace.txt"));

    Renderer::createInstance(false, false);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::gfx::DeviceSettings settings;
    settings.width = width;
    settings.height = height;
    settings.hidden = true;
    std::string error;
    RendererDeviceEvents events;
    auto device = platform::gfx::Device::createOpenGL(settings, &error);
    if (!device || !device->open(&events)) {
        state.SkipWithError(("no OpenGL context: " + error).c_str());
        Renderer::destroyInstance();
        return;
    }
    {
        Renderer* renderer = Renderer::getInstance();
        FileUtils::getInstance()->loadNamespaces();
        pp::PostProcessor& post = *renderer->getPostProcessor();
        post.init(pp::Filter::create(ShaderCache::get("postprocess", "fx.shaders", false, 0), "Normal"), false);
        post.active = post.isInitialised();
        sprites::PibSprite pib(nullptr);
        pib.x = s32(width / 2);
        pib.y = s32(height / 2);
        std::shared_ptr<pp::Effect> effect = makeEffect(which, pib);
        if (effect) effect->setEnabled(true);
        if (!post.active || (effect && !effect->getShader())) {
            state.SkipWithError("no post-processing: is the data folder built?");
        } else {
            std::vector<u32> px;
            u8 shade = 0;
            const auto frame = [&] {
                // A picture that is new every frame: another clear colour.
                if (which == CHANGING_BLUR) {
                    ++shade;
                    for (const pp::RenderTargetPtr& target : {post.getTargetA(), post.getTargetB()})
                        if (target) target->clearColor = ColorRGBA(shade, 64, 128, 255);
                }
                renderer->beginFrame();
                Viewport& viewport = getViewports()[0];
                renderer->beginViewport(viewport, true);
                // A mask pass of no tile layers draws nothing; without one
                // the mask counts as drawn.
                if (which >= FIRST_STILL) static_cast<effects::WorldEffect&>(*effect).renderMask({});
                if (effect) effect->apply();
                renderer->endViewport(viewport);
                renderer->endFrame();
                device->readPixels(device->getBackBuffer(), px);
                benchmark::DoNotOptimize(px.data());
            };
            // The driver compiles its shaders on their first draws: not timed.
            frame();
            frame();
            for (auto _ : state) frame();
        }
        effect.reset();
        post.deinit();
    }
    device->close();
    device.reset();
    Renderer::destroyInstance();
}

void screenEffectArgs(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : {std::pair{880, 660}, {1920, 1080}})
        for (s64 i = 0; i < s64(std::size(kEffects)); ++i) b->Args({i, w, h});
}
BENCHMARK(BM_ScreenEffect)->Apply(screenEffectArgs)->Unit(benchmark::kMillisecond);

} // namespace
