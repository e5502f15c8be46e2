#pragma once
// A renderer on the null device, data file system 0 held in memory with two
// textures, the particle manager, and both random generators seeded, so
// every test runs the same particles.
#include "qx/engine/particles/ParticleManager.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tools/trigger/TriggerWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qx::engine::particles::testing {

// A plain 8 x 8 white texture and a 256 x 128 frame sheet.
inline const char* DOT = "fx/dot.png";
inline const char* SHEET = "fx/sheet.png";

// An emitter that lives long, spawns at the origin and does not move.
inline EmitterSettings still(s16 maxParticles, s32 type, f32 particles) {
    EmitterSettings s;
    s.maxParticles = maxParticles;
    s.textureFile = DOT;
    s.emissionType = type;
    s.emissionParticles = particles;
    s.lifeMin = s.lifeMax = 100.0f;
    s.sizeMinStart = s.sizeMaxStart = s.sizeMinEnd = s.sizeMaxEnd = 8.0f;
    return s;
}

class ParticleTest : public renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        files->addFile(std::string("textures/") + DOT,
                       renderer::testing::pngBytes(8, 8, std::vector<u32>(64, 0xFFFFFFFFu)));
        files->addFile(std::string("textures/") + SHEET,
                       renderer::testing::pngBytes(256, 128, std::vector<u32>(256 * 128, 0xFFFFFFFFu)));
        start(64, 64);
        useTextureFiles = true;
        ParticleManager::createInstance(0);
        manager = ParticleManager::getInstance();
        getParticleRandom().setSeed(7);
        math::Random::getStatic().setSeed(7);
    }
    void TearDown() override {
        ParticleManager::destroyInstance();
        useTextureFiles = false;
        RendererTest::TearDown();
        files.reset();
    }

    // Writes a binary trigger file of these emitters.
    void addTrigger(const std::string& path, const std::string& eventName, s32 budget,
                    const std::vector<EmitterSettings>& emitters) {
        TriggerData data{eventName, budget, emitters};
        std::string bytes;
        ASSERT_TRUE(tools::trigger::writeTriggerBinary(data, bytes));
        files->addFile(path, bytes);
    }

    // A started emitter of these settings, outside any trigger.
    std::unique_ptr<ParticleEmitter> started(const EmitterSettings& s, const std::string& eventName = "test") {
        auto e = std::make_unique<ParticleEmitter>(eventName);
        EXPECT_TRUE(e->setup(s));
        e->start();
        return e;
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
    ParticleManager* manager = nullptr;
};

// A parent that can be moved.
struct MovingObject : WorldObject {
    math::Vector3 at;
    math::Vector3 getWorldPosition() const override { return at; }
};

} // namespace qx::engine::particles::testing
