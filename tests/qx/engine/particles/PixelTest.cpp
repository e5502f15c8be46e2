// A plane with corner colours and a burst of particles drawn headless on
// OpenGL, checked pixel by pixel.
#include "ParticleFixture.h"

#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "tests/support/DriverLeaks.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::particles;
using namespace qx::engine::particles::testing;
using qx::engine::renderer::ColorRGBA;

namespace {

class ParticlePixelTest : public ParticleTest {
protected:
    void SetUp() override {
        leaks = std::make_unique<test::IgnoreDriverLeaks>();
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        files->addFile(std::string("textures/") + DOT,
                       renderer::testing::pngBytes(8, 8, std::vector<u32>(64, 0xFFFFFFFFu)));
        start(64, 64, true);
        if (!device) return;
        useTextureFiles = true;
        ParticleManager::createInstance(0);
        manager = ParticleManager::getInstance();
    }
    void TearDown() override {
        ParticleTest::TearDown();
        leaks.reset();
    }
    std::unique_ptr<test::IgnoreDriverLeaks> leaks;
};

TEST_F(ParticlePixelTest, PlaneWithCornerColoursAndABurstOnOpenGL) {
    if (!device) return;
    // Ten particles of 8 x 8 pixels, still, yellow at half alpha, at (48, 48).
    EmitterSettings s = still(20, EmitterSettings::BURST, 10.0f);
    s.colorEnabled = true;
    s.minStartColor = s.maxStartColor = s.minEndColor = s.maxEndColor = ColorRGBA(255, 255, 0, 128);
    addTrigger("fx/burst.trigger", "burst", -1, {s});
    ParticleTrigger* burst = manager->createTrigger("fx/burst.trigger", nullptr, 1.0f, 1, -1);
    ASSERT_TRUE(burst);
    burst->setOrigin(48.0f, -48.0f, 0.0f);  // the HUD camera shows pixel (x, y) at world (x, -y)
    burst->trigger(TriggerType_Start);
    manager->update(0.01f, 1);
    ASSERT_EQ(burst->getEmitters()[0]->getParticleCount(), 10);

    // A 32 x 32 plane over pixels 0..31 with a colour per corner.
    scene2d::WorldScene scene;
    scene2d::PlaneScene plane(32, 32, renderer::TextureFileCache::get(std::string("textures/") + DOT),
                              {16, -16, 0}, 0, 0, 0, 0, 0, true);
    plane.setTexCoords(0, 0, 1, 0, 1, 1, 0, 1);
    plane.setCornerColors({255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255});
    scene.add(&plane);
    scene.update(0.0f);

    renderer->setClearColor({0, 0, 0, 255});
    renderer->beginFrame();
    auto& vp = renderer::getViewports()[0];
    renderer->beginViewport(vp, true);
    renderer->beginHud();
    scene.render();
    manager->render(-1);
    renderer->endHud(false);
    renderer->endViewport(vp);
    renderer->endFrame();

    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    auto at = [&](u32 x, u32 y) { return ColorRGBA::fromArgb(px[y * 64 + x]); };
    struct Expect {
        u32 x, y;
        s32 r, g, b;
    } expected[] = {
        {1, 1, 255, 0, 0},       // top-left corner: red
        {30, 1, 0, 255, 0},      // top-right: green
        {1, 30, 0, 0, 255},      // bottom-left: blue
        {30, 30, 255, 255, 255}, // bottom-right: white
        {40, 10, 0, 0, 0},       // outside everything
        {48, 48, 255, 255, 0},   // ten half-transparent layers: yellow
        {45, 45, 255, 255, 0},
        {42, 48, 0, 0, 0},       // beside the particles
        {48, 53, 0, 0, 0},
    };
    for (const Expect& e : expected) {
        const ColorRGBA c = at(e.x, e.y);
        EXPECT_NEAR(c.r, e.r, 24) << e.x << "," << e.y;
        EXPECT_NEAR(c.g, e.g, 24) << e.x << "," << e.y;
        EXPECT_NEAR(c.b, e.b, 24) << e.x << "," << e.y;
    }
    // The plane's middle mixes all four.
    const ColorRGBA mid = at(16, 16);
    EXPECT_GT(mid.r, 60);
    EXPECT_GT(mid.g, 60);
    EXPECT_GT(mid.b, 60);
}

} // namespace
