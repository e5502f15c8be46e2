/*
 * Checks how PibLevel reads level files, tile animations and its saved bytes. Levels are written
 * as text in the level tool's format and turned into the binary form by tools::level::encode.
 * Tests that want the compressed form pass it through pack. parse takes those bytes with a flag
 * saying whether they are compressed, and load does the same for a file in the memory data folder.
 * expectSampleLevel describes the sample level. It is checked after each successful load and after
 * each refused one, which shows that a refused parse leaves the level as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pibwren/levels/LevelID.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/progress/SavePoint.h"
#include "pibwren/utils/Paths.h"
#include "qx/compression/Compression.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/str/Utf.h"
#include "tests/support/ByteWriter.h"
#include "tools/level/LevelFile.h"

using namespace pibwren::levels;
using pibwren::progress::SavePoint;

namespace {

// Four layers; layer 2 and 3 hold the bytes that change during play.
const char* kSource =
    "piblevel\n"
    "name \"Level One\"\n"
    "label \"01_TestLab\"\n"
    "size 5 3\n"
    "animations \"testlab\\\\tiles.xml\"\n"
    "object hero 1 1\n"
    "object egg 3 0\n"
    "object monster 2 1 left\n"
    "object brick 0 2\n"
    "object crumble 4 2 20\n"
    "object hero 2 0\n"
    "item bridgebuilder 3\n"
    "item sucker 1\n"
    "attributes\n"
    "legend . 0 # 1 H 2 ^ 3\n"
    "...H.\n"
    "...H^\n"
    "#####\n"
    "layer \"TestLab\\\\back\"\n"
    "legend . 0 a 5\n"
    "aaaaa\n"
    "aaaaa\n"
    "aaaaa\n"
    "layer \"TestLab/front\"\n"
    "legend . 0 b 9\n"
    ".....\n"
    ".....\n"
    "bbbbb\n"
    "layer \"TestLab/items\"\n"
    "legend . 0 c 30\n"
    "...c.\n"
    ".....\n"
    ".....\n"
    "layer \"TestLab/top\"\n"
    "legend . 0 d 40\n"
    "d....\n"
    ".....\n"
    ".....\n";

// Animation records for the sample's tileset. Only the first record for tile 29, the one for tile
// 8 and the one for tile 7 are kept; tile 7 keeps zero frames. The others are skipped: the second
// 29, the int-limit frame count and timeout, the fractional offset, the missing timeout, and the
// element with another name.
const char* kAnimations =
    "<tileanimations>\n"
    "  <animation tile='29' offset='10' framecount='3' timeout='2'/>\n"
    "  <animation tile='29' offset='50' framecount='3' timeout='2'/>\n"
    "  <animation tile='8' offset='20' framecount='4' timeout='1' random_start_frame='false' start_frame='2'/>\n"
    "  <animation tile='7' offset='70' framecount='0' timeout='1' random_start_frame='true'/>\n"
    "  <animation tile='6' offset='1' framecount='2147483647' timeout='1'/>\n"
    "  <animation tile='5' offset='1' framecount='2' timeout='-2147483648'/>\n"
    "  <animation tile='4' offset='1.5' framecount='2' timeout='1'/>\n"
    "  <animation tile='3' offset='1' framecount='2'/>\n"
    "  <other tile='2' offset='1' framecount='2' timeout='1'/>\n"
    "</tileanimations>\n";

// Parses the text with the level tool and returns the uncompressed binary; a parse error fails the
// test, but whatever was read is still encoded and returned.
std::string uncompressed(const char* source = kSource) {
    tools::level::LevelFile file;
    std::string error;
    EXPECT_TRUE(tools::level::parseText(source, file, error)) << error;
    return tools::level::encode(file);
}

class PibLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        files->addFile("animdata/testlab/tiles.xml", std::string(kAnimations));
    }

    // Hands the string's bytes to PibLevel::parse; compressed says whether they are still packed.
    bool parse(const std::string& bytes, bool compressed) {
        return level.parse(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), compressed);
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    PibLevel level;
};

// The later hero line wins, and the monster facing left carries code 11. The crumble fixture has
// type 2 in bits 5 and up and the value 3 in bits 3 and 4, since 5 + 5 * 3 = 20. Items keep file
// order. The attribute grid is 5 * 3 = 15 bytes and reads 0 outside it, and 5 * 15 = 75 covers the
// attribute layer plus four tile layers.
void expectSampleLevel(PibLevel& level) {
    EXPECT_EQ(level.wideName, u"Level One");
    EXPECT_EQ(level.narrowName, "01_TestLab");
    EXPECT_EQ(level.width, 5);
    EXPECT_EQ(level.height, 3);
    EXPECT_EQ(level.heroStart.x, 2); // the later hero wins
    EXPECT_EQ(level.heroStart.y, 0);
    ASSERT_EQ(level.eggs.size(), 1u);
    EXPECT_EQ(level.eggs[0].x, 3);
    ASSERT_EQ(level.monsters.size(), 1u);
    EXPECT_EQ(level.monsters[0].code, 11);
    ASSERT_EQ(level.fixtures.size(), 2u);
    EXPECT_EQ(level.fixtures[1].code >> 5, 2);
    EXPECT_EQ(5 + 5 * ((level.fixtures[1].code >> 3) & 3), 20);
    ASSERT_EQ(level.items.size(), 2u);
    EXPECT_EQ(level.getItem(1)->code, 10);
    EXPECT_EQ(level.getItem(0)->count, 3);
    EXPECT_EQ(level.getItem(2), nullptr);
    EXPECT_EQ(level.attributes->size, 15);
    EXPECT_EQ(level.attributes->get(3, 0), ATTR_LADDER);
    EXPECT_EQ(level.attributes->get(4, 1), ATTR_HAZARD);
    EXPECT_EQ(level.attributes->get(0, 2), ATTR_SOLID);
    EXPECT_EQ(level.attributes->get(-1, 0), 0);
    EXPECT_EQ(level.attributes->get(5, 0), 0);
    ASSERT_EQ(level.tileLayers.size(), 4u);
    EXPECT_EQ(level.getTileLayer(0)->tileset, "TestLab/back");
    EXPECT_EQ(level.getTileLayer(2)->get(3, 0), 30);
    EXPECT_EQ(level.getTileLayer(3)->get(0, 0), 40);
    EXPECT_EQ(level.getTileLayer(4), nullptr);
    // Tile layers point at the level's one animation table.
    EXPECT_EQ(level.getTileLayer(1)->animations, &level.tileAnimations);
    EXPECT_EQ(level.layerBytes, 5 * 15);
    EXPECT_EQ(level.tileAnimations.size(), 3u);
}

} // namespace

TEST_F(PibLevelTest, LevelFromTheToolLoadsInBothForms) {
    files->addFile("maps/one.piblevel", tools::level::pack(uncompressed()));
    files->addFile("tests/one.piblevel", uncompressed());
    // The packed copy is read as compressed and the raw copy as not; both must give the same
    // level.
    ASSERT_TRUE(level.load("maps/one.piblevel", true));
    expectSampleLevel(level);
    ASSERT_TRUE(level.load("tests/one.piblevel", false));
    expectSampleLevel(level);

    // A test level's path gets .piblevel appended, and its raw file is read; a standard level is
    // read packed from the path getLevelPath gives.
    const PibLevelPtr test = loadLevel(LevelID(5, 0, LEVEL_TEST, "tests/one"));
    ASSERT_TRUE(test);
    expectSampleLevel(*test);
    EXPECT_FALSE(loadLevel(LevelID(5, 0, LEVEL_TEST, "tests/missing")));
    LevelID standard(5, 1, LEVEL_STANDARD, "");
    files->addFile(getLevelPath(standard) + ".piblevel", tools::level::pack(uncompressed()));
    ASSERT_TRUE(loadLevel(standard));
}

TEST_F(PibLevelTest, ShortFilesReadOnTolerantly) {
    const std::string whole = uncompressed();
    // Cut inside the attribute bytes: the header fields are read, the
    // attribute layer keeps its size with zero bytes, no animations, no layers.
    const size_t attributesAt = whole.find(std::string("\0\0\0\x02\0", 5)) + 0;
    ASSERT_NE(attributesAt, std::string::npos);
    ASSERT_TRUE(parse(whole.substr(0, attributesAt + 3), false));
    EXPECT_EQ(level.narrowName, "01_TestLab");
    EXPECT_EQ(level.items.size(), 2u);
    EXPECT_EQ(level.attributes->size, 15);
    EXPECT_EQ(level.attributes->get(3, 0), 0);
    EXPECT_TRUE(level.tileLayers.empty());

    // Nothing at all: an empty level, hero at (0, 0).
    ASSERT_TRUE(parse(std::string(), false));
    EXPECT_EQ(level.width, 0);
    EXPECT_EQ(level.heroStart.x, 0);
    // The attribute layer object still exists, with size 0, so getAttributeLayer does not return
    // null even for an empty level.
    EXPECT_EQ(level.attributes->size, 0);
    ASSERT_NE(level.getAttributeLayer(), nullptr);
}

TEST_F(PibLevelTest, RefusedFilesLeaveTheLevelAsItWas) {
    const std::string packed = tools::level::pack(uncompressed());
    std::string damaged = packed;
    damaged[0] = static_cast<char>(0x70); // no such block type
    qx::test::ByteWriter oversized;     // announces more than the cap
    oversized.u32v(qx::compression::TypeStored).u32v(PibLevel::MAX_FILE_SIZE + 1).zeros(16);
    // Three refused inputs: a bad block type, a packed file cut in half, and a header over the
    // size cap.
    const std::string cases[] = {damaged, packed.substr(0, packed.size() / 2), oversized.bytes};

    // The level is filled first, so each refused parse can be checked against the sample.
    ASSERT_TRUE(parse(packed, true));
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(parse(bytes, true));
        expectSampleLevel(level);
    }
    files->addFile("maps/big.piblevel", std::string(PibLevel::MAX_FILE_SIZE + 1, '\0'));
    EXPECT_FALSE(level.load("maps/big.piblevel", false));
    EXPECT_FALSE(level.load("maps/none.piblevel", false));
    expectSampleLevel(level);
}

TEST_F(PibLevelTest, NamesThatLeaveTheDataFolderAreDropped) {
    std::string source = kSource;
    // 18 is the length of the escaped animations name as the text holds it, and 13 is the length
    // of TestLab/front. The animation name now climbs out with .., and the tileset becomes an
    // absolute path.
    source.replace(source.find("testlab\\\\tiles.xml"), 18, "../animdata/testlab/tiles.xml");
    source.replace(source.find("TestLab/front"), 13, "/etc/passwd");
    ASSERT_TRUE(parse(uncompressed(source.c_str()), false));
    // Both names are dropped: no animations load and that layer's tileset is empty, while the
    // untouched layer keeps its name.
    EXPECT_TRUE(level.tileAnimations.empty());
    EXPECT_EQ(level.getTileLayer(1)->tileset, "");
    EXPECT_EQ(level.getTileLayer(2)->tileset, "TestLab/items");
}

TEST_F(PibLevelTest, TileAnimationsTick) {
    ASSERT_TRUE(parse(uncompressed(), false));
    // The first of two records for a tile stays; out-of-range, missing and
    // non-integer values skip their record.
    ASSERT_EQ(level.tileAnimations.size(), 3u);
    EXPECT_EQ(level.tileAnimations.at(8).current, 22);  // start frame 2
    EXPECT_EQ(level.tileAnimations.at(7).current, 70);  // random start with no frames
    const TileAnimation& a = level.tileAnimations.at(29);
    EXPECT_EQ(a.current, 10);
    std::vector<s32> shown;
    // Tile 29 has offset 10, three frames and timeout 2. The frame moves on every second tick, so
    // six ticks show 10, 11, 11, 12, 12 and then wrap back to offset 10.
    for (int i = 0; i < 6; ++i) {
        level.updateTileAnimations();
        shown.push_back(a.current);
    }
    EXPECT_EQ(shown, (std::vector<s32>{10, 11, 11, 12, 12, 10}));
    EXPECT_EQ(level.tileAnimations.at(8).current, 20); // a frame a tick: 23, 20, 21, 22, 23, 20

    // A missing file and a root other than tileanimations both fail and leave the loaded table as
    // it was.
    EXPECT_FALSE(level.loadTileAnimations("animdata/missing.xml"));
    files->addFile("animdata/other.xml", std::string("<animations/>"));
    EXPECT_FALSE(level.loadTileAnimations("animdata/other.xml"));
    EXPECT_EQ(level.tileAnimations.size(), 3u);
}

TEST_F(PibLevelTest, ChangeableBytesSaveAndRestore) {
    ASSERT_TRUE(parse(uncompressed(), false));
    auto point = std::make_shared<SavePoint>();
    // Writing stores the attribute bytes and tile layers 2 and 3, 15 bytes each, so the cursor
    // ends at 3 * 15 = 45.
    point->begin(SavePoint::MODE_WRITE);
    ASSERT_TRUE(level.saveState(point));
    EXPECT_EQ(point->getCursor(), 3u * 15);

    const std::vector<u8> attributes = level.attributes->data;
    const std::vector<u8> layer2 = level.tileLayers[2]->data, layer3 = level.tileLayers[3]->data;
    level.attributes->data[0] = ATTR_SOLID | ATTR_TRAP;
    level.tileLayers[2]->data.assign(15, 1);
    level.tileLayers[3]->data.assign(15, 2);
    level.tileLayers[1]->data.assign(15, 3); // not part of the block

    // Reading back from the start restores exactly those three blocks; layer 1 keeps the bytes it
    // was changed to.
    point->begin(SavePoint::MODE_READ);
    ASSERT_TRUE(level.loadState(point));
    EXPECT_EQ(level.attributes->data, attributes);
    EXPECT_EQ(level.tileLayers[2]->data, layer2);
    EXPECT_EQ(level.tileLayers[3]->data, layer3);
    EXPECT_EQ(level.tileLayers[1]->data, std::vector<u8>(15, 3));

    // With three layers there is no block for layer 3.
    level.tileLayers.pop_back();
    point->begin(SavePoint::MODE_WRITE);
    level.saveState(point);
    EXPECT_EQ(point->getCursor(), 2u * 15);
}

TEST(SampleLevelTest, EverySampleLevelOfTheDataFolderLoads) {
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    const std::filesystem::path data = QX_BINARY_DIR "/data";
    int count = 0;
    // Walks the build's data folder for every .piblevel file and copies each one, under its
    // relative path, into a memory data folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        if (entry.path().extension() != ".piblevel")
            continue;
        const std::string rel = std::filesystem::relative(entry.path(), data).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        files->addFile(rel, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        PibLevel level;
        // Test levels are stored as they are; all others compressed.
        ASSERT_TRUE(level.load(rel, rel.rfind("testlevels/", 0) != 0)) << rel;
        // Each level needs a width above zero, four tile layers, and a hero start inside the
        // width.
        EXPECT_GT(level.width, 0) << rel;
        EXPECT_EQ(level.tileLayers.size(), 4u) << rel;
        EXPECT_LT(level.heroStart.x, level.width) << rel;
        ++count;
    }
    // At least one level must have been found, so an empty data folder fails.
    EXPECT_GT(count, 0);
}
