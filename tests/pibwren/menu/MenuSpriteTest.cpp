/*
 * Tests single menu items: the timing and end positions of their slides as driven by the menu
 * animation file, how their text block is measured and placed in its texture, how their alpha is
 * scaled, which line indices they accept, and how they hit-test and pick the sheet cell for their
 * state. The fixture puts a blocks glyph set into the global small-font slot for every test and
 * clears it before freeing the set. setUpText builds a 64 × 32 text-only button through
 * MenuItemDesc, and slideX steps an item until its slide ends, recording its x after each step.
 */
#include "pibwren/menu/MenuSprite.h"
#include "pibwren/resources/GlyphSets.h"
#include "tests/pibwren/menu/MenuFixture.h"

using namespace pibwren::menu;
using namespace qx::engine::glyph::testing;
using pibwren::menu::test::MenuFixture;
using qx::math::Point2;
namespace resources = pibwren::resources;

namespace {

class MenuSpriteTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        font = blocks();
        // The global glyph table only points at the font, which the fixture owns for the length of
        // the test.
        resources::glyphSets[resources::GLYPH_SMALLFONT] = font.get();
    }
    void TearDown() override {
        // The slot is cleared before the font is freed, so the global table never points at a
        // freed glyph set.
        resources::glyphSets[resources::GLYPH_SMALLFONT] = nullptr;
        font.reset();
        MenuFixture::TearDown();
    }
    // A text-only button of 64 × 32 at (100, 200).
    static void setUpText(MenuSprite& item, s32 lineCount, s32 delay = 0, s32 direction = FROM_LEFT) {
        MenuItemDesc desc;
        desc.kind = KIND_TEXT_ONLY;
        desc.direction = direction;
        desc.delay = delay;
        desc.x = 100;
        desc.y = 200;
        desc.glyphSet = resources::GLYPH_SMALLFONT;
        desc.isButton = true;
        desc.width = 64;
        desc.height = 32;
        desc.lineCount = lineCount;
        // Every item in these tests gets its settings through apply rather than by setting its
        // fields one by one.
        desc.apply(item);
    }
    // Positions after each update until the item rests (at most 20).
    static std::vector<s32> slideX(Menu& menu, MenuSprite& item) {
        std::vector<s32> xs;
        // The cap of 20 steps keeps a slide that never ends from hanging the test; such a slide
        // shows up as a 20-entry vector.
        for (s32 i = 0; i < 20; ++i) {
            const bool done = item.update();
            xs.push_back(item.getPixelPosition().x);
            // The position from the step that reports the end is recorded before breaking, so the
            // last entry is where the item comes to rest.
            if (done)
                break;
        }
        (void)menu;
        return xs;
    }
    std::unique_ptr<GlyphSet> font;
};

} // namespace

TEST_F(MenuSpriteTest, SlidesWaitTheirDelayThenEndExactlyInPlaceOrHidden) {
    // With a delay of 3, the first three updates hold the item at its start, 60 pixels left of its
    // resting x of 100. It then passes 50 and 70, reaches 100, and reports the end one update
    // later. Sliding out runs the same steps in reverse and ends at 40, hidden.
    const std::vector<s32> in = {40, 40, 40, 50, 70, 100, 100};
    const std::vector<s32> out = {100, 100, 100, 90, 70, 40, 40};
    // The same positions are expected whether the slide animation loops or not, so a looping
    // animation must still end the slide.
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping slides" : "slides");
        writeSlides(loop);
        MenuSprite item;
        setUpText(item, 1, 3);
        EXPECT_TRUE(item.isHidden());
        EXPECT_EQ(item.getPixelPosition(), Point2(40, 200)); // the start of its slide-in
        Menu menu;
        menu.addItem(&item);
        menu.open();
        EXPECT_EQ(slideX(menu, item), in);
        EXPECT_EQ(item.slideState, SHOWN);
        // At rest the slide offset x is back to 0, so the item draws at its menu position.
        EXPECT_EQ(item.x, 0);
        menu.close();
        EXPECT_EQ(slideX(menu, item), out);
        EXPECT_EQ(item.slideState, HIDDEN);
    }
    // Without the animation file the item stays in place and the slide ends after the delay.
    files->destroyFile("animdata/misc/menu.anim");
    pibwren::sprites::AnimationCache::getInstance()->clear();
    MenuSprite item;
    setUpText(item, 1, 3);
    Menu menu;
    menu.addItem(&item);
    menu.open();
    // Three updates for the delay and one that ends the slide, all at the resting x of 100.
    EXPECT_EQ(slideX(menu, item), (std::vector<s32>{100, 100, 100, 100}));
    EXPECT_EQ(item.slideState, SHOWN);
}

