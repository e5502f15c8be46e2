// The level's objects in whole-level runs through the headless driver, with
// the shipped animation sets: switch bricks and crates that fall and land,
// the shot, bridge pieces, eggs and the egg counter, monsters, HUD buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "pibwren/progress/ProgressStore.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/particles/ParticleTrigger.h"
#include "qx/engine/particles/TriggerFile.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/anim/AnimFile.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/ToolMain.h"
#include "tests/support/TestLevels.h"
#include "tools/level/LevelFile.h"

using namespace pibwren::game;
using namespace pibwren::sprites;
using pibwren::hud::HudButton;
using pibwren::levels::LevelID;
namespace fs = std::filesystem;

namespace {

// Every cell is 32 pixels square. Positions below are cell numbers times CELL.
constexpr s32 CELL = 32;

// Fast fades and short zooms, so a level reaches play in few frames. Rewind keeps three save
// slots. Four HUD button entries follow: test is right and bottom aligned with offsets -10 and
// -20. sideways gives "top" as a horizontal alignment. noimage names a missing image. eggcounter
// sits 8 in from the left and 8 up from the bottom.
const char* const config = "integer pib.game.fade_speed = 16\n"
                           "real pib.game.interpolation_speed = 0.5\n"
                           "real pib.game.eggcam.interpolation_speed = 0.5\n"
                           "real pib.game.level_start_zoom.distance = 1.5\n"
                           "real pib.game.level_start_zoom.duration = 0.1\n"
                           "real pib.game.rewind_mode.autosave_timeout = 100\n"
                           "integer pib.game.rewind_mode.max_saveslots = 3\n"
                           "string pib.hud.test.alignment.horizontal = \"right\"\n"
                           "string pib.hud.test.alignment.vertical = \"bottom\"\n"
                           "integer pib.hud.test.position_offset.x = -10\n"
                           "integer pib.hud.test.position_offset.y = -20\n"
                           "string pib.hud.test.image = \"hud/test_button.png\"\n"
                           "integer pib.hud.test.width = 64\n"
                           "integer pib.hud.test.height = 64\n"
                           "string pib.hud.sideways.alignment.horizontal = \"top\"\n"
                           "string pib.hud.sideways.alignment.vertical = \"bottom\"\n"
                           "integer pib.hud.sideways.position_offset.x = 0\n"
                           "integer pib.hud.sideways.position_offset.y = 0\n"
                           "string pib.hud.sideways.image = \"hud/test_button.png\"\n"
                           "integer pib.hud.sideways.width = 64\n"
                           "integer pib.hud.sideways.height = 64\n"
                           "string pib.hud.noimage.alignment.horizontal = \"left\"\n"
                           "string pib.hud.noimage.alignment.vertical = \"top\"\n"
                           "integer pib.hud.noimage.position_offset.x = 0\n"
                           "integer pib.hud.noimage.position_offset.y = 0\n"
                           "string pib.hud.noimage.image = \"hud/missing.png\"\n"
                           "integer pib.hud.noimage.width = 64\n"
                           "integer pib.hud.noimage.height = 64\n"
                           "string pib.hud.eggcounter.alignment.horizontal = \"left\"\n"
                           "string pib.hud.eggcounter.alignment.vertical = \"bottom\"\n"
                           "integer pib.hud.eggcounter.position_offset.x = 8\n"
                           "integer pib.hud.eggcounter.position_offset.y = -8\n";

// Each test writes its config, compiled art, animations and levels into an in-memory data file
// system. It then runs a whole level through a headless driver of 880 by 660, created anew by
// play.
class LevelObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        // Every file the tests add goes into this memory file system, mounted as the data file
        // system.
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        tools::hive::Hive hive;
        std::string error;
        // The text config is parsed and written to config/config.bcfg in its encoded form.
        ASSERT_TRUE(tools::hive::parseText(config, hive, error)) << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        pibwren::utils::releaseConfigHive();
    }
    void TearDown() override {
        // The driver is destroyed before the config hive is released.
        driver.reset();
        pibwren::utils::releaseConfigHive();
    }

    // The shipped animation sets, compiled from their sources, except those whose path holds skip.
    void addAnimationSets(const std::string& skip = "") {
        // Walks the source tree's data/animdata. Each .animset found is compiled and stored at its
        // path relative to data, with the 8-character ".animset" swapped for ".anim":
        // "animdata/x.animset" becomes "animdata/x.anim".
        const fs::path root = fs::path(QX_SOURCE_DIR) / "data";
        for (const auto& entry : fs::recursive_directory_iterator(root / "animdata")) {
            const std::string rel = fs::relative(entry.path(), root).string();
            // An empty skip keeps every set; otherwise any path containing skip is left out.
            if (entry.path().extension() != ".animset" || (!skip.empty() && rel.find(skip) != std::string::npos))
                continue;
            std::string text, error;
            ASSERT_TRUE(tools::readFile(entry.path().string(), text));
            tools::anim::AnimFile file;
            ASSERT_TRUE(tools::anim::parseText(text, file, error)) << rel << ": " << error;
            files->addFile(rel.substr(0, rel.size() - 8) + ".anim", tools::anim::encode(file));
        }
    }

    // The shipped art "textures/" + name + ".png", drawn from its description.
    void addShippedArt(const std::string& name) {
        std::string text, error;
        // Reads data/textures/<name>.art from the source tree, renders the sheet it describes, and
        // stores it as a PNG under the same name in the data file system.
        ASSERT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/data/textures/" + name + ".art", text));
        tools::art::Sheet sheet;
        tools::art::Image image;
        ASSERT_TRUE(tools::art::parse(text, sheet, error)) << error;
        ASSERT_TRUE(tools::art::render(sheet, image, error)) << error;
        files->addFile("textures/" + name + ".png", tools::art::encodePng(image));
    }

    // A level of the given attribute rows (. open, # solid, H ladder, ^ hazard, t solid with a
    // dug ghost trap), with one ground tile layer.
    LevelID addLevel(const std::vector<std::string>& rows, const std::string& objects, s32 world = 5) {
        // The width comes from the first row, so every row must be as long as the first.
        const s32 w = s32(rows[0].size()), h = s32(rows.size());
        // Without eggs of its own the level gets one outside its cells that only keeps it going (see play).
        keeperEgg = objects.find("object egg") == std::string::npos;
        // The keeper egg goes at column w + 4, four cells past the right edge. The legend maps . #
        // H ^ t to attributes 0, 1, 2, 3 and 9.
        std::string text = "piblevel\nsize " + std::to_string(w) + " " + std::to_string(h) + "\n" + objects +
                           (keeperEgg ? "object egg " + std::to_string(w + 4) + " 0\n" : std::string()) +
                           "attributes\nlegend . 0 # 1 H 2 ^ 3 t 9\n";
        for (const std::string& row : rows)
            text += row + "\n";
        // One ground tile layer, every tile 0, as large as the attribute grid.
        text += "layer \"ground\"\nlegend . 0\n";
        for (s32 y = 0; y < h; ++y)
            text += std::string(size_t(w), '.') + "\n";
        return qx::test::addTextLevel(*files, text, levels, world);
    }

    // Starts the level and plays through the zoom and the READY panel.
    GameWorld& play(const LevelID& id) {
        // The old driver is destroyed before the new one is built, so no two worlds exist at once.
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(880, 660);
        EXPECT_TRUE(driver->start(id));
        if (keeperEgg)
            driver->world->eggs.destroyAll(); // eggsLeft stays 1: the level is not over
        // Waits up to 300 frames for the egg cam. A click there moves on, and play must follow
        // within another 300.
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_EGG_CAM, 300));
        driver->tap(&HeadlessDriver::Held::click);
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_PLAY, 300));
        return *driver->world;
    }

    template <typename Done>
    bool stepUntil(Done done, s32 maxFrames) {
        // Steps at most maxFrames frames and stops as soon as done holds. Checking done once more
        // after the loop means a condition met on the last frame still counts.
        for (s32 i = 0; i < maxFrames && !done(); ++i)
            driver->step(1);
        return done();
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::unique_ptr<HeadlessDriver> driver;
    // Counts the levels added so far and is handed to the level helper with each new one.
    s32 levels = 0;
    // Set by addLevel and read by play, so play must follow the addLevel that built its level.
    bool keeperEgg = false;
};

// ------------------------------------------------------------------ switch bricks and crates

