// Shoebox scenery: the XML reader, then the planes and particle effects it
// made, updated and drawn for a few frames on the null device. Every texture
// and effect name below the data folder that a seed uses exists.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pibwren/shoebox/Shoebox.h"
#include "platform/gfx/Device.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/trigger/TriggerWriter.h"

namespace {

qx::fs::MemoryFileSystem& world() {
    using namespace qx::engine;
    static std::shared_ptr<qx::fs::MemoryFileSystem> files = [] {
        auto f = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // A 2 x 2 white TGA (uncompressed true colour with alpha).
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
        tga += std::string(16, '\xFF');
        f->addFile("textures/t.tga", tga);
        particles::EmitterSettings s;
        s.maxParticles = 20;
        s.textureFile = "t.tga";
        s.emissionType = particles::EmitterSettings::CONTINUOUS;
        s.emissionParticles = 10;
        s.lifeMin = s.lifeMax = 1.0f;
        std::string trigger;
        tools::trigger::writeTriggerBinary({"fuzz", -1, {s}}, trigger);
        f->addFile("fx/particles/t.trigger", trigger);
        renderer::Renderer::createInstance(false, false);
        static auto device = platform::gfx::Device::createNull({});
        device->open(nullptr);
        particles::useTextureFiles = true;
        particles::ParticleManager::createInstance(0);
        return f;
    }();
    return *files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& files = world();
    files.addFile("maps/in_shoebox.xml", std::string(reinterpret_cast<const char*>(data), size));
    {
        pibwren::shoebox::Shoebox box;
        if (box.load("maps/in_shoebox.xml", 640, 480, 1.3333334f)) {
            auto* device = platform::gfx::currentDevice();
            for (int i = 0; i < 3; ++i) {
                box.update(1.0f / 60.0f);
                if (device && device->beginScene()) {
                    box.renderBackground();
                    box.renderForeground();
                    device->endScene();
                }
            }
        }
    }
    qx::engine::particles::ParticleManager::getInstance()->reset();
    return 0;
}
