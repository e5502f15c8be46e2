// Text from a real font: DejaVu Sans rasterised by the glyph-set builder,
// loaded as a glyph set and drawn into textures on the null device; the
// pixels are compared with the builder's own images.
#include "GlyphFixture.h"

#include "tools/glyph/FontRaster.h"

#include <cstdlib>
#include <fstream>

using namespace qx::engine::glyph::testing;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::u16string kParagraph =
    u"Pib hops over the quiet river, gathers every egg and finds the way home before the night falls.";

class DejaVuTest : public GlyphTest {
protected:
    void SetUp() override {
        GlyphTest::SetUp();
        // The tests rasterise this file, so a missing font stops them here with the package name.
        ASSERT_TRUE(std::ifstream(kFont).good()) << kFont << " is missing (package fonts-dejavu-core)";
        // Starts the null-device renderer that the texture locks draw through.
        start(64, 64);
    }
    // Builds the set at the depth and loads it with character spacing 1 and
    // word width 4.
    std::unique_ptr<GlyphSet> build(u16 depth) {
        build::RasterOptions options;
        options.fontPath = kFont;
        options.pointSize = 14;
        options.depth = depth;
        // Narrowing each char16_t to char keeps the paragraph intact, since it is plain ASCII.
        // codesFromUtf8 drops repeats. "X" and "?" are added because the set measures its font
        // height by "X" and draws unknown characters with "?".
        options.codes = build::codesFromUtf8("X?,." + std::string(kParagraph.begin(), kParagraph.end()));
        std::string error;
        EXPECT_TRUE(build::rasterise(options, raster, &error)) << error;
        std::vector<u8> bytes;
        EXPECT_TRUE(build::writeGlyphFile(raster, bytes, &error)) << error;
        // The raster stays in the member so image() can compare the loaded set with what the
        // builder produced.
        return load(bytes, 1, 4, 2);
    }
    const build::GlyphImage* image(u16 code) const {
        for (const auto& g : raster.glyphs)
            if (g.code == code) return &g;
        // A null result means the builder made no image for the code.
        return nullptr;
    }
    build::GlyphFileData raster;
};

