/*
 * Checks PathTracer, which follows a PathFinder's finished walking path one cell per step from the
 * cell given to start, going inactive at the target. Each test builds the same ladder grid and
 * searches before it builds the tracer over the finder. The plain tests check the cells visited,
 * the world position reached and restarts. The PathTracerTrail fixture registers a "trace" trigger
 * with the particle test manager, so the tracer can take it, start it on its first step and
 * release it when destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pibwren/game/PathFinder.h"
#include "pibwren/game/PathTracer.h"
#include "pibwren/levels/PibLevel.h"
#include "tests/pibwren/game/GridFixture.h"
#include "tests/qx/engine/particles/ParticleFixture.h"

using namespace pibwren::game;
using pibwren::levels::AttributeLayer;

namespace {

// Open cells over a floor, with a two-cell ladder up to a ledge at the right.
AttributeLayer stairsGrid() {
    // Ladder columns 5-6 run from row 2 to row 4, and the solid cell at (7, 2) is the ledge; the
    // floor is row 5, so a body at y = 3 stands on it.
    const std::vector<std::string> rows = {
        "........", //
        "........", //
        ".....HH#", //
        ".....HH.", //
        ".....HH.", //
        "########", //
    };
    return pibwren::game::test::makeGrid(rows);
}

TEST(PathTracer, WalksThePathOneCellPerStepAndEndsAtTheTarget) {
    AttributeLayer layer = stairsGrid();
    PathFinder finder(layer);
    // From (1, 3) on the floor to (5, 0), the top of the ladder.
    ASSERT_TRUE(finder.findWalkingPath(1, 3, 5, 0));
    PathTracer tracer(finder);
    EXPECT_FALSE(tracer.isActive());
    EXPECT_FALSE(tracer.hasTrigger()); // no particle manager

    tracer.start(1, 3);
    std::vector<std::pair<s32, s32>> cells;
    // The cap of 20 keeps a tracer that never ends from hanging the test.
    for (int i = 0; i < 20 && tracer.isActive(); ++i) {
        cells.emplace_back(tracer.getX(), tracer.getY());
        tracer.step();
    }
    // Four steps right along the floor, then three up the ladder: eight cells counting the start.
    EXPECT_EQ(cells, (std::vector<std::pair<s32, s32>>{{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {5, 2}, {5, 1}, {5, 0}}));
    EXPECT_FALSE(tracer.isActive());
    EXPECT_EQ(tracer.getX(), 5);
    EXPECT_EQ(tracer.getY(), 0);

    const qx::math::Vector3 at = tracer.getWorldPosition();
    // The world position is the centre of the 2x2 body in 32-pixel cells with y pointing up: cell
    // (5, 0) gives x = 32 * 6 = 192 and y = -32.
    EXPECT_EQ(at.x, 32.0f * 6);
    EXPECT_EQ(at.y, -32.0f * 1);
    EXPECT_EQ(at.z, 0.0f);
}

TEST(PathTracer, StartingAgainRestartsFromTheNewCell) {
    AttributeLayer layer = stairsGrid();
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 3, 3, 3));
    PathTracer tracer(finder);
    tracer.step(); // inactive: nothing
    EXPECT_EQ(tracer.getX(), 0);
    tracer.start(0, 3);
    tracer.step();
    // A second start moves the tracer to the new cell; the test expects the step count to read 1
    // afterwards.
    tracer.start(1, 3);
    EXPECT_EQ(tracer.getStepCount(), 1);
    EXPECT_EQ(tracer.getX(), 1);
    // stop returns false here, where no trigger exists; with a running trigger, as in
    // RunsItsTriggerWhileTheTrailMoves, it returns true.
    EXPECT_FALSE(tracer.stop());
    EXPECT_FALSE(tracer.isActive());
}

using qx::engine::particles::testing::ParticleTest;

class PathTracerTrail : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Registers a trigger named "trace" in PathTracer::TRIGGER_FILE with one emitter, so each
        // tracer built in these tests finds one.
        addTrigger(PathTracer::TRIGGER_FILE, "trace", 100,
                   {qx::engine::particles::testing::still(10, 0, 10.0f)});
    }
};

TEST_F(PathTracerTrail, RunsItsTriggerWhileTheTrailMoves) {
    AttributeLayer layer = stairsGrid();
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 3, 2, 3));
    PathTracer tracer(finder);
    ASSERT_TRUE(tracer.hasTrigger());
    auto* trigger = manager->getTrigger("trace");
    ASSERT_NE(trigger, nullptr);
    // The tracer is the trigger's parent, so the effect follows the trail.
    EXPECT_EQ(trigger->getParent(), &tracer);

    tracer.start(0, 3);
    EXPECT_FALSE(trigger->isActive()); // the first step starts it
    tracer.step();
    EXPECT_TRUE(trigger->isActive());
    EXPECT_TRUE(tracer.stop());
}

TEST_F(PathTracerTrail, ATriggerTheManagerDroppedIsNotUsed) {
    AttributeLayer layer = stairsGrid();
    PathFinder finder(layer);
    ASSERT_TRUE(finder.findWalkingPath(0, 3, 2, 3));
    {
        PathTracer tracer(finder);
        manager->reset(); // the level's particles are dropped
        // After the manager drops its triggers the tracer reports none, and start, step and stop
        // go on without it.
        EXPECT_FALSE(tracer.hasTrigger());
        tracer.start(0, 3);
        tracer.step();
        tracer.start(1, 3);
        EXPECT_FALSE(tracer.stop());
    }
    {
        // Gone with the tracer, since it follows it.
        PathTracer tracer(finder);
        // Each new tracer gets a fresh "trace" trigger, which is gone from the manager once that
        // tracer is destroyed at the end of the block.
        EXPECT_TRUE(manager->hasTrigger("trace"));
    }
    EXPECT_FALSE(manager->hasTrigger("trace"));
}

} // namespace
