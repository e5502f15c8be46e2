// The shipped tile sets against the tile bytes the game draws from them: the
// bytes the item rules write during play (a finished bridge, a filled ghost
// trap) are whole opaque tiles in every world's sheet, the finished bridge is
// the bridge piece's last frame, and every byte a shipped level shows after
// its world's tile decoration (animation frames included) has a picture.
#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/levels/PibLevel.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/support/TileSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

using namespace pibwren;
namespace fs = std::filesystem;

namespace {

const fs::path DATA = fs::path(QX_BINARY_DIR) / "data";

// Bytes the item rules write into the tile layers while a level is played.
constexpr u8 BRIDGE_BYTE = 1;
constexpr u8 FILLED_TRAP_BYTE = 96;

// Every world's tile sheet (below textures/) and the world it belongs to.
const std::pair<const char*, const char*> SHEETS[] = {
    {"forestfalls/tileset.png", "forestfalls"},     {"forestfalls/tileset_snow.png", "forestfalls"},
    {"creepycastle/tileset.png", "creepycastle"},   {"slimysewer/tileset.png", "slimysewer"},
    {"bubblebarrage/tileset.png", "bubblebarrage"}, {"testlab/tileset.png", "testlab"},
};

s32 worldOfName(const std::string& lower) {
    const char* names[] = {"forestfalls", "creepycastle", "slimysewer", "bubblebarrage", "testlab"};
    for (s32 i = 0; i < 5; ++i)
        if (lower == names[i]) return i + 1;
    return 0;
}

// A level's world from its folder (maps/ForestFalls_snow/.., maps/bonus/TestLab/..) or, for a
// cut-scene, its name (enter_testlab).
s32 worldOfLevel(const std::string& rel) {
    const std::string dir = rel.substr(0, rel.rfind('/'));
    std::string folder = dir.substr(dir.rfind('/') + 1);
    if (folder == "cutscenes") {
        const std::string name = rel.substr(rel.rfind('/') + 1);
        folder = name.substr(6, name.find('.') - 6);
    }
    if (folder.size() > 5 && folder.substr(folder.size() - 5) == "_snow") folder.resize(folder.size() - 5);
    for (char& c : folder) c = char(std::tolower(static_cast<unsigned char>(c)));
    return worldOfName(folder);
}

TEST(TileSheetContentTest, BytesWrittenInPlayAreWholeTilesAndTheBridgeStaysAsBuilt) {
    for (const auto& [name, world] : SHEETS) {
        qx::test::TileSheet sheet;
        ASSERT_TRUE(sheet.load(DATA / "textures" / name)) << name;
        for (const u8 byte : {BRIDGE_BYTE, FILLED_TRAP_BYTE}) {
            const std::vector<u8> alpha = sheet.cellAlpha(byte - 1);
            ASSERT_EQ(alpha.size(), 32u * 32u) << name;
            const auto seeThrough = std::count_if(alpha.begin(), alpha.end(), [](u8 a) { return a != 255; });
            EXPECT_EQ(seeThrough, 0) << name << ": byte " << s32(byte) << " has see-through pixels";
        }
        // The bridge piece's last frame (cell 3 of its sheet) gives way to the finished tile.
        qx::test::TileSheet piece;
        ASSERT_TRUE(piece.load(DATA / "textures/misc" / (std::string("bridgebuilder_") + world + ".png"))) << world;
        EXPECT_EQ(piece.cellPixels(3), sheet.cellPixels(BRIDGE_BYTE - 1)) << name;
    }
}

// Ghost traps are dug in the castle only, 2 x 2 cells of one tile: once a
// ghost has dropped through, the open cells must read as one dark gap in the
// floor (Pib falls through them), not as blocks with a lit face on each.
TEST(TileSheetContentTest, AFilledGhostTrapReadsAsAnOpeningInTheFloor) {
    qx::test::TileSheet sheet;
    ASSERT_TRUE(sheet.load(DATA / "textures/creepycastle/tileset.png"));
    const std::vector<u32> trap = sheet.cellPixels(FILLED_TRAP_BYTE - 1);
    const std::vector<u32> ground = sheet.cellPixels(18 - 1);
    ASSERT_EQ(trap.size(), 32u * 32u);
    auto brightness = [](u32 argb) { return s32((argb >> 16) & 0xFF) + s32((argb >> 8) & 0xFF) + s32(argb & 0xFF); };
    s32 darkestGround = 3 * 255;
    for (u32 argb : ground)
        darkestGround = std::min(darkestGround, brightness(argb));
    const auto lit = std::count_if(trap.begin(), trap.end(), [&](u32 argb) { return brightness(argb) >= darkestGround; });
    EXPECT_EQ(lit, 0) << "pixels as light as the ground make the opening look like a block";
    // No frame: the cell's outer ring is its own main colour, so the four cells join without lines.
    std::map<u32, s32> counts;
    for (u32 argb : trap)
        ++counts[argb];
    const u32 main =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    for (s32 i = 0; i < 32; ++i) {
        EXPECT_EQ(trap[size_t(i * 32)], main) << "left edge, row " << i;
        EXPECT_EQ(trap[size_t(i * 32 + 31)], main) << "right edge, row " << i;
    }
}

TEST(TileSheetContentTest, EveryByteAShippedLevelShowsHasAPicture) {
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
    std::vector<std::string> levels;
    for (const auto& entry : fs::recursive_directory_iterator(DATA / "maps")) {
        if (entry.path().extension() != ".piblevel") continue;
        const std::string rel = fs::relative(entry.path(), DATA).generic_string();
        files->addFile(rel, qx::test::readFileBytes(entry.path().string()));
        levels.push_back(rel);
    }
    for (const char* animations : {"forestfalls", "forestfalls_snow", "creepycastle", "slimysewer", "bubblebarrage",
                                   "testlab"}) {
        const fs::path file = DATA / "animdata" / (std::string(animations) + ".xml");
        files->addFile("animdata/" + file.filename().string(), qx::test::readFileBytes(file.string()));
    }
    ASSERT_GE(levels.size(), 6u);

    // Sheet name -> the bytes drawn from it, with one level that shows each.
    std::map<std::string, std::map<s32, std::string>> shown;
    // Animated bytes: the layers draw their frames, and the cell itself only
    // into an effect's mask, where its alpha is a strength, not a picture.
    std::map<std::string, std::set<s32>> maskOnly;
    for (const std::string& rel : levels) {
        const s32 world = worldOfLevel(rel);
        ASSERT_NE(world, 0) << rel;
        levels::PibLevel level;
        ASSERT_TRUE(level.load(rel, true)) << rel;
        gamelayers::decorateTiles(level.tileLayers, world);
        for (const auto& layer : level.tileLayers) {
            std::set<s32> bytes(layer->data.begin(), layer->data.end());
            bytes.erase(0);
            std::set<s32> animated;
            for (const auto& [tile, animation] : level.tileAnimations)
                if (bytes.count(tile + 1)) {
                    animated.insert(tile + 1);
                    for (s32 f = 0; f < animation.frameCount; ++f) bytes.insert(animation.offset + f);
                }
            // In winter the summer forest sheet is drawn as the snow sheet.
            std::vector<std::string> sheets = {layer->tileset};
            if (layer->tileset == "forestfalls/tileset.png") sheets.push_back("forestfalls/tileset_snow.png");
            for (const std::string& sheet : sheets) {
                for (s32 b : bytes) shown[sheet].emplace(b, rel);
                maskOnly[sheet].insert(animated.begin(), animated.end());
            }
        }
    }
    ASSERT_FALSE(shown.empty());
    for (const auto& [name, bytes] : shown) {
        qx::test::TileSheet sheet;
        ASSERT_TRUE(sheet.load(DATA / "textures" / name)) << name;
        for (const auto& [byte, rel] : bytes) {
            const std::vector<u8> alpha = sheet.cellAlpha(byte - 1);
            const u8 least = maskOnly[name].count(byte) ? 1 : 255;
            EXPECT_TRUE(std::any_of(alpha.begin(), alpha.end(), [least](u8 a) { return a >= least; }))
                << name << ": byte " << byte << " (shown in " << rel << ") draws nothing";
        }
    }
}

} // namespace