TEST_F(LevelObjectsTest, BrickSwitchMovesTheBrickToPibsOtherSideAndBack) {
    // The brick is one column wide and two rows tall: at column 4, row 5 it holds cells (4, 5) and
    // (4, 6). Pib is two columns wide at 5-6, so switching left to right puts the brick at column
    // 7, and back puts it at column 4.
    addAnimationSets();
    GameWorld& w = play(addLevel({"..............", "..............", "..............", "..............",
                                  "..............", "..............", "..............", "##############"},
                                 "object hero 5 5\nobject brick 4 5\n"));
    ASSERT_EQ(w.switchBricks.sprites.size(), 1u);
    SwitchBrick& brick = *w.switchBricks.sprites[0];
    EXPECT_EQ(w.getCellAttribute(4, 5), 1);
    EXPECT_EQ(w.getCellAttribute(4, 6), 1);

    // To the right of Pib (two cells wide), then back.
    const struct {
        bool leftToRight;
        s32 column;
    } moves[] = {{true, 7}, {false, 4}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.column);
        // The column the brick leaves, taken before the switch starts.
        const s32 from = brick.x / CELL;
        if (m.leftToRight) {
            ASSERT_TRUE(brick.canSwitchLeftToRight(w.hero->x, w.hero->y));
            brick.setAnimation(SwitchBrick::STATE_LEFT_RIGHT, "switchbrick_leftright", 0, false);
        } else {
            ASSERT_TRUE(brick.canSwitchRightToLeft(w.hero->x, w.hero->y));
            brick.setAnimation(SwitchBrick::STATE_RIGHT_LEFT, "switchbrick_rightleft", 0, false);
        }
        // Its old cells read open as soon as the switch starts, before it has moved.
        EXPECT_EQ(w.getCellAttribute(from, 5), 0) << "the brick gave its cells back";
        // The switch ends when the brick turns solid again, within 120 frames.
        ASSERT_TRUE(stepUntil([&] { return brick.state == SwitchBrick::STATE_SOLID; }, 120));
        EXPECT_EQ(brick.x, m.column * CELL);
        EXPECT_EQ(brick.y, 5 * CELL);
        EXPECT_EQ(w.getCellAttribute(m.column, 5), 1);
        EXPECT_EQ(w.getCellAttribute(m.column, 6), 1);
    }

    // A wall or an egg beyond Pib blocks the switch, and the brick keeps its cells.
    for (u8 blocking : {u8(1), u8(4)}) {
        w.setCellAttribute(7, 6, blocking);
        EXPECT_FALSE(brick.canSwitchLeftToRight(w.hero->x, w.hero->y));
        // A refused check does not move the brick or free its cells.
        EXPECT_EQ(w.getCellAttribute(4, 5), 1);
    }
}

TEST_F(LevelObjectsTest, LandedBrickWaitsWhilePibOverlapsIt) {
    addAnimationSets();
    GameWorld& w = play(addLevel({"........", "........", "........", "........", "........", "########"},
                                 "object hero 4 3\nobject brick 4 0\n"));
    SwitchBrick& brick = *w.switchBricks.sprites[0];
    // Opens the floor cell under the brick's column. dropUnsupported then starts its fall.
    w.setCellAttribute(4, 5, 0); // the floor under the brick goes
    w.dropUnsupported();
    EXPECT_EQ(brick.state, SwitchBrick::STATE_FALL);
    ASSERT_TRUE(stepUntil([&] { return brick.state == SwitchBrick::STATE_TRANSPARENT; }, 60));
    // With the floor cell gone, the brick falls to rows 4-5, where the level's bottom edge stops
    // it.
    EXPECT_EQ(brick.y, 4 * CELL) << "it lands on the bottom edge of the level";
    driver->step(30);
    // Pib stands at column 4, rows 3-4, inside the brick's place, so the brick stays transparent
    // for as long as he does.
    EXPECT_EQ(brick.state, SwitchBrick::STATE_TRANSPARENT) << "Pib stands in it";
    // Once Pib moves to x 0, a single frame makes the brick solid, and it takes its two cells.
    w.hero->x = 0;
    driver->step(1);
    EXPECT_EQ(brick.state, SwitchBrick::STATE_SOLID);
    EXPECT_EQ(w.getCellAttribute(4, 4), 1);
    EXPECT_EQ(w.getCellAttribute(4, 5), 1);
}

TEST_F(LevelObjectsTest, BrickOutsideTheLayerTouchesNoCell) {
    addAnimationSets();
    // Columns past the right edge must not wrap into the next row, nor rows past the bottom edge.
    GameWorld& w = play(addLevel({"..........", "..........", "..........", ".........."},
                                 "object hero 0 0\nobject brick 11 1\nobject brick 4 3\n"));
    ASSERT_EQ(w.switchBricks.sprites.size(), 2u);
    const std::vector<u8> expected = [&] {
        std::vector<u8> cells(40, 0);
        // Only cell (4, 3) is set. Cell index 3 * 10 + 4 = 34 is the lower brick's upper cell; the
        // out-of-range brick takes nothing.
        cells[3 * 10 + 4] = 1; // the lower brick's upper cell only
        return cells;
    }();
    EXPECT_EQ(w.level->getAttributeLayer()->data, expected);
    // The out-of-range brick has no cell to save, so its saved value stays 0.
    EXPECT_EQ(w.switchBricks.sprites[0]->savedAttribute0, 0);
    for (auto& brick : w.switchBricks.sprites)
        brick->restoreAttributes();
    EXPECT_EQ(w.level->getAttributeLayer()->data, std::vector<u8>(40, 0));

    // Partly above the level, a brick takes and gives back its lower cell.
    SwitchBrick& high = *w.switchBricks.sprites[1];
    w.setCellAttribute(6, 0, 2);
    // At y -32 its lower cell is row 0; at -16 it straddles the top edge. In both cases it takes
    // cell (6, 0) and gives the ladder back.
    for (const s32 y : {-CELL, -CELL / 2}) {
        SCOPED_TRACE(y);
        high.x = 6 * CELL;
        high.y = y;
        high.makeSolid();
        EXPECT_EQ(w.getCellAttribute(6, 0), 1);
        high.restoreAttributes();
        EXPECT_EQ(w.getCellAttribute(6, 0), 2) << "the ladder is back";
    }
}

