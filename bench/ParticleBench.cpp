// Particles: 10,000 live particles in 20 emitters (the sample ambient
// effect's animated, coloured, rotating motes, 500 to an emitter, dying and
// respawning), updated and drawn per 60 Hz frame: the update alone, and
// update plus drawing on the null device (CPU) and on OpenGL (until the
// pixels are there).
#include "BenchDevice.h"
#include "platform/gfx/Device.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gfx = platform::gfx;
using namespace qx::engine;
using namespace qx::engine::particles;

namespace {

// 20 emitters × 500 = the 10,000 live particles; kFrame is one 60 Hz step, used for the update and
// the pre-generation.
constexpr int kEmitters = 20;
constexpr s16 kPerEmitter = 500;
constexpr f32 kFrame = 1.0f / 60.0f;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ParticleScene {
public:
    // Any failure skips the benchmark and leaves ok false, which every benchmark checks before
    // touching the scene.
    explicit ParticleScene(bool opengl, benchmark::State& state) {
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        const std::string data = std::string(QX_SOURCE_DIR) + "/data/";
        // Only the motes texture and the sample effect are put in memory, read from the source
        // data folder.
        for (const char* f : {"textures/fx/motes.png", "fx/particles/samples/ambient.trigger.xml"})
            files->addFile(f, slurp(data + f));
        device = bench::openDevice(opengl, state);
        if (!device) return;
        useTextureFiles = true;
        ParticleManager::createInstance(0);

        TriggerData sample;
        if (!readTriggerXmlFile("fx/particles/samples/ambient.trigger.xml", qx::fs::DATA_FILE_SYSTEM, sample) ||
            sample.settings.empty()) {
            state.SkipWithError("the sample ambient effect cannot be read");
            return;
        }
        // The motes, 500 to an emitter: one second of life at 500 a second.
        EmitterSettings motes = sample.settings[0];
        motes.maxParticles = kPerEmitter;
        // 500 × 1.05 = 525 a second against a cap of 500 and a life of 1 s, so deaths are outpaced
        // and the emitter stays at its cap.
        motes.emissionParticles = kPerEmitter * 1.05f;
        motes.lifeMin = motes.lifeMax = 1.0f;
        // The pre-generation time equals the life, in steps of one benchmark frame.
        motes.preGenerationTime = 1.0f;
        motes.preGenerationStep = kFrame;
        // Half of 880 and 660 on each axis.
        motes.offset = {440.0f, -330.0f, 0.0f};
        for (int i = 0; i < kEmitters; ++i) {
            // Ownership passes to the particle manager in addTrigger; until then a failed trigger
            // has to be deleted here.
            auto* t = new ParticleTrigger(static_cast<const WorldObject*>(nullptr), 1);
            // Named bench0 to bench19, each with one copy of the motes settings, scaled by the
            // trigger before its emitters are made.
            TriggerData data{"bench" + std::to_string(i), -1, {motes}};
            for (EmitterSettings& e : data.settings)
                t->applyScale(e);
            if (!t->createEmitters(data, -1)) {
                delete t;
                state.SkipWithError("the sample texture cannot be loaded");
                return;
            }
            ParticleManager::getInstance()->addTrigger(t);
        }
        ParticleManager::getInstance()->startTriggers(1);
        ok = true;
    }
    // The particle manager goes first, while the device is still open; the renderer last, after
    // the device is closed.
    ~ParticleScene() {
        ParticleManager::destroyInstance();
        useTextureFiles = false;
        if (device) device->close();
        device.reset();
        renderer::Renderer::destroyInstance();
    }

    // Sums every emitter of every trigger; read after the timed loop, so it counts the last
    // frame's particles.
    s32 liveParticles() const {
        s32 n = 0;
        for (const ParticleTrigger* t : ParticleManager::getInstance()->getTriggers())
            for (const ParticleEmitter* e : t->getEmitters())
                n += e->getParticleCount();
        return n;
    }

    void update() { ParticleManager::getInstance()->update(kFrame, 1); }

    // The particles are drawn inside a HUD pass of the first viewport, between the renderer's
    // frame calls, as the tile layer and screen effect benchmarks do.
    void draw() {
        auto* r = renderer::Renderer::getInstance();
        r->beginFrame();
        auto& vp = renderer::getViewports()[0];
        r->beginViewport(vp, true);
        r->beginHud();
        ParticleManager::getInstance()->render(-1);
        r->endHud(false);
        r->endViewport(vp);
        r->endFrame();
    }

    bool ok = false;
    std::unique_ptr<gfx::Device> device;

private:
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

// Items are iterations × the final particle count, so the rate is per particle on the assumption
// that the count holds steady at its cap.
void report(benchmark::State& state, const ParticleScene& scene) {
    state.counters["particles"] = scene.liveParticles();
    state.SetItemsProcessed(state.iterations() * scene.liveParticles());
}

// The update alone, with no draw: the particle simulation's CPU cost.
void BM_ParticleUpdate(benchmark::State& state) {
    ParticleScene scene(false, state);
    if (!scene.ok) return;
    for (auto _ : state)
        scene.update();
    report(state, scene);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

void BM_ParticleUpdateAndDrawNullDevice(benchmark::State& state) {
    ParticleScene scene(false, state);
    if (!scene.ok) return;
    for (auto _ : state) {
        scene.update();
        scene.draw();
    }
    report(state, scene);
}
BENCHMARK(BM_ParticleUpdateAndDrawNullDevice)->Unit(benchmark::kMillisecond);

// Reading the back buffer back makes each iteration wait until OpenGL has drawn the frame, so the
// time includes the GPU's work.
void BM_ParticleUpdateAndDrawOpenGL(benchmark::State& state) {
    ParticleScene scene(true, state);
    if (!scene.ok) return;
    std::vector<u32> px;
    for (auto _ : state) {
        scene.update();
        scene.draw();
        scene.device->readPixels(scene.device->getBackBuffer(), px);
        benchmark::DoNotOptimize(px.data());
    }
    report(state, scene);
}
BENCHMARK(BM_ParticleUpdateAndDrawOpenGL)->Unit(benchmark::kMillisecond);

} // namespace
