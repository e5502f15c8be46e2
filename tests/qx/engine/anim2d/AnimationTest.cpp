/*
 * Checks 2D animation timing and control. Each test configures an animation through setters, calls
 * start, advances it with update(dt) and reads getValue or getProgress. The cases cover every
 * direction and easing curve on a 2-second run, delays, durations that run at once, tag-gated
 * starts, presets, name lookups, seeded random ranges and the particle animation. FakeParticles
 * records each call an animation makes through the ParticleLink installed with setParticleLink.
 * Its state is static, so the particle test clears it first and removes the link at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qx/engine/anim2d/Animation2D.h"
#include "qx/engine/anim2d/ParticleLink.h"

using namespace qx;
using namespace qx::engine::anim2d;

namespace {

TagSet tagsOf(std::initializer_list<const char*> names) {
    TagSet set;
    for (const char* n : names) set.insert(TagHash(n));
    return set;
}

// Values after each of `steps` updates of `dt`.
std::vector<f32> run(Animation2D& a, s32 steps, f32 dt) {
    // Entry i is the value after (i + 1) * dt seconds, so run(a, 4, 0.5f) samples at 0.5, 1, 1.5
    // and 2 s.
    std::vector<f32> values;
    for (s32 i = 0; i < steps; ++i) {
        a.update(dt);
        values.push_back(a.getValue());
    }
    return values;
}

} // namespace

TEST(Animation2D, DirectionAndTimingOverAFixedClock) {
    struct Case {
        u32 direction, timing;
        bool looping;
        std::vector<f32> values;  // after 0.5, 1, 1.5 and 2 s of a 2 s run
    };
    // Worked values at t = 0.25: ease-in is t squared, 0.0625; ease-out is 1 - (1 - t) squared,
    // 0.4375; ease-ends is 2t squared below the middle, 0.125. Ease-center is the inverse of
    // ease-ends, sqrt(0.25 / 2) = 0.35355.
    const Case cases[] = {
        {DIRECTION_FORWARD, TIME_LINEAR, false, {0.25f, 0.5f, 0.75f, 1.0f}},
        {DIRECTION_BACKWARD, TIME_LINEAR, false, {0.75f, 0.5f, 0.25f, 0.0f}},
        // Ping-pong turns at the middle of the run and starts again at its end.
        {DIRECTION_PINGPONG, TIME_LINEAR, true, {0.5f, 1.0f, 0.5f, 0.0f}},
        {DIRECTION_REVERSE_PINGPONG, TIME_LINEAR, true, {0.5f, 0.0f, 0.5f, 1.0f}},
        {DIRECTION_PINGPONG, TIME_LINEAR, false, {0.5f, 1.0f, 0.5f, 0.0f}},
        // Quad easing.
        {DIRECTION_FORWARD, TIME_EASE_IN, false, {0.0625f, 0.25f, 0.5625f, 1.0f}},
        {DIRECTION_FORWARD, TIME_EASE_OUT, false, {0.4375f, 0.75f, 0.9375f, 1.0f}},
        {DIRECTION_FORWARD, TIME_EASE_ENDS, false, {0.125f, 0.5f, 0.875f, 1.0f}},
        {DIRECTION_FORWARD, TIME_EASE_CENTER, false, {0.35355339f, 0.5f, 0.64644661f, 1.0f}},
        {DIRECTION_BACKWARD, TIME_EASE_IN, false, {0.5625f, 0.25f, 0.0625f, 0.0f}},
    };
    for (const Case& c : cases) {
        ScaleAnimation2D a;
        a.setDuration(2.0f);
        a.setDirection(c.direction);
        a.setTiming(c.timing);
        a.setLooping(c.looping);
        a.start();
        const std::vector<f32> got = run(a, 4, 0.5f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.values[i], 1e-5f) << getDirectionTypeName(c.direction) << " "
                                                    << getTimeTypeName(c.timing) << " step " << i;
        // A non-looping run stops at its end, and that includes ping-pong when it comes back to 0.
        // A looping run keeps playing.
        EXPECT_EQ(a.isPlaying(), c.looping);
    }
}

TEST(Animation2D, DelayInstantRunsAndLongSteps) {
    // A delay of 0.3 s with steps of 0.25 s: the first step only waits, the
    // second sets the progress to 0.05 x speed.
    ScaleAnimation2D delayed;
    delayed.setDuration(1.0f);
    delayed.setDelay(0.3f);
    delayed.start();
    delayed.update(0.25f);
    EXPECT_EQ(delayed.getProgress(), 0.0f);
    EXPECT_EQ(delayed.getValue(), 0.0f);
    delayed.update(0.25f);
    EXPECT_NEAR(delayed.getProgress(), 0.05f, 1e-6f);

    // Durations that run at once: below half a millisecond, and the negative
    // or NaN ones, which would otherwise run backwards or spread NaN.
    for (f32 d : {0.0f, 0.0004f, -1.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        ScaleAnimation2D once;
        once.setDuration(d);
        once.start();
        once.update(0.016f);
        // Each of these durations counts as instant. One update ends a one-shot run at value 1,
        // while a looping run stays at 0.
        EXPECT_TRUE(once.isInstant()) << d;
        EXPECT_FALSE(once.isPlaying()) << d;
        EXPECT_EQ(once.getValue(), 1.0f) << d;

        ScaleAnimation2D loop;
        loop.setDuration(d);
        loop.setLooping(true);
        loop.start();
        EXPECT_EQ(run(loop, 3, 0.016f), (std::vector<f32>{0.0f, 0.0f, 0.0f})) << d;
    }

    // A step longer than a whole looping run takes off one run only.
    ScaleAnimation2D looping;
    looping.setDuration(1.0f);
    looping.setLooping(true);
    looping.start();
    looping.update(2.5f);
    // 2.5 s minus one 1 s run leaves 1.5. The next 0.25 s makes 1.75, and one run is taken off
    // again, giving 0.75.
    EXPECT_FLOAT_EQ(looping.getProgress(), 1.5f);
    looping.update(0.25f);
    EXPECT_FLOAT_EQ(looping.getProgress(), 0.75f);
}

TEST(Animation2D, StartsByTagsAndRestarts) {
    struct Case {
        std::vector<const char*> own;
        TagSet given;
        bool enabled;
    };
    const Case cases[] = {
        {{"a", "b"}, tagsOf({"a"}), true},
        {{"a", "b"}, tagsOf({"a", "c"}), false},
        {{"a", "b"}, {}, true},
        {{}, tagsOf({"x"}), true},
    };
    // By these cases, an animation is enabled when every given tag is one of its own, when no tags
    // are given, or when it has no tags of its own.
    for (const Case& c : cases) {
        ScaleAnimation2D animation;
        for (const char* name : c.own) animation.addTag(name);
        animation.start(c.given);
        EXPECT_EQ(animation.isEnabled(), c.enabled) << c.own.size() << " " << c.given.size();
        EXPECT_EQ(animation.isPlaying(), c.enabled);
    }

    // A start of a playing animation changes nothing; reset then start
    // restarts it.
    ScaleAnimation2D a;
    a.setDuration(2.0f);
    a.start();
    a.update(0.5f);
    a.start();
    // This is 0.5 s into a 2 s run; the second start left the progress where it was.
    EXPECT_FLOAT_EQ(a.getProgress(), 0.25f);
    a.reset();
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(a.getValue(), 0.0f);
    a.start();
    EXPECT_EQ(a.getProgress(), 0.0f);
    EXPECT_TRUE(a.isPlaying());

    // A disabled animation neither updates nor comes back by itself.
    ScaleAnimation2D off;
    off.addTag("a");
    off.start(tagsOf({"b"}));
    off.update(0.5f);
    EXPECT_EQ(off.getProgress(), 0.0f);
    EXPECT_FALSE(off.isEnabled());
}

TEST(Animation2D, PresetsAndNames) {
    struct Case {
        u32 preset;
        u32 timing, direction;
        bool looping;
    };
    const Case cases[] = {
        {PRESET_ONESHOT, TIME_LINEAR, DIRECTION_FORWARD, false},
        {PRESET_LOOPING, TIME_LINEAR, DIRECTION_FORWARD, true},
        {PRESET_PINGPONG, TIME_LINEAR, DIRECTION_PINGPONG, true},
        {PRESET_OSCILLATING, TIME_EASE_ENDS, DIRECTION_PINGPONG, true},
    };
    for (const Case& c : cases) {
        ScaleAnimation2D a;
        a.setTiming(TIME_EASE_CENTER);
        a.setDirection(DIRECTION_BACKWARD);
        a.setTweening(tween::TWEEN_BOUNCE);
        // Each preset sets timing, direction and looping together and overwrites the values set
        // before it.
        a.setPreset(c.preset);
        EXPECT_EQ(a.getTiming(), c.timing);
        EXPECT_EQ(a.getDirection(), c.direction);
        EXPECT_EQ(a.isLooping(), c.looping);
        EXPECT_EQ(a.getTweening(), tween::TWEEN_BOUNCE);  // never touched
    }
    ScaleAnimation2D unchanged;
    unchanged.setDirection(DIRECTION_BACKWARD);
    // A preset value the table does not know leaves the animation as it was.
    unchanged.setPreset(4);
    EXPECT_EQ(unchanged.getDirection(), DIRECTION_BACKWARD);

    EXPECT_EQ(getTimeType("easecenter"), TIME_EASE_CENTER);
    // Names are matched exactly, so a capitalised name is unknown and falls back to linear. In the
    // same way an unknown animation name falls back to translation, and an unknown number gives
    // the name unknown.
    EXPECT_EQ(getTimeType("EaseIn"), TIME_LINEAR);
    EXPECT_EQ(getTimeTypeName(5), "unknown");
    EXPECT_EQ(getDirectionType("reversepingpong"), DIRECTION_REVERSE_PINGPONG);
    EXPECT_EQ(getDirectionTypeName(4), "unknown");
    EXPECT_EQ(getAnimationType("gametranslation"), ANIMATION_GAME_TRANSLATION);
    EXPECT_EQ(getAnimationType("sprite"), ANIMATION_TRANSLATION);
    EXPECT_EQ(getAnimationTypeName(5), "unknown");
    // An unknown type given by number produces no animation, but an unknown name produces a
    // translation.
    EXPECT_EQ(createPositionAnimation(5), nullptr);
    EXPECT_EQ(createPositionAnimation("rotation")->getAnimationType(), ANIMATION_ROTATION);
    EXPECT_EQ(createPositionAnimation("nonsense")->getAnimationType(), ANIMATION_TRANSLATION);

    // Tag hashes: bytes above 127 count as negative numbers.
    EXPECT_EQ(TagHash("").value, 0u);
    EXPECT_EQ(TagHash("ab").value, 0x80e76fb1u);
    EXPECT_EQ(TagHash("\xff").value, 0xffffffffu);
    EXPECT_EQ(TagHash("\xc3\xa9t\xc3\xa9").value, 0x6164cb5au);
}

TEST(Animation2D, DrawsAreRepeatableWithASeed) {
    auto draw = [] {
        TranslationAnimation2D a;
        a.setDuration(math::Range{1.0f, 3.0f});
        a.setDelay(math::Range{0.0f, 0.5f});
        a.setRanges({0, 10}, {5, 5}, {0, 0}, {-10, 0}, {0, 0}, {0, 0});
        // Duration, delay and position all come from the random ranges, so the same seed before
        // the same calls gives the same numbers.
        return std::vector<f32>{a.getDuration(), a.getDelay(), a.getPosition().x, a.getPosition().y};
    };
    getRandom().setSeed(1234);
    const std::vector<f32> first = draw();
    getRandom().setSeed(1234);
    EXPECT_EQ(draw(), first);
    EXPECT_GE(first[0], 1.0f);
    EXPECT_LT(first[0], 3.0f);
    EXPECT_GE(first[1], 0.0f);
    EXPECT_LT(first[1], 0.5f);
    // y comes from the range {5, 5}, which holds only one value.
    EXPECT_EQ(first[3], 5.0f);

    // An empty or upside-down range gives its min.
    EXPECT_EQ(randomIn({2.0f, 2.0f}), 2.0f);
    EXPECT_EQ(randomIn({3.0f, 1.0f}), 3.0f);
}

namespace {

// A particle system stand-in that records what the animations ask of it.
struct FakeParticles {
    // These are shared by every call through the link and kept between tests, so a test resets
    // them before use.
    static inline std::vector<std::string> calls;
    static inline std::vector<engine::particles::ParticleTrigger*> live;
    static inline bool failCreate = false;
    static inline s32 next = 1;
    static engine::particles::ParticleTrigger* make() {
        // Trigger pointers are plain numbers, 0x1000 times a counter, and are never dereferenced.
        // id divides the counter back out for the call log.
        auto* t = reinterpret_cast<engine::particles::ParticleTrigger*>(static_cast<uintptr_t>(0x1000 * next++));
        live.push_back(t);
        return t;
    }
    static s32 id(const engine::particles::ParticleTrigger* t) { return s32(reinterpret_cast<uintptr_t>(t) / 0x1000); }
    static ParticleLink link() {
        ParticleLink l;
        l.createTrigger = [](const std::string& file, const engine::particles::WorldObject*) {
            calls.push_back("create " + file);
            return failCreate ? nullptr : make();
        };
        l.trigger = [](engine::particles::ParticleTrigger* t, s32 type) {
            calls.push_back("trigger " + std::to_string(id(t)) + " " + std::to_string(type));
        };
        l.cloneTrigger = [](engine::particles::ParticleTrigger* t) {
            calls.push_back("clone " + std::to_string(id(t)));
            return make();
        };
        // A trigger counts as live while it is in live. Clearing that list acts as the manager
        // deleting every trigger.
        l.isLive = [](const engine::particles::ParticleTrigger* t) {
            return std::find(live.begin(), live.end(), t) != live.end();
        };
        return l;
    }
};

} // namespace

TEST(Animation2D, ParticleAnimationDrivesItsTrigger) {
    FakeParticles::calls.clear();
    FakeParticles::live.clear();
    FakeParticles::next = 1;
    const ParticleLink link = FakeParticles::link();
    setParticleLink(&link);
    {
        ParticleAnimation2D a;
        a.setFile("fx/sparks.trigger");
        a.setDuration(1.0f);
        a.start();
        a.update(0.5f);  // value above 0: made and started once
        a.update(0.25f);
        EXPECT_EQ(FakeParticles::calls, (std::vector<std::string>{"create fx/sparks.trigger", "trigger 1 0"}));
        {
            // Copying clones the trigger, so clone 1 makes trigger 2. Destroying the copy then
            // sends type 1 to that clone.
            ParticleAnimation2D copy(a);  // its own copy of the trigger
            EXPECT_EQ(copy.getFile(), "fx/sparks.trigger");
            EXPECT_NE(copy.getActiveTrigger(), a.getActiveTrigger());
        }
        a.update(0.5f);  // finished: spawning stops, at every update
        a.update(0.5f);
        // After the restart this update adds no call at all: no new trigger and no second type 0.
        a.start();       // a later run does not make a second trigger
        a.update(0.5f);
    }
    // The three final type-1 calls come from the two updates after the end and from the
    // destruction of a.
    const std::vector<std::string> expected = {
        "create fx/sparks.trigger", "trigger 1 0", "clone 1", "trigger 2 1", "trigger 1 1", "trigger 1 1",
        "trigger 1 1",  // destroyed
    };
    EXPECT_EQ(FakeParticles::calls, expected);

    // A trigger the manager deleted is forgotten; a file that fails to load
    // is not read again every frame.
    FakeParticles::calls.clear();
    FakeParticles::failCreate = true;
    {
        ParticleAnimation2D broken;
        broken.setFile("missing.trigger");
        broken.setDuration(1.0f);
        broken.start();
        // There are three updates, but the failing file is requested only once and nothing is
        // triggered.
        run(broken, 3, 0.1f);
    }
    EXPECT_EQ(FakeParticles::calls, (std::vector<std::string>{"create missing.trigger"}));
    FakeParticles::failCreate = false;
    FakeParticles::calls.clear();
    {
        ParticleAnimation2D gone;
        gone.setFile("a.trigger");
        gone.setDuration(1.0f);
        gone.start();
        gone.update(0.5f);
        FakeParticles::live.clear();  // the manager reset
        gone.update(1.0f);
        // Once the trigger has left live, the animation drops it without sending it anything,
        // either on update or on destruction.
        EXPECT_EQ(gone.getActiveTrigger(), nullptr);
    }
    EXPECT_EQ(FakeParticles::calls.size(), 2u);  // create and start only
    // The link is a local of this test, so the global pointer is cleared before the link goes
    // away.
    setParticleLink(nullptr);
}
