// Pib on small levels played through the headless driver with his shipped
// animation set: moves, turns, the idle picker, deaths, the level end, the
// item states, and a set without animations.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "pibwren/game/HeadlessDriver.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/sprites/PibSprite.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/anim/AnimFile.h"
#include "tools/formats/HiveFormat.h"
#include "tests/support/TestLevels.h"
#include "tools/level/LevelFile.h"

using namespace pibwren::game;
using pibwren::levels::LevelID;
using pibwren::sprites::ItemSprite;
using pibwren::sprites::PibSprite;

namespace {

using Held = HeadlessDriver::Held;

// Config for the game, written into a memory hive file: a short start zoom, rewind values, and a
// long dizzy window with 3 switches as the limit the turning test reaches.
const char* const CONFIG = "integer pib.game.fade_speed = 16\n"
                           "real pib.game.interpolation_speed = 0.5\n"
                           "real pib.game.eggcam.interpolation_speed = 0.5\n"
                           "real pib.game.level_start_zoom.distance = 1.5\n"
                           "real pib.game.level_start_zoom.duration = 0.1\n"
                           "real pib.game.rewind_mode.autosave_timeout = 100\n"
                           "integer pib.game.rewind_mode.max_saveslots = 3\n"
                           "integer pib.pib.dizzy.timeout = 100000\n"
                           "integer pib.pib.dizzy.switches = 3\n"
                           "integer pib.pib.dizzy.safe_area = 64\n";

// PibSprite reads time through setClock. This clock never advances, since no test changes gNow.
u64 gNow = 1000;
u64 testClock() { return gNow; }

// Reads a shipped data file from the source tree; a file that cannot be opened gives an empty
// string.
std::string readSource(const std::string& rel) {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/data/" + rel, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PibSpriteTest : public ::testing::Test {
protected:
    // Paths are set up before getAnimDataPath is used. The config is written and the held hive
    // released, so the next read sees it. Pib's shipped text set is encoded once and stored under
    // both the basic and the goggles name.
    void SetUp() override {
        pibwren::utils::initPaths();
        files = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        tools::hive::Hive hive;
        std::string error;
        ASSERT_TRUE(tools::hive::parseText(CONFIG, hive, error)) << error;
        files->addFile("config/config.bcfg", tools::hive::encode(hive));
        pibwren::utils::releaseConfigHive();
        tools::anim::AnimFile set;
        ASSERT_TRUE(tools::anim::parseText(readSource("animdata/sprites/pibwren/pibwren_basic.animset"), set, error))
            << error;
        for (const char* name : {"basic", "basic_goggles"})
            files->addFile(pibwren::utils::getAnimDataPath() + "sprites/pibwren/pibwren_" + name + ".anim",
                           tools::anim::encode(set));
        PibSprite::setClock(testClock);
    }
    void TearDown() override {
        // The driver goes before the clock is removed, so no step runs without it.
        driver.reset();
        PibSprite::setClock(nullptr);
        pibwren::utils::releaseConfigHive();
    }

    // A level from attribute rows ('.' open, '#' solid, 'H' ladder, '^' hazard), Pib's
    // top-left cell, and an egg in the top-left corner so that the level is not over.
    LevelID addLevel(const std::vector<std::string>& rows, s32 hx, s32 hy, s32 world = 5,
                     const std::string& extra = "") {
        // Five rows of eight give "size 8 5". The legend maps '.', '#', 'H' and '^' to attribute
        // values 0 to 3, and extra text goes in before the attribute rows.
        std::string text = "piblevel\nsize " + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) +
                           "\nobject hero " + std::to_string(hx) + " " + std::to_string(hy) +
                           "\nobject egg 0 0\n" + extra + "attributes\nlegend . 0 # 1 H 2 ^ 3\n";
        for (const std::string& row : rows)
            text += row + "\n";
        return qx::test::addTextLevel(*files, text, levels, world);
    }

