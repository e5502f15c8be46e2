// Shoebox scenery: the XML reader, then the planes and particle effects it
// made, updated and drawn for a few frames on the null device. The texture
// "t.tga" and the effect "t.trigger" exist; other names fall back or are
// left out as in the game.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TriggerFuzz.h"
#include "pibwren/shoebox/Shoebox.h"
#include "tools/trigger/TriggerWriter.h"

namespace {

// The trigger harnesses' world (renderer, null device, particle manager,
// the texture "t.tga") with one effect "t.trigger" that uses it.
qx::fs::MemoryFileSystem& world() {
    static qx::fs::MemoryFileSystem& files = []() -> qx::fs::MemoryFileSystem& {
        auto& f = fuzzing::triggerWorld();
        qx::engine::particles::EmitterSettings s;
        s.maxParticles = 20;
        s.textureFile = "t.tga";
        s.emissionType = qx::engine::particles::EmitterSettings::CONTINUOUS;
        s.emissionParticles = 10;
        s.lifeMin = s.lifeMax = 1.0f;
        std::string trigger;
        tools::trigger::writeTriggerBinary({"fuzz", -1, {s}}, trigger);
        f.addFile("fx/particles/t.trigger", trigger);
        return f;
    }();
    return files;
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
                // The null device keeps every draw it saw; forget them.
                if (auto* null = dynamic_cast<platform::gfx::NullDevice*>(device)) null->clearDraws();
            }
        }
    }
    qx::engine::particles::ParticleManager::getInstance()->reset();
    return 0;
}
