// The particle manager: budgets, look-ups by event name, removal, and
// updating and drawing by group mask and render group.
#include "ParticleFixture.h"

using namespace qx;
using namespace qx::engine::particles;
using namespace qx::engine::particles::testing;

namespace {

// setParticleBudget only ever lowers an event's cap, and requestParticles grants at most what is
// left of it. getRemainingBudget reads -1 for an event that has no cap.
TEST_F(ParticleTest, BudgetsAreSetLoweredRequestedAndReleased) {
    // The second call lowers the cap from 50 to 30. The later call with 50 leaves it at 30.
    manager->setParticleBudget("e", 50);
    manager->setParticleBudget("e", 30);
    EXPECT_EQ(manager->getRemainingBudget("e"), 30);
    manager->setParticleBudget("e", 50);  // never raised
    EXPECT_EQ(manager->getRemainingBudget("e"), 30);

    manager->setParticleBudget("five", 5);
    // Asking for 8 against a cap of 5 grants only 5, so callers must track the number granted, not
    // the number asked for. The 5 left drop to 0.
    EXPECT_EQ(manager->requestParticles("five", 8), 5);
    EXPECT_EQ(manager->getRemainingBudget("five"), 0);
    // Releasing 3 of the 5 taken puts them back: 0 + 3 = 3 remain.
    manager->releaseParticles("five", 3);
    EXPECT_EQ(manager->getRemainingBudget("five"), 3);
    // Nothing asked, nothing granted; a negative request takes nothing.
    EXPECT_EQ(manager->requestParticles("five", -4), 0);
    EXPECT_EQ(manager->getRemainingBudget("five"), 3);

    // An event with no budget grants the whole request. Releasing against it still reads -1
    // afterwards.
    EXPECT_EQ(manager->requestParticles("uncapped", 100000), 100000);
    manager->releaseParticles("uncapped", 5);
    EXPECT_EQ(manager->getRemainingBudget("uncapped"), -1);

    // reset drops every budget, so the capped event reads -1 again.
    manager->reset();
    EXPECT_EQ(manager->getRemainingBudget("e"), -1);
}

// A trigger file carries its event's budget. Loading a second file for the same event keeps the
// lower of the two, as setParticleBudget does.
TEST_F(ParticleTest, TriggerFilesSetTheirEventsBudget) {
    addTrigger("fx/a.trigger", "shared", 50, {still(100, EmitterSettings::BURST, 40.0f)});
    addTrigger("fx/b.trigger", "shared", 30, {still(100, EmitterSettings::BURST, 40.0f)});
    ParticleTrigger* a = manager->createTrigger("fx/a.trigger", nullptr, 1.0f, 1, -1);
    ParticleTrigger* b = manager->createTrigger("fx/b.trigger", nullptr, 1.0f, 1, -1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(manager->getRemainingBudget("shared"), 30);
    // Loading the file with 50 a third time leaves the 30 in place.
    ASSERT_TRUE(manager->createTrigger("fx/a.trigger", nullptr, 1.0f, 1, -1));
    EXPECT_EQ(manager->getRemainingBudget("shared"), 30);

    // Both share the 30.
    a->trigger(TriggerType_Start);
    b->trigger(TriggerType_Start);
    // Each burst asks for 40, but the two draw on one shared 30. Their counts therefore add up to
    // exactly 30, however the split falls.
    manager->update(0.1f, 1);
    EXPECT_EQ(a->getEmitters()[0]->getParticleCount() + b->getEmitters()[0]->getParticleCount(), 30);
    // A killed trigger gives its particles back; the entry outlives removed triggers.
    manager->trigger("shared", TriggerType_Kill);
    EXPECT_EQ(manager->getRemainingBudget("shared"), 30);
    // This call removes all three triggers of the event, including the reloaded one.
    manager->removeTriggers("shared");
    EXPECT_FALSE(manager->hasTrigger("shared"));
    EXPECT_EQ(manager->getRemainingBudget("shared"), 30);
}

// Triggers are found by the event name inside their file, not by file path.
TEST_F(ParticleTest, LookUpsAndRemovalByEventName) {
    addTrigger("fx/a.trigger", "alpha", -1, {still(5, EmitterSettings::BURST, 1.0f)});
    addTrigger("fx/b.trigger", "beta", -1, {still(5, EmitterSettings::BURST, 1.0f)});
    ParticleTrigger* a1 = manager->createTrigger("fx/a.trigger", nullptr, 1.0f, 1, -1);
    ParticleTrigger* b = manager->createTrigger("fx/b.trigger", nullptr, 1.0f, 1, -1);
    ParticleTrigger* a2 = manager->createTrigger("fx/a.trigger", nullptr, 1.0f, 1, -1);
    EXPECT_TRUE(manager->hasTrigger("alpha"));
    EXPECT_FALSE(manager->hasTrigger("gamma"));
    // Two triggers share alpha, and getTrigger returns a1, the one created before a2.
    EXPECT_EQ(manager->getTrigger("alpha"), a1);
    EXPECT_EQ(manager->getTrigger("gamma"), nullptr);
    EXPECT_TRUE(manager->containsTrigger(a2));

    // A trigger call by event name reaches both alpha triggers and leaves beta alone.
    manager->trigger("alpha", TriggerType_Start);
    EXPECT_TRUE(a1->isActive() && a2->isActive());
    EXPECT_FALSE(b->isActive());
    manager->trigger("gamma", TriggerType_Start);  // nothing

    // A pointer not in the list is ignored, even a trigger of the same file.
    ParticleTrigger stranger(static_cast<const WorldObject*>(nullptr), 1);
    manager->removeTrigger(&stranger);
    manager->removeTrigger(nullptr);
    // Both calls removed nothing, so a1, b and a2 remain.
    EXPECT_EQ(manager->getTriggers().size(), 3u);
    manager->removeTrigger(b);
    EXPECT_FALSE(manager->containsTrigger(b));
    manager->removeTrigger(b);  // already gone
    manager->removeTriggers("alpha");  // every one of them
    EXPECT_TRUE(manager->getTriggers().empty());
}

// A trigger's group mask, given at creation, is tested against the masks passed to startTriggers,
// update and stopTriggers. An emitter's renderGroup is tested against the group passed to render,
// where -1 draws every group.
TEST_F(ParticleTest, GroupMasksSelectWhatIsUpdatedAndRenderGroupsWhatIsDrawn) {
    EmitterSettings group0 = still(5, EmitterSettings::CONTINUOUS, 4.0f), group1 = group0;
    group0.renderGroup = 0;
    group1.renderGroup = 1;
    addTrigger("fx/two.trigger", "two", -1, {group0, group1});
    // Masks 0x2 and 0x4 each share a bit with the start mask 0x6, so both start. idle starts too
    // and is then killed.
    ParticleTrigger* inMask = manager->createTrigger("fx/two.trigger", nullptr, 1.0f, 0x2, -1);
    ParticleTrigger* outOfMask = manager->createTrigger("fx/two.trigger", nullptr, 1.0f, 0x4, -1);
    ParticleTrigger* idle = manager->createTrigger("fx/two.trigger", nullptr, 1.0f, 0x2, -1);
    manager->startTriggers(0x6);
    idle->trigger(TriggerType_Kill);
    EXPECT_TRUE(inMask->isActive() && outOfMask->isActive());
    EXPECT_FALSE(idle->isActive());

    // Emitting 4 per second for 0.5 s gives 2 particles. Mask 0x3 shares bit 0x2 with inMask but
    // no bit with outOfMask's 0x4.
    manager->update(0.5f, 0x3);
    EXPECT_EQ(inMask->getEmitters()[0]->getParticleCount(), 2);
    EXPECT_EQ(outOfMask->getEmitters()[0]->getParticleCount(), 0);  // active, but not in the mask
    EXPECT_EQ(idle->getEmitters()[0]->getParticleCount(), 0);
    // Updating with 0x4 advances only outOfMask by the same 0.5 s, which brings it to 2.
    manager->update(0.5f, 0x4);
    ASSERT_EQ(outOfMask->getEmitters()[0]->getParticleCount(), 2);

    struct Case {
        s32 renderGroup;
        size_t draws;
    } cases[] = {{-1, 4}, {0, 2}, {1, 2}, {7, 0}};
    for (const Case& c : cases) {
        // The draw log is cleared before each case, so each count covers a single render call.
        null().clearDraws();
        ASSERT_TRUE(device->beginScene());
        manager->render(c.renderGroup);
        device->endScene();
        EXPECT_EQ(null().draws().size(), c.draws) << c.renderGroup;
    }

    // Stopping with mask 0x2 reaches only inMask, and outOfMask keeps emitting.
    manager->stopTriggers(0x2);
    EXPECT_FALSE(inMask->getEmitters()[0]->isEmitting());
    EXPECT_TRUE(outOfMask->getEmitters()[0]->isEmitting());
}

// cloneIntoManager adds a copy of a running trigger to the manager's list and keeps its active
// state. The copy takes its particles from the same event budget.
TEST_F(ParticleTest, ACloneJoinsTheManagerAndDrawsFromTheBudget) {
    addTrigger("fx/a.trigger", "alpha", 6, {still(10, EmitterSettings::BURST, 4.0f)});
    MovingObject parent;
    ParticleTrigger* t = manager->createTrigger("fx/a.trigger", &parent, 1.0f, 1, -1);
    t->trigger(TriggerType_Start);
    manager->update(0.1f, 1);
    ParticleTrigger* copy = t->cloneIntoManager(false);
    EXPECT_TRUE(manager->containsTrigger(copy));
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_TRUE(copy->isActive());
    // The original's burst of 4 took 4 of the event's 6, so the copy gets only the 2 left.
    EXPECT_EQ(copy->getEmitters()[0]->getParticleCount(), 2);
    // Passing true keeps the original's parent; passing false gave none.
    EXPECT_EQ(t->cloneIntoManager(true)->getParent(), &parent);
}

} // namespace

namespace {

// A trigger file that is not there, or whose emitters' texture is not, is
// named once on stderr however often the game asks for it (a per-frame
// caller says it once); nothing is made.
TEST_F(ParticleTest, AMissingTriggerOrTextureAskedForAgainIsNamedOnce) {
    // Texture files are looked up under textures/, which is why the message for this emitter names
    // textures/fx/gone.png.
    addTrigger("fx/particles/no_texture.trigger", "no_texture", -1,
               {[] { EmitterSettings s = still(4, 0, 4.0f); s.textureFile = "fx/gone.png"; return s; }()});
    ::testing::internal::CaptureStderr();
    // Three rounds of two failing requests print only two lines in all, so the second and third
    // rounds add nothing to stderr.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager->createTrigger("fx/particles/effects/gone.trigger", nullptr, 1.0f, ~0u, -1), nullptr);
        EXPECT_EQ(manager->createTrigger("fx/particles/no_texture.trigger", nullptr, 1.0f, ~0u, -1), nullptr);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Missing data file: fx/particles/effects/gone.trigger\nMissing data file: textures/fx/gone.png\n");
}

} // namespace
