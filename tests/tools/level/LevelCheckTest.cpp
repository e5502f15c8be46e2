// The level checker over small sources: each bad one gets its one line naming
// the file and the cell, and the good ones of each kind pass.
#include <gtest/gtest.h>

#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/level/LevelCheck.h"
#include "tools/level/LevelPaths.h"

using namespace tools::level;
using pibwren::levels::LevelID;

namespace {

// An 8 x 5 room with a floor; the statements go in before the grids. Tile
// layer 2, the ground layer, holds grass (`g`, tile 5) on every floor top: a
// rock cell under an open one or a ladder, or in the top row.
std::string source(const std::string& statements, const std::vector<std::string>& rows = {}, s32 layers = 4) {
    const std::vector<std::string> room = rows.empty()
        ? std::vector<std::string>{"........", "........", "........", "........", "########"}
        : rows;
    std::string text = "piblevel\nsize " + std::to_string(room[0].size()) + " " + std::to_string(room.size()) + "\n" +
                       statements + "attributes\nlegend . 0 # 1 H 2 ^ 3\n";
    for (const std::string& row : room)
        text += row + "\n";
    for (s32 layer = 0; layer < layers; ++layer) {
        text += std::string("layer \"forestfalls/tileset.png\"\nlegend . 0") + (layer == 2 ? " g 5\n" : "\n");
        for (size_t y = 0; y < room.size(); ++y) {
            std::string tiles(room[y].size(), '.');
            for (size_t x = 0; layer == 2 && x < tiles.size(); ++x)
                if (room[y][x] == '#' && (y == 0 || room[y - 1][x] == '.' || room[y - 1][x] == 'H'))
                    tiles[x] = 'g';
            text += tiles + "\n";
        }
    }
    return text;
}

// The source with tile byte `value` (shown as `mark`) at cell (x, y) of tile layer `layer`.
std::string withTile(std::string text, s32 layer, char mark, s32 value, s32 x, s32 y) {
    size_t at = 0;
    for (s32 i = 0; i <= layer; ++i)
        at = text.find("\nlayer \"", at) + 1;
    at = text.find('\n', at) + 1; // the layer's legend
    const size_t end = text.find('\n', at);
    const std::string entry = std::string(" ") + mark + " " + std::to_string(value);
    if (text.substr(at, end - at).find(entry) == std::string::npos)
        text.insert(end, entry);
    at = text.find('\n', at) + 1;
    for (s32 row = 0; row < y; ++row)
        at = text.find('\n', at) + 1;
    text[at + size_t(x)] = mark;
    return text;
}

// The source with a refill pad (tile 250) in tile layer 2 at cell (x, y).
std::string withPad(const std::string& text, s32 x, s32 y) { return withTile(text, 2, 'r', 250, x, y); }

// The source with a sprig, the front decoration (tile 65 in the last layer), at cell (x, y).
std::string withSprig(const std::string& text, s32 x, s32 y) { return withTile(text, 3, 'd', 65, x, y); }

class LevelCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        pibwren::progress::createProgressStore();
    }
    void TearDown() override { pibwren::progress::destroyProgressStore(); }

    // The checker's line for the source at that path below the data folder; "" when it passes.
    std::string check(const std::string& path, const std::string& text) {
        LevelFile level;
        std::string error;
        EXPECT_TRUE(parseText(text, level, error)) << error;
        // As levelcheck does: a test level has no identity by its path.
        LevelID id(5, 1, pibwren::levels::LEVEL_TEST, "");
        if (!path.ends_with(".testlevel")) {
            EXPECT_TRUE(levelIdFromPath(path, id)) << path;
        }
        CheckProblem problem;
        return checkLevel(level, id, *pibwren::progress::getProgressStore(), problem) ? ""
                                                                                       : formatProblem(path, problem);
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> saves;
};

const std::string LEARN = "maps/ForestFalls/01a_ForestFalls_learn_bridgebuilder.level";
const std::string BASE = "object hero 0 2\nobject egg 4 2\n";
const std::string BUBBLE = "maps/BubbleBarrage/03_BubbleBarrage.level";

