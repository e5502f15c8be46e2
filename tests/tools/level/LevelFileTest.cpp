/*
 * Checks the level source format end to end: parseText reads text into a LevelFile, encode turns
 * it into bytes, decode reads them back, toText dumps canonical text, and pack and unpack compress
 * the bytes. Round trips must give back the same level, text or bytes. Bad sources and bad byte
 * files must be refused with a telling error. Every shipped source under the data folder must
 * survive both the stored and the compressed round trip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/level/LevelFile.h"

using namespace tools::level;

namespace {

// A source in the canonical form the dump writes.
const char* kCanonical =
    "piblevel\n"
    "header 1 0 0 0 4294967295\n"
    "name \"Caf\xC3\xA9 \\\"one\\\"\"\n"
    "label \"01_Test\"\n"
    "size 4 3\n"
    "animations \"testlab.xml\"\n"
    "object hero 0 1\n"
    "object egg 2 0\n"
    "object monster 1 1 left\n"
    "object monster 3 1 right\n"
    "object brick 0 2\n"
    "object crumble 1 2 15\n"
    "object code 2 2 37\n"
    "item bridgebuilder 2\n"
    "item 12 1\n"
    "attributes\n"
    "legend . 0 # 1 H 2 ^ 3 0 9\n"
    "..H.\n"
    "..H^\n"
    "##0#\n"
    "layer \"TestLab/tiles\"\n"
    "legend . 0 0 17 1 200\n"
    "..1.\n"
    "....\n"
    "0000\n"
    "layer u16:0041,D800\n"
    "legend . 0\n"
    "....\n"
    "....\n"
    "....\n";

// Parses then encodes; a failed parse is only recorded as a test failure, so the partly filled
// level is still encoded.
std::string compile(const std::string& text) {
    LevelFile level;
    std::string error;
    EXPECT_TRUE(parseText(text, level, error)) << error;
    return encode(level);
}

} // namespace

TEST(LevelFileTest, SourceCompilesAndDumpsBackToTheSameText) {
    LevelFile level;
    std::string error;
    ASSERT_TRUE(parseText(kCanonical, level, error)) << error;
    EXPECT_EQ(level.width, 4);
    EXPECT_EQ(level.name, u"Caf\u00E9 \"one\"");
    ASSERT_EQ(level.objects.size(), 7u);
    EXPECT_EQ(level.objects[2].code, 11);
    EXPECT_EQ(level.objects[5].code, 5 | (2 << 5) | (2 << 3));
    ASSERT_EQ(level.layers.size(), 2u);
    // Tiles are stored row by row, so index 2 is row 0, column 2: the '1' that this layer's legend
    // maps to 200.
    EXPECT_EQ(level.layers[0].tiles[2], 200);
    // The u16 form gives the name as hex code units, so 0041 and D800 become 'A' plus a lone
    // surrogate, which a quoted string could not carry.
    EXPECT_EQ(level.layers[1].tileset, std::u16string(u"A\xD800"));
    EXPECT_EQ(level.layers[1].tiles, std::vector<u8>(12, 0));
    // The dump must give back the source text byte for byte, escaped quotes and UTF-8 included.
    EXPECT_EQ(toText(level), kCanonical);

    // The compressed pass packs and unpacks the encoded bytes first, so decode must cope with
    // either form.
    for (bool compressed : {false, true}) {
        std::string bytes = encode(level);
        if (compressed) {
            ASSERT_TRUE(unpack(pack(bytes), bytes, error)) << error;
        }
        LevelFile back;
        ASSERT_TRUE(decode(bytes, back, error)) << error;
        EXPECT_EQ(back, level);
    }
}

// A hundred distinct tile values are more than the legend has characters for, so the grid is
// dumped as hex instead; "000102" is the first three tiles, 0, 1 and 2.
TEST(LevelFileTest, GridsWithMoreValuesThanCharactersDumpAsHex) {
    LevelFile level;
    level.width = 100;
    level.height = 1;
    level.attributes.assign(100, 0);
    level.layers.push_back({u"t", std::vector<u8>(100)});
    for (u8 i = 0; i < 100; ++i)
        level.layers[0].tiles[i] = i;
    const std::string text = toText(level);
    EXPECT_NE(text.find("hex\n000102"), std::string::npos);
    LevelFile back;
    std::string error;
    ASSERT_TRUE(parseText(text, back, error)) << error;
    EXPECT_EQ(back, level);
}

// Each source must fail, and its error must contain the fragment; where the fragment starts with
// "line N", the error has to name that source line.
TEST(LevelFileTest, BadSourcesAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"size 1 1\n", "line 1: a level source starts"},
        {"piblevel\n", "the level has no size"},
        {"piblevel\nsize 256 1\n", "line 2: bad width"},
        {"piblevel\nsize 2 1\nattributes\nlegend . 0\n...\n", "line 5: a row must be 2"},
        {"piblevel\nsize 2 1\nattributes\nlegend . 0\n.x\n", "'x' is not in the legend"},
        {"piblevel\nsize 2 2\nattributes\nlegend . 0\n..\n", "the grid needs 2 rows"},
        {"piblevel\nsize 1 1\nobject monster 0 0 up\n", "faces right or left"},
        {"piblevel\nsize 1 1\nobject crumble 0 0 7\n", "5, 10, 15 or 20"},
        {"piblevel\nsize 1 1\nitem wand 1\n", "bad item 'wand'"},
        {"piblevel\nname Pib\nsize 1 1\n", "double quotes"},
        {"piblevel\nattributes\n", "size must come before"},
    };
    for (const auto& c : cases) {
        LevelFile level;
        std::string error;
        EXPECT_FALSE(parseText(c.text, level, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave " << error;
    }
}

// The file must hold exactly the bytes its size implies: one byte short fails on the tile bytes,
// one byte extra fails too, and a packed stream cut to six bytes cannot be unpacked.
TEST(LevelFileTest, DecodeRefusesFilesThatDoNotFit) {
    const std::string whole = compile("piblevel\nsize 2 1\nattributes\nlegend . 0 # 1\n.#\nlayer \"t\"\nlegend . 0\n..\n");
    LevelFile level;
    std::string error;
    ASSERT_TRUE(decode(whole, level, error)) << error;
    EXPECT_FALSE(decode(whole.substr(0, whole.size() - 1), level, error));
    EXPECT_NE(error.find("tile bytes"), std::string::npos) << error;
    EXPECT_FALSE(decode(whole + "x", level, error));
    std::string bytes;
    EXPECT_FALSE(unpack(pack(whole).substr(0, 6), bytes, error));
}

// Every shipped source compiles, dumps back (stored and compressed) and
// compiles again to the same bytes. One process for all of them: the
// command-line forms are tried on one source by leveltool.sh.
TEST(LevelFileTest, EveryShippedSourceRoundTripsInBothForms) {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QX_SOURCE_DIR "/data")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".level" && ext != ".testlevel"))
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The first compile gives the reference bytes; dumping and compiling again must reproduce
        // them exactly.
        const std::string stored = compile(text.str());
        for (const bool packed : {false, true}) {
            std::string unpacked = stored, error;
            if (packed) {
                ASSERT_TRUE(unpack(pack(stored), unpacked, error)) << error;
            }
            LevelFile level;
            ASSERT_TRUE(decode(unpacked, level, error)) << error;
            EXPECT_EQ(compile(toText(level)), stored);
        }
        ++count;
    }
    // Fails if no source was found, so an empty or moved data folder cannot pass silently.
    EXPECT_GT(count, 0);
}
