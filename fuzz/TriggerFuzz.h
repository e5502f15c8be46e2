#pragma once
// Shared by the two trigger harnesses: a renderer on the null device and
// data file system 0 in memory with one texture, made once; then a trigger
// file read in one form has its emitters made (every texture name that may
// be used is pointed at the one texture), started and run for a few frames,
// so settings from the file reach the emitters' arithmetic.
#include "platform/gfx/Device.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

#include <algorithm>
#include <memory>
#include <string>

namespace fuzzing {

inline qx::fs::MemoryFileSystem& triggerWorld() {
    using namespace qx::engine;
    static std::shared_ptr<qx::fs::MemoryFileSystem> files = [] {
        auto f = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // A 2 x 2 white TGA (uncompressed true colour with alpha).
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
        tga += std::string(16, '\xFF');
        f->addFile("textures/t.tga", tga);
        renderer::Renderer::createInstance(false, false);
        static auto device = platform::gfx::Device::createNull({});
        device->open(nullptr);
        // A quad buffer that lives as long as the harness, as the game's do:
        // the index buffer all quad buffers share is made once, not per input.
        static renderer::QuadBuffer keep(1, nullptr, 0);
        particles::useTextureFiles = true;
        particles::ParticleManager::createInstance(0);
        return f;
    }();
    return *files;
}

inline void runTrigger(qx::engine::particles::TriggerData& data) {
    using namespace qx::engine::particles;
    for (EmitterSettings& s : data.settings) {
        if (isDataRelativePath(s.textureFile)) s.textureFile = "t.tga";
        // A file may ask for up to 32,767 particles an emitter; their buffers
        // are set up and cleared at once, which would take most of each run.
        // A few dozen reach the same arithmetic and the full-emitter case.
        s.maxParticles = std::min<s16>(s.maxParticles, 48);
    }
    ParticleManager* manager = ParticleManager::getInstance();
    if (data.budget != -1) manager->setParticleBudget(data.eventName, data.budget);
    ParticleTrigger trigger(static_cast<const WorldObject*>(nullptr), 1);
    for (EmitterSettings& s : data.settings)
        trigger.applyScale(s);
    if (trigger.createEmitters(data, -1)) {
        trigger.trigger(TriggerType_Start);
        for (int i = 0; i < 4; ++i)
            trigger.update(1.0f / 60.0f);
        trigger.trigger(TriggerType_Stop);
        trigger.update(0.5f);
    }
    manager->reset();
}

} // namespace fuzzing