TEST_F(DejaVuTest, GlyphsDrawThePixelsTheBuilderRasterised) {
    for (u16 depth : {u16(8), u16(4)}) {
        auto set = build(depth);
        SCOPED_TRACE("depth " + std::to_string(depth));
        EXPECT_EQ(set->getDepth(), depth);
        EXPECT_EQ(set->getPointSize(), 14);
        ASSERT_NE(image('X'), nullptr);
        // Font height is the rows of "X" above the baseline, its height less its descent.
        EXPECT_EQ(set->getFontHeight(), image('X')->height - image('X')->descent);
        EXPECT_GT(set->getMaxAscent(), set->getFontHeight()); // "h" and "f" reach above "X"
        EXPECT_LT(set->getMinBottom(), 0);                    // "g", "p", "y" hang below
        for (char16_t c : std::u16string(u"Pgfy,?")) {
            const build::GlyphImage* g = image(u16(c));
            ASSERT_NE(g, nullptr);
            TexturePtr t = Texture::createBlank(32, 32);
            TextureLock lock = t->lock();
            lock.clear();
            const s32 pen = 5, baseline = 20;
            set->drawString(std::u16string(1, c), pen, baseline, lock, ColorRGBA(200, 100, 50));
            // The glyph's first row lies its above-baseline rows over the baseline; for example, a
            // 10-row image with descent 3 starts at row 20 − 7 = 13. Column 0 of the image sits at
            // the pen.
            const s32 top = baseline - (g->height - g->descent);
            for (s32 y = 0; y < 32; ++y)
                for (s32 x = 0; x < 32; ++x) {
                    const s32 ix = x - pen, iy = y - top;
                    u8 alpha = 0;
                    if (ix >= 0 && ix < g->width && iy >= 0 && iy < g->height) {
                        alpha = g->at(ix, iy);
                        // Depth 4 keeps sixteen levels, so the expected alpha is the quantised
                        // level × 17: 140 gives 136.
                        if (depth == 4) alpha = u8(build::quantise4(alpha) * 17);
                    }
                    ColorRGBA px;
                    ASSERT_TRUE(lock.getPixel(x, y, px));
                    // Pixels with alpha 0 stay cleared. Ink takes the text colour with the glyph's
                    // alpha replacing the target's.
                    const ColorRGBA expected = alpha ? ColorRGBA(200, 100, 50, alpha) : ColorRGBA(0, 0, 0, 0);
                    ASSERT_EQ(px, expected) << char(c) << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(DejaVuTest, AWrappedCentredParagraphIsTheSumOfItsCentredLines) {
    auto set = build(8);
    const s32 W = 180, H = 120, marginLeft = 6, marginTop = 4, marginRight = 10, marginBottom = 8;
    // 180 − 6 − 10 leaves 164 pixels for each line.
    const s32 available = W - marginLeft - marginRight;
    TexturePtr block = Texture::createBlank(W, H);
    TexturePtr reference = Texture::createBlank(W, H);
    TextureLock drawn = block->lock();
    drawn.clear();
    const math::PointRect rect = set->drawMultiLineString(kParagraph, drawn, ColorRGBA(255, 255, 255), ALIGN_CENTER,
                                                          ALIGN_CENTER, 0, marginLeft, marginTop, marginRight,
                                                          marginBottom);

    // The lines a reader expects: as many whole words as fit the width.
    std::vector<std::u16string> lines;
    std::u16string line, word;
    // Running one index past the end treats the end of the text as a final space, so the last word
    // is placed too.
    for (size_t i = 0; i <= kParagraph.size(); ++i) {
        if (i < kParagraph.size() && kParagraph[i] != u' ') {
            word += kParagraph[i];
            continue;
        }
        const std::u16string joined = line.empty() ? word : line + u" " + word;
        // A word joins the current line if the joined text still fits; otherwise the line is
        // closed and the word starts the next one.
        if (set->getStringPixelWidth(joined) <= available) {
            line = joined;
        } else {
            lines.push_back(line);
            line = word;
        }
        word.clear();
    }
    lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    // countWrappedLines takes the full width and the margins, and it must agree with the greedy
    // wrap above.
    ASSERT_EQ(set->countWrappedLines(kParagraph, W, marginLeft, marginRight), s32(lines.size()));

    // Each line centred in the box, one line step apart, the block centred
    // in the height.
    const s32 step = set->getFontHeight() + set->getLineSpacing();
    EXPECT_EQ(rect.height, set->getTextHeight(s32(lines.size())));
    const s32 availableHeight = H - marginTop - marginBottom;
    // Allows one pixel for the rounding of the halved spare height.
    EXPECT_LE(std::abs((rect.position.y - marginTop) - (availableHeight - rect.height) / 2), 1);
    // This sums to the block's top plus the maximum ascent. Tall letters need the room above the
    // font height before the first baseline.
    const s32 firstBaseline = rect.position.y + (set->getMaxAscent() - set->getFontHeight()) + set->getFontHeight();
    TextureLock expected = reference->lock();
    expected.clear();
    s32 widest = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const s32 width = set->getStringPixelWidth(lines[k]);
        widest = std::max(widest, width);
        EXPECT_LE(width, available);
        set->drawString(lines[k], marginLeft + (available - width) / 2, firstBaseline + s32(k) * step, expected,
                        ColorRGBA(255, 255, 255));
    }
    EXPECT_EQ(rect.width, widest);
    // The row pictures are compared first so that a mismatch shows as readable text before the
    // exact pixel check.
    EXPECT_EQ(inkRows(drawn), inkRows(expected));
    for (s32 y = 0; y < H; ++y)
        for (s32 x = 0; x < W; ++x) {
            ColorRGBA a, b;
            drawn.getPixel(x, y, a);
            expected.getPixel(x, y, b);
            ASSERT_EQ(a, b) << x << "," << y;
        }
    // The ink stays inside the margins.
    const math::PointRect ink = inkBox(drawn);
    // The ink must stay within every margin: left and right, top and bottom.
    EXPECT_GE(ink.position.x, marginLeft);
    EXPECT_LE(ink.position.x + ink.width, W - marginRight);
    EXPECT_GE(ink.position.y, marginTop);
    EXPECT_LE(ink.position.y + ink.height, H - marginBottom);
}

} // namespace