    // Starts the level, plays through the start and lets Pib appear and land.
    PibSprite& play(const LevelID& id) {
        driver.reset();
        // A new 880 by 660 driver for each play, so nothing of the last level remains.
        driver = std::make_unique<HeadlessDriver>(880, 660);
        EXPECT_TRUE(driver->start(id));
        driver->world->eggs.destroyAll(); // the egg only keeps the level going: Pib never takes it
        // The egg cam begins on its own; one click skips it into play.
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_EGG_CAM, 200));
        driver->tap(&Held::click);
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_PLAY, 200));
        PibSprite& pib = *driver->world->hero;
        // Up to 300 frames for Pib to appear, fall and land.
        stepUntil([&] { return pib.state == PibSprite::STATE_STAND_FRONT; }, 300);
        return pib;
    }

    // The level's item of that kind (the bar lists each kind of the world) with the count.
    ItemSprite& give(s32 type, s32 count) {
        GameWorld& w = *driver->world;
        // The bar lists only the kinds already in the world, so a missing kind is added first,
        // available with count 0, before setCount gives it the count.
        if (!w.findItem(type))
            w.items.add(ItemSprite::create(type, 0, 1, ItemSprite::AVAILABLE));
        ItemSprite& item = *w.findItem(type);
        item.setCount(count);
        return item;
    }

    template <typename Done>
    bool stepUntil(Done done, s32 maxFrames) {
        // Checks before each step and once more at the end. It returns true at once if the
        // condition already holds, and false only after maxFrames steps without it.
        for (s32 i = 0; i < maxFrames && !done(); ++i)
            driver->step(1);
        return done();
    }

    // Holds the button until the condition holds (at most maxFrames), then releases it.
    template <typename Done>
    bool holdUntil(bool Held::*button, Done done, s32 maxFrames = 400) {
        driver->held.*button = true;
        const bool reached = stepUntil(done, maxFrames);
        driver->held.*button = false;
        return reached;
    }

    std::shared_ptr<qx::fs::MemoryFileSystem> files;
    std::unique_ptr<HeadlessDriver> driver;
    s32 levels = 0;
};

// Levels use 32-pixel cells. Pib's x and y are the pixels of his top-left cell, and he stands two
// rows tall, so on a floor at row 4 his y is 2 * CELL.
constexpr s32 CELL = 32;

TEST_F(PibSpriteTest, AppearsFallsAndLandsFacingFront) {
    PibSprite& pib = play(addLevel({"........",
                                    "........",
                                    "........",
                                    "........",
                                    "########"},
                                   2, 0));
    EXPECT_EQ(pib.state, PibSprite::STATE_STAND_FRONT);
    EXPECT_EQ(pib.x, 2 * CELL);
    EXPECT_EQ(pib.y, 2 * CELL) << "fell two cells onto the floor";
}

