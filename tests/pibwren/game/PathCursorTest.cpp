/*
 * Tests PathCursor against FakeWorld and FakeHero, which return whatever each test sets, over
 * grids built by makeGrid, and against RecordingCanvas, which turns each draw call into a string.
 * PathCursor keeps its walking and flying offset lists in static state that every test shares. The
 * fixture therefore loads small lists from temporary files before each test and frees them
 * afterwards. Each test sets the hero's cell and state and the pointer, builds a cursor, and calls
 * update with the flying flag. It then checks the cursor's state, target, step count or alpha, the
 * calls made on the hero, or what render draws.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pibwren/game/PathCanvas.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/levels/PibLevel.h"
#include "tests/pibwren/game/GridFixture.h"

using namespace pibwren::game;
using pibwren::game::test::makeGrid;
using pibwren::levels::AttributeLayer;
using qx::math::Point2;

namespace {

// Stands in for the hero, recording what the cursor asks of it. idleCounter starts at 99 and
// snapPending at false so a test can tell whether the cursor touched them. playState and setState
// overwrite played, so only the last call is kept.
struct FakeHero : CursorHero {
    Point2 position;
    s32 state = 5;
    s32 idleCounter = 99;
    bool snapPending = false;
    std::string played; // "state animation" of playState, or "state" of setState

    Point2 getPosition() const override { return position; }
    s32 getState() const override { return state; }
    void setIdleCounter(s32 count) override { idleCounter = count; }
    void setSnapPending() override { snapPending = true; }
    void playState(s32 s, const char* animation) override { played = std::to_string(s) + " " + animation; }
    void setState(s32 s) override { played = std::to_string(s); }
};

// Stands in for the world; a cell is 32 level pixels, so a pointer at pixel (60, 60) lies in cell
// (1, 1).
struct FakeWorld : CursorWorld {
    AttributeLayer layer;
    FakeHero hero;
    s32 worldState = 2;
    bool heroOnPath = false;
    bool directionHeld = false;
    bool pointerOnScreen = true;
    Point2 pointer; // level pixels (one screen pixel per level pixel here)
    // The tests use 255 where the bubble count sets no limit: the "no limit" flying case, and the
    // preview that drops its step badge.
    s32 bubbles = 255;

    AttributeLayer& getAttributeLayer() override { return layer; }
    CursorHero& getHero() override { return hero; }
    s32 getWorldState() const override { return worldState; }
    bool isHeroOnPath() const override { return heroOnPath; }
    bool isDirectionHeld() const override { return directionHeld; }
    bool isPointerOnScreen() const override { return pointerOnScreen; }
    Point2 getPointerLevelPosition() const override { return pointer; }
    Point2 getPointerCell(Point2 offset) const override {
        // Rounds toward minus infinity, not toward zero, so pixel -10 gives (-10 - 31) / 32 = -1
        // and the "left of the level" case lands in cell -1 rather than 0.
        auto floorDiv = [](s32 v) { return v >= 0 ? v / 32 : (v - 31) / 32; };
        return {floorDiv(pointer.x + offset.x), floorDiv(pointer.y + offset.y)};
    }
    s32 getBubbleCount() const override { return bubbles; }
    const qx::engine::particles::WorldObject* getPointerObject() const override { return nullptr; }

    // Puts the hero at the top-left pixel of the cell, so cell (1, 1) is pixel (32, 32);
    // pointAtCell aims at the cell's centre instead, 16 pixels further in.
    void placeHero(s32 cellX, s32 cellY) { hero.position = {32 * cellX, 32 * cellY}; }
    void pointAtCell(s32 cellX, s32 cellY) { pointer = {32 * cellX + 16, 32 * cellY + 16}; }
};

// Writes the two offset files into a fresh folder and loads them.
void useOffsets(const std::string& walking, const std::string& flying) {
    // The process id in the folder name keeps test processes that run side by side from writing
    // into one folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("pathcursor_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "input");
    // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
    // file before loadOffsets reads it.
    std::ofstream(folder / "input/path_check_offsets.txt") << walking;
    std::ofstream(folder / "input/path_check_offsets_bubble.txt") << flying;
    // Freeing first matters because a file that fails to load keeps its old list (see
    // AMissingFileKeepsItsList), so a stale list from an earlier test could otherwise survive.
    PathCursor::freeOffsets();
    PathCursor::loadOffsets(folder.string() + "/");
    // The folder can go at once: the lists still hold the offsets afterwards, as the tests below
    // rely on.
    std::filesystem::remove_all(folder);
}

class PathCursorTest : public ::testing::Test {
protected:
    // Walking tries the pointer's cell and then the cell below it, so air at row 0 snaps down to
    // row 1. Flying tries the pointer's cell and then the one to its left, so a pointer at (4, 0)
    // with only three bubbles settles on (3, 0).
    void SetUp() override { useOffsets("0,0\n0,1\n", "0,0\n-1,0\n"); }
    // The lists are static, so they are emptied here to keep them from leaking into the next test.
    void TearDown() override { PathCursor::freeOffsets(); }
};

// Only "0,0" with its CR, " 1 , 0 " and the tab-padded "-3,4" parse. The comment, the blank line,
// the "x" column, the single number and the three-field line are all dropped, and the order is
// kept.
TEST(PathCursorOffsets, ReadsOnlyTheLinesThatParse) {
    std::istringstream in("# comment\n\n0,0\r\n 1 , 0 \nx,1\n2\n\t-3,\t4\t\n5,6,7\n");
    std::vector<CellOffset> offsets;
    PathCursor::readOffsets(in, offsets);
    EXPECT_EQ(offsets, (std::vector<CellOffset>{{0, 0}, {1, 0}, {-3, 4}}));
}

// A folder with neither file leaves both lists as they were; freeOffsets then empties both.
TEST(PathCursorOffsets, AMissingFileKeepsItsList) {
    useOffsets("1,2\n", "3,4\n");
    PathCursor::loadOffsets("/nonexistent-folder/");
    EXPECT_EQ(PathCursor::getWalkingOffsets(), (std::vector<CellOffset>{{1, 2}}));
    EXPECT_EQ(PathCursor::getFlyingOffsets(), (std::vector<CellOffset>{{3, 4}}));
    PathCursor::freeOffsets();
    EXPECT_TRUE(PathCursor::getWalkingOffsets().empty());
    EXPECT_TRUE(PathCursor::getFlyingOffsets().empty());
}

// The shipped lists start with (0, 0), so the pointer's own cell is tried before any other.
TEST(PathCursorOffsets, TheShippedFilesOfferCellsForWalkingAndFlying) {
    PathCursor::freeOffsets();
    PathCursor::loadOffsets(QX_SOURCE_DIR "/data/");
    ASSERT_FALSE(PathCursor::getWalkingOffsets().empty());
    ASSERT_FALSE(PathCursor::getFlyingOffsets().empty());
    EXPECT_EQ(PathCursor::getWalkingOffsets().front(), (CellOffset{0, 0}));
    EXPECT_EQ(PathCursor::getFlyingOffsets().front(), (CellOffset{0, 0}));
    PathCursor::freeOffsets();
}

// Pib on a platform (feet on row 3) above a floor (row 6) with two hazard
// cells, and a floating block at (8, 3).
const std::vector<std::string> platformGrid = {
    "................", //
    "................", //
    "................", //
    "#####...#.......", //
    "#####...........", //
    "#####...........", //
    "##########^^####", //
    "################", //
};

// Pib on a platform whose edge drops onto spikes.
const std::vector<std::string> spikeGrid = {
    "........", //
    "........", //
    "........", //
    "###.....", //
    "###.....", //
    "###^^^^^", //
    "########", //
};

// hero and target are in cells, but pointer is in level pixels, so each case writes it as cell *
// 32 plus a position inside the cell.
struct SnapCase {
    const char* name;
    const std::vector<std::string>* grid;
    Point2 hero;    // cell
    s32 heroState;
    Point2 pointer; // level pixels
    s32 state;
    Point2 target;
};

// Every case uses the fixture's two walking offsets. "a cell that snaps onto Pib" points at (1,
// 0), whose cell below, (1, 1), is Pib's, yet the expected target stays the pointer's cell (1, 0).
// "the pointer's own pixel rounds down" puts (127, 32) into cell (3, 1).
const SnapCase snapCases[] = {
    {"stand on the platform", &platformGrid, {1, 1}, 5, {3 * 32 + 16, 1 * 32 + 16}, CURSOR_TARGET, {3, 1}},
    {"the air above snaps down", &platformGrid, {1, 1}, 5, {3 * 32 + 16, 0 * 32 + 16}, CURSOR_TARGET, {3, 1}},
    {"a wall in the body takes the cell below", &platformGrid, {1, 1}, 5, {7 * 32 + 16, 3 * 32 + 16}, CURSOR_TARGET,
     {7, 4}},
    {"off the edge is a fall", &platformGrid, {1, 1}, 5, {5 * 32 + 16, 1 * 32 + 16}, CURSOR_FALL, {5, 1}},
    {"the floor below the edge", &platformGrid, {1, 1}, 5, {6 * 32 + 16, 4 * 32 + 16}, CURSOR_TARGET, {6, 4}},
    {"unreachable past the hazards", &platformGrid, {1, 1}, 5, {11 * 32 + 16, 4 * 32 + 16}, CURSOR_NONE, {11, 4}},
    {"inside the ground", &platformGrid, {1, 1}, 5, {2 * 32 + 16, 5 * 32 + 16}, CURSOR_NONE, {2, 5}},
    {"the pointer's own pixel rounds down", &platformGrid, {1, 1}, 5, {3 * 32 + 31, 1 * 32}, CURSOR_TARGET, {3, 1}},
    {"on Pib", &platformGrid, {1, 1}, 5, {60, 60}, CURSOR_ON_PIB, {1, 1}},
    {"a cell that snaps onto Pib", &platformGrid, {1, 1}, 5, {40, 20}, CURSOR_ON_PIB, {1, 0}},
    {"on Pib while cloaked", &platformGrid, {1, 1}, 64, {60, 60}, CURSOR_HIDDEN, {1, 1}},
    {"while teleporting", &platformGrid, {1, 1}, 44, {3 * 32 + 16, 1 * 32 + 16}, CURSOR_NONE, {3, 1}},
    {"while stuck", &platformGrid, {1, 1}, 60, {3 * 32 + 16, 1 * 32 + 16}, CURSOR_NONE, {3, 1}},
    {"a fall onto spikes", &spikeGrid, {0, 1}, 5, {3 * 32 + 16, 1 * 32 + 16}, CURSOR_HAZARD, {3, 1}},
    {"standing on spikes", &spikeGrid, {0, 1}, 5, {3 * 32 + 16, 3 * 32 + 16}, CURSOR_HAZARD, {3, 3}},
    {"left of the level", &spikeGrid, {0, 1}, 5, {-10, 1 * 32 + 16}, CURSOR_NONE, {-1, 1}},
};

// Deriving from PathCursorTest gives each parameter the fixture's offsets.
class CursorSnapping : public PathCursorTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(CursorSnapping, PicksTheFirstReachableOffset) {
    const SnapCase& c = GetParam();
    FakeWorld world;
    world.layer = makeGrid(*c.grid);
    world.placeHero(c.hero.x, c.hero.y);
    world.hero.state = c.heroState;
    world.worldState = 3; // no turning here
    world.pointer = c.pointer;
    PathCursor cursor(world, CursorSettings{});
    cursor.update(false);
    EXPECT_EQ(cursor.getState(), c.state);
    EXPECT_EQ(cursor.getTarget(), c.target);
    // The hero stays untouched in every case, so played stays empty.
    EXPECT_EQ(world.hero.played, "");
}

INSTANTIATE_TEST_SUITE_P(Pointers, CursorSnapping, ::testing::ValuesIn(snapCases),
                         [](const ::testing::TestParamInfo<SnapCase>& info) {
                             std::string name = info.param.name;
                             // The cast to unsigned char keeps isalnum defined for any byte.
                             // Non-alphanumerics become '_' because googletest accepts only
                             // letters, digits and underscores in parameter names; "the pointer's
                             // own pixel" becomes "the_pointer_s_own_pixel".
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(PathCursorTest, HitMarginsAndFingerOffsetMoveWhatThePointerSelects) {
    FakeWorld world;
    world.layer = makeGrid(platformGrid);
    world.placeHero(1, 1); // box 32..96
    world.worldState = 3;
    CursorSettings settings;
    settings.marginLeft = 16;
    settings.fingerOffset = {32, 0};
    PathCursor cursor(world, settings);
    // The hit test on Pib uses the raw pointer, but the selected cell uses the pointer plus
    // fingerOffset: 40 + 32 = 72, and 72 / 32 gives column 2.
    world.pointer = {40, 60}; // inside the box, left of the margin
    cursor.update(false);
    // Not on Pib: the cell one to the right of the pointer's is (2, 1).
    EXPECT_EQ(cursor.getState(), CURSOR_TARGET);
    EXPECT_EQ(cursor.getTarget(), (Point2{2, 1}));
    // 48 is the box's left edge at 32 moved in by marginLeft 16, so the pointer now counts as on
    // Pib.
    world.pointer = {48, 60};
    cursor.update(false);
    EXPECT_EQ(cursor.getState(), CURSOR_ON_PIB);
}

// heroX need not be a multiple of 32: at 100 Pib is in column 3 but off the cell's edge.
struct TurnCase {
    s32 heroState;
    s32 heroX;       // pixels
    s32 pointerCell; // column, on Pib's row
    const char* played;
    bool snap;
};

TEST_F(PathCursorTest, PointingBesideAnIdlePibTurnsHim) {
    const TurnCase cases[] = {
        {5, 96, 5, "14 pib_frontturnright", false},
        {2, 96, 5, "16 pib_leftturnright", false},
        {2, 100, 6, "16 pib_leftturnright", true},
        {4, 96, 5, "15 pib_backturnright", false},
        {3, 96, 5, "", false},
        {5, 96, 1, "11", false},
        {3, 96, 1, "13", false},
        {4, 96, 1, "12", false},
        {2, 96, 1, "", false},
        {5, 96, 4, "", false}, // one cell to his right
        {5, 96, 2, "", false}, // one cell to his left
        {6, 96, 5, "", false}, // walking
    };
    for (const TurnCase& c : cases) {
        FakeWorld world;
        world.layer = makeGrid(platformGrid);
        world.hero.position = {c.heroX, 32};
        world.hero.state = c.heroState;
        world.pointAtCell(c.pointerCell, 1);
        PathCursor cursor(world, CursorSettings{});
        cursor.update(false);
        SCOPED_TRACE(std::to_string(c.heroState) + " at " + std::to_string(c.pointerCell));
        EXPECT_EQ(world.hero.played, c.played);
        EXPECT_EQ(world.hero.snapPending, c.snap);
        // A turn is asked when the pointer is more than one column from Pib's, with heroX 96 in
        // column 3: column 5 asks, column 4 does not. The idle counter resets to 0 then, even
        // where nothing plays, but not while Pib is in state 6.
        const bool turnAsked = c.pointerCell - c.heroX / 32 > 1 || c.pointerCell - c.heroX / 32 < -1;
        EXPECT_EQ(world.hero.idleCounter, turnAsked && c.heroState != 6 ? 0 : 99);
    }
}

TEST_F(PathCursorTest, TurningWaitsForPlayAnIdleHeroAndNoInput) {
    // Builds a fresh world and cursor for each call with Pib idle at (3, 1) and the pointer two
    // cells right, so each change is tried on its own against a baseline that turns him.
    auto played = [](auto change) {
        FakeWorld world;
        world.layer = makeGrid(platformGrid);
        world.placeHero(3, 1);
        world.pointAtCell(5, 1);
        PathCursor cursor(world, CursorSettings{});
        change(world, cursor);
        cursor.update(false);
        return world.hero.played;
    };
    EXPECT_EQ(played([](FakeWorld&, PathCursor&) {}), "14 pib_frontturnright");
    EXPECT_EQ(played([](FakeWorld& w, PathCursor&) { w.worldState = 1; }), "");
    EXPECT_EQ(played([](FakeWorld& w, PathCursor&) { w.heroOnPath = true; }), "");
    EXPECT_EQ(played([](FakeWorld& w, PathCursor&) { w.directionHeld = true; }), "");
    EXPECT_EQ(played([](FakeWorld&, PathCursor& c) { c.disableTurn(); }), "");
}

// Pib in a bubble at the top left; an egg at (3, 2).
const std::vector<std::string> bubbleGrid = {
    "..........", //
    "..........", //
    "...e......", //
    "..........", //
    "..........", //
};

struct CursorFlyCase {
    const char* name;
    Point2 pointerCell;
    s32 bubbles;
    s32 state;
    Point2 target;
    s32 steps;
};

// The steps count the cells from Pib at (0, 0). With three bubbles, (4, 0) is four steps away, so
// the second flying offset (3, 0) is taken with 3 steps. For (5, 0), both 5 and 4 steps are too
// many, so nothing is found.
TEST_F(PathCursorTest, FlyingTakesTheFirstFreeCellWithinTheBubblesLeft) {
    const CursorFlyCase cases[] = {
        {"four steps, no limit", {4, 0}, 255, CURSOR_TARGET, {4, 0}, 4},
        {"four steps with three left takes the next offset", {4, 0}, 3, CURSOR_TARGET, {3, 0}, 3},
        {"too far for every offset", {5, 0}, 3, CURSOR_NONE, {5, 0}, 0},
        {"egg cells are not free", {3, 1}, 255, CURSOR_NONE, {3, 1}, 0},
        {"Pib's own cell", {0, 0}, 255, CURSOR_HIDDEN, {0, 0}, 0},
        {"one step", {1, 0}, 255, CURSOR_TARGET, {1, 0}, 1},
    };
    for (const CursorFlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        world.layer = makeGrid(bubbleGrid);
        world.placeHero(0, 0);
        world.hero.state = 55;
        world.bubbles = c.bubbles;
        world.pointAtCell(c.pointerCell.x, c.pointerCell.y);
        PathCursor cursor(world, CursorSettings{});
        cursor.update(true);
        EXPECT_EQ(cursor.getState(), c.state);
        EXPECT_EQ(cursor.getTarget(), c.target);
        EXPECT_EQ(cursor.getStepCount(), c.steps);
    }
}

// Stores each draw call as a string of the image's enum value, position and alpha, so whole
// sequences of calls can be compared.
struct RecordingCanvas : PathCanvas {
    std::vector<std::string> calls;
    void drawImage(PathImage image, s32 x, s32 y, s32 alpha) override {
        calls.push_back("image " + std::to_string(static_cast<int>(image)) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(alpha));
    }
    void drawImageCentred(PathImage image, s32 x, s32 y, s32 alpha) override {
        calls.push_back("centred " + std::to_string(static_cast<int>(image)) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(alpha));
    }
    void drawStepCount(s32 steps, s32 x, s32 y, s32 alpha) override {
        calls.push_back("steps " + std::to_string(steps) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(alpha));
    }
};

// Formats the image the way RecordingCanvas does, for building expected strings.
std::string image(PathImage i) { return std::to_string(static_cast<int>(i)); }

// A pointer never on the screen has no target and draws nothing.
TEST_F(PathCursorTest, OffTheScreenThereIsNoTarget) {
    FakeWorld world;
    world.layer = makeGrid(platformGrid);
    world.placeHero(1, 1);
    world.pointerOnScreen = false;
    PathCursor cursor(world, CursorSettings{});
    // The same cursor is updated once walking and once flying; neither finds a target.
    for (bool flying : {false, true}) {
        cursor.update(flying);
        EXPECT_EQ(cursor.getState(), CURSOR_NONE);
        EXPECT_EQ(cursor.getTarget(), (Point2{-1, -1}));
        RecordingCanvas canvas;
        cursor.render(canvas);
        EXPECT_TRUE(canvas.calls.empty());
    }
}

TEST_F(PathCursorTest, DrawsThePreviewOfItsState) {
    FakeWorld world;
    world.layer = makeGrid(platformGrid);
    world.placeHero(1, 1);
    world.worldState = 3;
    CursorSettings settings;
    settings.renderOffset = {2, 3};
    settings.stepCountRenderOffset = {16, -16};
    PathCursor cursor(world, settings);

    world.pointAtCell(5, 1);
    cursor.update(false);
    RecordingCanvas fall;
    cursor.render(fall);
    // The grid is centred on the cell's top-left pixel, 5 * 32 = 160, and the fall image sits
    // renderOffset (2, 3) away from it at 162,35.
    EXPECT_EQ(fall.calls, (std::vector<std::string>{"centred " + image(PathImage::Grid) + " 160,32 255",
                                                    "image " + image(PathImage::Fall) + " 162,35 255"}));

    world.pointer = {60, 60};
    cursor.update(false);
    RecordingCanvas turn;
    cursor.render(turn);
    // On Pib's own cell (1, 1) the preview is the turn image at 32 + 2, 32 + 3.
    EXPECT_EQ(turn.calls.back(), "image " + image(PathImage::Turn) + " 34,35 255");

    // In a bubble with a limited count the badge shows the steps.
    world.layer = makeGrid(bubbleGrid);
    world.hero.state = 56;
    world.placeHero(0, 0);
    world.bubbles = 5;
    world.pointAtCell(2, 0);
    PathCursor flying(world, settings);
    flying.update(true);
    RecordingCanvas bubble;
    flying.render(bubble);
    // The badge sits at the cell pixel plus renderOffset plus stepCountRenderOffset: 0 + 2 + 16 =
    // 18 on x would be wrong, since the cell is (2, 0), so x is 64 + 2 + 16 = 82 and y is 0 + 3 -
    // 16 = -13.
    EXPECT_EQ(bubble.calls, (std::vector<std::string>{"centred " + image(PathImage::Grid) + " 64,0 255",
                                                      "image " + image(PathImage::Bubble) + " 66,3 255",
                                                      "steps 2 82,-13 255"}));
    // Only the bubble count changes and render runs again without update; with 255 the badge is
    // left out and two calls remain.
    world.bubbles = 255;
    RecordingCanvas unlimited;
    flying.render(unlimited);
    EXPECT_EQ(unlimited.calls.size(), 2u);
}

// When the pointer leaves the screen (the mouse goes idle, or the pointer
// leaves the window) the cursor hides by fading: the fading preview stays
// where the pointer left it, never at a cell of its own such as (-1, -1).
TEST_F(PathCursorTest, APreviewFadingOutAfterThePointerLeftStaysWhereItWas) {
    struct Case {
        const char* name;
        const std::vector<std::string>* grid;
        s32 heroState;
        Point2 pointerCell;
        bool flying;
        s32 bubbles;
        std::vector<std::string> drawn; // each call without its alpha
    };
    const std::string grid = "centred " + image(PathImage::Grid);
    // With default settings each image lands on the cell's top-left pixel, so cell (3, 1) draws at
    // 96,32.
    const Case cases[] = {
        {"a walking target", &platformGrid, 5, {3, 1}, false, 255,
         {grid + " 96,32", "image " + image(PathImage::Walk) + " 96,32"}},
        {"no path", &platformGrid, 5, {11, 4}, false, 255,
         {grid + " 352,128", "image " + image(PathImage::NoPath) + " 352,128"}},
        {"on Pib", &platformGrid, 5, {1, 1}, false, 255, {grid + " 32,32", "image " + image(PathImage::Turn) + " 32,32"}},
        {"flying", &bubbleGrid, 56, {2, 0}, true, 255, {grid + " 64,0", "image " + image(PathImage::Bubble) + " 64,0"}},
        {"flying, too far", &bubbleGrid, 56, {4, 0}, true, 1,
         {grid + " 128,0", "image " + image(PathImage::BubbleNoPath) + " 128,0"}},
    };
    // Cuts each call at its last space, dropping the alpha so that position and image can be
    // compared while the cursor fades.
    auto withoutAlpha = [](const std::vector<std::string>& calls) {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            out.push_back(call.substr(0, call.rfind(' ')));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        world.layer = makeGrid(*c.grid);
        world.placeHero(1, 1);
        // The flying cases move Pib to the bubble grid's top-left cell.
        if (c.flying)
            world.placeHero(0, 0);
        world.hero.state = c.heroState;
        world.bubbles = c.bubbles;
        world.worldState = 3;
        world.pointAtCell(c.pointerCell.x, c.pointerCell.y);
        CursorSettings settings;
        settings.fadeStep = 100;
        PathCursor cursor(world, settings);
        cursor.update(c.flying);
        RecordingCanvas before;
        cursor.render(before);
        EXPECT_EQ(withoutAlpha(before.calls), c.drawn);

        world.pointerOnScreen = false;
        cursor.setVisible(false, false);
        std::vector<std::string> alphas;
        // With fadeStep 100, alpha goes 255, 155, 55 and then 0. The third frame draws nothing and
        // is skipped, so two alphas are collected. The image and position stay those from before
        // the pointer left, while getTarget already gives (-1, -1).
        for (int frame = 0; frame < 3; ++frame) {
            cursor.update(c.flying);
            EXPECT_EQ(cursor.getTarget(), (Point2{-1, -1})) << "no target to click on";
            RecordingCanvas fading;
            cursor.render(fading);
            if (fading.calls.empty())
                continue;
            EXPECT_EQ(withoutAlpha(fading.calls), c.drawn) << "frame " << frame;
            alphas.push_back(fading.calls.back().substr(fading.calls.back().rfind(' ') + 1));
        }
        EXPECT_EQ(alphas, (std::vector<std::string>{"155", "55"}));
    }
}

TEST_F(PathCursorTest, HidingFadesOutByTheStepOrAtOnce) {
    FakeWorld world;
    world.layer = makeGrid(platformGrid);
    world.placeHero(1, 1);
    world.pointerOnScreen = false;
    CursorSettings settings;
    settings.fadeStep = 100;
    PathCursor cursor(world, settings);
    cursor.setVisible(false, false);
    std::vector<s32> alphas;
    for (int i = 0; i < 4; ++i) {
        cursor.update(false);
        alphas.push_back(cursor.getAlpha());
    }
    // The fade stops at 0 rather than going below it, and a cursor at 0 draws nothing.
    EXPECT_EQ(alphas, (std::vector<s32>{155, 55, 0, 0}));
    RecordingCanvas canvas;
    cursor.render(canvas);
    EXPECT_TRUE(canvas.calls.empty());

    // The second argument makes the change take effect at once: showing jumps to 255 and hiding to
    // 0, with no fade over later updates.
    cursor.setVisible(true, false);
    EXPECT_EQ(cursor.getAlpha(), 255);
    cursor.setVisible(false, true);
    EXPECT_EQ(cursor.getAlpha(), 0);
    cursor.setVisible(false, false); // unchanged: nothing happens
    EXPECT_EQ(cursor.getAlpha(), 0);
}

} // namespace
