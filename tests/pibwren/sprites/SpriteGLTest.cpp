// A frame of Pib's generated sheet drawn at a grid cell on OpenGL.
#include "SpriteFixture.h"

#include "qx/engine/renderer/Viewport.h"
#include "tools/formats/ToolMain.h"

using namespace pibwren::sprites;
using namespace pibwren::sprites::testing;
using qx::engine::renderer::ColorRGBA;

namespace {

// Reads a file relative to the source tree. A failed read is recorded by EXPECT_TRUE and the text
// comes back empty.
std::string readSourceFile(const std::string& path) {
    std::string text;
    EXPECT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/" + path, text)) << path;
    return text;
}

} // namespace

TEST_F(SpriteTest, AGeneratedFrameLandsOnItsGridCellOnOpenGL) {
    start(128, 128, true);
    // Without an OpenGL device the test returns early and passes without drawing anything.
    if (!device)
        return;
    const tools::art::Image sheet =
        addArt("sprites/pibwren/pib.png", readSourceFile("data/textures/sprites/pibwren/pib.art"));
    const std::unique_ptr<AnimationSet> set = makeSet(readSourceFile("data/animdata/sprites/pibwren/pibwren_basic.animset"));
    CountingSprite pib;
    pib.setAnimationSet(set.get());
    pib.x = 32;
    pib.y = 32;
    pib.setAnimation(7, "pib_walkright", 0, false);
    // One step moves the sprite to sheet frame 8 and shifts x by 2, from 32 to 34.
    pib.stepAnimation(false, false);
    ASSERT_EQ(pib.sheetFrame, 8);
    ASSERT_EQ(pib.x, 34);
    pib.x = 32; // the frame's cell, not its first step, is under test

    const ColorRGBA clear(10, 20, 30, 255);
    renderer->setClearColor(clear);
    renderer->beginFrame();
    qx::engine::renderer::Viewport& viewport = qx::engine::renderer::getViewports()[0];
    renderer->beginViewport(viewport, true);
    renderer->beginHud();
    pib.render(255);
    renderer->endHud(false);
    renderer->endViewport(viewport);
    renderer->endFrame();
    std::vector<u32> out;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), out));
    ASSERT_EQ(out.size(), 128u * 128u);

    // Cell 8 of the sheet: row 1, column 0. Pixels whose 3 x 3 neighbourhood
    // is one colour must show it exactly (whatever half-pixel rule the device
    // samples with); the rest of the screen stays cleared.
    auto source = [&](s32 x, s32 y) { return sheet.at(x, 64 + y); };
    auto argb = [](const tools::art::Colour& c) {
        return 0xFF000000u | u32(c.r) << 16 | u32(c.g) << 8 | c.b;
    };
    s32 checked = 0, inked = 0;
    // Running from 1 to 62 keeps each 3 x 3 neighbourhood inside the 64 x 64 cell.
    for (s32 y = 1; y < 63; ++y) {
        for (s32 x = 1; x < 63; ++x) {
            const tools::art::Colour c = source(x, y);
            bool uniform = true;
            for (s32 dy = -1; dy <= 1; ++dy)
                for (s32 dx = -1; dx <= 1; ++dx) {
                    const tools::art::Colour n = source(x + dx, y + dy);
                    uniform = uniform && n.r == c.r && n.g == c.g && n.b == c.b && n.a == c.a;
                }
            // Partly transparent pixels are skipped as well, since blending them with the clear
            // colour gives no exact value to compare.
            if (!uniform || (c.a != 0 && c.a != 255))
                continue;
            const u32 expected = c.a == 0 ? clear.toArgb() : argb(c);
            // The sprite's top-left corner is at 32,32 on a 128-wide screen, so cell pixel 1,1 is
            // read from index 33 * 128 + 33 = 4257.
            ASSERT_EQ(out[size_t(32 + y) * 128 + size_t(32 + x)], expected) << x << "," << y;
            ++checked;
            inked += c.a != 0;
        }
    }
    // Minimum counts keep the test from passing when few pixels qualify for checking.
    EXPECT_GT(inked, 400);
    EXPECT_GT(checked, 1500);
    // The sprite covers 32 to 95 on each axis, so rows and columns 16 and 112 lie outside it and
    // must still hold the clear colour.
    for (s32 i = 0; i < 128; ++i) {
        EXPECT_EQ(out[size_t(i) * 128 + 16], clear.toArgb()) << i;
        EXPECT_EQ(out[size_t(i) * 128 + 112], clear.toArgb()) << i;
        EXPECT_EQ(out[16 * 128 + size_t(i)], clear.toArgb()) << i;
        EXPECT_EQ(out[112 * 128 + size_t(i)], clear.toArgb()) << i;
    }
}