// Each move: hold a direction until Pib reaches a state, release, let him
// settle; his cell and state at the end.
TEST_F(PibSpriteTest, MovesEndInTheirCellAndState) {
    // untilState values such as 30, 26 and 28 are raw state numbers. Walking right from column 1
    // is held until x / CELL is 4. Jumping down the step from row 1 lands on the floor at row 4
    // with his top at row 2. With two more open rows below the step, he ends at row 4.
    const struct Case {
        const char* name;
        std::vector<std::string> rows;
        s32 hx, hy;
        bool Held::*button;
        bool run;
        s32 untilState; // held until Pib enters this state (-1: until his cell column is untilColumn)
        s32 untilColumn;
        s32 column, row, state;
    } cases[] = {
        {"walk right three cells", {"#.........#", "#.........#", "#.........#", "###########"}, 1, 1,
         &Held::right, false, -1, 4, 4, 1, PibSprite::STATE_STAND_RIGHT},
        {"walk left into a wall", {"..........", "#.........", "#.........", "##########"}, 6, 1, &Held::left,
         false, PibSprite::STATE_STAND_LEFT, 0, 1, 1, PibSprite::STATE_STAND_LEFT},
        {"climb a ladder to its top", {"..........", "..........", "...HH.....", "...HH.....", "...HH.....",
                                       "...HH.....", "##########"},
         3, 4, &Held::up, false, PibSprite::STATE_STAND_BACK, 0, 3, 0, PibSprite::STATE_STAND_BACK},
        {"climb down a ladder", {"..........", "..........", "...HH.....", "...HH.....", "...HH.....",
                                 "###HH#####", "##########"},
         3, 0, &Held::down, false, PibSprite::STATE_STAND_BACK, 0, 3, 4, PibSprite::STATE_STAND_BACK},
        {"jump a one-cell gap walking", {"..........", "..........", "..........", "#####.####"}, 1, 1,
         &Held::right, false, 30, 0, 6, 1, PibSprite::STATE_STAND_RIGHT},
        {"run over a one-cell gap", {"..........", "..........", "..........", "#####.####"}, 1, 1,
         &Held::right, true, -1, 7, 7, 1, PibSprite::STATE_STAND_RIGHT},
        {"jump down a step", {"..........", "..........", "..........", "#####.....", "##########"}, 1, 1,
         &Held::right, false, 26, 0, 5, 2, PibSprite::STATE_STAND_RIGHT},
        {"jump up a step", {"..........", "..........", "..........", ".....#####", "##########"}, 1, 2,
         &Held::right, false, 28, 0, 4, 1, PibSprite::STATE_STAND_RIGHT},
        {"jump down and fall two more rows", {"..........", "..........", "..........", "#####.....",
                                              "..........", "..........", "##########"},
         1, 1, &Held::right, false, 26, 0, 5, 4, PibSprite::STATE_STAND_RIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PibSprite& pib = play(addLevel(c.rows, c.hx, c.hy));
        ASSERT_EQ(pib.state, PibSprite::STATE_STAND_FRONT);
        // strong is held only for the run case.
        driver->held.strong = c.run;
        if (c.untilState >= 0)
            EXPECT_TRUE(holdUntil(c.button, [&] { return pib.state == c.untilState; }));
        else
            EXPECT_TRUE(holdUntil(c.button, [&] { return pib.x / CELL == c.untilColumn; }));
        driver->held.strong = false;
        // 150 frames with nothing held let him finish the move and settle before his cell and
        // state are checked.
        driver->step(150);
        EXPECT_EQ(pib.x, c.column * CELL);
        EXPECT_EQ(pib.y, c.row * CELL);
        EXPECT_EQ(pib.state, c.state);
    }
}

// Each case plays the same level afresh. One frame with a side held starts the turn (11 left, 14
// right), then he stands facing that side.
TEST_F(PibSpriteTest, TurnsTowardTheHeldSide) {
    const LevelID id = addLevel({"..........", "..........", "..........", "##########"}, 4, 1);
    const struct {
        bool Held::*button;
        s32 turn, stand, facing;
    } cases[] = {
        {&Held::left, 11, PibSprite::STATE_STAND_LEFT, PibSprite::FACING_LEFT},
        {&Held::right, 14, PibSprite::STATE_STAND_RIGHT, PibSprite::FACING_RIGHT},
    };
    for (const auto& c : cases) {
        PibSprite& pib = play(id);
        driver->held.*c.button = true;
        driver->step(1);
        EXPECT_EQ(pib.state, c.turn);
        driver->held.*c.button = false;
        EXPECT_TRUE(stepUntil([&] { return pib.state == c.stand; }, 60));
        EXPECT_EQ(pib.facing, c.facing);
        EXPECT_EQ(pib.x, 4 * CELL) << "a turn does not move him";
    }
}

TEST_F(PibSpriteTest, WalkerToldToGoBackTurnsStraightIntoAWalk) {
    PibSprite& pib = play(addLevel({"#........#", "#........#", "#........#", "##########"}, 2, 1));
    EXPECT_TRUE(holdUntil(&Held::right, [&] { return pib.state == PibSprite::STATE_WALK_RIGHT && pib.x % CELL == 8; }));
    // Reversed 8 pixels into a cell, off the grid.
    driver->held.left = true;
    driver->step(1);
    EXPECT_EQ(pib.state, 13) << "the right-left turn, without stopping first";
    EXPECT_TRUE(pib.snapPending) << "turned off the grid";
    EXPECT_TRUE(stepUntil([&] { return pib.state != 13; }, 60));
    EXPECT_EQ(pib.state, PibSprite::STATE_WALK_LEFT);
    EXPECT_TRUE(pib.turnedIntoRun);
    EXPECT_TRUE(stepUntil([&] { return !pib.snapPending; }, 20)) << "snapped once he walked into the next column";
    driver->held.left = false;
    // Released, he stops on a cell edge within 60 frames: x % CELL is 0.
    driver->step(60);
    EXPECT_EQ(pib.x % CELL, 0);
    EXPECT_EQ(pib.state, PibSprite::STATE_STAND_LEFT);
}

// 0 and 199 both pick idle01 and 200 starts idle02, so draws map to names through ranges of the
// weights added up. 950 maps to idle01 again, so one name can own more than one range. 1199 still
// gives idle12.
TEST_F(PibSpriteTest, IdlePickerWeights) {
    const struct {
        u32 draw;
        const char* name;
    } cases[] = {{0, "pib_idle01"},    {199, "pib_idle01"},  {200, "pib_idle02"}, {599, "pib_idle03"},
                 {799, "pib_idle04"},  {849, "pib_idle05"},  {899, "pib_idle06"}, {949, "pib_idle07"},
                 {950, "pib_idle01"},  {1099, "pib_idle09"}, {1149, "pib_idle10"}, {1174, "pib_idle11"},
                 {1175, "pib_idle12"}, {1199, "pib_idle12"}};
    for (const auto& c : cases)
        EXPECT_STREQ(PibSprite::idleAnimationFor(c.draw), c.name) << c.draw;
}

TEST_F(PibSpriteTest, IdlesAfterTheTimeoutAndAnyInputEndsIt) {
    PibSprite& pib = play(addLevel({"#........#", "#........#", "#........#", "##########"}, 4, 1));
    holdUntil(&Held::right, [&] { return pib.state == PibSprite::STATE_WALK_RIGHT; });
    driver->step(30);
    ASSERT_EQ(pib.state, PibSprite::STATE_STAND_RIGHT);
    // After IDLE_TIMEOUT - 40 more frames he is still standing; the turn to the front and the idle
    // come within the next 60.
    driver->step(PibSprite::IDLE_TIMEOUT - 40);
    EXPECT_EQ(pib.state, PibSprite::STATE_STAND_RIGHT);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_IDLE; }, 60))
        << "turned to the front, then stand front took the idle";
    // rfind from position 0 checks that the name starts with "pib_idle".
    EXPECT_EQ(pib.animationName.rfind("pib_idle", 0), 0u);
    driver->held.use = true;
    driver->step(1);
    driver->held.use = false;
    EXPECT_NE(pib.state, PibSprite::STATE_IDLE) << "a held item key interrupts the idle";
}

