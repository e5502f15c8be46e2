// Glyphs and glyph sets: pixel layouts, measurement against the alpha
// threshold, reading ".glyph" files (good, short and malformed), blank and
// unknown characters, custom image glyphs and kerning.
#include "GlyphFixture.h"

#include "qx/engine/renderer/Texture.h"

using namespace qx::engine::glyph::testing;

namespace {

TEST(GlyphPixels, FourBitWordsHoldFourPixelsFromTheHighNibble) {
    GlyphAlpha4 g(65, 4, 1, 0, 5, {0x1F80});
    EXPECT_EQ(g.getAlpha(0, 0), 17);
    EXPECT_EQ(g.getAlpha(1, 0), 255);
    EXPECT_EQ(g.getAlpha(2, 0), 136);
    EXPECT_EQ(g.getAlpha(3, 0), 0);
    g.clear();
    EXPECT_EQ(g.getAlpha(1, 0), 0);
}

TEST(GlyphPixels, RowsAreMeasuredAgainstTheAlphaThreshold) {
    alphaThreshold = 96;
    // Rows: 0 80 200 | 0 60 0 | 200 0 0 | empty.
    GlyphAlpha8 g(65, 3, 4, 1, 4, {0, 80, 200, 0, 60, 0, 200, 0, 0, 0, 0, 0});
    EXPECT_EQ(g.getLeftEmpty(0), 2);
    EXPECT_EQ(g.getRightEmpty(0, true), 0);
    EXPECT_EQ(g.getLeftEmpty(1), 3);
    EXPECT_EQ(g.getRightEmpty(1, true), 3);
    EXPECT_EQ(g.getRightEmpty(1, false), 1);
    EXPECT_EQ(g.getRightEmpty(2, true), 2);
    EXPECT_EQ(g.getLeftEmpty(3), 3);
    EXPECT_EQ(g.getRightEmpty(3, false), 3);
    EXPECT_EQ(g.getLeftBearing(), 0);
    EXPECT_EQ(g.getRightBearing(true), 0);
    EXPECT_EQ(g.getAscent(), 3);
    EXPECT_EQ(g.getBaselineRow(), 3);
    EXPECT_EQ(g.getBottom(), -1);
    // A lower threshold turns the faint pixel into ink.
    alphaThreshold = 50;
    EXPECT_EQ(g.getLeftEmpty(0), 1);
    EXPECT_EQ(g.getRightEmpty(1, true), 1);
    alphaThreshold = 96;

    // A narrow 4-bit glyph reports its whole width as empty on the right.
    GlyphAlpha4 narrow(66, 0, 2, 0, 1, {});
    EXPECT_EQ(narrow.getRightEmpty(0, false), 0);
    EXPECT_EQ(narrow.getLeftBearing(), 0);
}

TEST_F(GlyphTest, FileMetricsFallbacksAndBlankCharacters) {
    // "X" 4 x 6 sitting 1 row below the baseline, a "g" reaching 2 rows down,
    // a tall "l", and a glyph for the no-break space.
    auto set = load(glyphFile(12, 8,
                              {block('X', 4, 6, 5, 1), block('g', 3, 5, 4, 2), block('l', 2, 9, 3),
                               block(0x00A0, 2, 2, 3), block('?', 3, 3, 4)}));
    EXPECT_EQ(set->getGlyphCount(), 5);
    EXPECT_EQ(set->getPointSize(), 12);
    EXPECT_EQ(set->getDepth(), 8);
    EXPECT_EQ(set->getFontHeight(), 5);
    EXPECT_EQ(set->getXBottom(), -1);
    EXPECT_EQ(set->getMaxAscent(), 9);
    EXPECT_EQ(set->getMinBottom(), -2);
    EXPECT_EQ(set->getLineSpacing(), 2);
    EXPECT_EQ(set->getUnknownChar(), 63);

    EXPECT_EQ(set->getGlyph(32), nullptr);
    EXPECT_EQ(set->getGlyph(0x00A0), nullptr);
    EXPECT_TRUE(set->isBlankChar(0x00A0));
    ASSERT_NE(set->getGlyph('g'), nullptr);
    set->addBlankChar('g');
    EXPECT_EQ(set->getGlyph('g'), nullptr);
    // A character without a glyph draws the "?".
    ASSERT_NE(set->getGlyph('Z'), nullptr);
    EXPECT_EQ(set->getGlyph('Z')->code, '?');
    set->setUnknownChar(32);
    EXPECT_EQ(set->getGlyph('Z'), nullptr);

    // Without "X" the font height is the point size; without "?" unknown
    // characters are blanks that advance by the word width.
    auto bare = load(glyphFile(12, 8, {block('a', 2, 2, 3)}), 0, 7);
    EXPECT_EQ(bare->getFontHeight(), 12);
    EXPECT_EQ(bare->getUnknownChar(), 32);
    EXPECT_EQ(bare->getGlyph('Z'), nullptr);
    EXPECT_EQ(bare->getStringPixelWidth(u"ZZ"), 14);
}

TEST_F(GlyphTest, MissingShortAndMalformedFilesKeepWhatIsSound) {
    GlyphSet missing("localization/none.glyph", 0, 5, 2);
    EXPECT_EQ(missing.getGlyphCount(), 0);
    EXPECT_EQ(missing.getGlyph('a'), nullptr);
    EXPECT_EQ(missing.getStringPixelWidth(u"ab"), 10);

    // The second glyph's pixels are cut short: the first stays, and nothing
    // past the file is read.
    std::vector<u8> bytes = glyphFile(8, 8, {block('a', 2, 2, 3), block('b', 4, 4, 5)});
    bytes.resize(bytes.size() - 3);
    auto cut = load(bytes);
    EXPECT_NE(cut->getGlyph('a'), nullptr);
    EXPECT_EQ(cut->getGlyph('b'), nullptr);

    // An unsupported depth reads no glyph.
    test::ByteWriter odd;
    odd.u16v(1).u16v(8).u16v(2).u16v('a').u16v(1).u16v(1).u16v(0).u16v(2).u8v(0xFF);
    EXPECT_EQ(load(std::vector<u8>(odd.bytes.begin(), odd.bytes.end()))->getGlyph('a'), nullptr);

    // A depth-4 glyph 6 pixels wide cannot be laid out in words: it is
    // refused and the glyph after it still loads. A duplicate code keeps the
    // first glyph.
    test::ByteWriter w;
    w.u16v(3).u16v(8).u16v(4);
    w.u16v('a').u16v(6).u16v(2).u16v(0).u16v(7).zeros(2 * 3);
    w.u16v('b').u16v(4).u16v(1).u16v(0).u16v(5).u16v(0xF00F);
    w.u16v('b').u16v(4).u16v(1).u16v(0).u16v(9).u16v(0xFFFF);
    auto set = load(std::vector<u8>(w.bytes.begin(), w.bytes.end()));
    EXPECT_EQ(set->getGlyph('a'), nullptr);
    const auto* b = dynamic_cast<const GlyphAlpha4*>(set->getGlyph('b'));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->advance, 5);
    EXPECT_EQ(b->getAlpha(0, 0), 255);
    EXPECT_EQ(b->getAlpha(1, 0), 0);
    EXPECT_EQ(b->getAlpha(3, 0), 255);
}

