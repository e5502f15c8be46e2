/*
 * Tests NumberBadge against a glyph set built in memory. SetUp makes ten digit glyphs and an "X",
 * each a solid 5 x 7 block with an advance of 6, loads them as the badge font and puts it in the
 * shared glyph set table; TearDown clears that entry before the font is freed. Tests that need the
 * 36 x 24 plate call addPlate first, which renders it from an art sheet and stores it as a PNG in
 * the fixture's file system. Without the plate the badge creates no textures, so drawing tests
 * always add it before building a badge.
 */
#include "pibwren/hud/NumberBadge.h"
#include "tests/qx/engine/glyph/GlyphFixture.h"
#include "tools/art/ArtSheet.h"

using namespace qx::engine::glyph::testing;
using pibwren::hud::NumberBadge;
namespace resources = pibwren::resources;

namespace {

// Digits are solid 5 x 7 blocks with an advance of 6, as tall as the "X"
// that the glyph set measures its text height by.
class NumberBadgeTest : public GlyphTest {
protected:
    void SetUp() override {
        GlyphTest::SetUp();
        start(64, 64);
        std::vector<Pic> digits;
        for (u16 c = '0'; c <= '9'; ++c)
            digits.push_back(block(c, 5, 7, 6));
        digits.push_back(block('X', 5, 7, 6));
        badgeFont = load(glyphFile(10, 8, digits));
        resources::glyphSets[resources::GLYPH_BADGEFONT] = badgeFont.get();
    }
    void TearDown() override {
        // Cleared before the reset so the shared table never points at a freed font once this test
        // ends.
        resources::glyphSets[resources::GLYPH_BADGEFONT] = nullptr;
        badgeFont.reset();
        GlyphTest::TearDown();
    }
    void addPlate() {
        ::tools::art::Sheet sheet;
        ::tools::art::Image image;
        std::string error;
        // One 36 x 24 cell filled with a single rounded shape in #303030; its size sets the
        // badge's texture size checked below.
        ASSERT_TRUE(::tools::art::parse("sheet 36 24 1 1\ncell 0\nround 0 0 36 24 10 #303030\n", sheet, error));
        ASSERT_TRUE(::tools::art::render(sheet, image, error));
        // The badge loads its plate from this path; the plate-less test skips this call and sees
        // no textures.
        files->addFile("textures/hud/items/text_bg.png", ::tools::art::encodePng(image));
    }
    std::unique_ptr<GlyphSet> badgeFont;
};

} // namespace

TEST_F(NumberBadgeTest, NumbersAreCentredOnThePlate) {
    addPlate();
    const struct {
        s32 number, digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}};
    for (const auto& c : cases) {
        NumberBadge badge(c.number);
        ASSERT_TRUE(badge.textTexture);
        EXPECT_EQ(badge.textTexture->getWidth(), 36);
        EXPECT_EQ(badge.textTexture->getHeight(), 24);
        TextureLock lock = badge.textTexture->lock();
        const qx::math::PointRect ink = inkBox(lock);
        // Each digit 5 wide; at a character spacing of 0 their ink touches.
        EXPECT_EQ(ink.width, c.digits * 5) << c.number;
        EXPECT_EQ(ink.height, 7) << c.number;
        // Leftover space on each side: for 99 the ink is 10 wide, leaving 13 left and 13 right;
        // for 0 it is 5 wide, leaving 15 and 16, so an odd leftover may differ by 1.
        const s32 left = ink.position.x, right = 36 - ink.position.x - ink.width;
        const s32 top = ink.position.y, bottom = 24 - ink.position.y - ink.height;
        EXPECT_LE(std::abs(left - right), 1) << c.number;
        EXPECT_LE(std::abs(top - bottom), 1) << c.number;
        ColorRGBA pixel;
        ASSERT_TRUE(lock.getPixel(ink.position.x, ink.position.y, pixel));
        // The top-left ink pixel is opaque white, so the digits are drawn in white over the plate.
        EXPECT_EQ(pixel, ColorRGBA(255, 255, 255, 255));
    }
}

TEST_F(NumberBadgeTest, TheTextIsDrawnAgainOnlyWhenTheNumberChanges) {
    addPlate();
    NumberBadge badge(5);
    ASSERT_TRUE(badge.backgroundQuad && badge.textQuad);
    // Stamps a marker colour at (0,0), a plate corner outside the centred ink; if it survives
    // setNumber, the text texture was not redrawn.
    auto mark = [&] {
        TextureLock lock = badge.textTexture->lock();
        lock.setPixel(0, 0, ColorRGBA(1, 2, 3, 4));
    };
    auto marked = [&] {
        TextureLock lock = badge.textTexture->lock();
        ColorRGBA c;
        lock.getPixel(0, 0, c);
        return c == ColorRGBA(1, 2, 3, 4);
    };
    mark();
    badge.setNumber(5);
    EXPECT_TRUE(marked());
    badge.setNumber(6);
    EXPECT_FALSE(marked());
    EXPECT_EQ(badge.getNumber(), 6);

    // render takes an alpha and a position; both quads pick up the position and the text quad the
    // alpha.
    badge.render(128, {100, 50});
    EXPECT_EQ(badge.backgroundQuad->position.x, 100.0f);
    EXPECT_EQ(badge.textQuad->position.y, 50.0f);
    EXPECT_EQ(badge.textQuad->getAlpha(), 128);
}

// No addPlate here: with no plate the badge keeps null textures, and setNumber and render still
// run without creating quads.
TEST_F(NumberBadgeTest, WithoutItsPlateABadgeDrawsNothing) {
    NumberBadge badge(3);
    EXPECT_FALSE(badge.background);
    EXPECT_FALSE(badge.textTexture);
    badge.setNumber(4);
    badge.render(255, {0, 0});
    EXPECT_FALSE(badge.backgroundQuad);
}