// Each case runs the start sequence itself instead of play(), which waits for him to stand; here
// he dies falling or moving. The world-2 hazard counts achievement 12, and the world-5 cases count
// none.
TEST_F(PibSpriteTest, HazardsKill) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        s32 hx, hy, world;
        bool Held::*button;
        std::vector<s32> achievements;
    } cases[] = {
        {"falling into lava in the castle", {"..........", "..........", "..........", "..........", "^^^^^^^^^^"},
         2, 0, 2, nullptr, {12}},
        {"falling onto spikes in the lab", {"..........", "..........", "..........", "..........", "^^^^^^^^^^"},
         2, 0, 5, nullptr, {}},
        {"jumping down into spikes", {"..........", "..........", "..........", "####......", "....^^^^^^",
                                      "##########"},
         1, 1, 5, &Held::right, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(880, 660);
        ASSERT_TRUE(driver->start(addLevel(c.rows, c.hx, c.hy, c.world)));
        driver->world->eggs.destroyAll(); // as in play: an egg beside his start would end the level first
        driver->stepUntilState(GameWorld::STATE_EGG_CAM, 200);
        driver->tap(&Held::click);
        driver->stepUntilState(GameWorld::STATE_PLAY, 200);
        PibSprite& pib = *driver->world->hero;
        if (c.button)
            driver->held.*c.button = true;
        EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_DEAD_AIR; }, 400));
        // An empty Held releases every button.
        driver->held = {};
        EXPECT_EQ(driver->achievements, c.achievements);
        EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_GAME_OVER, 200)) << "the dead air ends in game over";
    }
}

TEST_F(PibSpriteTest, TakingTheLastEggEndsTheLevel) {
    PibSprite& pib = play(addLevel({"..........", "..........", "..........", "##########"}, 4, 1));
    holdUntil(&Held::right, [&] { return pib.state == PibSprite::STATE_WALK_RIGHT; });
    // With no eggs left the level is over on the next step. The walker turns to the front (state
    // 21), plays level complete, and the world fades out and quits.
    driver->world->eggsLeft = 0;
    driver->step(1);
    EXPECT_EQ(pib.state, 21) << "a walker turns to the front";
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_LEVEL_COMPLETE; }, 60));
    EXPECT_TRUE(driver->stepUntilState(GameWorld::STATE_END_FADE, 400));
    driver->step(200);
    EXPECT_EQ(driver->flowStates, std::vector<s32>{GameWorld::EXIT_QUIT}) << "a test level quits when it is done";
}

