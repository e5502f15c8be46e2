/*
 * Checks PathFinder on small text grids turned into attribute layers by makeGrid, where each
 * search leaves direction marks in its nodes. The walking and flying tables run as gtest
 * parameterised suites. Each case searches, then tracePath follows the marks from the start cell
 * without consuming them. It compares the step labels, the end cell and whether the 2x2 body ever
 * touched a cell that is not free. Single tests then cover the PATH_LONG flag and the marks given
 * to the start's neighbours, consuming marks with getDirection(..., true), stale marks after the
 * layer changes, refused searches, grids too small for the body, and the target marker's frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pibwren/game/PathFinder.h"
#include "pibwren/levels/PibLevel.h"
#include "tests/pibwren/game/GridFixture.h"

using namespace pibwren::game;
using pibwren::game::test::makeGrid;
using pibwren::levels::AttributeLayer;

namespace {

// Labels a direction mask for the step strings the tables compare against; only the four single
// directions and the up-right and up-left diagonals have labels, so any other mask shows as "?"
// and fails the comparison.
const char* stepName(u16 direction) {
    switch (direction) {
    case PATH_UP: return "u";
    case PATH_RIGHT: return "r";
    case PATH_DOWN: return "d";
    case PATH_LEFT: return "l";
    case PATH_UP | PATH_RIGHT: return "ur";
    case PATH_UP | PATH_LEFT: return "ul";
    default: return "?";
    }
}

// Follows the directions from the start without consuming them: the steps,
// and whether the walk ended on the target with every body cell free for the
// mode (no solid, hazard or outside cell; no egg when flying).
struct Trace {
    // Space-separated labels of the steps walked, such as "r r ur"; count holds how many there
    // were, which the flying cases compare when any route of a given length will do.
    std::string steps;
    s32 count = 0;
    bool endsOnTarget = false;
    // Starts true and is cleared for good by the first position whose 2x2 body touches a cell that
    // is not free.
    bool bodyAlwaysFree = true;
};

// Reads the marks with getDirection(..., false) from (x, y), the top-left cell of a 2x2 body, and
// moves one cell per mark until a cell has no direction; the body is checked at every cell
// visited, the start and the last included.
Trace tracePath(PathFinder& finder, const std::vector<std::string>& rows, s32 x, s32 y, s32 tx, s32 ty,
                bool flying) {
    Trace trace;
    // A cell is free only if it lies inside its own row, which may differ in length from the
    // others, and is '.', 'H' or, when walking, 'e'; negative coordinates and cells below the last
    // row are never free.
    auto free = [&](s32 cx, s32 cy) {
        if (cy < 0 || cy >= static_cast<s32>(rows.size()) || cx < 0 || cx >= static_cast<s32>(rows[cy].size()))
            return false;
        const char c = rows[cy][cx];
        return c == '.' || c == 'H' || (c == 'e' && !flying);
    };
    // The cap of 1000 steps ends a walk whose marks loop; the cut walk then fails endsOnTarget
    // unless it stopped on the target.
    for (int guard = 0; guard < 1000; ++guard) {
        trace.bodyAlwaysFree = trace.bodyAlwaysFree && free(x, y) && free(x + 1, y) && free(x, y + 1) && free(x + 1, y + 1);
        // Masking with PATH_DIRECTIONS drops flags such as PATH_LONG, so the target's bare
        // PATH_LONG reads as 0 and ends the walk.
        const u16 d = finder.getDirection(x, y, false) & PATH_DIRECTIONS;
        if (d == 0)
            break;
        trace.steps += (trace.steps.empty() ? "" : " ") + std::string(stepName(d));
        ++trace.count;
        // Right wins over left and down over up if a mask carries both; for "ur" the walk moves to
        // (x + 1, y - 1).
        x += (d & PATH_RIGHT) ? 1 : (d & PATH_LEFT) ? -1 : 0;
        y += (d & PATH_DOWN) ? 1 : (d & PATH_UP) ? -1 : 0;
    }
    trace.endsOnTarget = x == tx && y == ty;
    return trace;
}

// Start and target are top-left cells of the 2x2 body, matching tracePath; path is the exact label
// string expected.
struct WalkCase {
    const char* name;
    std::vector<std::string> grid;
    s32 sx, sy, tx, ty;
    const char* path; // nullptr: no path
};

// Rows are drawn top to bottom. In "step up then on" the body starts at (0, 1) on the floor of row
// 3. After "r r" the solid cell at (3, 2) blocks a further step right, and "ur" lifts the body
// onto it. The next "r" leaves it over open cells, so it falls one ("d"), and a last "r" reaches
// (5, 1).
const WalkCase walkCases[] = {
    {"floor right", {"........", "........", "########"}, 0, 0, 4, 0, "r r r r"},
    {"floor left", {"........", "........", "########"}, 5, 0, 2, 0, "l l l"},
    {"one cell step up",
     {"........", "........", "........", "........", "....#...", "########"}, 5, 3, 4, 2, "ul"},
    {"step up then on",
     {"........", "........", "...#....", "########"}, 0, 1, 5, 1, "r ur r r d r"},
    {"two cells too high",
     {"......", "......", "......", "...#..", "...#..", "######"}, 0, 3, 4, 3, nullptr},
    {"ladder up and off",
     {"..........", "..........", "#####HH###", ".....HH...", ".....HH...", "##########"}, 5, 3, 2, 0,
     "u u u l l l"},
    {"ladder down",
     {"..........", "..........", "#####HH###", ".....HH...", ".....HH...", "##########"}, 2, 0, 5, 3,
     "r r r d d d"},
    {"walk off a ledge and fall",
     {"......", "......", "##....", "......", "......", "######"}, 0, 0, 3, 3, "r r d d d r"},
    {"start in the air falls first", {"......", "......", "......", "......", "######"}, 1, 0, 3, 2, "d d r r"},
    {"fall leads nowhere near the target", {"......", "......", "......", "......", "......"}, 1, 0, 3, 0, nullptr},
    {"target in the air is not a place to stop",
     {"......", "......", "......", "......", "######"}, 0, 2, 3, 0, nullptr},
    {"one hazard cell under one foot is crossed", {"........", "........", "###^####"}, 0, 0, 6, 0, "r r r r r r"},
    {"a hazard pit stops him", {"........", "........", "###^^###"}, 0, 0, 6, 0, nullptr},
    {"a step onto spikes is never taken",
     {"........", "........", "...^....", "########"}, 0, 1, 5, 1, nullptr},
    {"a hazard in the body's way blocks", {"........", "...^....", "########"}, 0, 0, 5, 0, nullptr},
    {"egg cells are walked through", {"........", "..e.....", "########"}, 0, 0, 4, 0, "r r r r"},
    {"start equal to target", {"....", "....", "####"}, 1, 0, 1, 0, nullptr},
    {"target beyond the right edge", {"......", "......", "######"}, 0, 0, 5, 0, nullptr},
    {"target below the bottom", {"......", "......", "######"}, 0, 0, 0, 2, nullptr},
    {"target left of the grid", {"......", "......", "######"}, 2, 0, -1, 0, nullptr},
    {"start outside", {"......", "......", "######"}, 0, -1, 2, 0, nullptr},
};

class WalkingPath : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkingPath, FindsTheExpectedSteps) {
    const WalkCase& c = GetParam();
    AttributeLayer layer = makeGrid(c.grid);
    PathFinder finder(layer);
    const bool found = finder.findWalkingPath(c.sx, c.sy, c.tx, c.ty);
    // A wrong found result stops the case at once, before any trace of marks that should not
    // exist.
    ASSERT_EQ(found, c.path != nullptr);
    if (!found) {
        // A failed or refused search must leave no target node.
        EXPECT_EQ(finder.getTarget(), nullptr);
        return;
    }
    // Traced as walking, so egg cells count as free, as "egg cells are walked through" needs.
    const Trace trace = tracePath(finder, c.grid, c.sx, c.sy, c.tx, c.ty, false);
    EXPECT_EQ(trace.steps, c.path);
    EXPECT_TRUE(trace.endsOnTarget);
    EXPECT_TRUE(trace.bodyAlwaysFree);
    // The target getTarget reports is the node at the target cell itself.
    EXPECT_EQ(finder.getTarget(), finder.getNode(c.tx, c.ty));
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_', e.g. "floor right" runs as floor_right; the unsigned char cast keeps isalnum
// defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Grids, WalkingPath, ::testing::ValuesIn(walkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// steps is what findFlyingPath must return: the number of moves, 0 when start and target are the
// same cell, -1 when there is no route.
struct FlyCase {
    const char* name;
    std::vector<std::string> grid;
    s32 sx, sy, tx, ty;
    s32 steps;        // -1: no path
    const char* path; // nullptr: any path of that length
};

// In "ties go to the first opened" every four-step route from (0, 0) to (2, 2) is as short as any
// other, and the case expects the rights first. In the wrap case column 2 is solid in every row,
// so from x = 3 only a search that took the cell after the last column for the first column of the
// next row could reach x = 0.
const FlyCase flyCases[] = {
    {"straight across the air", {"......", "......", "......"}, 0, 0, 4, 1, 5, nullptr},
    {"ties go to the first opened", {"....", "....", "....", "...."}, 0, 0, 2, 2, 4, "r r d d"},
    {"around an egg", {"......", "..e...", "......", "......", "......"}, 0, 0, 4, 0, 8, nullptr},
    {"an egg on the target blocks", {"......", "...e..", "......"}, 0, 0, 3, 0, -1, nullptr},
    {"walls and hazards block", {"..#...", "..^...", "..#...", "..#..."}, 0, 0, 4, 0, -1, nullptr},
    {"ladders are passed", {"..H...", "..H...", "......"}, 0, 0, 3, 0, 3, "r r r"},
    {"start equal to target", {"....", "...."}, 1, 0, 1, 0, 0, ""},
    {"target outside", {"....", "...."}, 0, 0, 3, 0, -1, nullptr},
    {"the right edge does not wrap into the next row", {"..#..", "..#..", "..#..", "..#.."}, 3, 0, 0, 0, -1,
     nullptr},
};

class FlyingPath : public ::testing::TestWithParam<FlyCase> {};

TEST_P(FlyingPath, FindsTheExpectedSteps) {
    const FlyCase& c = GetParam();
    AttributeLayer layer = makeGrid(c.grid);
    PathFinder finder(layer);
    // A wrong step count ends the case before any trace.
    ASSERT_EQ(finder.findFlyingPath(c.sx, c.sy, c.tx, c.ty), c.steps);
    // Unlike a walking search, a flying search is expected to leave no target node, even when it
    // succeeds.
    EXPECT_EQ(finder.getTarget(), nullptr);
    // Both no route (-1) and start on target (0) leave the start cell without a direction.
    if (c.steps <= 0) {
        EXPECT_EQ(finder.getDirection(c.sx, c.sy, false), 0);
        return;
    }
    EXPECT_TRUE(finder.isFlying());
    const Trace trace = tracePath(finder, c.grid, c.sx, c.sy, c.tx, c.ty, true);
    // A null path checks only the length, for grids with several shortest routes.
    if (c.path) {
        EXPECT_EQ(trace.steps, c.path);
    }
    // The streamed steps show the route taken when the count is wrong.
    EXPECT_EQ(trace.count, c.steps) << trace.steps;
    EXPECT_TRUE(trace.endsOnTarget);
    EXPECT_TRUE(trace.bodyAlwaysFree);
}

INSTANTIATE_TEST_SUITE_P(Grids, FlyingPath, ::testing::ValuesIn(flyCases),
                         [](const ::testing::TestParamInfo<FlyCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Eight columns of two open rows over a solid row, so a body at y = 0 stands on the floor.
const std::vector<std::string> floorGrid = {"........", "........", "########"};

TEST(PathFinder, MarksLongPathsAndLeadsTheStartsNeighboursBack) {
    AttributeLayer layer = makeGrid(floorGrid);
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(2, 0, 5, 0));
    // Three steps from (2, 0) to (5, 0): the start and the target carry PATH_LONG, and the open
    // neighbour (1, 0) is pointed right as well, so a body one cell off the start is led back onto
    // the path.
    EXPECT_EQ(finder.getDirection(2, 0, false), PATH_RIGHT | PATH_LONG);
    EXPECT_EQ(finder.getDirection(5, 0, false), PATH_LONG); // the target
    EXPECT_EQ(finder.getDirection(1, 0, false), PATH_RIGHT | PATH_LONG);

    // A one-step search replaces the marks: no PATH_LONG anywhere, and the target (3, 0) reads 0.
    ASSERT_TRUE(finder.findWalkingPath(2, 0, 3, 0));
    EXPECT_EQ(finder.getDirection(2, 0, false), PATH_RIGHT);
    EXPECT_EQ(finder.getDirection(1, 0, false), PATH_RIGHT);
    EXPECT_EQ(finder.getDirection(3, 0, false), 0);
}

TEST(PathFinder, ConsumingTheTargetDropsThePath) {
    AttributeLayer layer = makeGrid(floorGrid);
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 0, 3, 0));
    // Consuming a mark on the path returns it and keeps the target.
    EXPECT_EQ(finder.getDirection(1, 0, true), PATH_RIGHT | PATH_LONG);
    EXPECT_NE(finder.getTarget(), nullptr);
    // Consuming at the target returns 0 and clears the path: no target, not dirty, and the earlier
    // cell (1, 0) has no direction left.
    EXPECT_EQ(finder.getDirection(3, 0, true), 0);
    EXPECT_EQ(finder.getTarget(), nullptr);
    EXPECT_FALSE(finder.isDirty());
    EXPECT_EQ(finder.getDirection(1, 0, false), 0);
}

TEST(PathFinder, StandingInTheOpenRightBelowTheTargetEndsThePath) {
    // The target is one cell above Pib, at the top of a ladder.
    const std::vector<std::string> grid = {"......", "......", "..HH..", "..HH..", "######"};
    AttributeLayer layer = makeGrid(grid);
    PathFinder finder(layer);
    // The search runs from (2, 2) on the ladder to (2, 1), one cell up.
    ASSERT_TRUE(finder.findWalkingPath(2, 2, 2, 1));
    // On the ladder the climb goes on.
    EXPECT_EQ(finder.getDirection(2, 2, true), PATH_UP);
    ASSERT_NE(finder.getTarget(), nullptr);
    // With his body in open cells he is done there.
    for (s32 y : {2, 3})
        for (s32 x : {2, 3})
            layer.data[y * 6 + x] = 0;
    EXPECT_EQ(finder.getDirection(2, 2, true), 0);
    EXPECT_EQ(finder.getTarget(), nullptr);
}

TEST(PathFinder, StalePathsAreDroppedByResetAndByTheNextSearch) {
    AttributeLayer layer = makeGrid(floorGrid);
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 0, 5, 0));

    // A wall appears at column 4: the old path must not linger in the nodes
    // and must not hide cells from the next search.
    layer.data[0 * 8 + 4] = 1;
    layer.data[1 * 8 + 4] = 1;
    // The failing search must also wipe the old path's marks: no cell of row 0 keeps a direction.
    EXPECT_FALSE(finder.findWalkingPath(0, 0, 5, 0));
    for (s32 x = 0; x < 8; ++x)
        EXPECT_EQ(finder.getDirection(x, 0, false) & PATH_DIRECTIONS, 0) << x;

    // A shorter search on the changed layer still finds its path, and (3, 0), which lay on the old
    // path, stays unmarked.
    ASSERT_TRUE(finder.findWalkingPath(0, 0, 2, 0));
    const Trace trace = tracePath(finder, {"....#...", "....#...", "########"}, 0, 0, 2, 0, false);
    EXPECT_EQ(trace.steps, "r r");
    EXPECT_EQ(finder.getDirection(3, 0, false), 0);

    // reset clears the marks and the target without a new search.
    finder.reset();
    EXPECT_EQ(finder.getDirection(0, 0, false), 0);
    EXPECT_EQ(finder.getTarget(), nullptr);
}

TEST(PathFinder, RefusedSearchesLeaveThePathAlone) {
    AttributeLayer layer = makeGrid(floorGrid);
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 0, 3, 0));
    // (7, 0) would put the body's right column outside the 8-wide grid, and (0, 5) lies below the
    // 3-row grid; both searches are refused and leave the first search's marks in place.
    EXPECT_FALSE(finder.findWalkingPath(0, 0, 7, 0));
    EXPECT_EQ(finder.findFlyingPath(0, 0, 0, 5), -1);
    EXPECT_EQ(finder.getDirection(0, 0, false), PATH_RIGHT | PATH_LONG);
    // Cells just outside the grid read 0.
    EXPECT_EQ(finder.getDirection(-1, 0, false), 0);
    EXPECT_EQ(finder.getDirection(8, 0, false), 0);
}

TEST(PathFinder, GridsTooSmallForPibFindNothing) {
    // A default AttributeLayer and a one-column grid have no room for a 2x2 body, so the searches
    // find nothing and getDirection reads 0.
    AttributeLayer empty;
    PathFinder none(empty);
    EXPECT_FALSE(none.findWalkingPath(0, 0, 0, 0));
    EXPECT_EQ(none.findFlyingPath(0, 0, 0, 0), -1);
    EXPECT_EQ(none.getDirection(0, 0, true), 0);

    AttributeLayer column = makeGrid({".", "."});
    PathFinder narrow(column);
    EXPECT_EQ(narrow.findFlyingPath(0, 0, 0, 0), -1);
}

TEST(PathFinder, TheMarkerAlwaysShowsItsOnlyFrame) {
    AttributeLayer layer = makeGrid(floorGrid);
    PathFinder finder(layer);
    // animateTarget returns frame 0 on every call.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(finder.animateTarget(), 0);
}

} // namespace