// A two-by-two crate dropped at column 2 from row 0 comes to rest with its bottom on the first row
// that carries it. A solid floor at row 6 puts its top at row 4. A ladder at row 5 carries it too,
// so row 3. Floor under one half, (3, 4), gives row 2. Hazards do not carry, so it passes into
// them and rests on the solid row beneath. A brick at rows 3-4 gives row 1, and the bottom edge of
// a five-row level gives row 3.
TEST_F(LevelObjectsTest, CrateFallsAndLandsOnWhatCarriesIt) {
    addAnimationSets();
    const struct {
        const char* name;
        std::vector<std::string> rows;
        std::string objects;
        s32 landingRow;
    } cases[] = {
        {"solid floor", {"........", "........", "........", "........", "........", "........", "####...."}, "", 4},
        {"ladder", {"........", "........", "........", "........", "........", "..HH....", "........"}, "", 3},
        {"floor under one half", {"........", "........", "........", "........", "...#....", "........"}, "", 2},
        {"through a hazard", {"........", "........", "........", "........", "..^^....", "..##...."}, "", 3},
        {"on a brick", {"........", "........", "........", "........", "........", "..#....."},
         "object brick 2 3\n", 1},
        {"onto the level's bottom edge", {"........", "........", "........", "........", "........"}, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameWorld& w = play(addLevel(c.rows, "object hero 6 0\n" + c.objects));
        // Builds the crate directly, which skips the item's checks.
        w.buildCrate(2 * CELL, 0);
        // The crate counts as landed once it joins the level's crates, within 300 frames.
        ASSERT_TRUE(stepUntil([&] { return w.crates.sprites.size() == 1; }, 300));
        const CrateSprite& crate = *w.crates.sprites[0];
        EXPECT_EQ(crate.state, CrateSprite::STATE_SOLID);
        EXPECT_EQ(crate.x, 2 * CELL);
        EXPECT_EQ(crate.y, c.landingRow * CELL);
        EXPECT_EQ(w.placeableCrate->state, CrateSprite::STATE_INACTIVE);
        // All four cells of its final place are solid.
        for (s32 dy = 0; dy < 2; ++dy)
            for (s32 dx = 0; dx < 2; ++dx)
                EXPECT_EQ(w.getCellAttribute(2 + dx, c.landingRow + dy), 1);
    }
}

// A landed crate with a monster inside its place stays transparent, then turns solid after
// CrateSprite::MAX_TRANSPARENT_FRAMES updates even though the monster is still there.
TEST_F(LevelObjectsTest, LandedCrateTurnsSolidAfterNinetyUpdatesUnderAMonster) {
    addAnimationSets();
    GameWorld& w = play(addLevel({"........", "........", "........", "........", "#.......", "########"},
                                 "object hero 6 0\n"));
    // The monster is placed by hand at column 2, row 3, where the crate will land on the ledge of
    // row 4.
    auto monster = std::make_unique<MonsterSprite>(&w, 5);
    monster->x = 2 * CELL;
    monster->y = 3 * CELL;
    monster->setAnimation(MONSTER_APPEAR, "monster_appear", 0, false);
    w.monsters.add(monster.release());
    w.buildCrate(2 * CELL, 0);
    // Waits for the crate to land and turn transparent, then counts updates from there.
    ASSERT_TRUE(stepUntil([&] { return w.placeableCrate->state == CrateSprite::STATE_TRANSPARENT; }, 200));
    w.monsters.sprites[0]->y = 3 * CELL; // keeps standing in the crate whatever its animation does
    s32 updates = 0;
    while (w.crates.sprites.empty() && updates < 200) {
        // Puts the monster back each frame, so its own walk never moves it out of the crate.
        w.monsters.sprites[0]->x = 2 * CELL;
        driver->step(1);
        ++updates;
    }
    EXPECT_EQ(updates, CrateSprite::MAX_TRANSPARENT_FRAMES);
}

// ------------------------------------------------------------------ shots

s32 floorCell(s32 pixel) { return pixel >= 0 ? pixel / CELL : -((-pixel + CELL - 1) / CELL); }

// A shot is 64 pixels long. Its leading edge is x + 64 flying right and x flying left, and the
// stop column is that edge's cell on the last frame it was still flying. It stops in a wall, flies
// on through a hazard to the wall behind, stops at an egg's cell, and ends past the edge of a
// 16-wide level at column 16 or -1.
TEST_F(LevelObjectsTest, ShotStopsAtWallsAndEggsAndEndsAtTheLevelEdge) {
    addAnimationSets();
    const struct {
        const char* name;
        s32 world;
        std::string row;
        s32 direction;
        s32 stopColumn; // the column of its leading edge when it stops
    } cases[] = {
        {"wall", 5, "......#.........", BulletSprite::DIRECTION_RIGHT, 6},
        {"hazard flown through", 5, "......^...#.....", BulletSprite::DIRECTION_RIGHT, 10},
        {"egg cell", 5, "....e...........", BulletSprite::DIRECTION_RIGHT, 4},
        {"right edge", 1, "................", BulletSprite::DIRECTION_RIGHT, 16},
        {"left edge", 5, "................", BulletSprite::DIRECTION_LEFT, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string row = c.row;
        // The legend has no 'e', so the egg is written as open here and set to attribute 4 by hand
        // once the level plays.
        const size_t egg = row.find('e');
        if (egg != std::string::npos)
            row[egg] = '.';
        GameWorld& w = play(addLevel({"................", row, row, "################"}, "object hero 0 0\n", c.world));
        if (egg != std::string::npos)
            w.setCellAttribute(s32(egg), 1, 4);
        // Rightward shots start at column 1 and leftward ones at column 8, both on row 1.
        w.bullet->fire(c.direction == BulletSprite::DIRECTION_RIGHT ? CELL : 8 * CELL, CELL, c.direction);
        EXPECT_EQ(w.bullet->state, BulletSprite::STATE_FLYING);
        s32 lastX = w.bullet->x;
        // lastX keeps the position before each step, so it holds the last flying position when the
        // state changes.
        for (s32 i = 0; i < 400 && w.bullet->state == BulletSprite::STATE_FLYING; ++i) {
            lastX = w.bullet->x;
            driver->step(1);
        }
        ASSERT_EQ(w.bullet->state, BulletSprite::STATE_INACTIVE);
        const s32 leading = c.direction == BulletSprite::DIRECTION_RIGHT ? lastX + 64 : lastX;
        EXPECT_EQ(floorCell(leading), c.stopColumn);
    }
}

// The sucker hits nothing by itself: it goes through walls and on past the
// level's edge until Pib lets it go.
TEST_F(LevelObjectsTest, SuckerFliesOnUntilPibEndsIt) {
    // World 3's shot flies through the wall at column 6 and past x 18 * 32, beyond the 16-wide
    // level, and is still flying.
    addAnimationSets();
    GameWorld& w = play(addLevel({"................", "......#.........", "......#.........", "################"},
                                 "object hero 0 0\n", 3));
    w.bullet->fire(CELL, CELL, BulletSprite::DIRECTION_RIGHT);
    EXPECT_TRUE(stepUntil([&] { return w.bullet->x > 18 * CELL; }, 600));
    EXPECT_EQ(w.bullet->state, BulletSprite::STATE_FLYING);
}

TEST_F(LevelObjectsTest, ShotFreezesTheMonsterItHits) {
    addAnimationSets();
    // The monster walks left from column 10. The shot is fired right from column 3 once it walks.
    GameWorld& w = play(addLevel({"................", "................", "................", "################"},
                                 "object hero 0 0\nobject monster 10 1 left\n"));
    MonsterSprite& monster = *w.monsters.sprites[0];
    ASSERT_TRUE(stepUntil([&] { return monster.state == MONSTER_WALK_LEFT; }, 120));
    w.bullet->fire(3 * CELL, CELL, BulletSprite::DIRECTION_RIGHT);
    ASSERT_TRUE(stepUntil([&] { return monster.state == MONSTER_FREEZE; }, 300));
    EXPECT_EQ(w.bullet->state, BulletSprite::STATE_INACTIVE);
    driver->step(2);
    // Two frames on, the frozen monster rests on a cell boundary with direction -1. Its two
    // columns on rows 1 and 2 are solid.
    EXPECT_EQ(monster.x % CELL, 0);
    EXPECT_EQ(monster.direction, -1) << "at rest with its cells marked";
    const s32 c = monster.x / CELL;
    for (s32 dx = 0; dx < 2; ++dx)
        for (s32 dy = 1; dy < 3; ++dy)
            EXPECT_EQ(w.getCellAttribute(c + dx, dy), 1);
    const s32 x = monster.x;
    // Sixty frames later it is still frozen at the same x.
    driver->step(60);
    EXPECT_EQ(monster.state, MONSTER_FREEZE) << "frozen for good";
    EXPECT_EQ(monster.x, x);
}

// ------------------------------------------------------------------ bridges and eggs

TEST_F(LevelObjectsTest, BridgeIsLaidPieceByPiece) {
    addAnimationSets();
    // A six-column gap in the floor of row 3, columns 4 to 9. Each call lays two pieces, at
    // columns 4-5 and 6-7.
    GameWorld& w = play(addLevel({"..............", "..............", "..............", "####......####"},
                                 "object hero 0 1\n"));
    auto tile = [&](s32 column) { return w.groundTileAt(column * CELL, 3 * CELL); };
    w.buildBridge(3, 4, 4 * CELL, 3 * CELL);
    // The cells carry as soon as the bridge is ordered, while the tile appears only after the
    // piece's animation.
    EXPECT_EQ(w.getCellAttribute(4, 3), 1) << "the cells carry at once";
    EXPECT_EQ(w.getCellAttribute(5, 3), 1);
    EXPECT_EQ(w.bridges.sprites.size(), 2u);
    driver->step(4);
    w.buildBridge(3, 6, 6 * CELL, 3 * CELL);
    EXPECT_EQ(w.bridges.sprites.size(), 4u);
    EXPECT_EQ(tile(4), 0) << "a piece shows its tile once its animation has played";

    // Records the order in which columns first show tile 1, until every piece sprite has gone.
    std::vector<s32> laid;
    for (s32 i = 0; i < 60 && !w.bridges.sprites.empty(); ++i) {
        driver->step(1);
        for (s32 column = 4; column < 8; ++column)
            if (tile(column) == 1 && std::find(laid.begin(), laid.end(), column) == laid.end())
                laid.push_back(column);
    }
    EXPECT_TRUE(w.bridges.sprites.empty());
    ASSERT_EQ(laid.size(), 4u);
    EXPECT_LT(std::find(laid.begin(), laid.end(), 5), std::find(laid.begin(), laid.end(), 6))
        << "the first bridge is laid before the second";
    // Column 8 was never bridged and keeps tile 0.
    EXPECT_EQ(tile(8), 0);
}

// Each egg covers two columns and two rows and marks them with bit 4. It is taken when Pib
// overlaps it in an allowed state. eggsLeft drops at once, and the sprite leaves two frames later.
TEST_F(LevelObjectsTest, EggsAreCollectedAndCounted) {
    addAnimationSets();
    GameWorld& w = play(addLevel({"................", "................", "................", "################"},
                                 "object hero 0 1\nobject egg 4 1\nobject egg 10 1\n"));
    ASSERT_EQ(w.eggs.sprites.size(), 2u);
    EXPECT_EQ(w.eggCounter->badge.getNumber(), 2);
    EXPECT_EQ(w.eggCounter->phase, EggCounter::PHASE_SHOWN);
    EXPECT_EQ(w.getCellAttribute(4, 1) & 4, 4);

    // Appearing, dying or riding a bubble, Pib takes nothing.
    w.hero->x = 4 * CELL;
    // States 1, 34, 55 and 59 are appearing, dying and riding a bubble. In each, Pib at x 128 over
    // the egg takes nothing.
    for (s32 busy : {1, 34, 55, 59}) {
        w.hero->state = busy;
        driver->step(1);
        EXPECT_EQ(w.eggsLeft, 2) << busy;
    }
    w.hero->state = 2;
    // Pib spans 168-232 and the egg 128-192, so they overlap by 24 pixels.
    w.hero->x = 4 * CELL + 40; // overlapping by 24 pixels
    driver->step(1);
    EXPECT_EQ(w.eggsLeft, 1);
    driver->step(2);
    EXPECT_EQ(w.eggs.sprites.size(), 1u);
    EXPECT_EQ(w.eggCounter->badge.getNumber(), 1);
    EXPECT_EQ(w.eggCounter->phase, EggCounter::PHASE_SHOWN);
    // The taken egg's four cells lose bit 4.
    for (s32 column : {4, 5})
        for (s32 row : {1, 2})
            EXPECT_EQ(w.getCellAttribute(column, row) & 4, 0);
    EXPECT_TRUE(w.rewindEnabled);

    // Idle eggs break into a wiggle now and then.
    w.hero->x = 0;
    // Moves Pib away and waits up to 3000 frames for the other egg's random wiggle.
    EXPECT_TRUE(stepUntil([&] { return w.eggs.sprites[0]->state == EggSprite::STATE_WIGGLE; }, 3000));

    w.hero->x = 10 * CELL;
    driver->step(2);
    EXPECT_EQ(w.eggsLeft, 0);
    EXPECT_TRUE(w.eggs.sprites.empty());
    EXPECT_EQ(w.eggCounter->badge.getNumber(), 0);
    // With no eggs left, rewind turns off.
    EXPECT_FALSE(w.rewindEnabled) << "the last egg ends the level's play";
}

TEST_F(LevelObjectsTest, TakingAnEggDropsTheBlockOnIt) {
    addAnimationSets();
    // The brick at column 4, rows 1-2 rests on the egg at rows 3-4. Taking the egg removes its
    // support, so the brick falls to the floor of row 5.
    GameWorld& w = play(addLevel({"........", "........", "........", "........", "........", "########"},
                                 "object hero 0 3\nobject egg 4 3\nobject brick 4 1\n"));
    SwitchBrick& brick = *w.switchBricks.sprites[0];
    w.hero->state = 2;
    w.hero->x = 3 * CELL;
    ASSERT_TRUE(stepUntil([&] { return w.eggs.sprites.empty(); }, 5));
    EXPECT_EQ(brick.state, SwitchBrick::STATE_FALL);
    // Pib is moved out of the way first, since a landed brick waits while Pib overlaps it.
    w.hero->x = 0;
    w.hero->y = 0;
    ASSERT_TRUE(stepUntil([&] { return brick.state == SwitchBrick::STATE_SOLID; }, 60));
    EXPECT_EQ(brick.y, 3 * CELL);
}

// ------------------------------------------------------------------ monsters

TEST_F(LevelObjectsTest, MonsterWalksTurnsAtWallsAndEdgesAndFalls) {
    addAnimationSets();
    // Walls stand at columns 0 and 14 on rows 2-3. Row 4's floor is open at columns 6-8, and a
    // second floor runs at row 7.
    GameWorld& w = play(addLevel({"................", "................", "#.............#.", "#.............#.",
                                  "######...#######", "................", "................", "################"},
                                 "object hero 0 5\nobject monster 8 2 right\n"));
    MonsterSprite& m = *w.monsters.sprites[0];
    std::vector<s32> seen{m.state};
    // Keeps the states the monster passes through, each change once.
    auto record = [&] {
        if (seen.back() != m.state)
            seen.push_back(m.state);
    };
    // Right to the wall at column 14, back left over the gap at columns 6 to 8, and down.
    s32 maxX = m.x;
    // Runs until the monster's top reaches row 5, which means it has fallen through the gap.
    for (s32 i = 0; i < 1200 && m.y < 5 * CELL; ++i) {
        driver->step(1);
        maxX = std::max(maxX, m.x);
        record();
    }
    // Being 64 wide, it turns at x 384, where its right side touches the wall at column 14.
    EXPECT_EQ(maxX, 12 * CELL) << "it turns in front of the wall";
    auto has = [&](s32 state) { return std::find(seen.begin(), seen.end(), state) != seen.end(); };
    EXPECT_TRUE(has(MONSTER_WALK_RIGHT));
    EXPECT_TRUE(has(MONSTER_RIGHT_TURN_LEFT));
    EXPECT_TRUE(has(MONSTER_WALK_LEFT));
    // After the fall, waits for it to walk again before checking that it fell facing left.
    ASSERT_TRUE(stepUntil([&] { return m.state == MONSTER_WALK_LEFT || m.state == MONSTER_WALK_RIGHT; }, 600));
    EXPECT_TRUE(has(MONSTER_FALL_LEFT));
    EXPECT_EQ(m.y, 5 * CELL) << "it lands on the floor below";
}

TEST_F(LevelObjectsTest, MonsterCatchesPib) {
    addAnimationSets();
    GameWorld& w = play(addLevel({"................", "................", "################"},
                                 "object hero 10 0\nobject monster 3 0 right\n"));
    MonsterSprite& m = *w.monsters.sprites[0];
    // The monster walks right from column 3 toward Pib at column 10 until it catches him.
    ASSERT_TRUE(stepUntil([&] { return m.state == MONSTER_PIB_DEAD; }, 600));
    EXPECT_EQ(w.hero->state, PibSprite::STATE_DEAD_AIR);
    // Contact is where the monster's x + 6 lies left of Pib's x + 52.
    EXPECT_LT(m.x + 6, w.hero->x + 52);
    EXPECT_FALSE(w.rewindEnabled);
    const s32 x = m.x;
    // After catching him it stays in that state and does not move.
    driver->step(30);
    EXPECT_EQ(m.state, MONSTER_PIB_DEAD);
    EXPECT_EQ(m.x, x);
}

TEST_F(LevelObjectsTest, FrozenMonsterFallsGivingItsCellsBackAndRestsAgain) {
    addAnimationSets();
    GameWorld& w = play(addLevel({"................", "................", "................", "......####......",
                                  "................", "................", "................", "################"},
                                 "object hero 0 5\nobject monster 6 1 left\n"));
    MonsterSprite& m = *w.monsters.sprites[0];
    m.setState(MONSTER_FREEZE);
    driver->step(2);
    EXPECT_EQ(m.direction, -1);
    EXPECT_EQ(w.getCellAttribute(6, 1), 1);
    w.setCellAttribute(6, 3, 0); // the ledge under it goes
    w.setCellAttribute(7, 3, 0);
    driver->step(1);
    // direction 8 marks falling, and the cells it held go back to their earlier values.
    EXPECT_EQ(m.direction, 8) << "falling";
    EXPECT_EQ(w.getCellAttribute(6, 1), 0) << "its old cells read as before";
    ASSERT_TRUE(stepUntil([&] { return m.direction == -1; }, 120));
    // It falls 6 pixels an update and stops as soon as the cell under its bottom edge is solid.
    // After 22 updates y is 32 + 132 = 164 and its bottom is 228, which is inside the floor row 7
    // (224-255). After 21 updates the bottom was 222, still in row 6. It stops there without
    // snapping to a cell.
    EXPECT_EQ(m.y, CELL + 22 * 6) << "six pixels an update until the floor is under its feet";
    // At y 164 it covers rows 5 and 6, and those cells are marked.
    EXPECT_EQ(w.getCellAttribute(6, 5), 1);
    EXPECT_EQ(w.getCellAttribute(7, 6), 1);
}

TEST_F(LevelObjectsTest, FrozenMonsterFallingOutOfTheLevelRestsOnItsBottomEdge) {
    addAnimationSets();
    // With no floor, a frozen monster stops on the level's bottom edge, at rows 2-3 of a four-row
    // level, and marks those cells.
    GameWorld& w = play(addLevel({"................", "................", "................", "................"},
                                 "object hero 0 0\nobject monster 6 0 left\n"));
    MonsterSprite& m = *w.monsters.sprites[0];
    m.setState(MONSTER_FREEZE);
    ASSERT_TRUE(stepUntil([&] { return m.direction == -1; }, 120));
    EXPECT_EQ(m.y, 2 * CELL);
    EXPECT_EQ(w.getCellAttribute(7, 3), 1);
}

TEST_F(LevelObjectsTest, GhostFallsIntoADugTrapAndFillsIt) {
    addAnimationSets();
    // World 2. The dug trap lies at columns 7-8 of the floor row 2, and the monster walks right
    // along row 0.
    GameWorld& w = play(addLevel({"................", "................", "#######tt#######", "................",
                                  "################"},
                                 "object hero 0 0\nobject monster 3 0 right\n", 2));
    MonsterSprite& m = *w.monsters.sprites[0];
    // It falls in once its x matches the trap's columns exactly.
    ASSERT_TRUE(stepUntil([&] { return m.y > 0; }, 900));
    EXPECT_EQ(m.x, 7 * CELL);
    // Falling in fills the trap: its cells read open and the ground tile turns 96.
    EXPECT_EQ(w.getCellAttribute(7, 2), 0) << "the trap is filled";
    EXPECT_EQ(w.getCellAttribute(8, 2), 0);
    EXPECT_EQ(w.groundTileAt(7 * CELL, 2 * CELL), 96);
    // Then it sits in the pit at rows 2-3 with solid cells at columns 6 and 9, and turns stuck.
    ASSERT_TRUE(stepUntil([&] { return m.state == MONSTER_STUCK; }, 300)) << "walled in down in the pit";
    EXPECT_EQ(m.y, 2 * CELL);
}

TEST_F(LevelObjectsTest, WalledInMonsterIsStuckUntilAWallGoes) {
    addAnimationSets();
    // The monster at columns 6-7 is boxed in by walls at columns 5 and 8, on rows 1-2.
    GameWorld& w = play(addLevel({"................", ".....#..#.......", ".....#..#.......", "################"},
                                 "object hero 0 0\nobject monster 6 1 right\n"));
    MonsterSprite& m = *w.monsters.sprites[0];
    ASSERT_TRUE(stepUntil([&] { return m.state == MONSTER_STUCK; }, 120));
    driver->step(20);
    EXPECT_EQ(m.state, MONSTER_STUCK);
    EXPECT_EQ(m.x, 6 * CELL);
    // Opening the left wall ends the stuck state within one frame, with a turn to the left, and it
    // walks out.
    w.setCellAttribute(5, 1, 0);
    w.setCellAttribute(5, 2, 0);
    driver->step(1);
    EXPECT_EQ(m.state, MONSTER_FRONT_TURN_LEFT);
    ASSERT_TRUE(stepUntil([&] { return m.x < 5 * CELL; }, 300));
}

TEST_F(LevelObjectsTest, MonsterWithoutAnimationsStandsStill) {
    // Leaves out every animation set whose path contains "enemy_testlab". In world 5 the monster
    // then has no animations, and after sixty frames it is still the only monster, at row 1.
    addAnimationSets("enemy_testlab");
    GameWorld& w = play(addLevel({"................", "....#......#....", "....#......#....", "################"},
                                 "object hero 0 0\nobject monster 7 1 right\n"));
    driver->step(60);
    ASSERT_EQ(w.monsters.sprites.size(), 1u);
    EXPECT_EQ(w.monsters.sprites[0]->y, CELL);
}

TEST_F(LevelObjectsTest, SuckedMonsterIsSuckedInWhenTheShotReachesItOrWalksOnWhenItStops) {
    addAnimationSets();
    // Pulled from the right the monster is sucked in leftwards and the
    // sucker's count drops; pulled from the left its icon also shows it was used.
    const struct {
        const char* name;
        bool shotReaches, fromRight;
    } cases[] = {{"sucked in from the right", true, true},
                 {"sucked in from the left", true, false},
                 {"sucker stops", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string objects = std::string("item sucker 3\n") +
                                    (c.fromRight ? "object hero 1 1\nobject monster 8 1 left\n"
                                                 : "object hero 12 1\nobject monster 5 1 right\n");
        GameWorld& w = play(addLevel({"................", "................", "................", "################"},
                                     objects, 3));
        MonsterSprite& m = *w.monsters.sprites[0];
        ItemSprite* sucker = w.findItem(ITEM_SUCKER);
        ASSERT_TRUE(sucker);
        ASSERT_EQ(sucker->countBadge.getNumber(), 3);
        const s32 walking = c.fromRight ? MONSTER_WALK_LEFT : MONSTER_WALK_RIGHT;
        ASSERT_TRUE(stepUntil([&] { return m.state == walking; }, 120));
        // The sucker's icon must be still before the shot, so any later change to it comes from
        // the suck.
        ASSERT_FALSE(sucker->isMoving());
        // Snaps the monster to a cell before the suck starts.
        m.snapToGrid();
        if (c.fromRight)
            w.bullet->fire(3 * CELL, CELL, BulletSprite::DIRECTION_RIGHT);
        else
            w.bullet->fire(10 * CELL, CELL, BulletSprite::DIRECTION_LEFT);
        m.setState(c.fromRight ? MONSTER_SUCK_LEFT : MONSTER_SUCK_RIGHT);
        if (!c.shotReaches) {
            // Ending the shot at once sends the monster back to walking left within one frame.
            w.bullet->deactivate();
            driver->step(1);
            EXPECT_EQ(m.state, MONSTER_WALK_LEFT);
            continue;
        }
        const s32 suckedIn = c.fromRight ? MONSTER_SUCKED_IN_LEFT : MONSTER_SUCKED_IN_RIGHT;
        ASSERT_TRUE(stepUntil([&] { return m.state == suckedIn; }, 120));
        EXPECT_EQ(w.bullet->state, BulletSprite::STATE_INACTIVE);
        ASSERT_TRUE(stepUntil([&] { return w.monsters.sprites.empty(); }, 120));
        // The monster is gone and the sucker's count and badge drop from 3 to 2.
        EXPECT_EQ(sucker->count, 2) << "the sucker item pays for it";
        EXPECT_EQ(sucker->countBadge.getNumber(), 2) << "and its badge shows it";
        EXPECT_EQ(sucker->animationName == "item_active", !c.fromRight);
        // State 3 after pulling from the right, 2 after pulling from the left.
        EXPECT_EQ(w.hero->state, c.fromRight ? 3 : 2) << "Pib stands facing where he sucked";
    }
}

// ------------------------------------------------------------------ HUD buttons

class HudButtonTest : public LevelObjectsTest {
protected:
    void SetUp() override {
        LevelObjectsTest::SetUp();
        // A 64 by 64 sheet with two frames, light grey and dark grey, stored as the test button
        // image. The driver is made here because no level is played.
        tools::art::Sheet sheet;
        tools::art::Image image;
        std::string error;
        ASSERT_TRUE(tools::art::parse("sheet 64 64 2 1\ncell 0\n  rect 0 0 64 64 #808080\ncell 1\n"
                                      "  rect 0 0 64 64 #404040\n",
                                      sheet, error))
            << error;
        ASSERT_TRUE(tools::art::render(sheet, image, error)) << error;
        files->addFile("textures/hud/test_button.png", tools::art::encodePng(image));
        driver = std::make_unique<HeadlessDriver>(880, 660);
    }

    // One frame of the pointer at (x, y) with the click button held or not.
    s32 frame(HudButton& button, s32 x, s32 y, bool down) {
        // The button state is updated first, so update sees this frame's press or release.
        click.update(down);
        return button.update(qx::input::Pointer(qx::math::Point2(x, y)), click);
    }

    qx::input::Button click;
};

TEST_F(HudButtonTest, IsPlacedByItsKeysAndNotMadeFromBadOnes) {
    const pibwren::hud::HudButtonPtr button = HudButton::create("pib.hud.test");
    ASSERT_TRUE(button);
    // Right and bottom aligned, 64 wide, offsets -10 and -20: x = 880 - 64 - 10 = 806 and y = 660
    // - 64 - 20 = 576.
    EXPECT_EQ(button->x, 880 - 64 - 10);
    EXPECT_EQ(button->y, 660 - 64 - 20);
    // No button is made from a bad horizontal alignment, from a missing image, or from keys that
    // do not exist.
    for (const char* bad : {"pib.hud.sideways", "pib.hud.noimage", "pib.hud.none"})
        EXPECT_FALSE(HudButton::create(bad)) << bad;
}

TEST_F(HudButtonTest, AnswersClicksThatBeginAndEndOnIt) {
    const pibwren::hud::HudButtonPtr button = HudButton::create("pib.hud.test");
    ASSERT_TRUE(button);
    const s32 inX = button->x + 10, inY = button->y + 10, outX = 10, outY = 10;
    struct Step {
        s32 x, y;
        bool down;
        s32 event;
        // event is the return of one update: 0 nothing, 1 hover, 2 pressed, 3 click. frame is the
        // sheet frame shown, 1 while pressed over the button.
        s32 frame;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"hover, press, release", {{inX, inY, false, 1, 0}, {inX, inY, true, 2, 1}, {inX, inY, false, 3, 0}}},
        {"dragged off and released outside",
         {{inX, inY, true, 2, 1}, {outX, outY, true, 2, 0}, {outX, outY, false, 0, 0}}},
        {"dragged off and back", {{inX, inY, true, 2, 1}, {outX, outY, true, 2, 0}, {inX, inY, true, 2, 1},
                                  {inX, inY, false, 3, 0}}},
        {"pressed outside, released on it", {{outX, outY, true, 0, 0}, {inX, inY, true, 1, 0}, {inX, inY, false, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One frame outside with the button up resets the button between cases.
        frame(*button, outX, outY, false);
        for (const Step& s : c.steps) {
            // A press counts only if it starts on the button. Dragging off keeps it pressed but
            // shows frame 0, and releasing outside gives nothing. A press begun outside never
            // turns into a click.
            EXPECT_EQ(frame(*button, s.x, s.y, s.down), s.event);
            EXPECT_EQ(button->sheet.currentFrame, s.frame);
        }
    }

    // Hiding a held button cancels the press; a hidden button answers nothing.
    frame(*button, inX, inY, true);
    // Hiding while held clears the press. After that neither the held frame nor the release
    // reports anything.
    button->hide();
    EXPECT_EQ(frame(*button, inX, inY, true), 0);
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(frame(*button, inX, inY, false), 0);

    // A locked frame shows whatever the pointer does; one beyond the image is ignored.
    button->show();
    // Locked, the button keeps showing frame 1 with the pointer outside. A locked frame of 5, past
    // the sheet's two frames, is ignored and frame 0 shows.
    button->lockFrame();
    frame(*button, outX, outY, false);
    EXPECT_EQ(button->sheet.currentFrame, 1);
    button->unlockFrame();
    button->lockedFrame = 5;
    button->frameLocked = true;
    frame(*button, outX, outY, false);
    EXPECT_EQ(button->sheet.currentFrame, 0);
}

TEST_F(HudButtonTest, FadesInAndOutByItsStepUpToItsCap) {
    const pibwren::hud::HudButtonPtr button = HudButton::create("pib.hud.test");
    ASSERT_TRUE(button);
    // The alpha moves 100 per update toward the cap while visible and toward 0 while hidden. It
    // stops at the cap: after 100 and 200 the third step gives 255, not 300. Lowering the cap to
    // 150 pulls it straight down to 150. A cap of 300 acts as 255, and a cap of -5 gives 0.
    button->setFadeStep(100.0f);
    button->setAlphaImmediate(false);
    const struct {
        bool visible;
        f32 cap, alpha;
    } steps[] = {{true, 255, 100}, {true, 255, 200}, {true, 255, 255}, {true, 150, 150},
                 {false, 150, 50}, {false, 150, 0},  {true, 300, 100}, {true, -5, 0}};
    for (const auto& s : steps) {
        button->visible = s.visible;
        button->setMaxAlpha(s.cap);
        frame(*button, 0, 0, false);
        EXPECT_FLOAT_EQ(button->alpha, s.alpha);
    }
    button->setMaxAlpha(300.0f);
    EXPECT_FLOAT_EQ(button->maxAlpha, 255.0f);
    // Turning immediate alpha on jumps straight to the cap of 255.
    button->setAlphaImmediate(true);
    EXPECT_FLOAT_EQ(button->alpha, 255.0f);
}

// The shipped HUD at each window size the game allows (800 x 600 up to a
// render size of 1280 x 1024, between 4:3 and 16:9), in rewind mode with a
// full item bar: every element lies on the screen and none covers another.
// An icon takes its hit box, its selection frame and its count badge.
TEST_F(LevelObjectsTest, TheHudLeavesEveryElementClearAtEachWindowSize) {
    std::string hiveText, error;
    // Replaces the test config with the shipped one, encoded the same way.
    ASSERT_TRUE(tools::readFile(std::string(QX_SOURCE_DIR) + "/data/config/config.hive", hiveText));
    tools::hive::Hive hive;
    ASSERT_TRUE(tools::hive::parseText(hiveText, hive, error)) << error;
    files->addFile("config/config.bcfg", tools::hive::encode(hive));
    pibwren::utils::releaseConfigHive();
    addAnimationSets();
    for (const char* art : {"hud/return_to_pib", "hud/pause_button", "hud/rewind_rewind_button",
                            "hud/rewind_forward_button", "hud/rewind_cancel_button", "hud/rewind_accept_button",
                            "hud/eggcounter", "hud/items/item_selection", "hud/items/text_bg"})
        addShippedArt(art);
    const LevelID id = addLevel({"..........", "..........", "..........", "##########"},
                                "object hero 4 1\nitem bridgebuilder 2\nitem teleport 3\nitem bubzooka 4\n"
                                "item brickswitch 5\nitem cratecreator 6\nitem bubble 7\n",
                                4);
    driver = std::make_unique<HeadlessDriver>(880, 660);
    ASSERT_TRUE(driver->start(id));
    GameWorld& w = *driver->world;
    w.setState(GameWorld::STATE_PLAY);
    // Rewind mode shows the rewind buttons as well as the others, so all six can be checked at
    // once.
    w.enterRewindMode(false);
    ASSERT_EQ(w.state, GameWorld::STATE_REWIND);
    ASSERT_EQ(w.items.sprites.size(), 6u);

    struct Box {
        std::string name;
        s32 left, top, right, bottom; // right and bottom exclusive
    };
    // Widens a box to hold another rectangle.
    auto grow = [](Box& b, s32 l, s32 t, s32 r, s32 bt) {
        b.left = std::min(b.left, l);
        b.top = std::min(b.top, t);
        b.right = std::max(b.right, r);
        b.bottom = std::max(b.bottom, bt);
    };
    const struct {
        s32 width, height;
    } sizes[] = {{800, 600}, {880, 660}, {1066, 600}, {1024, 768}, {1280, 720}, {1280, 960}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        // For each size the back buffer is resized, and onScreenSizeChanged lays the HUD out
        // again.
        ASSERT_TRUE(driver->device().resizeBackBuffer(u32(size.width), u32(size.height)));
        w.onScreenSizeChanged();
        std::vector<Box> boxes;
        const std::pair<const char*, HudButton*> buttons[] = {
            {"return to Pib", w.returnToPibButton.get()}, {"pause", w.pauseButton.get()},
            {"rewind", w.rewindButton.get()},             {"forward", w.rewindForwardButton.get()},
            {"cancel", w.rewindCancelButton.get()},       {"accept", w.rewindAcceptButton.get()}};
        for (const auto& [name, button] : buttons) {
            ASSERT_TRUE(button) << name;
            boxes.push_back({name, button->x, button->y, button->x + button->sheet.frameWidth,
                             button->y + button->sheet.frameHeight});
        }
        const auto& counter = *w.eggCounter;
        const s32 cw = counter.drawingSheet().frameWidth, ch = counter.drawingSheet().frameHeight;
        ASSERT_GT(cw, 0);
        Box eggs{"egg counter", counter.screenX, counter.screenY, counter.screenX + cw, counter.screenY + ch};
        const s32 ex = counter.screenX + counter.badgeOffsetX, ey = counter.screenY + counter.badgeOffsetY;
        // The egg counter's badge is taken as 36 by 24 pixels, centred on its offset from the
        // counter.
        grow(eggs, ex - 18, ey - 12, ex + 18, ey + 12);
        boxes.push_back(eggs);
        for (const ItemSprite* item : w.items.sprites) {
            const s32 x = item->barX, y = item->barY, iw = item->frameWidth(), ih = item->frameHeight();
            ASSERT_GT(iw, 0);
            EXPECT_EQ(y, size.height - 80) << "laid out for this screen";
            // An icon's box is its hit box, 10 to the left, 11 to the right and 5 above and below.
            // It grows to hold the selection frame centred on the icon and the 36 by 24 count
            // badge.
            Box icon{"icon " + std::to_string(item->type), x - 10, y - 5, x + iw + 11, y + ih + 5};
            const s32 sw = item->selectionSheet.frameWidth, sh = item->selectionSheet.frameHeight;
            grow(icon, x + (iw - sw) / 2, y + (ih - sh) / 2, x + (iw - sw) / 2 + sw, y + (ih - sh) / 2 + sh);
            const s32 bx = x + item->counterOffsetX, by = y + item->counterOffsetY;
            grow(icon, bx - 18, by - 12, bx + 18, by + 12);
            boxes.push_back(icon);
        }
        // Every box must lie inside the screen, with right and bottom allowed to equal the size.
        // No two boxes may share a pixel.
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= size.width && a.bottom <= size.height) << a.name;
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& b = boxes[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << a.name << " and " << b.name;
            }
        }
    }
}

TEST_F(LevelObjectsTest, EggCounterFadesInFromHiddenAndBouncesWhenShown) {
    addAnimationSets();
    addShippedArt("hud/eggcounter");
    GameWorld& w = play(addLevel({"........", "........", "########"}, "object hero 0 0\nobject egg 4 0\n"));
    EggCounter& counter = *w.eggCounter;
    EXPECT_EQ(counter.phase, EggCounter::PHASE_SHOWN);
    // Fading out reaches hidden within 60 frames.
    counter.setPhase(EggCounter::PHASE_FADE_OUT);
    ASSERT_TRUE(stepUntil([&] { return counter.phase == EggCounter::PHASE_HIDDEN; }, 60));
    w.eggsLeft = 7;
    driver->step(1);
    EXPECT_EQ(counter.badge.getNumber(), 7) << "the badge follows while hidden";
    counter.setPhase(EggCounter::PHASE_FADE_IN);
    // The fade-in starts 32 pixels left of the resting place and slides to 0.
    EXPECT_EQ(counter.x, -32) << "the fade-in slides in to the resting place";
    ASSERT_TRUE(stepUntil([&] { return counter.phase == EggCounter::PHASE_SHOWN; }, 60));
    EXPECT_EQ(counter.x, 0);
    // A fade-in while already shown changes nothing.
    counter.setPhase(EggCounter::PHASE_FADE_IN);
    EXPECT_EQ(counter.phase, EggCounter::PHASE_SHOWN);
    EXPECT_EQ(counter.animationName, "eggcounter_idle");
    // The eggcounter keys are left and bottom aligned with offsets 8 and -8, and the counter is 64
    // tall, so screenY = 660 - 64 - 8 = 588.
    EXPECT_EQ(counter.screenX, 8);
    EXPECT_EQ(counter.screenY, 660 - 64 - 8);
}

// ------------------------------------------------------------------ sample levels

TEST_F(LevelObjectsTest, SampleLevelsPlaceTheirObjectsAndKeepThemInside) {
    addAnimationSets();
    const fs::path maps = fs::path(QX_SOURCE_DIR) / "data" / "maps";
    // The world of each sample level comes from the name of its folder.
    const std::map<std::string, s32> worlds = {{"ForestFalls", 1}, {"ForestFalls_snow", 1}, {"CreepyCastle", 2},
                                               {"SlimySewer", 3},  {"BubbleBarrage", 4},    {"TestLab", 5}};
    s32 levelsPlayed = 0, withMonsters = 0, withBricks = 0, withCrates = 0;
    for (const auto& entry : fs::recursive_directory_iterator(maps)) {
        // Cut-scenes have no eggs; their solutions play them.
        if (entry.path().extension() != ".level" || entry.path().parent_path().filename() == "cutscenes")
            continue;
        SCOPED_TRACE(entry.path().string());
        const auto world = worlds.find(entry.path().parent_path().filename().string());
        ASSERT_NE(world, worlds.end());
        std::string text, error;
        ASSERT_TRUE(tools::readFile(entry.path().string(), text));
        tools::level::LevelFile level;
        ASSERT_TRUE(tools::level::parseText(text, level, error)) << error;
        // Each sample is encoded under its own name, numbered through levels.
        const std::string name = "tests/sample" + std::to_string(++levels);
        files->addFile(name + ".piblevel", tools::level::encode(level));
        GameWorld& w = play(LevelID(world->second, 0, pibwren::levels::LEVEL_TEST, name));
        ++levelsPlayed;
        EXPECT_FALSE(w.eggs.sprites.empty());
        withMonsters += !w.monsters.sprites.empty();
        withBricks += !w.switchBricks.sprites.empty();
        for (const auto& brick : w.switchBricks.sprites)
            EXPECT_EQ(w.getCellAttribute(brick->x / CELL, brick->y / CELL), 1);
        // The level hands out the crate creator (item code 6 of the file).
        withCrates += std::any_of(level.items.begin(), level.items.end(), [](const auto& i) { return i.code == 6; });
        // After 300 frames, every monster must still lie inside the level.
        driver->step(300);
        for (const auto& monster : w.monsters.sprites) {
            EXPECT_GE(monster->x, 0);
            EXPECT_LE(monster->x + 64, w.levelWidthPx);
            EXPECT_LE(monster->y + 64, w.levelHeightPx);
        }
    }
    // The totals guard against a sample folder losing its levels or objects.
    EXPECT_GE(levelsPlayed, 5);
    EXPECT_GE(withMonsters, 3);
    EXPECT_GE(withBricks, 3);
    EXPECT_GE(withCrates, 3);
}

// ------------------------------------------------------------------ shipped effects

class LevelObjectEffectsTest : public LevelObjectsTest {
protected:
    void SetUp() override {
        LevelObjectsTest::SetUp();
        // The built effect files come from the build tree and keep their paths relative to its
        // data folder.
        const fs::path data = QX_BINARY_DIR "/data";
        for (const char* folder : {"fx/particles", "textures/fx"})
            for (const auto& entry : fs::recursive_directory_iterator(data / folder)) {
                if (!entry.is_regular_file())
                    continue;
                std::string bytes;
                ASSERT_TRUE(tools::readFile(entry.path().string(), bytes));
                // The generic form uses '/' in stored names on every platform.
                files->addFile(fs::relative(entry.path(), data).generic_string(), bytes);
            }
    }
};

// Each world must find by name the effects its objects start. Only world 1's monsters keep a
// freeze trigger and a splash trigger.
TEST_F(LevelObjectEffectsTest, EachWorldHasTheEffectsItsObjectsStart) {
    addAnimationSets();
    const struct {
        s32 world;
        std::vector<std::string> names;
    } cases[] = {
        {1, {"bridgebuilder", "freeze_hit_left", "freeze_hit_right", "grab_egg"}},
        {2, {"bridgebuilder", "grab_egg", "brick_switch", "trigger_trap"}},
        {3, {"bridgebuilder", "grab_egg", "brick_switch"}},
        {4, {"bridgebuilder", "freeze_hit_left", "freeze_hit_right", "grab_egg", "brick_switch"}},
        {5, {"bridgebuilder", "freeze_hit_left", "freeze_hit_right", "grab_egg", "brick_switch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        GameWorld& w = play(addLevel({"................", "................", "................", "################"},
                                     "object hero 0 0\nobject monster 8 1 left\n", c.world));
        for (const std::string& name : c.names)
            EXPECT_NE(w.findLevelTrigger(name), nullptr) << name;
        const MonsterSprite& monster = *w.monsters.sprites[0];
        EXPECT_EQ(monster.frozenTrigger != nullptr, c.world == 1);
        EXPECT_EQ(monster.splashTrigger != nullptr, c.world == 1);
    }
}

// The level's effects that the game starts by file name, loaded as the game loads them. Each
// must make every emitter of its file (its texture is there), draw where the game puts it (screen
// effects, placed at the screen's centre, in the HUD's groups 5 and 6; the others, placed in level
// space, in the level's groups 1 to 4), and either finish by itself or, when the game keeps it
// running until it stops it (a dug trap, the waiting snow spot, the waterfalls), run until stopped
// and then fade within two seconds.
TEST_F(LevelObjectEffectsTest, TheEffectsTheGameStartsByFileLoadAndRunAsItUsesThem) {
    namespace particles = qx::engine::particles;
    addAnimationSets();
    play(addLevel({"........", "........", "########"}, "object hero 0 0\n"));
    enum Use { SCREEN_ONCE, LEVEL_ONCE, LEVEL_UNTIL_STOPPED };
    struct Case {
        std::string name;
        Use use;
        // The scale the game uses when it creates this effect: 1.0 or PLAY_SCALE.
        f32 scale; // as the game creates it
    };
    // The play scale as a float, about 4/3.
    constexpr f32 PLAY_SCALE = 1.3333334f;
    std::vector<Case> cases = {
        {"effects/level_start", SCREEN_ONCE, 1.0f},
        {"effects/level_end", SCREEN_ONCE, 1.0f},
        {"effects/level_end_zoom", SCREEN_ONCE, 1.0f},
        {"effects/rewind_flash", LEVEL_ONCE, PLAY_SCALE},
        {"effects/creepycastle/set_trap", LEVEL_ONCE, PLAY_SCALE},
        {"effects/creepycastle/ghost_trap", LEVEL_UNTIL_STOPPED, 1.0f},
        {"effects/snow_spot_spawn", LEVEL_ONCE, PLAY_SCALE},
        {"effects/snow_spot_idle", LEVEL_UNTIL_STOPPED, PLAY_SCALE},
        {"effects/forestfalls/waterfall_left", LEVEL_UNTIL_STOPPED, PLAY_SCALE},
        {"effects/forestfalls/waterfall_right", LEVEL_UNTIL_STOPPED, PLAY_SCALE},
    };
    // One per count of sun spots and of snow spots found, up to every level with such a spot.
    const pibwren::progress::ProgressStore* store = pibwren::progress::getProgressStore();
    ASSERT_NE(store, nullptr);
    // Adds one found-spot effect for each count from 1 up to the number of sun spots and of snow
    // spots the progress store knows. firstFound keeps where each run starts in cases.
    const std::pair<std::string, size_t> countedSpots[] = {{"effects/found_sun_spot_", store->sunSpots.size()},
                                                           {"effects/found_snow_spot_", store->snowSpots.size()}};
    std::vector<size_t> firstFound;
    for (const auto& [prefix, spots] : countedSpots) {
        ASSERT_GT(spots, 0u) << prefix;
        firstFound.push_back(cases.size());
        for (size_t n = 1; n <= spots; ++n)
            cases.push_back({prefix + std::to_string(n), LEVEL_ONCE, PLAY_SCALE});
    }

    particles::ParticleManager* manager = particles::ParticleManager::getInstance();
    ASSERT_NE(manager, nullptr);
    std::vector<particles::ParticleTrigger*> triggers;
    for (const auto& [name, use, scale] : cases) {
        SCOPED_TRACE(name);
        const std::string file = "fx/particles/" + name + ".trigger";
        particles::TriggerData data;
        // The binary trigger file is read separately to learn how many emitter settings it holds.
        ASSERT_TRUE(particles::readTriggerBinaryFile(file, qx::fs::DATA_FILE_SYSTEM, data));
        particles::ParticleTrigger* trigger =
            manager->createTrigger(pibwren::utils::getDataRoot() + file, nullptr, scale, ~0u, -1);
        ASSERT_NE(trigger, nullptr);
        // The live trigger must have made one emitter per setting, which fails when an emitter's
        // texture is missing.
        ASSERT_EQ(trigger->getEmitters().size(), data.settings.size());
        for (const particles::ParticleEmitter* emitter : trigger->getEmitters()) {
            const s32 group = emitter->getRenderGroup();
            // Screen effects draw in the HUD's groups 5 and 6; all others draw in the level's
            // groups 1 to 4.
            EXPECT_TRUE(use == SCREEN_ONCE ? group == 5 || group == 6 : group >= 1 && group <= 4) << group;
        }
        trigger->trigger(particles::TriggerType_Start);
        triggers.push_back(trigger);
    }
    // One frame gives each effect its first particles.
    driver->step(1);
    // A found sun or snow spot shows its own count, cell n - 1 of its sheet,
    // drawn over the effect's sparks: its last emitter, in the level's top group.
    for (size_t kind = 0; kind < firstFound.size(); ++kind)
        for (size_t n = 1; n <= countedSpots[kind].second; ++n) {
            SCOPED_TRACE(countedSpots[kind].first + std::to_string(n));
            // The n-th effect of a kind is found at firstFound + n - 1.
            const particles::ParticleTrigger* found = triggers[firstFound[kind] + n - 1];
            const auto& emitters = found->getEmitters();
            const auto badge = std::find_if(emitters.begin(), emitters.end(), [](const particles::ParticleEmitter* e) {
                return e->getSettings().animated;
            });
            ASSERT_NE(badge, emitters.end());
            // The animated emitter must be the last one and draw in group 4. Its first particle
            // shows frame n - 1, so "found 3" shows cell 2.
            EXPECT_EQ(badge, emitters.end() - 1);
            EXPECT_EQ((*badge)->getRenderGroup(), 4);
            ASSERT_GT((*badge)->getParticleCount(), 0);
            EXPECT_EQ((*badge)->getParticle(0).frame, s32(n) - 1);
        }
    // A third of a second on, every part of it is still seen around the spot.
    driver->step(20);
    for (size_t kind = 0; kind < firstFound.size(); ++kind)
        for (size_t n = 1; n <= countedSpots[kind].second; ++n) {
            SCOPED_TRACE(countedSpots[kind].first + std::to_string(n));
            for (const particles::ParticleEmitter* emitter : triggers[firstFound[kind] + n - 1]->getEmitters()) {
                EXPECT_GT(emitter->getParticleCount(), 0);
                f32 farthest = 0.0f;
                for (s32 i = 0; i < emitter->getParticleCount(); ++i) {
                    const qx::math::Vector3 away = emitter->getParticle(i).position - emitter->getOrigin();
                    farthest = std::max(farthest, std::hypot(away.x, away.y));
                }
                // Each emitter's particles must keep within 160 pixels of its origin.
                EXPECT_LT(farthest, 160.0f);
            }
        }

    // Ten seconds of frames, more than a one-shot effect may take.
    driver->step(600);
    auto liveParticles = [](const particles::ParticleTrigger* t) {
        s32 live = 0;
        for (const particles::ParticleEmitter* emitter : t->getEmitters())
            live += emitter->getParticleCount();
        return live;
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].use == LEVEL_UNTIL_STOPPED) {
            // Effects kept running are still active with particles, and only then are stopped.
            EXPECT_TRUE(triggers[i]->isActive());
            EXPECT_GT(liveParticles(triggers[i]), 0);
            triggers[i]->trigger(particles::TriggerType_Stop);
        } else {
            EXPECT_FALSE(triggers[i]->isActive()) << "still running after ten seconds";
        }
    }
    // Two seconds after the stop, every effect has ended.
    driver->step(120);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(triggers[i]->isActive()) << cases[i].name;
}

} // namespace