// Pib starts at column 3 between walls in columns 2 and 5 on rows 1 and 2. With no bubble he is
// trapped and an achievement is counted. With one bubble, given before play so it is in the bar,
// he is not trapped and none is counted.
TEST_F(PibSpriteTest, WallsOnBothSidesTrapHimUnlessAnItemCanFreeHim) {
    const std::vector<std::string> rows = {"........", "..#..#..", "..#..#..", "########"};
    for (const s32 bubbles : {0, 1}) {
        SCOPED_TRACE(bubbles);
        driver.reset();
        driver = std::make_unique<HeadlessDriver>(880, 660);
        ASSERT_TRUE(driver->start(addLevel(rows, 3, 0)));
        if (bubbles)
            give(PibSprite::ITEM_BUBBLE, bubbles);
        driver->stepUntilState(GameWorld::STATE_EGG_CAM, 200);
        driver->tap(&Held::click);
        driver->stepUntilState(GameWorld::STATE_PLAY, 200);
        driver->step(120);
        PibSprite& pib = *driver->world->hero;
        EXPECT_EQ(pib.state == PibSprite::STATE_TRAPPED, bubbles == 0);
        EXPECT_EQ(driver->achievements.empty(), bubbles != 0);
    }
}

TEST_F(PibSpriteTest, ThreeQuickTurnsMakeHimDizzy) {
    PibSprite& pib = play(addLevel({"#........#", "#........#", "#........#", "##########"}, 4, 1));
    // Each tap, with 40 frames after it, changes the side he faces. The third tap (right, left,
    // right) makes him dizzy, counts achievement 21, sets dizzyDeadline back to 0, and he ends
    // standing left.
    for (bool Held::*button : {&Held::right, &Held::left}) {
        driver->tap(button);
        driver->step(40);
        EXPECT_TRUE(pib.isStanding());
    }
    EXPECT_TRUE(driver->achievements.empty()) << "two changes of side are below the limit";
    driver->tap(&Held::right);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_DIZZY; }, 60));
    EXPECT_EQ(driver->achievements, std::vector<s32>{21});
    EXPECT_EQ(pib.dizzyDeadline, 0u) << "the count starts again";
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_LEFT; }, 200))
        << "dizzy, then back to the side he last stood on";
}

TEST_F(PibSpriteTest, RewindBlockRestoresAWalkInProgress) {
    // One SavePoint is written and then read back: begin(MODE_WRITE) before saveState,
    // begin(MODE_READ) before loadState. In between he walks left and the saved fields are
    // overwritten, so every expected value can only come from the save.
    PibSprite& pib = play(addLevel({"#........#", "#........#", "#........#", "##########"}, 2, 1));
    holdUntil(&Held::right, [&] { return pib.state == PibSprite::STATE_WALK_RIGHT && pib.x % CELL == 10; });
    // A queued state, 39, and a pending snap are saved to check that they come back.
    pib.queuedState = 39;
    pib.snapPending = true;
    auto point = std::make_shared<pibwren::progress::SavePoint>();
    point->begin(pibwren::progress::SavePoint::MODE_WRITE);
    pib.saveState(point);
    const s32 x = pib.x, frame = pib.frameIndex;

    driver->held.left = true;
    driver->step(40);
    driver->held.left = false;
    pib.queuedState = -1;
    pib.snapPending = false;
    pib.facing = PibSprite::FACING_NONE;
    point->begin(pibwren::progress::SavePoint::MODE_READ);
    pib.loadState(point);
    EXPECT_EQ(pib.state, PibSprite::STATE_WALK_RIGHT);
    EXPECT_EQ(pib.animationName, "pib_walkright");
    EXPECT_EQ(pib.x, x);
    EXPECT_EQ(pib.frameIndex, frame);
    EXPECT_EQ(pib.queuedState, 39);
    EXPECT_TRUE(pib.snapPending);
    EXPECT_EQ(pib.facing, PibSprite::FACING_RIGHT);
}

// ---- item states

TEST_F(PibSpriteTest, CrateStateBuildsTheCrateBesideHim) {
    PibSprite& pib = play(addLevel({"..........", "..........", "..........", "##########"}, 2, 1));
    auto& crate = *driver->world->placeableCrate;
    // The crate is made inactive first, so setState(39) has to place and show it two cells right
    // of Pib at his height.
    crate.state = pibwren::sprites::CrateSprite::STATE_INACTIVE;
    pib.setState(39);
    EXPECT_EQ(crate.x, pib.x + 2 * CELL);
    EXPECT_EQ(crate.y, pib.y);
    EXPECT_TRUE(crate.visible);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_RIGHT; }, 60));
}

