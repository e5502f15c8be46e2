// The glyph-set builder's own pieces: character lists, the file writer and
// reader, and the width padding that depth 4 needs.
#include "GlyphFixture.h"

#include "tools/glyph/FontRaster.h"

using namespace qx;
using namespace qx::engine::glyph::testing;

namespace {

TEST(GlyphBuilder, CharacterListsKeepEachCharacterOnceAndOnlyWhatAFileCanHold) {
    // The repeated 'a' appears once and the two-byte é becomes 0xE9. The four-byte sequence is
    // dropped because it does not fit a u16 code.
    EXPECT_EQ(build::codesFromUtf8("abca\xC3\xA9\xF0\x9F\x98\x80z"), (std::vector<u16>{'a', 'b', 'c', 0xE9, 'z'}));
    // The default list is printable ASCII without the space: 94 codes from 33 to 126.
    const std::vector<u16> ascii = build::defaultCodes();
    ASSERT_EQ(ascii.size(), 94u);
    EXPECT_EQ(ascii.front(), 33);
    EXPECT_EQ(ascii.back(), 126);
}

TEST(GlyphBuilder, FilesRoundTripAndDepthFourNeedsWholeWords) {
    build::GlyphImage g = image(Pic{'a', 1, 4, {"#8.", ".3f"}});
    // The width 3 becomes 4, with a zero added at the end of each row: "#8." gives 255, 136, 0, 0.
    build::padWidthTo4(g);
    EXPECT_EQ(g.width, 4);
    EXPECT_EQ(g.alpha, (std::vector<u8>{255, 136, 0, 0, 0, 51, 255, 0}));

    for (u16 depth : {u16(8), u16(4)}) {
        build::GlyphFileData data;
        data.pointSize = -3;
        data.depth = depth;
        data.glyphs = {g, image(block('b', 4, 2, 5, -1))};
        // 140 / 17 ≈ 8.2 quantises to 8, so depth 4 reads back 8 × 17 = 136, while depth 8 keeps
        // 140.
        data.glyphs[0].alpha[1] = 140; // rounds to 8 x 17 at depth 4
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(build::writeGlyphFile(data, bytes, &error)) << error;
        // Six header bytes, ten per glyph record, then pixels: two 4 × 2 glyphs take 8 + 8 bytes
        // at one byte each, or 4 + 4 at half a byte.
        EXPECT_EQ(bytes.size(), 6 + 2 * 10 + (depth == 8 ? 8 + 8 : 4 + 4));
        build::GlyphFileData back;
        ASSERT_TRUE(build::readGlyphFile(bytes, back, &error)) << error;
        EXPECT_EQ(back.pointSize, -3);
        ASSERT_EQ(back.glyphs.size(), 2u);
        EXPECT_EQ(back.glyphs[0].alpha[1], depth == 8 ? 140 : 136);
        EXPECT_EQ(back.glyphs[1].descent, -1);
        bytes.pop_back();
        EXPECT_FALSE(build::readGlyphFile(bytes, back, &error));
        EXPECT_NE(error.find("cut short"), std::string::npos);
    }

    build::GlyphFileData odd;
    odd.depth = 4;
    odd.glyphs = {image(Pic{'a', 0, 4, {"###"}})};
    std::vector<u8> bytes;
    std::string error;
    // A width of 3 cannot be packed at depth 4, and depth 5 is refused outright.
    EXPECT_FALSE(build::writeGlyphFile(odd, bytes, &error));
    EXPECT_NE(error.find("multiple of 4"), std::string::npos);
    odd.depth = 5;
    EXPECT_FALSE(build::writeGlyphFile(odd, bytes, &error));
}

TEST(GlyphBuilder, MissingFontsAndCharactersAreReported) {
    build::RasterOptions options;
    options.fontPath = "/nonexistent/font.ttf";
    options.codes = {'a'};
    build::GlyphFileData data;
    std::string error;
    EXPECT_FALSE(build::rasterise(options, data, &error));
    EXPECT_NE(error.find("cannot open the font"), std::string::npos);

    options.fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    options.codes = {'a', ' ', 0xE123};
    std::vector<u16> missing;
    // The space gives no glyph, yet it is not listed as missing. 0xE123 is the only code reported.
    ASSERT_TRUE(build::rasterise(options, data, &error, &missing)) << error;
    ASSERT_EQ(data.glyphs.size(), 1u);
    EXPECT_EQ(data.glyphs[0].code, 'a');
    EXPECT_EQ(missing, (std::vector<u16>{0xE123}));
}

} // namespace