TEST_F(GlyphTest, GlyphsFarTallerThanThePointSizeAreSkipped) {
    // Point size 8: glyphs up to 64 rows load; a zero-width glyph of 65535
    // rows (no pixel bytes, yet rows to walk) and one of 65 rows do not.
    for (u16 depth : {u16(8), u16(4)}) {
        test::ByteWriter w;
        w.u16v(4).u16v(8).u16v(depth);
        w.u16v('z').u16v(0).u16v(65535).u16v(0).u16v(5);
        w.u16v('t').u16v(4).u16v(65).u16v(0).u16v(5).zeros(depth == 8 ? 4 * 65 : 2 * 65);
        w.u16v('l').u16v(4).u16v(64).u16v(0).u16v(5).zeros(depth == 8 ? 4 * 64 : 2 * 64);
        w.u16v('e').u16v(0).u16v(3).u16v(0).u16v(5);
        auto set = load(std::vector<u8>(w.bytes.begin(), w.bytes.end()));
        EXPECT_EQ(set->getGlyph('z'), nullptr) << depth;
        EXPECT_EQ(set->getGlyph('t'), nullptr) << depth;
        ASSERT_NE(set->getGlyph('l'), nullptr) << depth;
        EXPECT_EQ(set->getMaxAscent(), 64) << depth;
        // Zero-width glyphs measure as empty ones: only their advances count.
        const Glyph* e = set->getGlyph('e');
        ASSERT_NE(e, nullptr) << depth;
        EXPECT_EQ(e->getLeftBearing(), 0);
        EXPECT_EQ(e->getRightBearing(false), 0);
        EXPECT_EQ(set->getStringPixelWidth(u"ee"), 5) << depth;
    }
}

