// Planes that later opaque planes draw over wholly are left out of a frame,
// judged on screen every frame; anything that could let the plane beneath
// show (a gap, translucency, rotation, blending, order, depth, a node that
// may change the states, a wider view) keeps it drawn.
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene2d/CoveredPlanes.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/RendererFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene2d;
using renderer::ColorRGBA;
namespace gfx = platform::gfx;

namespace {

constexpr u32 W = 64, H = 48;

// A node that draws nothing and promises nothing about the device states.
struct StateChanger : Scene2D {
    explicit StateChanger(f32 depth) { setDepth(depth); }
    void update(f32) override {}
    void render() override {}
    f32 getHeight() const override { return 0.0f; }
    f32 getWidth() const override { return 0.0f; }
};

enum TextureKind { SOLID, CORNER };  // CORNER: its top-left texel is half transparent
enum CameraKind { FLAT_VIEW, CLOSE_VIEW, WIDE_VIEW };  // orthographic, or perspective close in or zoomed out

struct Cover {
    f32 left, top, right, bottom, z;  // screen pixels (rows down, pixel centres on whole numbers)
    TextureKind texture = SOLID;
    f32 uvMin = 0.0f;  // texture coordinates uvMin..1 both ways
    f32 rotation = 0.0f;
    s32 blend = renderer::BLEND_ALPHA;
    u8 cornerAlpha = 255;
    s32 order = 0;
};

class CoveredPlanesTest : public renderer::testing::RendererTest {
protected:
    void SetUp() override {
        files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
        ASSERT_TRUE(files);
        start(W, H);
        std::vector<u32> opaque(16, 0xFF808080u), corner = opaque;
        corner[0] = 0x80808080u;
        files->addFile("opaque.dds", renderer::testing::ddsBytes(4, 4, 0, opaque));
        files->addFile("corner.dds", renderer::testing::ddsBytes(4, 4, 0, corner));
        files->addFile("back.dds", renderer::testing::ddsBytes(4, 4, 0, opaque));
        textures[SOLID] = renderer::TextureFileCache::get("opaque.dds");
        textures[CORNER] = renderer::TextureFileCache::get("corner.dds");
        back = renderer::TextureFileCache::get("back.dds");
        ASSERT_TRUE(textures[SOLID] && textures[CORNER] && back);
    }
    void TearDown() override {
        WorldScene::setSkipCoveredPlanes(true);
        planes.clear();
        textures[SOLID].reset();
        textures[CORNER].reset();
        back.reset();
        RendererTest::TearDown();
        files.reset();
    }

    renderer::CameraPtr camera(CameraKind kind) {
        const math::Vector3 middle(W * 0.5f, H * -0.5f, 0.0f);
        renderer::CameraPtr view;
        if (kind == FLAT_VIEW) {
            view = scene::Camera::createOrthographic(middle + math::Vector3(0, 0, 500), middle, 1, 4096);
        } else {
            // Close in, the covers at z 0 fill the view; zoomed out they do not.
            auto probe = scene::Camera::createPerspective(middle + math::Vector3(0, 0, 100), middle, 1, 4096, 60);
            const f32 distance = probe->getDistanceForVisibleHeight(f32(H)) * (kind == CLOSE_VIEW ? 0.9f : 2.0f);
            view = scene::Camera::createPerspective(middle + math::Vector3(0, 0, distance), middle, 1, 4096, 60);
        }
        view->update();
        return view;
    }

    PlaneScene& add(WorldScene& scene, f32 left, f32 top, f32 right, f32 bottom, f32 z,
                    const renderer::TexturePtr& texture, f32 rotation, bool colors) {
        planes.push_back(std::make_unique<PlaneScene>(right - left, bottom - top, texture,
                                                      math::Vector3((left + right) * 0.5f, -(top + bottom) * 0.5f, z),
                                                      rotation, 0.0f, 0.0f, 0.0f, 0, colors));
        scene.add(planes.back().get());
        return *planes.back();
    }