TEST_F(PibSpriteTest, GhostTrapMarksTheSolidCellsBelow) {
    PibSprite& pib = play(addLevel({"........", "........", "..#.....", "########"}, 2, 0, 2));
    // In world 2, state 50 ORs 8 into the solid cells of his two columns in rows 2 and 3. It
    // leaves open cells and the cells beside them as they were.
    pib.setState(50);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_FRONT; }, 120));
    GameWorld& w = *driver->world;
    EXPECT_EQ(w.getAttribute(2 * CELL, 2 * CELL), 1 | 8);
    EXPECT_EQ(w.getAttribute(3 * CELL, 2 * CELL), 0) << "an open cell stays open";
    EXPECT_EQ(w.getAttribute(2 * CELL, 3 * CELL), 1 | 8);
    EXPECT_EQ(w.getAttribute(3 * CELL, 3 * CELL), 1 | 8);
    EXPECT_EQ(w.getAttribute(4 * CELL, 3 * CELL), 1) << "beside the block nothing is dug";
}

TEST_F(PibSpriteTest, TeleportCarriesHimFourCellsAndCostsOne) {
    PibSprite& pib = play(addLevel({"............", "............", "............", "############"}, 1, 1));
    GameWorld& w = *driver->world;
    // Pib is at column 1, so four cells left lies outside and that ghost shows the refusal. Held
    // right, state 45 puts the target four cells on, and confirming carries him to column 5 for
    // one teleport.
    ItemSprite& teleport = give(PibSprite::ITEM_TELEPORT, 1);
    pib.setState(42);
    EXPECT_TRUE(w.ghostSprites[2]->visible);
    EXPECT_EQ(w.ghostSprites[2]->animationName, "pib_teleportghost");
    EXPECT_EQ(w.ghostSprites[4]->animationName, "pib_teleportghost_nocando") << "the left target is outside";
    EXPECT_TRUE(stepUntil([&] { return pib.state == 43; }, 60));
    driver->held.right = true;
    driver->step(1);
    EXPECT_EQ(pib.state, 45);
    EXPECT_EQ(w.ghostSprites[0]->x, pib.x + 4 * CELL);
    driver->held.right = false;
    driver->tap(&Held::confirm);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_FRONT; }, 200));
    EXPECT_EQ(pib.x, 5 * CELL);
    EXPECT_EQ(pib.y, 1 * CELL);
    EXPECT_EQ(teleport.count, 0);
    EXPECT_FALSE(w.ghostSprites[0]->visible);
}

TEST_F(PibSpriteTest, TeleportTargetMustLieWhollyInsideTheLevel) {
    PibSprite& pib = play(addLevel({"........", "........", "........", "####.#..", "########"}, 1, 1));
    const struct {
        s32 x, y;
        bool free;
    } cases[] = {
        {0, 0, true},
        {6 * CELL, 0, true},
        {7 * CELL, 0, false},  // its right column lies past the edge
        {-CELL, 0, false},
        {0, 4 * CELL, false},  // its lower row lies below the level
        {3 * CELL, 2 * CELL, false}, // a solid cell in the block
        {4 * CELL, 2 * CELL, false},
    };
    // The block is two cells wide and two tall with its top-left at (x, y), in an 8 by 5 level. (4
    // * CELL, 2 * CELL) covers columns 4 and 5 of rows 2 and 3, and the '#' at column 5 of row 3
    // makes it not free although column 4 there is open.
    for (const auto& c : cases)
        EXPECT_EQ(pib.isBlockFree(c.x, c.y), c.free) << c.x << "," << c.y;
}