TEST_F(GlyphTest, GlyphsDrawTheirAlphaInTheTextColourAboveTheBaseline) {
    start(16, 16);
    TexturePtr target = Texture::createBlank(8, 6);
    TextureLock lock = target->lock();
    ASSERT_TRUE(lock.isLocked());
    lock.fill(ColorRGBA(1, 2, 3, 200));
    // Descent 1: the last row lies below the baseline.
    GlyphAlpha8 g('a', 2, 3, 1, 3, {0, 255, 136, 0, 0, 17});
    g.draw(6, 4, lock, ColorRGBA(10, 20, 30, 99));
    ColorRGBA c;
    ASSERT_TRUE(lock.getPixel(7, 2, c));
    EXPECT_EQ(c, ColorRGBA(10, 20, 30, 255));
    ASSERT_TRUE(lock.getPixel(6, 3, c));
    EXPECT_EQ(c, ColorRGBA(10, 20, 30, 136));
    ASSERT_TRUE(lock.getPixel(7, 4, c));
    EXPECT_EQ(c, ColorRGBA(10, 20, 30, 17));
    // Alpha 0 leaves the target as it was; writes replace, never blend.
    ASSERT_TRUE(lock.getPixel(6, 2, c));
    EXPECT_EQ(c, ColorRGBA(1, 2, 3, 200));
    // Half outside the surface: the inside part is drawn, nothing else.
    g.draw(7, 2, lock, ColorRGBA(5, 5, 5));
    ASSERT_TRUE(lock.getPixel(7, 1, c));
    EXPECT_EQ(c, ColorRGBA(5, 5, 5, 136));
}

// A texture of w x h whose pixel (x, y) has alpha 10 + 10 y + x (red x).
TexturePtr gradient(s32 w, s32 h) {
    TexturePtr t = Texture::createBlank(u16(w), u16(h));
    TextureLock lock = t->lock();
    for (s32 y = 0; y < h; ++y)
        for (s32 x = 0; x < w; ++x) lock.setPixel(x, y, ColorRGBA(u8(x), 0, 0, u8(10 + 10 * y + x)));
    return t;
}

TEST_F(GlyphTest, CustomGlyphsGetCodesInThePrivateRangeAndReplaceTheirKeys) {
    start(16, 16);
    auto set = blocks();
    EXPECT_TRUE(GlyphSet::isCustomGlyphCode(0xE000));
    EXPECT_TRUE(GlyphSet::isCustomGlyphCode(0xF8FF));
    EXPECT_FALSE(GlyphSet::isCustomGlyphCode(0xDFFF));
    EXPECT_FALSE(GlyphSet::isCustomGlyphCode(0xF900));

    // "x" is 5 high: an image 9 high hangs 2 rows below the baseline.
    const u16 a = set->addCustomGlyph("[A]", gradient(6, 9));
    const u16 b = set->addCustomGlyph("[B]", gradient(3, 3));
    EXPECT_EQ(a, 0xE000);
    EXPECT_EQ(b, 0xE001);
    const auto* glyphA = dynamic_cast<const CustomGlyph*>(set->getGlyph(a));
    ASSERT_NE(glyphA, nullptr);
    EXPECT_EQ(glyphA->width, 6);
    EXPECT_EQ(glyphA->advance, 6);
    EXPECT_EQ(glyphA->getDescent(), 2);
    EXPECT_EQ(glyphA->getRightBearing(true), 0);

    // Adding a known key again keeps its code, so later keys do not collide.
    TexturePtr replacement = gradient(4, 5);
    EXPECT_EQ(set->addCustomGlyph("[A]", replacement), 0xE000);
    EXPECT_EQ(set->addCustomGlyph("[C]", gradient(2, 2)), 0xE002);
    EXPECT_EQ(set->getGlyph(0xE000)->width, 4);
    EXPECT_EQ(set->getGlyph(0xE001)->width, 3);

    EXPECT_EQ(set->replaceCustomKeys(u"x[A]y[B][A]"), u"x\uE000y\uE001\uE000");
    EXPECT_EQ(set->replacePrivateUseChars(u"a\uE000b\uF8FF\uF900"), u"a?b?\uF900");
    // Measured as a box of its width.
    EXPECT_EQ(set->getStringPixelWidth(u"[A]"), 4);

    // An empty key matches nothing; the private range holds 6400 images and
    // no more.
    set->addCustomGlyph("", gradient(1, 1));
    EXPECT_EQ(set->replaceCustomKeys(u"ab"), u"ab");
    TexturePtr dot = gradient(1, 1);
    u16 last = 0;
    for (s32 n = 0; n < 6400 - 4; ++n) last = set->addCustomGlyph("k" + std::to_string(n), dot);
    EXPECT_EQ(last, 0xF8FF);
    EXPECT_EQ(set->addCustomGlyph("one more", dot), 0);
    EXPECT_EQ(set->addCustomGlyph("k0", dot), 0xE004);

    // Without an "x" glyph the image sits on the baseline.
    auto bare = load(glyphFile(8, 8, {block('a', 2, 2, 3)}));
    const u16 c = bare->addCustomGlyph("k", gradient(2, 7));
    EXPECT_EQ(dynamic_cast<const CustomGlyph*>(bare->getGlyph(c))->getDescent(), 0);
}