TEST_F(LevelCheckTest, EachBadSourceGetsOneLineNamingFileAndCell) {
    const std::string sunLevel = "maps/ForestFalls/05_ForestFalls.level"; // sun and snow spots
    const struct {
        std::string path, text, line;
    } cases[] = {
        {LEARN, source("object egg 4 2\n"), LEARN + ": no hero start"},
        {LEARN, source("object hero 0 2\n"), LEARN + ": no egg"},
        {LEARN, source("object hero 0 3\nobject egg 4 2\n"), LEARN + ": cell (0, 4): the hero starts in rock or a hazard"},
        {LEARN, source("object hero 7 2\nobject egg 4 2\n"),
         LEARN + ": cell (7, 2): the hero start leaves no room for Pib's 2 x 2 cells"},
        {LEARN, source("object hero 0 2\nobject egg 7 2\n"), LEARN + ": cell (7, 2): an egg's 2 x 2 cells leave the level"},
        {LEARN, source(BASE + "object monster 9 1 left\n"), LEARN + ": cell (9, 1): an object outside the level"},
        {LEARN, source(BASE, {"...#....", "...#....", "...#....", "...#....", "########"}),
         LEARN + ": cell (4, 2): no way from the hero start reaches this egg"},
        {LEARN, source(BASE, {}, 3), LEARN + ": 3 tile layers; a level has four"},
        {LEARN, source(BASE + "item ghosttrap 1\n"), LEARN + ": item ghosttrap is not in world 1's item bar"},
        {LEARN, source(BASE + "item 12 1\n"), LEARN + ": item 12 is not in world 1's item bar"},
        {LEARN, source(BASE + "object crumble 3 3 10\n"),
         LEARN + ": cell (3, 3): a sun spot (value 10) in world 1 level 2, which has none"},
        {LEARN, source(BASE + "object crumble 3 3 15\n"),
         LEARN + ": cell (3, 3): a snow spot (value 15) in world 1 level 2, which has none"},
        {LEARN, source(BASE + "object crumble 2 3 5\n"),
         LEARN + ": cell (2, 3): a trigger spot of value 5 does nothing in world 1 level 2"},
        {sunLevel, source(BASE + "object crumble 3 3 15\n"), sunLevel + ": no sun spot (value 10), which world 1 level 6 has"},
        {sunLevel, source(BASE + "object crumble 3 3 10\n"), sunLevel + ": no snow spot (value 15), which world 1 level 6 has"},
        {"maps/ForestFalls_snow/h7_ForestFalls.level", source(BASE + "object crumble 3 3 10\n"),
         "maps/ForestFalls_snow/h7_ForestFalls.level: no tunnel spot (value 5) in the tunnel level"},
        {"maps/cutscenes/enter_forestfalls.level", source("object hero 0 0\nobject crumble 3 3 10\n"),
         "maps/cutscenes/enter_forestfalls.level: no trigger spot of value 5, which ends the cut-scene"},
        {"maps/cutscenes/enter_forestfalls.level", source("object hero 0 0\nobject crumble 3 3 5\nitem bubble 1\n"),
         "maps/cutscenes/enter_forestfalls.level: a cut-scene has no item bar, yet the level gives items"},
        {"maps/bonus/ForestFalls/04.level", source(BASE), "maps/bonus/ForestFalls/04.level: world 1 has only 3 bonus levels"},
        // A refill spot shows only by its pad, which stands under it and nowhere else.
        {BUBBLE, source(BASE + "object crumble 3 2 10\nitem bubble 1\n"),
         BUBBLE + ": cell (3, 3): the refill spot above has no pad: tile layer 2 needs tile 250 here, or the player "
                  "cannot see the spot"},
        {BUBBLE, withPad(source(BASE + "object crumble 3 2 10\nitem bubble 1\n"), 3, 2),
         BUBBLE + ": cell (3, 3): the refill spot above has no pad: tile layer 2 needs tile 250 here, or the player "
                  "cannot see the spot"},
        {BUBBLE, withPad(withPad(source(BASE + "object crumble 3 2 10\nitem bubble 1\n"), 3, 3), 5, 3),
         BUBBLE + ": cell (5, 3): a refill pad (tile above 249 in tile layer 2) without a refill spot above it"},
        {"maps/cutscenes/enter_bubblebarrage.level", withPad(source("object hero 0 0\nobject crumble 3 2 5\n"), 3, 3),
         "maps/cutscenes/enter_bubblebarrage.level: cell (3, 3): a refill pad (tile above 249 in tile layer 2) without "
         "a refill spot above it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.path, c.text), c.line);
}

TEST_F(LevelCheckTest, GoodSourcesOfEachKindPass) {
    const struct {
        std::string path, text;
    } cases[] = {
        {LEARN, source(BASE + "item bridgebuilder 2\nitem teleport 1\nitem eggzooka 1\n")},
        // An egg behind a switch brick may be reached once the brick opens.
        {LEARN, source(BASE + "object brick 3 2\n", {"...#....", "...#....", "...#....", "...#....", "########"})},
        {"maps/ForestFalls/h7_ForestFalls.level", source(BASE + "object crumble 3 3 5\nobject crumble 5 3 10\n")},
        {"maps/bonus/ForestFalls_snow/03.level", source(BASE + "object crumble 3 3 15\nobject crumble 5 3 10\n")},
        {"maps/cutscenes/enter_forestfalls.level",
         source("object hero 0 0\nobject crumble 3 3 10\nobject crumble 1 3 15\nobject crumble 6 3 5\n")},
        {BUBBLE, withPad(withPad(source(BASE + "object crumble 3 2 20\nobject crumble 6 2 5\nitem bubble 1\n"), 3, 3), 6, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.path, c.text), "");
}

// The front decoration grows on floors: its own cell open, ground (rock or a
// switch brick) under it; in a cut-scene a collapse spot of its own where the
// floor under it gives way.
TEST_F(LevelCheckTest, FrontDecorationOnlyStandsOnGround) {
    const std::vector<std::string> room = {"........", ".#H^....", "........", "........", "########"};
    const std::string bricked = BASE + "object brick 6 1\n";
    const std::string cut = "maps/cutscenes/enter_creepycastle.level";
    const std::string collapse = "object hero 0 0\nobject crumble 6 3 5\nobject crumble 3 4 10\n";
    const std::string what = "the front decoration (tile 65 in the last tile layer) ";
    const struct {
        std::string path, statements;
        std::vector<std::string> rows;
        s32 x, y;
        std::string problem; // "" when it passes
    } cases[] = {
        {LEARN, BASE, room, 5, 0, "hangs over an open cell; it stands on solid ground or a switch brick"},
        {LEARN, BASE, room, 1, 1, "lies in rock; it goes in an open cell on top of a floor"},
        {LEARN, BASE, room, 2, 1, "lies in a ladder; it goes in an open cell on top of a floor"},
        {LEARN, BASE, room, 2, 0, "hangs over a ladder; it stands on solid ground or a switch brick"},
        {LEARN, BASE, room, 3, 0, "hangs over a hazard; it stands on solid ground or a switch brick"},
        {LEARN, bricked, room, 6, 1, "lies inside a switch brick; it goes in an open cell on top of a floor"},
        {LEARN, bricked, room, 6, 2, "lies inside a switch brick; it goes in an open cell on top of a floor"},
        {LEARN, BASE, {"........", "........", "........", "........", "###.####"}, 3, 4,
         "stands on the level's bottom edge, with no ground under it"},
        {cut, collapse, {}, 3, 3,
         "stands on a collapsing floor without a value-10 spot of its own, so it would hang in the air after the "
         "collapse"},
        {LEARN, BASE, room, 1, 0, ""},                              // on top of the wall
        {LEARN, BASE, room, 6, 3, ""},                              // on the floor
        {LEARN, bricked, room, 6, 0, ""},                           // on a switch brick
        {cut, collapse + "object crumble 3 3 10\n", {}, 3, 3, ""}, // goes with the floor
        {cut, collapse, {}, 5, 3, ""},                              // beside the collapsing floor
    };
    for (const auto& c : cases) {
        const std::string line = c.problem.empty() ? ""
                                                   : c.path + ": cell (" + std::to_string(c.x) + ", " +
                                                         std::to_string(c.y) + "): " + what + c.problem;
        EXPECT_EQ(check(c.path, withSprig(source(c.statements, c.rows), c.x, c.y)), line)
            << "sprig at " << c.x << ", " << c.y;
    }
}

// Every floor top holds a ground tile (tile layer 2), a switch brick's cells
// aside; waterfalls (248, 249) lie only in tile layer 3 of a world-1 level or
// of a test level, which may be played as world 1.
TEST_F(LevelCheckTest, FloorTopsHoldGroundTilesAndWaterfallsStayInTheForest) {
    const std::vector<std::string> room = {"..##....", "........", "........", "..H...#.", "########"};
    const std::string castle = "maps/CreepyCastle/01_CreepyCastle.level", test = "testlevels/t.testlevel";
    const std::string cut = "maps/cutscenes/enter_forestfalls.level";
    const std::string bare =
        "a floor top without a tile in tile layer 2, the ground layer the game reads under Pib's feet";
    auto cleared = [](const std::string& text, s32 x, s32 y) { return withTile(text, 2, '.', 0, x, y); };
    auto falls = [](const std::string& text, s32 layer, s32 x, s32 y) {
        return withTile(withTile(text, layer, 'w', 248, x, y), layer, 'v', 249, x + 1, y);
    };
    const struct {
        std::string path, text, problem; // "" when it passes
    } cases[] = {
        {LEARN, cleared(source(BASE, room), 5, 4), "cell (5, 4): " + bare},
        {LEARN, cleared(source(BASE, room), 2, 4), "cell (2, 4): " + bare},            // under a ladder
        {LEARN, cleared(source(BASE, room), 3, 0), "cell (3, 0): " + bare},            // the top row
        {cut, cleared(source("object hero 0 0\nobject crumble 6 2 5\nobject crumble 4 4 10\n", room), 4, 4),
         "cell (4, 4): " + bare},                                                       // a collapsing floor
        {LEARN, cleared(source(BASE + "object brick 6 2\n", room), 6, 3), ""},        // inside a switch brick
        {LEARN, falls(source(BASE, room), 3, 4, 3), ""},
        {test, falls(source(BASE, room), 3, 4, 3), ""},
        {LEARN, falls(source(BASE, room), 2, 4, 3),
         "cell (4, 3): a waterfall (tile 248) in tile layer 2; waterfalls go in tile layer 3"},
        {test, falls(source(BASE, room), 0, 4, 3),
         "cell (4, 3): a waterfall (tile 248) in tile layer 0; waterfalls go in tile layer 3"},
        {castle, falls(source(BASE, room), 3, 4, 3),
         "cell (4, 3): a waterfall (tile 248) in world 2; only Forest Falls (world 1) has waterfalls, in tile layer 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.path, c.text), c.problem.empty() ? "" : c.path + ": " + c.problem) << c.text;
}

// A tile drawn as a floor top has no rock right above it, in any layer and
// as the world's decoration draws it (a forest 10 becomes a mossy stone top,
// a lab 49 a wall plate); a switch brick above is no rock. Castle candles
// are a flame in layer 3 over its holder in layer 2.
TEST_F(LevelCheckTest, NoFloorTopUnderRockAndCandlesOverTheirHolders) {
    const std::vector<std::string> room = {"..##....", "........", "........", "..H...#.", "########"};
    const std::string castle = "maps/CreepyCastle/01_CreepyCastle.level", lab = "maps/TestLab/01_TestLab.level";
    const std::string ledge = " is a floor top, with rock right above it: it reads as a ledge inside the wall; "
                              "give the wall its fill there";
    auto labSource = [](std::string text) {
        for (size_t at; (at = text.find("forestfalls/tileset.png")) != std::string::npos;)
            text.replace(at, 23, "testlab/tileset.png");
        return text;
    };
    const std::string forest = source(BASE, room);
    const struct {
        std::string path, text, problem; // "" when it passes
    } cases[] = {
        {LEARN, withTile(forest, 2, 'l', 6, 6, 4), "cell (6, 4): tile 6 in tile layer 2" + ledge},
        {LEARN, withTile(forest, 1, 'r', 7, 3, 1), "cell (3, 1): tile 7 in tile layer 1" + ledge},
        {LEARN, withTile(forest, 1, 's', 10, 6, 4), "cell (6, 4): tile 10 in tile layer 1 (drawn as tile 2"},
        {LEARN, withTile(forest, 1, 'e', 18, 6, 4), ""},                                   // earth
        {LEARN, withTile(source(BASE + "object brick 6 2\n", room), 2, 'g', 5, 6, 4), ""}, // under a switch brick
        {lab, withTile(labSource(forest), 2, 't', 17, 6, 4), "cell (6, 4): tile 17 in tile layer 2" + ledge},
        {lab, withTile(withTile(labSource(forest), 1, 'n', 49, 6, 4), 1, 'f', 2, 3, 1), ""}, // wall plates
        {castle, withTile(withTile(forest, 3, 'c', 170, 1, 1), 2, 'h', 74, 1, 1), ""},
        {castle, withTile(forest, 3, 'c', 202, 1, 1),
         "cell (1, 1): a candle's flame (tile 202) without its holder, tile 106 in tile layer 2 under it"},
        {castle, withTile(forest, 2, 'h', 138, 1, 1),
         "cell (1, 1): a candle's holder (tile 138) without its flame, tile 234 in tile layer 3 over it"},
        {castle, withTile(forest, 2, 'c', 170, 1, 1),
         "cell (1, 1): a candle's flame (tile 170) in tile layer 2; flames go in tile layer 3"},
    };
    for (const auto& c : cases) {
        const std::string line = check(c.path, c.text);
        if (c.problem.empty())
            EXPECT_EQ(line, "") << c.text;
        else
            EXPECT_EQ(line.rfind(c.path + ": " + c.problem, 0), 0u) << line << "\n" << c.text;
    }
}

// A monster stuck in a pit as deep as it is tall stands where a bridge over the
// pit goes; one row deeper it stays below the bridge. Without a bridge builder
// there is nothing to warn about.
TEST(LevelWarningsTest, AMonsterWhereABridgeCanBeBuiltIsWarnedOfOnlyWithABridgeBuilder) {
    const std::vector<std::string> shallow = {"........", "........", "........", "........", "###..###", "###..###",
                                              "########"};
    const std::vector<std::string> deep = {"........", "........", "........", "........", "###..###", "###..###",
                                           "###..###", "########"};
    const struct {
        std::string text;
        std::vector<std::string> cells; // "x,y" of each warning
    } cases[] = {
        {source(BASE + "object monster 3 4 right\nitem bridgebuilder 1\n", shallow), {"3,4"}},
        {source(BASE + "object monster 3 4 right\n", shallow), {}},
        {source(BASE + "object monster 3 5 right\nitem bridgebuilder 1\n", deep), {}},
        // Beside a one-cell step Pib can bridge over a monster's lower half.
        {source(BASE + "object monster 4 2 left\nitem bridgebuilder 1\n",
                {"........", "........", "........", "..#.....", "########"}),
         {"4,3", "7,2"}},
        // Cells outside the grid are open ground to a monster: an open edge
        // lets it walk out, a hole in the bottom row lets it fall out.
        {source(BASE + "object monster 3 2 right\n", {"........", "........", "........", "........", "########"}),
         {"0,2", "7,2"}},
        {source(BASE + "object monster 1 2 right\n", {"#......#", "#......#", "#......#", "#......#", "###..###"}),
         {"3,4"}},
        {source(BASE + "object monster 1 2 right\n", {"#......#", "#......#", "#......#", "#......#", "########"}), {}},
    };
    for (const auto& c : cases) {
        LevelFile level;
        std::string error;
        ASSERT_TRUE(parseText(c.text, level, error)) << error;
        std::vector<std::string> cells;
        for (const CheckProblem& warning : levelWarnings(level))
            cells.push_back(std::to_string(warning.x) + "," + std::to_string(warning.y));
        EXPECT_EQ(cells, c.cells) << c.text;
    }
}

TEST(LevelPathsTest, PathsGiveTheIdentityTheGameOpensThemUnder) {
    using namespace pibwren::levels;
    const struct {
        std::string path;
        bool known;
        LevelID id;
    } cases[] = {
        {"maps/ForestFalls/01_ForestFalls.level", true, LevelID(1, 1, LEVEL_STANDARD, "")},
        {"maps/ForestFalls_snow/03_ForestFalls.level", true, LevelID(1, 3, LEVEL_STANDARD, "")},
        {"maps/ForestFalls/h7_ForestFalls", true, LevelID(1, 19, LEVEL_STANDARD, "")},
        {"maps/SlimySewer/00a_SlimySewer_learn_snailsucker.solution", true, LevelID(3, 1, LEVEL_STANDARD, "")},
        {"maps/bonus/ForestFalls_snow/02.level", true, LevelID(1, 2, LEVEL_BONUS, "")},
        {"maps/bonus/TestLab/08.level", true, LevelID(5, 8, LEVEL_BONUS, "")},
        {"maps/cutscenes/enter_forestfalls.level", true, LevelID(1, 1, LEVEL_CUTSCENE, "")},
        {"maps/ForestFalls/02_ForestFalls.level", false, {}},       // world 1 has no "02"
        {"maps/CreepyCastle/01_ForestFalls.level", false, {}},      // a name of another world
        {"maps/bonus/ForestFalls/3.level", false, {}},              // bonus numbers carry two digits
        {"maps/cutscenes/enter_ForestFalls.level", false, {}},
        {"maps/testlevel/forestfalls.level", false, {}},
        {"testlevels/testlab_test.testlevel", false, {}},
    };
    for (const auto& c : cases) {
        LevelID id;
        EXPECT_EQ(levelIdFromPath(c.path, id), c.known) << c.path;
        if (c.known) {
            EXPECT_TRUE(id == c.id && id.levelType == c.id.levelType) << c.path << " gave " << describeLevel(id);
        }
    }
}

} // namespace