    // Draws the scene once; whether the back plane reached the device.
    bool backDrawn(WorldScene& scene, const renderer::CameraPtr& view) {
        scene.update(0.0f);
        null().clearDraws();
        renderer->beginFrame();
        renderer::Viewport viewport(0, 0, W, H);
        viewport.camera = view;
        renderer->beginViewport(viewport, true);
        scene.render();
        renderer->endViewport(viewport);
        renderer->endFrame();
        bool drawn = false;
        for (const gfx::DrawRecord& d : null().draws()) drawn |= d.textures[0] == back->getDeviceTexture();
        return drawn;
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
    renderer::TexturePtr textures[2], back;
    std::vector<std::unique_ptr<PlaneScene>> planes;
};

TEST_F(CoveredPlanesTest, APlaneIsLeftOutOnlyWhereLaterOpaquePlanesSurelyCoverIt) {
    const struct Case {
        const char* name;
        std::vector<Cover> covers;
        bool skipped;  // the back plane
        CameraKind view = FLAT_VIEW;
        bool blendingOff = false;
        u32 depthTest = 0;  // a depth compare function, 0 none
        bool stateChanger = false, switchOff = false;
        u32 othersSkipped = 0;
    } cases[] = {
        {.name = "covered by one", .covers = {{-1, -1, 65, 49, 0}}, .skipped = true},
        {.name = "covered by two side by side", .covers = {{-1, -1, 32.3f, 49, 0}, {32.3f, -1, 65, 49, 0}}, .skipped = true},
        {.name = "covered by a row over two",
         .covers = {{-1, -1, 65, 20.4f, 0}, {-1, 20.4f, 30.6f, 49, 0}, {30.6f, 20.4f, 65, 49, 0}},
         .skipped = true},
        {.name = "a gap of one pixel", .covers = {{-1, -1, 31.5f, 49, 0}, {32.5f, -1, 65, 49, 0}}, .skipped = false},
        {.name = "a cover short of the edge", .covers = {{-1, -1, 65, 46.9f, 0}}, .skipped = false},
        {.name = "a translucent texel in the cover's corner", .covers = {{-1, -1, 65, 49, 0, CORNER}}, .skipped = false},
        {.name = "only the opaque part of that texture", .covers = {{-1, -1, 65, 49, 0, CORNER, 0.5f}}, .skipped = true},
        {.name = "a translucent corner colour",
         .covers = {{-1, -1, 65, 49, 0, SOLID, 0.0f, 0.0f, renderer::BLEND_ALPHA, 254}},
         .skipped = false},
        {.name = "a rotated cover", .covers = {{-200, -200, 264, 248, 0, SOLID, 0.0f, 45.0f}}, .skipped = false},
        {.name = "an additive cover",
         .covers = {{-1, -1, 65, 49, 0, SOLID, 0.0f, 0.0f, renderer::BLEND_ADDITIVE}},
         .skipped = false},
        {.name = "a translucent cover with blending off",
         .covers = {{-1, -1, 65, 49, 0, CORNER}},
         .skipped = true,
         .blendingOff = true},
        {.name = "a cover drawn first (the back plane covers it)",
         .covers = {{-1, -1, 65, 49, -20}},
         .skipped = false,
         .othersSkipped = 1},
        {.name = "a node between that may change the states",
         .covers = {{-1, -1, 65, 49, 0}},
         .skipped = false,
         .stateChanger = true},
        {.name = "a nearer cover under the depth test",
         .covers = {{-1, -1, 65, 49, 0}},
         .skipped = true,
         .depthTest = gfx::CmpLessEqual},
        {.name = "a cover as deep under a strict depth test",
         .covers = {{-1, -1, 65, 49, -10, SOLID, 0.0f, 0.0f, renderer::BLEND_ALPHA, 255, 1}},
         .skipped = false,
         .depthTest = gfx::CmpLess},
        {.name = "covered in perspective", .covers = {{-1, -1, 65, 49, 0}}, .skipped = true, .view = CLOSE_VIEW},
        {.name = "the zoomed-out view shows past the cover", .covers = {{-1, -1, 65, 49, 0}}, .skipped = false, .view = WIDE_VIEW},
        {.name = "covered by one, skipping switched off",
         .covers = {{-1, -1, 65, 49, 0}},
         .skipped = false,
         .switchOff = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldScene::setSkipCoveredPlanes(!c.switchOff);
        device->setRenderState(gfx::RenderState::AlphaBlendEnable, c.blendingOff ? 0 : 1);
        device->setRenderState(gfx::RenderState::ZEnable, c.depthTest ? 1 : 0);
        device->setRenderState(gfx::RenderState::ZFunc, c.depthTest ? c.depthTest : gfx::CmpLessEqual);
        WorldScene scene;
        add(scene, -64, -48, 128, 96, -10, back, 0.0f, false);
        StateChanger between(-5);
        if (c.stateChanger) scene.add(&between);
        for (const Cover& k : c.covers) {
            const bool colors = k.cornerAlpha != 255;
            PlaneScene& p = add(scene, k.left, k.top, k.right, k.bottom, k.z, textures[k.texture], k.rotation, colors);
            p.setTexCoords(k.uvMin, k.uvMin, 1, k.uvMin, 1, 1, k.uvMin, 1);
            p.setBlendMode(k.blend);
            p.setOrder(k.order);
            if (colors)
                p.setCornerColors(ColorRGBA(255, 255, 255, k.cornerAlpha), ColorRGBA(255, 255, 255, 255),
                                  ColorRGBA(255, 255, 255, 255), ColorRGBA(255, 255, 255, 255));
        }
        EXPECT_EQ(backDrawn(scene, camera(c.view)), !c.skipped);
        EXPECT_EQ(scene.getSkippedPlanes(), (c.skipped ? 1u : 0u) + c.othersSkipped);
        scene.clear();
        planes.clear();
    }
}

} // namespace