TEST_F(GlyphTest, CustomGlyphsDrawTheirImageInWhiteClippedAtEveryEdge) {
    start(16, 16);
    TexturePtr image = gradient(6, 4);
    CustomGlyph g(0xE000, image, 0);
    TexturePtr target = Texture::createBlank(8, 8);
    const struct {
        s32 x, y; // pen and baseline
    } places[] = {{1, 5}, {-2, 2}, {5, 9}};
    for (const auto& place : places) {
        TextureLock lock = target->lock();
        lock.clear();
        g.draw(place.x, place.y, lock, ColorRGBA(255, 0, 0));
        const s32 top = place.y - 4;
        for (s32 ty = 0; ty < 8; ++ty)
            for (s32 tx = 0; tx < 8; ++tx) {
                const s32 ix = tx - place.x, iy = ty - top;
                ColorRGBA expected(0, 0, 0, 0);
                if (ix >= 0 && ix < 6 && iy >= 0 && iy < 4) {
                    const u8 alpha = u8(10 + 10 * iy + ix);
                    if (alpha > 5) expected = ColorRGBA(255, 255, 255, alpha);
                }
                ColorRGBA c;
                ASSERT_TRUE(lock.getPixel(tx, ty, c));
                EXPECT_EQ(c, expected) << "pen " << place.x << "," << place.y << " pixel " << tx << "," << ty;
            }
    }
}

// An uncompressed 32-bit DDS image of A8R8G8B8 words.
std::string ddsBytes(u32 width, u32 height, const std::vector<u32>& argb) {
    test::ByteWriter w;
    w.text("DDS ").u32v(124).u32v(0x1007).u32v(height).u32v(width).u32v(width * 4);
    w.u32v(0).u32v(1).zeros(44);
    w.u32v(32).u32v(0x41).u32v(0).u32v(32).u32v(0x00FF0000).u32v(0x0000FF00).u32v(0x000000FF).u32v(0xFF000000);
    w.u32v(0x1000).u32v(0).zeros(12);
    for (u32 p : argb) w.u32v(p);
    return w.bytes;
}

TEST_F(GlyphTest, CustomGlyphFilesTakeImagesFromTheTextureCache) {
    start(16, 16);
    const std::string name = FileUtils::getInstance()->getFileName(AssetID("pad_a", "hud.buttons"), FileType::Texture);
    files->addFile(name, std::string(RESOURCE_HEADER_SIZE, '\0') + ddsBytes(2, 3, std::vector<u32>(6, 0xFF00FF00u)));
    files->addFile("localization/glyphs.xml",
                   "<glyphs>\n"
                   "  <glyph namespace=\"hud.buttons\" image=\"pad_a\" name=\"[PAD_A]\"/>\n"
                   "  <glyph namespace=\"hud.buttons\" image=\"missing\" name=\"[MISSING]\"/>\n"
                   "  <image namespace=\"hud.buttons\" image=\"pad_a\" name=\"[OTHER]\"/>\n"
                   "</glyphs>\n");
    auto set = blocks();
    set->loadCustomGlyphs("localization/glyphs.xml");
    EXPECT_EQ(set->replaceCustomKeys(u"[PAD_A][MISSING][OTHER]"), u"\uE000[MISSING][OTHER]");
    const Glyph* g = set->getGlyph(0xE000);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 2);
    EXPECT_EQ(g->height, 3);
    set->loadCustomGlyphs("localization/absent.xml");
    EXPECT_EQ(set->getGlyph(0xE001)->code, '?');
}

TEST_F(GlyphTest, KerningPairsAdjustTheSpacing) {
    auto set = blocks(0);
    EXPECT_EQ(set->getKerning('a', 'b'), 0);
    const s32 plain = set->getStringPixelWidth(u"ab");
    set->setKerning('a', 'b', -2);
    EXPECT_EQ(set->getKerning('a', 'b'), -2);
    EXPECT_EQ(set->getKerning('b', 'a'), 0);
    EXPECT_EQ(set->getStringPixelWidth(u"ab"), plain - 2);
}

} // namespace
