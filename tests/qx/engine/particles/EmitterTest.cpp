// Emission, ageing, fades, frame animation, budgets and quads of one emitter
// on a fixed time step.
#include "ParticleFixture.h"

#include <cmath>

using namespace qx;
using namespace qx::engine::particles;
using namespace qx::engine::particles::testing;
using qx::engine::renderer::ColorRGBA;

namespace {

// Calls update with the same step the given number of times, so the emitter's clock moves forward
// by dt times updates; zero or fewer updates leave it untouched.
void run(ParticleEmitter& e, f32 dt, s32 updates) {
    for (s32 i = 0; i < updates; ++i)
        e.update(dt);
}

// The count is whole particles from rate times summed time: 6 x 0.016 s is 0.096 s, and at 10 a
// second that is 0.96, so none; 7 updates give 0.112 s, or 1.12, so one; 2 x 0.5 s at 10 gives 10;
// a rate of 0 never spawns.
TEST_F(ParticleTest, RateEmissionSpawnsByRateAndDuration) {
    struct Case {
        f32 rate, dt;
        s32 updates, expected;
    } cases[] = {
        {10.0f, 0.016f, 6, 0},  // 0.096 s: not one particle yet
        {10.0f, 0.016f, 7, 1},  // 0.112 s
        {10.0f, 0.5f, 2, 10},
        {2.0f, 0.25f, 4, 2},
        {0.0f, 0.25f, 4, 0},
    };
    for (const Case& c : cases) {
        auto e = started(still(100, EmitterSettings::CONTINUOUS, c.rate));
        run(*e, c.dt, c.updates);
        EXPECT_EQ(e->getParticleCount(), c.expected) << c.rate << " per second, " << c.updates << " x " << c.dt;
        // A continuous emitter keeps emitting however long it runs.
        EXPECT_TRUE(e->isEmitting());
    }
}

// The fraction of a 20.9 burst is dropped, giving 20 particles. The burst fires in the first
// update only, and each live particle holds one unit of the shared "test" budget (100 down to 80).
TEST_F(ParticleTest, BurstFiresOnceWithinCapacityAndBudget) {
    manager->setParticleBudget("test", 100);
    auto e = started(still(100, EmitterSettings::BURST, 20.9f));
    e->update(0.1f);
    EXPECT_EQ(e->getParticleCount(), 20);
    EXPECT_FALSE(e->isEmitting());
    e->update(0.1f);
    EXPECT_EQ(e->getParticleCount(), 20);
    EXPECT_EQ(manager->getRemainingBudget("test"), 80);

    // A full emitter gives the rest of its grant back at once.
    auto small = started(still(8, EmitterSettings::BURST, 20.0f));
    // An emitter with room for 8 stops at 8 of the 20 asked for, and the budget drops by 8 only
    // (80 to 72).
    small->update(0.1f);
    EXPECT_EQ(small->getParticleCount(), 8);
    EXPECT_EQ(manager->getRemainingBudget("test"), 72);
}

// At 4 a second, 4 x 0.25 s spawns 4. Reaching the lifetime exactly does not stop emission;
// passing it does, before any particle for that step is spawned.
TEST_F(ParticleTest, TimedEmissionStopsOnceItsLifetimeIsExceeded) {
    EmitterSettings s = still(100, EmitterSettings::TIMED, 4.0f);
    s.emissionLifetime = 1.0f;
    auto e = started(s);
    run(*e, 0.25f, 4);  // 1.0 s summed: still running
    EXPECT_TRUE(e->isEmitting());
    EXPECT_EQ(e->getParticleCount(), 4);
    e->update(0.25f);  // 1.25 s: stops and emits nothing
    EXPECT_FALSE(e->isEmitting());
    EXPECT_EQ(e->getParticleCount(), 4);
}

// With a life of 1 s and x velocity 8, one 0.25 s step moves a particle 8 x 0.25 = 2 and leaves
// 0.75 of life. After 1.0 s in all, life reaches 0 and every particle is gone, each returning its
// budget unit.
TEST_F(ParticleTest, ParticlesAgeMoveAndDieAndTheirBudgetComesBack) {
    manager->setParticleBudget("test", 10);
    EmitterSettings s = still(100, EmitterSettings::BURST, 4.0f);
    s.lifeMin = s.lifeMax = 1.0f;
    s.velocityMinX = s.velocityMaxX = 8.0f;
    auto e = started(s);
    e->update(0.25f);
    // A new particle is aged and moved in the update that spawned it.
    EXPECT_FLOAT_EQ(e->getParticle(0).position.x, 2.0f);
    EXPECT_FLOAT_EQ(e->getParticle(0).life, 0.75f);
    EXPECT_EQ(manager->getRemainingBudget("test"), 6);
    run(*e, 0.25f, 3);
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_EQ(manager->getRemainingBudget("test"), 10);
}

// At 8 a second, 0.5 s gives 4 particles. Kill removes them, stops emission and hands back all 4
// units.
TEST_F(ParticleTest, KillDropsEveryParticleAndReturnsTheBudget) {
    manager->setParticleBudget("test", 10);
    auto e = started(still(100, EmitterSettings::CONTINUOUS, 8.0f));
    e->update(0.5f);
    ASSERT_EQ(e->getParticleCount(), 4);
    e->kill();
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_FALSE(e->isEmitting());
    EXPECT_EQ(manager->getRemainingBudget("test"), 10);
}

// Two emitters draw on one budget of 3. The life of 1.1 s outlasts the first two updates, so only
// the deaths at 1.25 s free units. b's one particle, 1.0 s old at its second update, is still
// alive when b takes the 2 freed units.
TEST_F(ParticleTest, ExhaustedBudgetWaitsForParticlesOfTheSameEventToDie) {
    manager->setParticleBudget("test", 3);
    EmitterSettings s = still(100, EmitterSettings::CONTINUOUS, 4.0f);
    s.lifeMin = s.lifeMax = 1.1f;
    auto a = started(s);
    auto b = started(s);
    a->update(0.5f);  // wants 2, gets 2
    b->update(0.5f);  // wants 2, gets 1
    EXPECT_EQ(a->getParticleCount() + b->getParticleCount(), 3);
    EXPECT_EQ(manager->getRemainingBudget("test"), 0);
    a->update(0.5f);  // nothing left to grant
    EXPECT_EQ(a->getParticleCount(), 2);
    a->update(0.25f);  // a's first two die (1.25 s): their share comes back
    EXPECT_EQ(a->getParticleCount(), 0);
    EXPECT_EQ(manager->getRemainingBudget("test"), 2);
    b->update(0.5f);
    EXPECT_EQ(b->getParticleCount(), 3);
}

// Particles spawned with zero life are dropped in the same update, and their units return at once,
// so the budget ends where it began.
TEST_F(ParticleTest, LifelessSpawnsGiveTheirBudgetShareBack) {
    manager->setParticleBudget("test", 5);
    EmitterSettings s = still(100, EmitterSettings::BURST, 5.0f);
    s.lifeMin = s.lifeMax = 0.0f;
    auto e = started(s);
    e->update(0.1f);
    EXPECT_EQ(e->getParticleCount(), 0);
    EXPECT_EQ(manager->getRemainingBudget("test"), 5);
}

// The start and end colours are the same, alpha 200, so only the fades change alpha. Fade-in is a
// fraction of life: age 1 of 4 is 0.25, half of 0.5, so alpha 100. Fade-out is seconds left: 0.5 s
// of 2 is a quarter, so 50.
TEST_F(ParticleTest, FadeInWorksOnTheLifeFractionAndFadeOutOnSeconds) {
    struct Case {
        f32 fadeIn, fadeOut, life, age;
        u8 alpha;
    } cases[] = {
        {0.5f, 0.0f, 4.0f, 1.0f, 100},  // t = 0.25: half of the way in
        {0.0f, 2.0f, 4.0f, 3.5f, 50},   // 0.5 s left of 2: a quarter
        {0.0f, 0.0f, 4.0f, 1.0f, 200},
    };
    for (const Case& c : cases) {
        EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
        s.lifeMin = s.lifeMax = c.life;
        s.colorEnabled = true;
        s.minStartColor = s.maxStartColor = s.minEndColor = s.maxEndColor = ColorRGBA(255, 255, 255, 200);
        s.fadeIn = c.fadeIn;
        s.fadeOut = c.fadeOut;
        auto e = started(s);
        // A zero step spawns the burst particle without ageing it.
        e->update(0.0f);
        ASSERT_EQ(e->getParticleCount(), 1);
        // Colours are worked out before the particle ages in an update.
        e->update(c.age);
        // Colours are worked out before ageing, so this extra zero step is needed to read the
        // alpha for the age just reached.
        e->update(0.0f);
        EXPECT_EQ(e->getParticle(0).color.a, c.alpha) << c.fadeIn << " " << c.fadeOut;
    }
}

// 64-pixel frames give a 4 x 2 grid, with frame fractions 0.25 by 0.5 of the sheet. Frame sizes 0
// and 256 both leave a plain texture with aspect 0.5. When animated, an animation end of 9 is cut
// to 7, the sheet's last frame (4 x 2 - 1).
TEST_F(ParticleTest, FrameSheetGridAndPlainTextures) {
    struct Case {
        const char* texture;
        s16 frameSize;
        bool animated;
        s16 columns, rows;
        f32 frameU, frameV, aspect;
    } cases[] = {
        {SHEET, 64, true, 4, 2, 0.25f, 0.5f, 1.0f},
        {SHEET, 0, false, 0, 0, 0.0f, 0.0f, 0.5f},
        {SHEET, 256, false, 0, 0, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
        s.textureFile = c.texture;
        s.frameSize = c.frameSize;
        s.animations = {{0, 9, 0.1f, FrameAnimation::LOOP}};
        // Built and set up directly, not started, so the adjusted settings can be read without
        // running the emitter.
        ParticleEmitter e("test");
        ASSERT_TRUE(e.setup(s));
        const EmitterSettings& got = e.getSettings();
        EXPECT_EQ(got.animated, c.animated) << c.frameSize;
        EXPECT_EQ(got.frameColumns, c.columns);
        EXPECT_EQ(got.frameRows, c.rows);
        EXPECT_FLOAT_EQ(got.frameU, c.frameU);
        EXPECT_FLOAT_EQ(got.frameV, c.frameV);
        EXPECT_FLOAT_EQ(got.aspect, c.aspect);
        EXPECT_EQ(got.animations[0].end, c.animated ? 7 : 9);  // cut to the last frame of the sheet
    }
}

// Frames 4 to 7 at 1 s a frame. 3.5 s makes three whole steps to frame 7. The next step wraps LOOP
// back to 4, while ONCE and PINGPONG both show 7.
TEST_F(ParticleTest, FrameAnimationsStepTurnAndHoldTheirLastFrame) {
    struct Case {
        s32 type;
        s32 frameAfter;
    } cases[] = {
        {FrameAnimation::LOOP, 4},
        {FrameAnimation::ONCE, 7},
        {FrameAnimation::PINGPONG, 7},
    };
    for (const Case& c : cases) {
        EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
        s.textureFile = SHEET;
        s.frameSize = 64;
        s.animations = {{4, 7, 1.0f, c.type}};
        auto e = started(s);
        e->update(0.0f);
        ASSERT_EQ(e->getParticle(0).frame, 4);
        e->update(3.5f);  // three steps: frame 7
        ASSERT_EQ(e->getParticle(0).frame, 7) << c.type;
        e->update(1.0f);  // one more step
        EXPECT_EQ(e->getParticle(0).frame, c.frameAfter) << c.type;
        // Frames 4 to 7 fill the second row of the 4-column sheet, so u is 0.25 times the column
        // (frame mod 4) and v is 0.5.
        EXPECT_FLOAT_EQ(e->getParticle(0).texOffset.x, 0.25f * f32(c.frameAfter % 4));
        EXPECT_FLOAT_EQ(e->getParticle(0).texOffset.y, 0.5f);
    }
    // A stretch animation spreads its frames over the particle's life.
    EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
    s.textureFile = SHEET;
    s.frameSize = 64;
    // For STRETCH the frame time becomes life over the steps between first and last frame: 6 / (7
    // - 4) = 2 s. At 4.5 s that is two whole steps, so frame 6.
    s.lifeMin = s.lifeMax = 6.0f;
    s.animations = {{4, 7, 0.1f, FrameAnimation::STRETCH}};
    auto e = started(s);
    e->update(4.5f);
    EXPECT_FLOAT_EQ(e->getSettings().animations[0].frameTime, 2.0f);
    EXPECT_EQ(e->getParticle(0).frame, 6);
}

// After 2 s of updates, the frame stays at the animation's first frame when the frame time cannot
// advance it: zero or negative times, a one-frame stretch, or a stretch whose end is below its
// start. With no animations it stays at 0.
TEST_F(ParticleTest, FrameTimesThatCannotStepKeepTheFrame) {
    struct Case {
        const char* what;
        std::vector<FrameAnimation> animations;
        s32 frame;
    } cases[] = {
        {"frame time 0 (fps 0)", {{2, 5, 0.0f, FrameAnimation::LOOP}}, 2},
        {"negative frame time", {{2, 5, -0.5f, FrameAnimation::LOOP}}, 2},
        {"stretch of one frame", {{3, 3, 0.1f, FrameAnimation::STRETCH}}, 3},
        {"stretch running backwards", {{5, 2, 0.1f, FrameAnimation::STRETCH}}, 5},
        {"frame sheet without animations", {}, 0},
    };
    for (const Case& c : cases) {
        EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
        s.textureFile = SHEET;
        s.frameSize = 64;
        s.animations = c.animations;
        auto e = started(s);
        run(*e, 0.5f, 4);
        ASSERT_EQ(e->getParticleCount(), 1) << c.what;
        EXPECT_EQ(e->getParticle(0).frame, c.frame) << c.what;
    }
    // A tiny frame time steps a bounded number of times per update.
    EmitterSettings s = still(10, EmitterSettings::BURST, 1.0f);
    s.textureFile = SHEET;
    s.frameSize = 64;
    // At 1e-30 s a frame, 50 s would mean about 5e31 steps; the test only asks that the frame
    // stays within 0 to 7.
    s.animations = {{0, 7, 1e-30f, FrameAnimation::LOOP}};
    auto e = started(s);
    e->update(50.0f);
    ASSERT_EQ(e->getParticleCount(), 1);
    EXPECT_GE(e->getParticle(0).frame, 0);
    EXPECT_LE(e->getParticle(0).frame, 7);
}

// Steps that would run past 250 are widened to time / 250: 10 s at 0.01 s becomes 0.04 s. Zero and
// negative steps get the same 0.04. One particle per step gives about as many particles as steps,
// within one.
TEST_F(ParticleTest, PreGenerationRunsAtMost250Steps) {
    struct Case {
        f32 time, step, stepUsed;
        s32 particles;  // one per step at 1 / step particles per second
    } cases[] = {
        {10.0f, 0.01f, 0.04f, 250},
        {10.0f, -1.0f, 0.04f, 250},  // a negative step would never end
        {10.0f, 0.0f, 0.04f, 250},
        {1.0f, 0.25f, 0.25f, 4},
    };
    for (const Case& c : cases) {
        EmitterSettings s = still(1000, EmitterSettings::CONTINUOUS, 0.0f);
        s.preGenerationTime = c.time;
        s.preGenerationStep = c.step;
        s.emissionParticles = 1.0f / c.stepUsed;
        auto e = started(s);
        EXPECT_FLOAT_EQ(e->getSettings().preGenerationStep, c.stepUsed) << c.step;
        EXPECT_NEAR(e->getParticleCount(), c.particles, 1) << c.step;
    }
}

TEST_F(ParticleTest, EveryLiveParticleBecomesOneQuadDrawnInOneCall) {
    EmitterSettings s = still(100, EmitterSettings::BURST, 3.0f);
    s.sizeMinStart = s.sizeMaxStart = s.sizeMinEnd = s.sizeMaxEnd = 2.0f;  // 2 x 8 = 16 units wide
    s.rotationMinStart = s.rotationMaxStart = 90.0f;
    s.colorEnabled = true;
    s.minStartColor = s.maxStartColor = s.minEndColor = s.maxEndColor = ColorRGBA(10, 20, 30, 255);
    // A quarter turn maps corner (-4, -4) about the origin (100, 50) to (108, 42). Colour is
    // stored packed by toArgb, and texture v runs from 1 at vertex 0 to 0 at vertex 3.
    auto e = started(s);
    e->setOrigin({100.0f, 50.0f, 0.0f});
    e->update(0.1f);
    const auto& quads = e->getQuadBuffer()->quads;
    ASSERT_EQ(quads.size(), 3u);
    // Rotated a quarter turn: corner A (-4, -4) lands at (+8, -8) x ... around the particle.
    const auto& a = quads[0].vertices[0];
    EXPECT_NEAR(a.position.x, 108.0f, 1e-3f);
    EXPECT_NEAR(a.position.y, 42.0f, 1e-3f);
    EXPECT_EQ(a.color, ColorRGBA(10, 20, 30, 255).toArgb());
    EXPECT_EQ(a.texCoord, math::Vector2(0.0f, 1.0f));
    EXPECT_EQ(quads[0].vertices[3].texCoord, math::Vector2(1.0f, 0.0f));

    // Clearing first means only the emitter's own render is counted: one indexed call of 6
    // triangles, two for each of the 3 quads.
    null().clearDraws();
    ASSERT_TRUE(device->beginScene());
    e->render();
    device->endScene();
    ASSERT_EQ(null().draws().size(), 1u);
    EXPECT_TRUE(null().draws()[0].indexed);
    EXPECT_EQ(null().draws()[0].primitiveCount, 6u);
}

// The copy asks for the same 4 particles but only 2 units are left in the budget of 6, so it holds
// 2 particles and 2 quads. Destroying the copy returns those 2.
TEST_F(ParticleTest, CloneTakesItsParticlesFromTheBudget) {
    manager->setParticleBudget("test", 6);
    auto e = started(still(100, EmitterSettings::BURST, 4.0f));
    e->update(0.1f);
    std::unique_ptr<ParticleEmitter> copy(ParticleEmitter::clone(*e));
    EXPECT_EQ(copy->getParticleCount(), 2);  // 2 left to grant
    EXPECT_EQ(copy->getQuadBuffer()->quads.size(), 2u);
    EXPECT_EQ(manager->getRemainingBudget("test"), 0);
    copy.reset();
    EXPECT_EQ(manager->getRemainingBudget("test"), 2);
}

// 10900 live particles give 10900 quads. One more gives an empty quad buffer, not one cut at the
// limit.
TEST_F(ParticleTest, MoreLiveParticlesThanTheQuadBufferHoldsDrawNothing) {
    struct Case {
        f32 burst;
        size_t quads;
    } cases[] = {{10900.0f, 10900u}, {10901.0f, 0u}};
    for (const Case& c : cases) {
        auto e = started(still(11000, EmitterSettings::BURST, c.burst));
        e->update(0.1f);
        EXPECT_EQ(e->getQuadBuffer()->quads.size(), c.quads) << c.burst;
    }
}

} // namespace
