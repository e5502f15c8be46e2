// A tile layer drawn headless on OpenGL: each cell shows its tile, edge to
// edge, and empty cells stay clear.
#include "pibwren/gamelayers/TileLayer.h"
#include "qx/engine/renderer/Viewport.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/qx/engine/renderer/RendererFixture.h"
#include "tests/support/DriverLeaks.h"

using namespace pibwren;
using qx::engine::renderer::ColorRGBA;

namespace {

class TileLayerPixelTest : public qx::engine::renderer::testing::RendererTest {
protected:
    void SetUp() override {
        leaks = std::make_unique<qx::test::IgnoreDriverLeaks>();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        // Two tiles side by side: red, then green with a blue left column.
        std::vector<u32> pixels(64 * 32);
        for (u32 y = 0; y < 32; ++y)
            for (u32 x = 0; x < 64; ++x) pixels[y * 64 + x] = x < 32 ? 0xFFFF0000u : x == 32 ? 0xFF0000FFu : 0xFF00FF00u;
        files->addFile("textures/tiles/two.png", qx::engine::renderer::testing::pngBytes(64, 32, pixels));
        start(64, 64, true);
    }
    void TearDown() override {
        RendererTest::TearDown();
        files.reset();
        leaks.reset();
    }
    std::unique_ptr<qx::test::IgnoreDriverLeaks> leaks;
    std::shared_ptr<qx::fs::MemoryFileSystem> files;
};

TEST_F(TileLayerPixelTest, CellsShowTheirTilesOnOpenGL) {
    if (!device) return;
    levels::TileLayerData data;
    data.width = data.height = 2;
    data.size = 4;
    data.data = {1, 2, 2, 0};
    data.tileset = "tiles/two.png";
    std::unique_ptr<gamelayers::TileLayer> layer(gamelayers::TileLayer::create(&data));
    ASSERT_TRUE(layer);

    renderer->setClearColor({0, 0, 0, 255});
    renderer->beginFrame();
    auto& vp = qx::engine::renderer::getViewports()[0];
    renderer->beginViewport(vp, true);
    renderer->beginHud(); // pixel (x, y) at world (x, -y), as level pixels are
    layer->update();
    layer->render();
    renderer->endHud(false);
    renderer->endViewport(vp);
    renderer->endFrame();

    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    struct Expect {
        u32 x, y;
        u8 r, g, b;
    } expected[] = {
        {0, 0, 255, 0, 0},    {31, 31, 255, 0, 0}, // cell (0, 0): red to its last pixel
        {32, 5, 0, 0, 255},   {33, 5, 0, 255, 0},  // cell (1, 0): the green tile from its first column
        {63, 31, 0, 255, 0},  {32, 32, 0, 0, 0},   // cell (1, 1) is empty
        {0, 32, 0, 0, 255},   {20, 40, 0, 255, 0}, // cell (0, 1): green again
    };
    for (const Expect& e : expected) {
        const ColorRGBA c = ColorRGBA::fromArgb(px[e.y * 64 + e.x]);
        EXPECT_EQ(c, ColorRGBA(e.r, e.g, e.b, c.a)) << e.x << "," << e.y;
    }
}

} // namespace
