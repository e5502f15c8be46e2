// A lit, fogged scene drawn headless on OpenGL and read back; and the
// sample scene of the data folder, compiled and drawn.
#include "SceneFixture.h"

#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Scene.h"

#include <fstream>
#include <sstream>

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene;
using namespace qx::engine::scene::testing;
namespace gfx = platform::gfx;

namespace {

class ScenePixelTest : public SceneTest {
protected:
    void drawFrame(Scene& scene) {
        renderer->beginFrame();
        renderer->beginViewport(renderer::getViewports()[0], true);
        scene.renderAll();
        renderer->endViewport(renderer::getViewports()[0]);
        renderer->endFrame();
    }
    // One cube instance placed at `at`, in the scene's lists.
    InstancePtr addCube(Scene& scene, const std::string& name, f32 half, const AssetID& material,
                        const math::Vector3& at) {
        addNode(name, model(material, half));
        InstancePtr i = Instance::create(name, NS, 0, false);
        i->translation = at;
        i->flags |= Instance::FLAG_PLACEMENT_CHANGED;
        scene.instances.push_back(i.get());
        return i;
    }
};

TEST_F(ScenePixelTest, LitFoggedCubesOnOpenGL) {
    start(64, 64, true);
    renderer->setClearColor({10, 20, 30, 255});
    // A white light shining down -z, the way the camera looks.
    gfx::Light light;
    light.type = gfx::LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0, 0, -1};
    device->setLight(0, light);
    device->lightEnable(0, true);
    renderer->setLightingEnabled(true);

    eso::Material m;
    m.diffuse = {100, 60, 30, 255};
    m.ambient = {0, 0, 0, 255};
    m.fogId = 1;
    const AssetID material = addMaterial("m", m);
    eso::Fog fog{0, 1, {0, {}}, {128, {}}, {255, {}}, {2, {}}, {10, {}}};

    Scene scene;
    ASSERT_TRUE(scene.loadFogs(openBytes(eso::fogList({fog}))));
    // The camera stands at (0, 0, 1): the near cube's face is 6 away (half
    // into the fog), the far cube's 38 (past its end).
    InstancePtr nearCube = addCube(scene, "near", 1.0f, material, {0, 0, -6});
    InstancePtr farCube = addCube(scene, "far", 3.0f, material, {10, 0, -40});
    scene.updateAll();
    drawFrame(scene);

    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    ASSERT_EQ(px.size(), 64u * 64u);
    auto near = [](u32 argb, std::array<f32, 3> rgb) {
        const f32 got[3] = {f32((argb >> 16) & 255), f32((argb >> 8) & 255), f32(argb & 255)};
        for (int c = 0; c < 3; ++c)
            if (std::fabs(got[c] - rgb[c]) > 3.0f) return false;
        return true;
    };
    // Lit: the lighting stage doubles the diffuse colour (200, 120, 60); the
    // fog then mixes it half and half with (0, 128, 255).
    EXPECT_PRED2(near, px[32 * 64 + 32], (std::array<f32, 3>{100, 124, 157.5f}));
    EXPECT_PRED2(near, px[32 * 64 + 46], (std::array<f32, 3>{0, 128, 255}));
    EXPECT_PRED2(near, px[2 * 64 + 2], (std::array<f32, 3>{10, 20, 30})) << "fog leaves the clear colour alone";

    // Without the scene's fog the near face shows its lit colour.
    scene.fogs.clear();
    drawFrame(scene);
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    EXPECT_PRED2(near, px[32 * 64 + 32], (std::array<f32, 3>{200, 120, 60}));
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ScenePixelTest, TheSampleSceneLoadsAndDraws) {
    start(64, 64);
    // The data folder's sample, compiled as the data build does.
    eso::Description sample;
    std::string error;
    ASSERT_TRUE(eso::parse(readText(std::string(QX_SOURCE_DIR) + "/data/scene/sample.scene"), sample, error)) << error;
    for (const auto& [path, bytes] : eso::files(sample)) files->addFile(path, bytes);
    files->addFile("namespace.txt", readText(std::string(QX_SOURCE_DIR) + "/data/namespace.txt"));
    FileUtils::getInstance()->loadNamespaces();

    InstancePtr instance = Instance::create("root", sample.space, 0, false);
    ASSERT_TRUE(instance);
    Scene scene;
    fs::FilePtr fogFile = FileUtils::getInstance()->getFile(AssetID(sample.fogsName, sample.space), FileType::Scene);
    ASSERT_TRUE(fogFile);
    ASSERT_TRUE(fs::seek(fogFile, s32(eso::HEADER_SIZE), 0));
    ASSERT_TRUE(scene.loadFogs(fogFile));
    ASSERT_EQ(scene.fogs.size(), 1u);

    // Placed in front of the camera and drawn inside the scene: one fogged mesh.
    instance->translation = {0, 0, -8};
    instance->flags |= Instance::FLAG_PLACEMENT_CHANGED;
    scene.instances.push_back(instance.get());
    scene.updateAll();
    null().clearDraws();
    drawFrame(scene);
    ASSERT_EQ(null().draws().size(), 1u);
    const gfx::DrawRecord& d = null().draws()[0];
    EXPECT_EQ(d.primitiveCount, 12u);
    EXPECT_EQ(d.renderStates[u32(gfx::RenderState::FogEnable)], 1u);
    EXPECT_EQ(d.world.m[3][2], -8.0f);
    EXPECT_EQ(device->getRenderState(gfx::RenderState::FogEnable), 0u) << "no fog after the scene";

    // As the renderer's background it draws first, around the camera, without depth.
    renderer->setBackgroundInstance(instance);
    renderer->update(0.0f);
    null().clearDraws();
    renderer->beginFrame();
    renderer->beginViewport(renderer::getViewports()[0], true);
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_EQ(null().draws()[0].renderStates[u32(gfx::RenderState::ZEnable)], 0u);
    EXPECT_EQ(null().draws()[0].world.m[3][2], -7.0f) << "moved along with the camera at z 1";
    renderer->endViewport(renderer::getViewports()[0]);
    renderer->endFrame();
    renderer->setBackgroundInstance(nullptr);
}

} // namespace