TEST_F(PibSpriteTest, TeleportIntoLavaKillsAfterTheBeamIn) {
    PibSprite& pib = play(addLevel({"............", "............", "............", "##.......^^^", "############"},
                                   1, 1, 2));
    GameWorld& w = *driver->world;
    ItemSprite& teleport = give(PibSprite::ITEM_TELEPORT, ItemSprite::UNLIMITED);
    pib.setState(42);
    stepUntil([&] { return pib.state == 43; }, 60);
    // Down and right of him: the block's lower row holds lava.
    pib.x = 5 * CELL;
    // The ghost at column 9, row 2 puts lava at columns 9 and 10 in the block's lower row. State
    // 48 beams him in, he dies in the air, achievement 17 counts, and the unlimited count stays
    // unlimited.
    w.ghostSprites[0]->x = 9 * CELL;
    w.ghostSprites[0]->y = 2 * CELL;
    pib.setState(48);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_DEAD_AIR; }, 100));
    EXPECT_EQ(driver->achievements, std::vector<s32>{17});
    EXPECT_EQ(teleport.count, ItemSprite::UNLIMITED);
}

TEST_F(PibSpriteTest, EachBubbleMoveCostsOneBubble) {
    PibSprite& pib = play(addLevel({"..........", "..........", "..........", "..........", "##########"}, 2, 2, 4));
    ItemSprite& bubble = give(PibSprite::ITEM_BUBBLE, 2);
    // World 4, two bubbles. State 53 starts the bubble and 55 is floating. Held up, 58 lifts him
    // one row for one bubble. Held right, 57 carries him one column for the last, then the bubble
    // bursts (54) and he falls back to row 2.
    pib.setState(53);
    EXPECT_TRUE(stepUntil([&] { return pib.state == 55; }, 60));
    holdUntil(&Held::up, [&] { return pib.state == 58; });
    EXPECT_TRUE(stepUntil([&] { return pib.state == 55; }, 60));
    EXPECT_EQ(pib.y, 1 * CELL);
    EXPECT_EQ(bubble.count, 1);
    holdUntil(&Held::right, [&] { return pib.state == 57; });
    EXPECT_TRUE(stepUntil([&] { return pib.state != 57; }, 60));
    EXPECT_EQ(pib.x, 3 * CELL);
    EXPECT_EQ(bubble.count, 0);
    EXPECT_EQ(pib.state, 54) << "with no bubble left it bursts";
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_FRONT; }, 200))
        << "an empty bubble bursts and he falls back to the floor";
    EXPECT_EQ(pib.y, 2 * CELL);
}

TEST_F(PibSpriteTest, ShowerCurtainCloaksUntilADirectionIsPressed) {
    PibSprite& pib = play(addLevel({"..........", "..........", "..........", "##########"}, 2, 1));
    ItemSprite& curtain = give(PibSprite::ITEM_SHOWER_CURTAIN, 3);
    // Three curtains: state 62 uses one and leads to the cloaked state 64, and one frame of strong
    // input leaves the cloak through 63.
    pib.setState(62);
    EXPECT_TRUE(stepUntil([&] { return pib.state == 64; }, 60));
    EXPECT_TRUE(pib.isCloaked());
    EXPECT_EQ(curtain.count, 2);
    driver->held.strong = true; // comes with every direction at full strength
    driver->step(1);
    driver->held.strong = false;
    EXPECT_EQ(pib.state, 63);
    EXPECT_TRUE(stepUntil([&] { return pib.state == PibSprite::STATE_STAND_FRONT; }, 60));
}

