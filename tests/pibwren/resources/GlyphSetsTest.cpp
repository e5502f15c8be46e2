#include "pibwren/resources/GlyphSets.h"
#include "pibwren/resources/Textures.h"
#include "pibwren/utils/Config.h"
#include "tests/qx/engine/glyph/GlyphFixture.h"
#include "tools/formats/HiveFormat.h"

using namespace qx::engine::glyph::testing;
using namespace pibwren::resources;

namespace {

class GlyphSetsTest : public GlyphTest {
protected:
    void SetUp() override {
        GlyphTest::SetUp();
        pibwren::utils::releaseConfigHive();
    }
    void TearDown() override {
        freeGlyphSets();
        pibwren::utils::releaseConfigHive();
        GlyphTest::TearDown();
    }
    // Parses the hive text and stores its encoded form at config/config.bcfg among the test's data
    // files; a text that fails to parse fails the test with the parser's message.
    void writeHive(const std::string& text) {
        ::tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(::tools::hive::parseText(text, hive, error)) << error;
        files->addFile("config/config.bcfg", ::tools::hive::encode(hive));
    }
};

} // namespace

TEST_F(GlyphSetsTest, FiveSetsWithTheirSpacingAndTheNoBreakSpaceBlank) {
    writeHive("integer pib.glyph.alpha_threshold = 336\n"
              "integer pib.glyph.largefont.char_spacing = 3\n"
              "integer pib.glyph.largefont.word_spacing = 11\n");
    const char* names[] = {"smallfont", "badgefont", "font", "smallheader", "largefont"};
    for (const char* name : names)
        files->addFile(std::string("localization/") + name + ".glyph", glyphFile(8, 4, blockPics()));
    // Replaces the largefont file added by the loop with one holding only a no-break space block
    // and an 'a' block, so that the width checks below measure a known glyph.
    files->addFile("localization/largefont.glyph",
                   glyphFile(8, 4, {block(0xA0, 4, 5, 5), block('a', 4, 5, 5)}));
    loadGlyphSets();
    EXPECT_EQ(alphaThreshold, 0x50);
    for (s32 id = 0; id < GLYPH_SET_COUNT; ++id) {
        // names[id] must follow the GlyphSetID order, which the getGlyphSetName check at the end
        // of this loop confirms.
        ASSERT_TRUE(glyphSets[size_t(id)]) << names[id];
        EXPECT_EQ(glyphSets[size_t(id)]->getLineSpacing(), 2);
        EXPECT_TRUE(glyphSets[size_t(id)]->isBlankChar(0xA0));
        EXPECT_FALSE(glyphSets[size_t(id)]->getGlyph(0xA0));
        EXPECT_STREQ(getGlyphSetName(GlyphSetID(id)), names[id]);
    }
    const GlyphSet& large = *glyphSets[GLYPH_LARGEFONT];
    EXPECT_EQ(large.getCharSpacing(), 3);
    EXPECT_EQ(large.getWordWidth(), 11);
    // A no-break space measures like a space: the word width.
    EXPECT_EQ(large.getStringPixelWidth(u"a\u00A0a"), large.getStringPixelWidth(u"a a"));
    freeGlyphSets();
    for (const auto* set : glyphSets)
        EXPECT_FALSE(set);
}

TEST(GlyphSetNamesTest, ExactNamesElseFont) {
    const struct {
        const char* name;
        GlyphSetID id;
    } cases[] = {{"smallfont", GLYPH_SMALLFONT}, {"badgefont", GLYPH_BADGEFONT}, {"font", GLYPH_FONT},
                 {"smallheader", GLYPH_SMALLHEADER}, {"largefont", GLYPH_LARGEFONT}, {"Font", GLYPH_FONT},
                 {"largefont ", GLYPH_FONT}, {"", GLYPH_FONT}};
    // Only exact, case-sensitive names map to their own set; "Font", a trailing space and the
    // empty name all fall back to GLYPH_FONT.
    for (const auto& c : cases)
        EXPECT_EQ(getGlyphSetFromName(c.name), c.id) << '"' << c.name << '"';
}

TEST_F(GlyphSetsTest, TexturesComeFromTheTexturesFolder) {
    start(32, 32);
    files->addFile("textures/hud/a.png", std::string());
    EXPECT_FALSE(loadTexture("hud/missing.png"));
    // The file exists but is empty, so it fails to decode and loads no more than a missing file
    // does.
    EXPECT_FALSE(loadTexture("hud/a.png")); // not an image
}