TEST_F(MenuSpriteTest, TextBlockMetrics) {
    // The distance from one line to the next: the font height plus the gap between lines.
    const s32 lineStep = MenuSprite::LINE_GAP + font->getFontHeight();
    const s32 top = font->getMaxAscent();
    const s32 ab = font->getStringPixelWidth(u"ab");
    struct Case {
        const char* what;
        std::vector<std::u16string> lines;
        s32 textWidth, textHeight;
        s32 inkLeft; // where "ab" is drawn in the texture
    };
    // A single line is as wide as its ink and starts at 0. With more lines the text takes the
    // item's width of 64 and "ab" is centred in it. Trailing empty lines add no height, but a line
    // of spaces adds one line step.
    const Case cases[] = {
        {"one line at the left edge", {u"ab"}, ab, top + 10, 0},
        {"trailing empty lines step back", {u"ab", u"", u""}, 64, top + 10, (64 - ab) / 2},
        {"a line of spaces counts", {u"ab", u"  "}, 64, top + 10 + lineStep, (64 - ab) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuSprite item;
        setUpText(item, s32(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i)
            item.setText(s32(i), c.lines[i]);
        // The item is forced to rest in its shown place, so render draws the text at once without
        // a slide.
        item.slideState = SHOWN;
        item.x = 0;
        item.render(255);
        // Rendering rebuilds the text texture and clears the dirty flag that setText raised.
        EXPECT_FALSE(item.textDirty);
        EXPECT_EQ(item.textWidth, c.textWidth);
        EXPECT_EQ(item.textHeight, c.textHeight);
        // The texture is locked to read its pixels; inkBox gives the box around everything drawn,
        // which must be exactly the width of "ab".
        TextureLock lock = item.textTexture->lock();
        const qx::math::PointRect ink = inkBox(lock);
        EXPECT_EQ(ink.position.x, c.inkLeft);
        EXPECT_EQ(ink.width, ab);
    }
}

TEST_F(MenuSpriteTest, AlphaIsTruncatedAndLinesOutsideTheItemAreIgnored) {
    MenuSprite item;
    // Asking for 20 lines leaves the item with MAX_LINES lines.
    setUpText(item, 20); // an item holds twelve lines
    EXPECT_EQ(item.lineCount, MenuSprite::MAX_LINES);
    item.setText(11, u"ab");
    item.render(200);
    ASSERT_TRUE(item.textQuad && item.shadowQuad);
    EXPECT_EQ(item.textQuad->getAlpha(), 156);  // 200 × 200 / 255 = 156.86
    EXPECT_EQ(item.shadowQuad->getAlpha(), 78); // 100 × 200 / 255 = 78.43
    // At full alpha the text keeps the 200 it was given, so the menu's alpha scales the item's own
    // alpha rather than replacing it.
    item.render(255);
    EXPECT_EQ(item.textQuad->getAlpha(), 200);

    for (s32 line : {12, -1, 11}) {
        item.setText(line, line == 11 ? u"ab" : u"zz");
        EXPECT_FALSE(item.textDirty) << line;
    }
    EXPECT_EQ(item.lines[11], u"ab");
    item.setText(11, u"cd");
    EXPECT_TRUE(item.textDirty);
    // Once every line is cleared, render has nothing to draw and leaves the dirty flag set.
    item.clearTexts();
    item.render(255); // nothing to draw: every line is empty
    EXPECT_TRUE(item.textDirty);
}

TEST_F(MenuSpriteTest, ItemsHitTestWithTheirEdgesAndDrawTheCellOfTheirState) {
    MenuSprite item;
    // The item sits at (50, 60) with the size of the generic button's cell, so its right and
    // bottom edges are at x = 150 and y = 80: 150 is inside and 151 is not.
    MenuSprite::setupImageItem({50, 60}, FROM_TOP, item, menuImages[MENU_IMAGE_GENERIC_BUTTON], true, true);
    item.slideState = SHOWN;
    item.x = item.y = 0;
    EXPECT_TRUE(item.containsPoint(150, 80)); // right and bottom edges included
    EXPECT_FALSE(item.containsPoint(151, 80));
    EXPECT_FALSE(item.containsPointer(qx::input::Pointer({60, 70}, false))); // outside the window
    item.setEnabled(false);
    item.setSelected(true);
    // The disabled state wins over the selected one when the item picks its state.
    EXPECT_EQ(item.getStateIndex(), ITEM_DISABLED);
    ASSERT_TRUE(device->beginScene());
    // Clearing the null device's list of draws means only this render is counted.
    null().clearDraws();
    item.render(255);
    EXPECT_EQ(item.sheetFrame, ITEM_DISABLED);
    // The sheet is drawn once, using the cell whose index is the item's state.
    EXPECT_EQ(null().draws().size(), 1u);

    // A menu image that did not load is an image of size 0 that draws nothing.
    MenuSprite missing;
    // With a null sheet the item takes a size of 0 × 0, and its text is not drawn either.
    MenuSprite::setupImageTextItem({50, 60}, nullptr, missing, FROM_TOP, resources::GLYPH_SMALLFONT, true, 1);
    missing.setText(u"ab");
    missing.slideState = SHOWN;
    missing.x = missing.y = 0;
    EXPECT_EQ(missing.getWidth(), 0);
    EXPECT_EQ(missing.getHeight(), 0);
    null().clearDraws();
    missing.render(255);
    EXPECT_TRUE(null().draws().empty());
    device->endScene();
}