TEST_F(PibSpriteTest, SuckerPullsInMonstersItReachesUntilUseIsReleased) {
    tools::anim::AnimFile snails;
    std::string error;
    ASSERT_TRUE(tools::anim::parseText(readSource("animdata/sprites/enemies/enemy_slimysewer.animset"), snails, error))
        << error;
    // The snail set is encoded from its shipped text into the memory folder before the level
    // starts.
    files->addFile(pibwren::utils::getAnimDataPath() + "sprites/enemies/enemy_slimysewer.anim",
                   tools::anim::encode(snails));
    PibSprite& pib = play(addLevel({"..............", "..............", "...........#..", "##############"}, 2, 1, 3));
    GameWorld& w = *driver->world;
    const struct {
        s32 x, y, state, sucked;
    } monsters[] = {
        {6 * CELL + 5, 1 * CELL, 7, 16},  // walking toward him: snapped and sucked
        {8 * CELL, 1 * CELL, 8, 10},      // walking away: turns round
        {12 * CELL, 1 * CELL, 7, 7},      // behind the wall
        {6 * CELL, 0, 7, 7},              // another row
        {0, 1 * CELL, 8, 8},              // behind him
    };
    std::vector<pibwren::sprites::MonsterSprite*> made;
    // Only the monster facing him in his row and within reach is pulled (16); it starts 5 pixels
    // off the grid and is snapped to column 6. One in reach but walking away turns (10). A wall,
    // another row, or being behind Pib keeps the rest out.
    for (const auto& m : monsters) {
        auto* monster = new pibwren::sprites::MonsterSprite(&w, 3);
        monster->x = m.x, monster->y = m.y, monster->state = m.state;
        w.monsters.add(monster);
        made.push_back(monster);
    }
    // use stays held from here until the release below.
    driver->held.use = true;
    driver->step(1);
    w.bullet->fire(pib.x + 6, pib.y, 1); // the sucker's pull, as the item fires it
    pib.setState(52);
    for (size_t i = 0; i < made.size(); ++i) {
        if (monsters[i].sucked == monsters[i].state) // out of reach: the monster goes its own way
            EXPECT_TRUE(made[i]->state != 16 && made[i]->state != 17) << i;
        else
            EXPECT_EQ(made[i]->state, monsters[i].sucked) << i;
    }
    EXPECT_EQ(made[0]->x, 6 * CELL);
    // Releasing use lets the pulled monster walk on and leaves Pib standing right.
    driver->held.use = false;
    driver->step(1);
    EXPECT_EQ(made[0]->state, 7) << "let go, it walks on";
    EXPECT_EQ(pib.state, PibSprite::STATE_STAND_RIGHT);
}

// ---- faults

TEST_F(PibSpriteTest, CellsPastTheSidesAreWallsToPibOnly) {
    // Row 4 begins with a solid cell; reading past row 3's right end must not
    // reach it (the world reads open ground there), while Pib reads the
    // level's sides as walls.
    PibSprite& pib = play(addLevel({"......", "......", "......", "......", "#.....", "######"}, 4, 0));
    ASSERT_EQ(pib.y, 3 * CELL);
    // The level is 6 wide. x 6 * CELL, past row 3's right end, reads 0 rather than row 4's solid
    // first cell, and x -1 also reads 0.
    EXPECT_EQ(driver->world->getAttribute(6 * CELL, 3 * CELL), 0);
    EXPECT_EQ(driver->world->getAttribute(-1, 3 * CELL), 0);
    EXPECT_EQ(driver->world->getAttribute(0, 4 * CELL), 1);
    // Pib's own scan reads that outside column as a wall (1), and scanning leaves his state as it
    // was.
    pib.scanRight(3);
    EXPECT_EQ(pib.cell(1, 3), 1) << "the column right of the level, beside his head";
    EXPECT_EQ(pib.state, PibSprite::STATE_STAND_FRONT);
}

TEST_F(PibSpriteTest, AnimationsMissingFromTheSetDoNotHang) {
    // The basic set becomes an empty file, so Pib gets no animation set, while the goggles file
    // still holds one.
    files->addFile(pibwren::utils::getAnimDataPath() + "sprites/pibwren/pibwren_basic.anim", std::string());
    driver = std::make_unique<HeadlessDriver>(880, 660);
    // An edge to the left: without animations he would walk, jump down, land
    // and walk again within one update, for ever.
    ASSERT_TRUE(driver->start(addLevel({"..........", "..........", "..........", "....######", "##########"}, 5, 1)));
    driver->stepUntilState(GameWorld::STATE_EGG_CAM, 200);
    driver->tap(&Held::click);
    driver->stepUntilState(GameWorld::STATE_PLAY, 200);
    PibSprite& pib = *driver->world->hero;
    EXPECT_EQ(pib.animationSet, nullptr);
    // Each direction is held 30 frames and released for 5, and his state must stay within 0 to
    // STATE_COUNT - 1.
    for (bool Held::*button : {&Held::left, &Held::right, &Held::up, &Held::down}) {
        driver->held.*button = true;
        driver->step(30);
        driver->held.*button = false;
        driver->step(5);
        EXPECT_GE(pib.state, 0);
        EXPECT_LT(pib.state, PibSprite::STATE_COUNT);
    }
    // Every state is entered once, in order. The world must still be playing or ending.
    for (s32 state = 0; state < PibSprite::STATE_COUNT; ++state)
        pib.setState(state);
    EXPECT_EQ(driver->world->state == GameWorld::STATE_PLAY || driver->world->state == GameWorld::STATE_END_FADE ||
                  driver->world->state == GameWorld::STATE_GAME_OVER,
              true);
}

} // namespace
