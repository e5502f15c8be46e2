// Tile layers: building every tile layer of the largest sample level (tile
// sets taken from the texture cache, static, animated and overlay quads
// made, as a level start does) and drawing them per 60 Hz frame (tile animations ticked, animated
// quads rewritten and uploaded, one draw per layer) on the null device (the
// CPU's share) and on OpenGL (until the pixels are there).
#include "BenchDevice.h"
#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "platform/gfx/Device.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace gfx = platform::gfx;
using namespace qx::engine;
using pibwren::gamelayers::TileLayer;

namespace {

class LayerScene {
public:
    LayerScene(bool opengl, benchmark::State& state) {
        // The data folder's maps, tile sets and tile animations, held in memory.
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        const std::filesystem::path data = QX_BINARY_DIR "/data";
        std::error_code ec;
        std::string largest;
        s32 largestCells = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data, ec)) {
            if (!entry.is_regular_file()) continue;
            const std::string rel = std::filesystem::relative(entry.path(), data).generic_string();
            if (rel.rfind("maps/", 0) != 0 && rel.rfind("textures/", 0) != 0 && rel.rfind("animdata/", 0) != 0)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files->addFile(rel, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            if (entry.path().extension() == ".piblevel") {
                pibwren::levels::PibLevel candidate;
                if (candidate.load(rel, true) && candidate.width * candidate.height > largestCells) {
                    largestCells = candidate.width * candidate.height;
                    largest = rel;
                }
            }
        }
        if (largest.empty() || !level.load(largest, true)) {
            state.SkipWithError("no sample level below data/maps (build the data target)");
            return;
        }
        pibwren::gamelayers::decorateTiles(level.tileLayers, 1);

        device = bench::openDevice(opengl, state);
        if (!device) return;
        TileLayer::setOverlayRules(3, 1);
        ok = true;
    }
    ~LayerScene() {
        layers.clear();
        if (device) device->close();
        device.reset();
        if (renderer::Renderer::getInstance()) renderer::Renderer::destroyInstance();
    }

    // The old layers go only after the new ones are made, so the tile sets
    // stay in the texture cache, as the game's preloaded resource groups keep them.
    void build() {
        std::vector<std::unique_ptr<TileLayer>> fresh;
        for (const auto& data : level.tileLayers) fresh.emplace_back(TileLayer::create(data.get()));
        layers.swap(fresh);
    }

    s32 quads() const {
        s32 n = 0;
        for (const auto& l : layers) n += l->getStaticQuadCount() + l->getAnimatedQuadCount();
        return n;
    }

    void frame() {
        level.updateTileAnimations();
        for (const auto& l : layers) l->update();
        auto* r = renderer::Renderer::getInstance();
        r->beginFrame();
        auto& vp = renderer::getViewports()[0];
        r->beginViewport(vp, true);
        r->beginHud();
        for (const auto& l : layers) l->render();
        for (const auto& l : layers) l->renderSecondPass();
        r->endHud(false);
        r->endViewport(vp);
        r->endFrame();
    }

    bool ok = false;
    std::unique_ptr<gfx::Device> device;
    std::vector<std::unique_ptr<TileLayer>> layers;

private:
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    pibwren::levels::PibLevel level;
};

void BM_TileLayersBuild(benchmark::State& state) {
    LayerScene scene(false, state);
    if (!scene.ok) return;
    for (auto _ : state) scene.build();
    state.counters["quads"] = scene.quads();
}
BENCHMARK(BM_TileLayersBuild)->Unit(benchmark::kMicrosecond);

void BM_TileLayersDrawNullDevice(benchmark::State& state) {
    LayerScene scene(false, state);
    if (!scene.ok) return;
    scene.build();
    auto& null = static_cast<gfx::NullDevice&>(*scene.device);
    for (auto _ : state) {
        scene.frame();
        null.clearDraws(); // the null device keeps every draw it saw
    }
    state.counters["quads"] = scene.quads();
}
BENCHMARK(BM_TileLayersDrawNullDevice)->Unit(benchmark::kMicrosecond);

void BM_TileLayersDrawOpenGL(benchmark::State& state) {
    LayerScene scene(true, state);
    if (!scene.ok) return;
    scene.build();
    std::vector<u32> px;
    for (auto _ : state) {
        scene.frame();
        scene.device->readPixels(scene.device->getBackBuffer(), px);
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["quads"] = scene.quads();
}
BENCHMARK(BM_TileLayersDrawOpenGL)->Unit(benchmark::kMicrosecond);

} // namespace
