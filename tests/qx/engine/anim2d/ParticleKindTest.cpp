// Particle animations through the real particle manager.
#include "tests/qx/engine/particles/ParticleFixture.h"

#include "qx/engine/anim2d/Animation2D.h"
#include "qx/engine/particles/ParticleManager.h"

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::particles::testing;
using engine::anim2d::ParticleAnimation2D;

namespace {

class ParticleAnimationTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Registers the trigger file that every test here loads by path, with one continuous
        // emitter.
        addTrigger("fx/glow.trigger", "glow", 0, {still(20, particles::EmitterSettings::CONTINUOUS, 10.0f)});
    }
    // Returns true as soon as any emitter is emitting, and false for a trigger with no emitters.
    bool emitting(const particles::ParticleTrigger* t) {
        for (const particles::ParticleEmitter* e : t->getEmitters())
            if (e->isEmitting()) return true;
        return false;
    }
};

TEST_F(ParticleAnimationTest, SpawnsWhilePlayingThroughTheManager) {
    MovingObject follow;
    follow.at = {5.0f, 6.0f, 0.0f};
    {
        ParticleAnimation2D a;
        a.setFile("fx/glow.trigger");
        a.setParent(&follow);
        a.setDuration(1.0f);
        a.start();
        a.update(0.5f);
        particles::ParticleTrigger* t = a.getActiveTrigger();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(manager->containsTrigger(t));
        EXPECT_EQ(t->getParent(), &follow);
        EXPECT_TRUE(t->isActive());
        EXPECT_TRUE(emitting(t));

        {
            ParticleAnimation2D copy(a);  // its own trigger, kept by the manager
            ASSERT_NE(copy.getActiveTrigger(), nullptr);
            EXPECT_NE(copy.getActiveTrigger(), t);
            EXPECT_EQ(manager->getTriggers().size(), 2u);
        }
        // A total of 0.5 + 1.0 seconds passes the one-second duration, so playback ends.
        a.update(1.0f);  // finished: spawning stops
        EXPECT_FALSE(a.isPlaying());
        EXPECT_FALSE(emitting(t));
        // The copy's trigger outlives the copy, so the manager still holds both triggers.
        EXPECT_EQ(manager->getTriggers().size(), 2u);

        // The manager may delete its triggers: the animation lets go of it.
        manager->reset();
        // After the reset, the next update finds its trigger gone and clears the pointer.
        a.update(0.1f);
        EXPECT_EQ(a.getActiveTrigger(), nullptr);
    }

    // Without a manager the animation runs without effect.
    particles::ParticleManager::destroyInstance();
    ParticleAnimation2D alone;
    alone.setFile("fx/glow.trigger");
    alone.setDuration(1.0f);
    alone.start();
    alone.update(0.5f);
    EXPECT_EQ(alone.getActiveTrigger(), nullptr);
    // Puts a manager instance back before the fixture's teardown runs.
    particles::ParticleManager::createInstance(0);
}

} // namespace
